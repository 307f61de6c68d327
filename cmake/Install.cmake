# Installs the shared library, its header, bmpframe, a CMake package
# (find_package(VelmoraBMPFilterFrame) gives Velmora::VelmoraBMPFilterFrame)
# and a pkg-config file. Every file is placed relative to the prefix, so the
# package may be moved or installed with `cmake --install --prefix`.
#
# Every file belongs to one of four components, which the Debian packages
# follow (cmake/Packaging.cmake):
#   Runtime      the shared library and its soname link
#   Development  the header, the unversioned link, the CMake package, the pkg-config file
#   Tool         bmpframe, its manual page and its bash completion
#   Licence      the LICENSE file, for an install that is not a Debian package
# `cmake --install` without --component installs all four; a component may be
# installed alone with `cmake --install BUILD --component Runtime`.
include(CMakePackageConfigHelpers)

set(velmora_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/VelmoraBMPFilterFrame)

install(TARGETS VelmoraBMPFilterFrame EXPORT VelmoraTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
if(TARGET bmpframe)
  install(TARGETS bmpframe RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Tool)
endif()

install(EXPORT VelmoraTargets NAMESPACE Velmora::
  FILE VelmoraBMPFilterFrameTargets.cmake DESTINATION ${velmora_package_dir} COMPONENT Development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VelmoraBMPFilterFrameConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VelmoraBMPFilterFrameConfig.cmake INSTALL_DESTINATION ${velmora_package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VelmoraBMPFilterFrameConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VelmoraBMPFilterFrameConfig.cmake
  ${PROJECT_BINARY_DIR}/VelmoraBMPFilterFrameConfigVersion.cmake DESTINATION ${velmora_package_dir}
  COMPONENT Development)

# The way up from the pkg-config directory to the prefix ("../.." for lib/pkgconfig).
file(RELATIVE_PATH VELMORA_PC_PREFIX_FROM_PCDIR /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" VELMORA_PC_PREFIX_FROM_PCDIR "${VELMORA_PC_PREFIX_FROM_PCDIR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/VelmoraBMPFilterFrame.pc.in
  ${PROJECT_BINARY_DIR}/VelmoraBMPFilterFrame.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/VelmoraBMPFilterFrame.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT Development)

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Licence)

# The date the manual page and the Debian changelog carry: SOURCE_DATE_EPOCH's
# when it is set (packaging/build-debian.sh sets the last commit's), so that
# the same sources give the same files.
string(TIMESTAMP VELMORA_RELEASE_DATE "%Y-%m-%d" UTC)

# bmpframe's manual page and bash completion, where a Unix system looks for them.
# The page is compressed as Debian wants it: gzip -9 without a name or a time
# in the header (-n), so that it is the same bytes at every build.
if(TARGET bmpframe AND UNIX)
  set(velmora_packaging ${PROJECT_SOURCE_DIR}/packaging)
  configure_file(${velmora_packaging}/bmpframe.1 ${PROJECT_BINARY_DIR}/man/bmpframe.1 @ONLY)
  find_program(VELMORA_GZIP gzip)
  if(VELMORA_GZIP)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/bmpframe.1.gz
      COMMAND ${VELMORA_GZIP} -9nkf ${PROJECT_BINARY_DIR}/man/bmpframe.1
      DEPENDS ${PROJECT_BINARY_DIR}/man/bmpframe.1
      COMMENT "Compressing the manual page bmpframe(1)" VERBATIM)
    add_custom_target(velmora_manual_page ALL DEPENDS ${PROJECT_BINARY_DIR}/man/bmpframe.1.gz)
    add_dependencies(bmpframe velmora_manual_page)  # a build of the tool alone installs too
    install(FILES ${PROJECT_BINARY_DIR}/man/bmpframe.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Tool)
  else()
    install(FILES ${PROJECT_BINARY_DIR}/man/bmpframe.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Tool)
  endif()
  install(FILES ${velmora_packaging}/bmpframe.bash-completion
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME bmpframe COMPONENT Tool)
endif()
