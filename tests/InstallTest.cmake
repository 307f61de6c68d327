# Installs the build into a fresh prefix, builds a C host against it once
# through find_package and once through pkg-config, and frames a file with
# each; both outputs must equal what the installed bmpframe writes.
set(work ${WORK_DIR})
set(prefix ${work}/prefix)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})

include(${CMAKE_CURRENT_LIST_DIR}/ScriptSupport.cmake)

# The host is the README's example, as a user copies it.
file(READ ${SOURCE_DIR}/../../README.md readme)
string(FIND "${readme}" "```c\n/* host.c:" start)
if(start EQUAL -1)
  message(FATAL_ERROR "the README has no host.c example")
endif()
math(EXPR start "${start} + 5")
string(SUBSTRING "${readme}" ${start} -1 example)
string(FIND "${example}" "```" end)
string(SUBSTRING "${example}" 0 ${end} example)
file(READ ${SOURCE_DIR}/host.c host)
if(NOT example STREQUAL host)
  message(FATAL_ERROR "tests/install/host.c is not the README's host example")
endif()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(installed
    include/VelmoraBMPFilterFrame.h
    ${LIBDIR}/libVelmoraBMPFilterFrame.so.1.0.0.1
    ${LIBDIR}/cmake/VelmoraBMPFilterFrame/VelmoraBMPFilterFrameConfig.cmake
    ${LIBDIR}/pkgconfig/VelmoraBMPFilterFrame.pc
    bin/bmpframe)
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${work}/host-build -DCMAKE_PREFIX_PATH=${prefix}
  -DCMAKE_C_COMPILER=${C_COMPILER} "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run(${CMAKE_COMMAND} --build ${work}/host-build)
run(${work}/host-build/host ${INPUT} ${work}/by-package.bmp)

set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
execute_process(COMMAND pkg-config --cflags --libs VelmoraBMPFilterFrame
  OUTPUT_VARIABLE pkg_flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(pkg_flags UNIX_COMMAND "${pkg_flags}")
separate_arguments(extra_flags UNIX_COMMAND "${C_FLAGS} ${LINKER_FLAGS}")
run(${C_COMPILER} ${extra_flags} ${SOURCE_DIR}/host.c -o ${work}/host-pkg-config ${pkg_flags})
run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR}
  ${work}/host-pkg-config ${INPUT} ${work}/by-pkg-config.bmp)

run(${prefix}/bin/bmpframe ${INPUT} ${work}/by-tool.bmp)
foreach(output by-package by-pkg-config)
  run(${CMAKE_COMMAND} -E compare_files ${work}/${output}.bmp ${work}/by-tool.bmp)
endforeach()
file(REMOVE_RECURSE ${work})
message(STATUS "installed package, pkg-config file and tool all frame alike")
