# The test of the installed package: stages `cmake --install` of the build, then configures,
# builds and runs tests/consumer against it with find_package(Wrenfel).
#   cmake -DBUILD=<build folder> -DWORK=<scratch folder> -DSOURCE=<tests/consumer>
#         -DGENERATOR=<generator> -DCXX=<compiler> -P ConsumerTest.cmake
foreach(var BUILD WORK SOURCE GENERATOR CXX)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "ConsumerTest.cmake needs -D${var}=...")
  endif()
endforeach()

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "consumer test: ${what} failed (${result})")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
run("the staged install" ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${WORK}/stage")
run("configuring the consumer" ${CMAKE_COMMAND} -S "${SOURCE}" -B "${WORK}/build" -G "${GENERATOR}"
  "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_PREFIX_PATH=${WORK}/stage" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
run("building the consumer" ${CMAKE_COMMAND} --build "${WORK}/build")
run("running the consumer" "${WORK}/build/wrenfel-consumer")
