# Shared build settings and the helpers every folder uses.

# The warning flags of every target the project compiles, game modules included.
add_library(wrenfel_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(wrenfel_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 warns falsely on "literal" + std::string temporaries inlined into memcpy.
    target_compile_options(wrenfel_warnings INTERFACE -Wno-restrict)
    if(WRENFEL_SANITIZE)
      # Under AddressSanitizer GCC 12 also warns falsely that libstdc++'s own std::regex states
      # "may be used uninitialized" (every test file that includes gtest.h).
      target_compile_options(wrenfel_warnings INTERFACE -Wno-maybe-uninitialized)
    endif()
  endif()
  if(WRENFEL_WERROR)
    target_compile_options(wrenfel_warnings INTERFACE -Werror)
  endif()
endif()

# The include root of every library; installed, the headers sit below include/wrenfel.
add_library(wrenfel_common INTERFACE)
target_include_directories(wrenfel_common INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}> $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/generated>
  $<INSTALL_INTERFACE:include/wrenfel>)
target_compile_features(wrenfel_common INTERFACE cxx_std_20)
target_link_libraries(wrenfel_common INTERFACE $<BUILD_INTERFACE:wrenfel_warnings>)

# Debug sections are compressed in objects and programs: the sanitizer builds carry several GB of
# them otherwise. The sanitizers' reports, gdb and the symbolizers read them as they are.
option(WRENFEL_COMPRESS_DEBUG "Compress the debug sections of objects and programs" ON)
if(WRENFEL_COMPRESS_DEBUG AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-gz>)
  add_link_options(-gz)
endif()

if(WRENFEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(WRENFEL_SANITIZED=1)
endif()

if(WRENFEL_TSAN)
  if(WRENFEL_SANITIZE OR WRENFEL_FUZZ)
    message(FATAL_ERROR "WRENFEL_TSAN cannot be combined with WRENFEL_SANITIZE or WRENFEL_FUZZ")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(WRENFEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "WRENFEL_FUZZ needs clang (CC=clang CXX=clang++), not ${CMAKE_CXX_COMPILER_ID}")
  endif()
  # Every library a fuzz target links carries the coverage counters, not only the target's own
  # file, so that libFuzzer sees the readers' branches. The function-type check is left out: with
  # coverage, clang 14 cannot emit its prologue data for split coroutine functions ("Cannot
  # represent a difference across sections"), and it guards C-style casts of function pointers,
  # which the project does not make.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
                      -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(wrenfel_fuzzers)
  set(WRENFEL_FUZZ_RUNS 20000 CACHE STRING "Inputs each fuzz test runs, its seed corpus included")
endif()

# The environment of tests that start a JVM. Under the sanitizers the JVM keeps SIGSEGV for its own
# checks and the leak check is off, since its scan faults on the guard pages of the JVM's thread
# stacks (docs/java-layer.md).
set(WRENFEL_JVM_TEST_ENVIRONMENT "")
if(WRENFEL_SANITIZE)
  set(WRENFEL_JVM_TEST_ENVIRONMENT
    "ASAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1:detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0")
endif()

# wrenfel_library(<target> SOURCES ... [LIBS ...])
#   A static library of the system or the platform layer, with the project's include root. Those
#   of the system and the platform layer are installed with their folder's headers (see
#   cmake/WrenfelInstall.cmake); the tools', the demo's and the tests' own libraries are not.
function(wrenfel_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_link_libraries(${target} PUBLIC wrenfel_common ${ARG_LIBS})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT folder MATCHES "^(tools|demo|tests|bench|fuzz)(/|$)")
    set_property(GLOBAL APPEND PROPERTY WRENFEL_INSTALLED_LIBRARIES ${target})
    set_property(TARGET ${target} PROPERTY WRENFEL_FOLDER ${folder})
  endif()
endfunction()

# The program of a test function below: its sources, GoogleTest and the folders it may read.
function(wrenfel_test_program target sources libs)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE wrenfel_common GTest::gtest GTest::gmock GTest::gtest_main ${libs})
  target_compile_definitions(${target} PRIVATE
    WRENFEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}" WRENFEL_BINARY_DIR="${PROJECT_BINARY_DIR}")
endfunction()

# wrenfel_test(<target> SOURCES ... [LIBS ...])
#   A GoogleTest program; each test case is its own CTest test, run from the test's build folder.
function(wrenfel_test target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  wrenfel_test_program(${target} "${ARG_SOURCES}" "${ARG_LIBS}")
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# wrenfel_jvm_test(<target> SOURCES ... [LIBS ...] [JAR <file name> JAR_TARGET <target>])
#   A GoogleTest program that starts the JVM: its tests carry the CTest label "jvm" and the JVM
#   environment above. JAR names the tests' own jar in WRENFEL_JAR_DIR (WRENFEL_TEST_JAR in the
#   code), built by JAR_TARGET.
function(wrenfel_jvm_test target)
  cmake_parse_arguments(ARG "" "JAR;JAR_TARGET" "SOURCES;LIBS" ${ARGN})
  wrenfel_test_program(${target} "${ARG_SOURCES}" "${ARG_LIBS}")
  if(ARG_JAR)
    target_compile_definitions(${target} PRIVATE WRENFEL_TEST_JAR="${WRENFEL_JAR_DIR}/${ARG_JAR}")
  endif()
  if(ARG_JAR_TARGET)
    add_dependencies(${target} ${ARG_JAR_TARGET})
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS jvm ENVIRONMENT "${WRENFEL_JVM_TEST_ENVIRONMENT}")
endfunction()

# wrenfel_bench(<target> SOURCES ... [LIBS ...])
#   A Google Benchmark program; it measures us and its anchor in the same run and ends with
#   "ratio: ..." lines. Benchmarks are never part of the test run.
function(wrenfel_bench target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE wrenfel_common benchmark::benchmark ${ARG_LIBS})
endfunction()

# wrenfel_fuzzer(<target> SOURCES ... [LIBS ...] [CORPUS dir] [MAX_LEN bytes] [DICT file])
#   A fuzz target defining LLVMFuzzerTestOneInput. With WRENFEL_FUZZ (clang) it becomes a libFuzzer
#   binary, part of the target wrenfel_fuzzers, and its test <target>.fuzz replays the seed corpus
#   and then runs WRENFEL_FUZZ_RUNS inputs of at most MAX_LEN bytes, mutated with the words of DICT.
#   Otherwise it is linked with a replay driver, and replaying the seed corpus is a test.
function(wrenfel_fuzzer target)
  cmake_parse_arguments(ARG "" "CORPUS;MAX_LEN;DICT" "SOURCES;LIBS" ${ARGN})
  if(WRENFEL_FUZZ)
    add_executable(${target} ${ARG_SOURCES})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${target} PRIVATE wrenfel_common ${ARG_LIBS})
    add_dependencies(wrenfel_fuzzers ${target})
    if(ARG_CORPUS)
      set(options -runs=${WRENFEL_FUZZ_RUNS})
      if(ARG_MAX_LEN)
        list(APPEND options -max_len=${ARG_MAX_LEN})
      endif()
      if(ARG_DICT)
        list(APPEND options -dict=${ARG_DICT})
      endif()
      string(REPLACE ";" " " options "${options}")
      add_test(NAME ${target}.fuzz COMMAND ${CMAKE_COMMAND} "-DFUZZER=$<TARGET_FILE:${target}>"
        "-DCORPUS=${ARG_CORPUS}" "-DWORK=${CMAKE_CURRENT_BINARY_DIR}/${target}.work" "-DOPTIONS=${options}"
        -P ${PROJECT_SOURCE_DIR}/cmake/RunFuzzer.cmake)
    endif()
  else()
    add_executable(${target} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_link_libraries(${target} PRIVATE wrenfel_common ${ARG_LIBS})
    if(WRENFEL_BUILD_TESTS AND ARG_CORPUS)
      add_test(NAME ${target}.replay COMMAND ${target} ${ARG_CORPUS})
    endif()
  endif()
endfunction()
