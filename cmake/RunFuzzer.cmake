# One bounded fuzz run: cmake -DFUZZER=<binary> -DCORPUS=<seeds> -DWORK=<folder> -DOPTIONS="..."
#   -P RunFuzzer.cmake
# The seeds are read, never written: the inputs libFuzzer adds, and any crash, land in WORK,
# which starts empty on every run. Fails when a seed or a mutated input crashes the target.
foreach(var FUZZER CORPUS WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RunFuzzer.cmake needs -D${var}=...")
  endif()
endforeach()
separate_arguments(options UNIX_COMMAND "${OPTIONS}")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus")
execute_process(
  COMMAND "${FUZZER}" ${options} "-artifact_prefix=${WORK}/" "${WORK}/corpus" "${CORPUS}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(GLOB artifacts "${WORK}/crash-*" "${WORK}/leak-*" "${WORK}/timeout-*" "${WORK}/oom-*")
  message(FATAL_ERROR "${FUZZER} failed (${result}); kept: ${artifacts}")
endif()
