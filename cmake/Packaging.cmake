# CPack: on Linux, Debian packages in Debian's usual split and a tarball of the
# whole install (packaging/build-debian.sh builds them):
#   libvelmorabmpfilterframe1      component Runtime: the shared library and its soname link
#   libvelmorabmpfilterframe-dev   component Development: header, .so link, CMake package,
#                                  pkg-config file; depends on the first at the same version
#   bmpframe                       component Tool: the tool, its manual page, its bash completion
#   VelmoraBMPFilterFrame-VERSION-Linux.tar.gz: every component, LICENSE included.
# Each package gets usr/share/doc/PACKAGE/copyright (made from LICENSE) and
# changelog.gz; those files are installed only into a component that is asked
# for by name (EXCLUDE_FROM_ALL), as cpack does for each Debian package, never
# by a plain `cmake --install`. The version is PROJECT_VERSION everywhere.
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The ${PROJECT_NAME} Authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack-project-config.cmake)

set(CPACK_COMPONENT_RUNTIME_DISPLAY_NAME "Shared library")
set(CPACK_COMPONENT_DEVELOPMENT_DISPLAY_NAME "Header and build files")
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Runtime)
set(CPACK_COMPONENT_TOOL_DISPLAY_NAME "bmpframe command-line tool")
set(CPACK_COMPONENT_LICENCE_DISPLAY_NAME "Licence")

if(UNIX AND NOT APPLE)
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_SOURCE_GENERATOR "")

  # The tarball: the whole install in one folder, as `cmake --install` lays it out.
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)

  # The Debian packages.
  set(VELMORA_DEBIAN_MAINTAINER "Seed 9971253b maintainers <maintainers@users.noreply.c-seed-9971253b.example>" CACHE STRING
    "The Maintainer field of the Debian packages and the name in their changelog")
  set(VELMORA_DEBIAN_SOURCE velmorabmpfilterframe)
  set(velmora_debian_runtime libvelmorabmpfilterframe1)
  set(velmora_debian_development libvelmorabmpfilterframe-dev)
  set(velmora_debian_tool bmpframe)

  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # NAME_VERSION_ARCH.deb
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELMORA_DEBIAN_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SOURCE ${VELMORA_DEBIAN_SOURCE})
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # dpkg-shlibdeps computes each package's Depends
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)  # -dev: Depends: the library (= VERSION)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)  # the library package's shlibs file and ldconfig trigger
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${velmora_debian_runtime})
  # The library package activates libc's ldconfig trigger, as Debian wants.
  # (CPack also writes postinst and postrm scripts that call ldconfig, and has
  # no switch to leave them out: packaging/lintian/ says why that is harmless.)
  file(WRITE ${PROJECT_BINARY_DIR}/debian/${velmora_debian_runtime}/triggers "activate-noawait ldconfig\n")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/${velmora_debian_runtime}/triggers)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
"library that blackens a BMP image outside the circle centred on it
One C function, BMPFFrame(inputPath, outputPath), reads a BMP file, turns
black every pixel outside the circle centred on the image whose radius is
half its longer side, and writes the result at the input's own bit depth
(1, 4, 8, 16, 24 or 32 bits per pixel).
This package holds the shared library.")

  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${velmora_debian_development})
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
"library that blackens a BMP image outside a circle (development files)
One C function, BMPFFrame(inputPath, outputPath), reads a BMP file, turns
black every pixel outside the circle centred on the image whose radius is
half its longer side, and writes the result at the input's own bit depth.
This package holds the header VelmoraBMPFilterFrame.h, the CMake package
(find_package(VelmoraBMPFilterFrame) gives Velmora::VelmoraBMPFilterFrame)
and the pkg-config file VelmoraBMPFilterFrame.pc.")

  set(CPACK_DEBIAN_TOOL_PACKAGE_NAME ${velmora_debian_tool})
  set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_TOOL_DESCRIPTION
"blacken BMP images outside the circle centred on them
bmpframe turns black every pixel of a BMP image outside the circle centred
on the image whose radius is half its longer side, and writes it at the
input's own bit depth. It frames one file, in place or through a pipe, or
many files into a folder on every CPU, and never leaves a half-written file.")

  # usr/share/doc/PACKAGE/copyright in the machine-readable format, made from
  # LICENSE: its "Copyright (c) ..." line gives the Copyright field, the text
  # after it the licence, indented by one space, an empty line written " .".
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE velmora_licence_lines)
  set(VELMORA_COPYRIGHT "")
  set(VELMORA_LICENSE_TEXT "")
  set(velmora_in_text OFF)
  foreach(line IN LISTS velmora_licence_lines)
    if(NOT velmora_in_text)
      if(line MATCHES "^Copyright +(\\([cC]\\) +)?(.+)$")
        set(VELMORA_COPYRIGHT "${CMAKE_MATCH_2}")
        set(velmora_in_text ON)
      endif()
    elseif(line STREQUAL "")
      if(NOT VELMORA_LICENSE_TEXT STREQUAL "")  # no leading " ." line
        string(APPEND VELMORA_LICENSE_TEXT " .\n")
      endif()
    else()
      string(APPEND VELMORA_LICENSE_TEXT " ${line}\n")
    endif()
  endforeach()
  string(REGEX REPLACE "\n$" "" VELMORA_LICENSE_TEXT "${VELMORA_LICENSE_TEXT}")
  if(VELMORA_COPYRIGHT STREQUAL "" OR VELMORA_LICENSE_TEXT STREQUAL "")
    message(FATAL_ERROR "LICENSE has no \"Copyright ...\" line followed by the licence text")
  endif()
  set(velmora_debian_files ${PROJECT_BINARY_DIR}/debian)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${velmora_debian_files}/copyright @ONLY)

  # changelog.gz, which Debian wants in every package's doc folder: one entry,
  # this version, dated as the manual page is.
  string(TIMESTAMP VELMORA_RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${velmora_debian_files}/changelog @ONLY)
  find_program(VELMORA_GZIP gzip)
  if(NOT VELMORA_GZIP)
    message(STATUS "gzip not found: the Debian packages cannot be made in this build")
    return()
  endif()
  add_custom_command(OUTPUT ${velmora_debian_files}/changelog.gz
    COMMAND ${VELMORA_GZIP} -9nkf ${velmora_debian_files}/changelog
    DEPENDS ${velmora_debian_files}/changelog
    COMMENT "Compressing the Debian changelog" VERBATIM)
  add_custom_target(velmora_debian_changelog ALL DEPENDS ${velmora_debian_files}/changelog.gz)

  foreach(component Runtime Development Tool)
    string(TOLOWER ${component} name)
    install(FILES ${velmora_debian_files}/copyright ${velmora_debian_files}/changelog.gz
      DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${velmora_debian_${name}}
      COMPONENT ${component} EXCLUDE_FROM_ALL)
  endforeach()

  # lintian's overrides, each with its reason (packaging/lintian/PACKAGE).
  foreach(component Runtime Development Tool)
    string(TOLOWER ${component} name)
    set(overrides ${PROJECT_SOURCE_DIR}/packaging/lintian/${velmora_debian_${name}})
    if(EXISTS ${overrides})
      install(FILES ${overrides} DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        COMPONENT ${component} EXCLUDE_FROM_ALL)
    endif()
  endforeach()
endif()

include(CPack)
