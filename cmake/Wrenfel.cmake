# Shared build settings and the helpers every folder uses.

add_library(wrenfel_common INTERFACE)
target_include_directories(wrenfel_common INTERFACE
  ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
target_compile_features(wrenfel_common INTERFACE cxx_std_20)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(wrenfel_common INTERFACE -Wall -Wextra -Wno-unused-parameter)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 warns falsely on "literal" + std::string temporaries inlined into memcpy.
    target_compile_options(wrenfel_common INTERFACE -Wno-restrict)
  endif()
  if(WRENFEL_WERROR)
    target_compile_options(wrenfel_common INTERFACE -Werror)
  endif()
endif()

if(WRENFEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(WRENFEL_SANITIZED=1)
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
#   A static library of the system or the platform layer, with the project's include root.
function(wrenfel_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_link_libraries(${target} PUBLIC wrenfel_common ${ARG_LIBS})
endfunction()

# wrenfel_test(<target> SOURCES ... [LIBS ...])
#   A GoogleTest program; each test case is its own CTest test, run from the test's build folder.
function(wrenfel_test target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE wrenfel_common GTest::gtest GTest::gmock GTest::gtest_main ${ARG_LIBS})
  target_compile_definitions(${target} PRIVATE
    WRENFEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}" WRENFEL_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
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

# wrenfel_fuzzer(<target> SOURCES ... [LIBS ...] [CORPUS dir])
#   A fuzz target defining LLVMFuzzerTestOneInput. With WRENFEL_FUZZ (clang) it becomes a libFuzzer
#   binary; otherwise it is linked with a replay driver, and replaying the seed corpus is a test.
function(wrenfel_fuzzer target)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(WRENFEL_FUZZ)
    add_executable(${target} ${ARG_SOURCES})
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${target} PRIVATE wrenfel_common ${ARG_LIBS})
  else()
    add_executable(${target} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_link_libraries(${target} PRIVATE wrenfel_common ${ARG_LIBS})
    if(WRENFEL_BUILD_TESTS AND ARG_CORPUS)
      add_test(NAME ${target}.replay COMMAND ${target} ${ARG_CORPUS})
    endif()
  endif()
endfunction()
