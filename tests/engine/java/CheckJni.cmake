# Runs TEST_PROGRAM with the JVM option -Xcheck:jni and fails when a test fails or the JVM reports
# a JNI misuse (a warning, a fatal error, or local references beyond a frame's capacity).
set(ENV{WRENFEL_JVM_OPTIONS} "-Xcheck:jni")
execute_process(COMMAND ${TEST_PROGRAM} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(all "${out}\n${err}")
string(REGEX MATCHALL "[^\n]*(WARNING in native method|WARNING: JNI|FATAL ERROR in native method)[^\n]*" warnings "${all}")
if(warnings)
  string(REPLACE ";" "\n" listed "${warnings}")
  message(FATAL_ERROR "-Xcheck:jni reported:\n${listed}")
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the tests failed under -Xcheck:jni (${result}):\n${all}")
endif()
message(STATUS "no JNI warnings")
