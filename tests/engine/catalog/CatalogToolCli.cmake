# Runs the wrenfel-catalog program the way a content pipeline does: make a key pair, build the
# sample content twice, and expect the same bytes; a build without a key or a release number must
# fail with usage.
#   cmake -DTOOL=<wrenfel-catalog> -DCONTENT=<folder> -DWORK=<scratch folder> -P CatalogToolCli.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(run expected)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL expected)
    message(FATAL_ERROR "${ARGN}: exit ${rc}, expected ${expected}\n${out}${err}")
  endif()
endfunction()

run(0 "${TOOL}" keygen "${WORK}/build.pem" "${WORK}/player.pub")
run(0 "${TOOL}" build "${CONTENT}" --out "${WORK}/a" --key "${WORK}/build.pem" --release 7)
run(0 "${TOOL}" build "${CONTENT}" --out "${WORK}/b" --key "${WORK}/build.pem" --release 7)
run(2 "${TOOL}" build "${CONTENT}" --out "${WORK}/c" --release 7)
run(2 "${TOOL}" build "${CONTENT}" --out "${WORK}/c" --key "${WORK}/build.pem")
run(2 "${TOOL}" build "${CONTENT}" --out "${WORK}/c" --key "${WORK}/build.pem" --release -1)
run(2 "${TOOL}" build "${CONTENT}" --out "${WORK}/c" --key "${WORK}/build.pem" --release 7x)
run(1 "${TOOL}" build "${CONTENT}" --out "${WORK}/c" --key "${WORK}/missing.pem" --release 7)
file(READ "${WORK}/a/remote/catalog.json" catalog)
if(NOT catalog MATCHES "\"id\": \"[^\"]*\",\n  \"release\": 7,\n")
  message(FATAL_ERROR "the catalog does not carry the release number after its id:\n${catalog}")
endif()

foreach(f shipped/catalog.json shipped/catalog.json.sig shipped/texts.bundle
          remote/catalog.json remote/catalog.json.sig remote/catalog.hash remote/later.bundle)
  if(NOT EXISTS "${WORK}/a/${f}")
    message(FATAL_ERROR "the build wrote no ${f}")
  endif()
  file(SHA256 "${WORK}/a/${f}" first)
  file(SHA256 "${WORK}/b/${f}" second)
  if(NOT first STREQUAL second)
    message(FATAL_ERROR "${f} differs between two builds of the same content")
  endif()
endforeach()

file(READ "${WORK}/a/remote/catalog.hash" hash)
file(SHA256 "${WORK}/a/remote/catalog.json" digest)
if(NOT hash STREQUAL "${digest}\n")
  message(FATAL_ERROR "catalog.hash is not the catalog's digest")
endif()
file(READ "${WORK}/player.pub" pub)
if(NOT pub MATCHES "BEGIN PUBLIC KEY")
  message(FATAL_ERROR "the public key file is not a PEM public key")
endif()
file(REMOVE_RECURSE "${WORK}")
