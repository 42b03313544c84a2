# Install rules and the CMake package: the system's and the platform layer's libraries with their
# headers, the tools, and WrenfelConfig.cmake with the exported targets, so that another CMake
# project builds against an installed tree with
#   find_package(Wrenfel REQUIRED)
#   target_link_libraries(game PRIVATE Wrenfel::log Wrenfel::fixmath)
# Each library is exported under its target name without "wrenfel_" (wrenfel_engine_core:
# Wrenfel::engine_core).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(WRENFEL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Wrenfel)
set(WRENFEL_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/wrenfel)

install(TARGETS wrenfel_common EXPORT WrenfelTargets)
set_property(TARGET wrenfel_common PROPERTY EXPORT_NAME common)

get_property(libraries GLOBAL PROPERTY WRENFEL_INSTALLED_LIBRARIES)
set(header_folders)
foreach(lib IN LISTS libraries)
  string(REGEX REPLACE "^wrenfel_" "" export_name ${lib})
  set_property(TARGET ${lib} PROPERTY EXPORT_NAME ${export_name})
  install(TARGETS ${lib} EXPORT WrenfelTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  get_property(folder TARGET ${lib} PROPERTY WRENFEL_FOLDER)
  list(APPEND header_folders ${folder})
endforeach()
list(REMOVE_DUPLICATES header_folders)
foreach(folder IN LISTS header_folders)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}/ DESTINATION ${WRENFEL_INSTALL_INCLUDEDIR}/${folder}
    FILES_MATCHING PATTERN "*.h")
endforeach()
# The headers that the configure step writes (build settings).
install(DIRECTORY ${PROJECT_BINARY_DIR}/generated/ DESTINATION ${WRENFEL_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")

# Every program of a tool folder (wrenfel-pack, wrenfel-player ...).
file(GLOB tool_folders LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/tools/*)
foreach(folder IN LISTS tool_folders)
  if(EXISTS ${folder}/CMakeLists.txt)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_property(type TARGET ${target} PROPERTY TYPE)
      if(type STREQUAL "EXECUTABLE")
        install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
      endif()
    endforeach()
  endif()
endforeach()

install(EXPORT WrenfelTargets NAMESPACE Wrenfel:: DESTINATION ${WRENFEL_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/WrenfelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/WrenfelConfig.cmake INSTALL_DESTINATION ${WRENFEL_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/WrenfelConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/WrenfelConfig.cmake ${PROJECT_BINARY_DIR}/WrenfelConfigVersion.cmake
  DESTINATION ${WRENFEL_INSTALL_CMAKEDIR})

# The installed package as another project sees it. Sanitized builds leave it out: their
# libraries need the sanitizer's run-time in every program that links them.
if(WRENFEL_BUILD_TESTS AND NOT (WRENFEL_SANITIZE OR WRENFEL_TSAN OR WRENFEL_FUZZ))
  add_test(NAME wrenfel.consumer COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR}
    -DWORK=${PROJECT_BINARY_DIR}/consumer-test -DSOURCE=${PROJECT_SOURCE_DIR}/tests/consumer
    "-DGENERATOR=${CMAKE_GENERATOR}" -DCXX=${CMAKE_CXX_COMPILER} -P ${PROJECT_SOURCE_DIR}/cmake/ConsumerTest.cmake)
endif()
