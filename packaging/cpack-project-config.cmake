# Read by cpack once for each generator (CPACK_PROJECT_CONFIG_FILE, set in
# cmake/Packaging.cmake): the Debian packages leave out the Licence component,
# whose LICENSE file each package carries as usr/share/doc/PACKAGE/copyright;
# the tarball holds the whole install, LICENSE included.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL Runtime Development Tool)
endif()
