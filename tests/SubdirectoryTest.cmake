# Builds tests/subproject, which takes the library in with add_subdirectory,
# checks that the library's tree defined nothing but the library (no tool,
# benchmark, test or fuzz program), and frames a file with its host: the
# output must equal what bmpframe writes.
set(work ${WORK_DIR})
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})

include(${CMAKE_CURRENT_LIST_DIR}/ScriptSupport.cmake)

run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/subproject -B ${work}/build -DVELMORA_SOURCE_DIR=${SOURCE_DIR}
  -DHOST_SOURCE=${SOURCE_DIR}/tests/install/host.c -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
  -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
  "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}" "-DCMAKE_SHARED_LINKER_FLAGS=${LINKER_FLAGS}")
run(${CMAKE_COMMAND} --build ${work}/build -j2)

file(GLOB_RECURSE libraries ${work}/build/velmora/libVelmoraBMPFilterFrame.so*)
if(NOT libraries)
  message(FATAL_ERROR "the library was not built")
endif()
file(READ ${work}/build/velmora-targets.txt targets)
if(NOT targets STREQUAL "VelmoraBMPFilterFrame;velmora_core")
  message(FATAL_ERROR "a project that only takes the library got the targets ${targets}")
endif()

run(${work}/build/host ${INPUT} ${work}/by-host.bmp)
run(${BMPFRAME} ${INPUT} ${work}/by-tool.bmp)
run(${CMAKE_COMMAND} -E compare_files ${work}/by-host.bmp ${work}/by-tool.bmp)
file(REMOVE_RECURSE ${work})
message(STATUS "a project that takes the library in with add_subdirectory builds it alone and frames alike")
