# Install rules and the Debian package (CPack's DEB generator).

# CPack runs this file again once the package's files are staged: Debian
# ships manual pages compressed, and only the staged copy is, so that
# cmake --install still puts the plain page in place.
if(CPACK_TEMPORARY_INSTALL_DIRECTORY)
  file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.1")
  if(NOT pages)
    message(FATAL_ERROR "no manual page staged under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
  endif()
  foreach(page IN LISTS pages)
    execute_process(COMMAND gzip -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  return()
endif()

include(GNUInstallDirs)

install(TARGETS autonomie RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOT WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/man/autonomie.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Seed 23568b59 maintainers <maintainers@users.noreply.c-seed-23568b59.example>")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "estimate a laptop's battery life under processor load")
  string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
         "autonomie keeps one or more processors busy for a given number of seconds,"
         "measures what the battery lost meanwhile and turns it into an estimated"
         "battery life in minutes; optionally from the battery's energy counters,"
         "with a CSV log of the readings and a JSON result.")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  # The build type keeps debugging symbols; a package ships without them.
  set(CPACK_STRIP_FILES ON)
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_FILE})
  include(CPack)
endif()
