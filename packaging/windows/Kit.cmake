# Gathers the Windows builds into the developer kit, one zip:
#   cmake -DX64_BUILD=build/windows -DX86_BUILD=build/windows-x86
#         -DWORK_DIR=EMPTY_TEMPORARY_FOLDER -DOUTPUT_DIR=OUTDIR -P packaging/windows/Kit.cmake
# Both builds must be built (the DLL in each, bmpframe in the 64-bit one);
# packaging/build-windows-kit.sh does that first. The zip holds one folder,
# VelmoraBMPFilterFrame-VERSION-windows-kit:
#   README.md LICENSE.txt NOTICES.txt VelmoraBMPFilterFrame.def
#   include/VelmoraBMPFilterFrame.h
#   examples/frame.c examples/load.c
#   x64/  VelmoraBMPFilterFrame.dll libVelmoraBMPFilterFrame.dll.a VelmoraBMPFilterFrame.lib bmpframe.exe
#   x86/  VelmoraBMPFilterFrame.dll libVelmoraBMPFilterFrame.dll.a VelmoraBMPFilterFrame.lib
cmake_minimum_required(VERSION 3.25)

foreach(required X64_BUILD X86_BUILD WORK_DIR OUTPUT_DIR)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "Kit.cmake needs -D${required}=...")
  endif()
endforeach()
get_filename_component(source_dir ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
set(windows_dir ${CMAKE_CURRENT_LIST_DIR})

# A value of a build's CMakeCache.txt.
function(read_cache build name out)
  if(NOT EXISTS ${build}/CMakeCache.txt)
    message(FATAL_ERROR "${build} is not a configured build folder")
  endif()
  file(STRINGS ${build}/CMakeCache.txt line REGEX "^${name}:[A-Z]+=")
  string(REGEX REPLACE "^${name}:[A-Z]+=" "" value "${line}")
  if(value STREQUAL "")
    message(FATAL_ERROR "${build}/CMakeCache.txt has no ${name}")
  endif()
  set(${out} ${value} PARENT_SCOPE)
endfunction()

read_cache(${X64_BUILD} CMAKE_PROJECT_VERSION version)
read_cache(${X86_BUILD} CMAKE_PROJECT_VERSION x86_version)
if(NOT version STREQUAL x86_version)
  message(FATAL_ERROR "the builds are of different versions: ${version} (${X64_BUILD}), ${x86_version} (${X86_BUILD})")
endif()

set(kit_name VelmoraBMPFilterFrame-${version}-windows-kit)
set(kit ${WORK_DIR}/${kit_name})
file(REMOVE_RECURSE ${kit})

# Installs the build's components into WORK_DIR/install-ARCH, stripped, puts
# the files the kit takes from there into kit/ARCH, and adds the import
# library for Microsoft's linkers (machine: llvm-dlltool's name of the
# architecture). The kit holds what the project's own install rules install.
function(add_architecture build arch machine)
  set(staging ${WORK_DIR}/install-${arch})
  file(REMOVE_RECURSE ${staging})
  foreach(component ${ARGN})
    execute_process(
      COMMAND ${CMAKE_COMMAND} --install ${build} --prefix ${staging} --component ${component} --strip
      OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  set(files bin/VelmoraBMPFilterFrame.dll lib/libVelmoraBMPFilterFrame.dll.a)
  if(Tool IN_LIST ARGN)
    list(APPEND files bin/bmpframe.exe)
  endif()
  foreach(file ${files})
    if(NOT EXISTS ${staging}/${file})
      message(FATAL_ERROR "the install of ${build} has no ${file}")
    endif()
    file(COPY ${staging}/${file} DESTINATION ${kit}/${arch})
  endforeach()

  # The import library for Microsoft's linkers, from the same .def the DLL
  # was linked with. llvm-dlltool writes short import objects, as Microsoft's
  # lib does; binutils' dlltool writes objects without the SafeSEH mark, which
  # a 32-bit link with /SAFESEH refuses.
  execute_process(
    COMMAND ${llvm_dlltool} -m ${machine} -d ${source_dir}/frame/VelmoraBMPFilterFrame.def
      -D VelmoraBMPFilterFrame.dll -l ${kit}/${arch}/VelmoraBMPFilterFrame.lib
    COMMAND_ERROR_IS_FATAL ANY)
endfunction()

find_program(llvm_dlltool NAMES llvm-dlltool REQUIRED)
add_architecture(${X64_BUILD} x64 i386:x86-64 Runtime Development Tool)
add_architecture(${X86_BUILD} x86 i386 Runtime Development)

file(COPY ${WORK_DIR}/install-x64/include/VelmoraBMPFilterFrame.h DESTINATION ${kit}/include)
file(COPY ${source_dir}/frame/VelmoraBMPFilterFrame.def ${windows_dir}/NOTICES.txt DESTINATION ${kit})
file(COPY ${windows_dir}/examples/frame.c ${windows_dir}/examples/load.c DESTINATION ${kit}/examples)
configure_file(${source_dir}/LICENSE ${kit}/LICENSE.txt COPYONLY)
set(KIT_VERSION ${version})
configure_file(${windows_dir}/README.md.in ${kit}/README.md @ONLY)

file(MAKE_DIRECTORY ${OUTPUT_DIR})
set(zip ${OUTPUT_DIR}/${kit_name}.zip)
file(REMOVE ${zip})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip ${kit_name}
  WORKING_DIRECTORY ${WORK_DIR} COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "Windows developer kit: ${zip}")
