# Install the build into a prefix of its own, then build the example of the
# README outside the tree against it, once by find_package(temp) and once by
# pkg-config, and check what each prints against the program:
#
#   cmake -DBUILD=dir -DSOURCE=dir -DWORK=dir -DCXX=compiler -P library_install.cmake
function(step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "'${command}' failed: ${result}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
step(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
step(${prefix}/bin/temp -c 1000)
set(expected "${out}")
step(${prefix}/bin/temp --nth 5 1000)
string(APPEND expected "${out}")

step(${CMAKE_COMMAND} -S ${SOURCE}/examples/cpp -B ${WORK}/by-cmake -DCMAKE_CXX_COMPILER=${CXX}
  -DCMAKE_PREFIX_PATH=${prefix})
step(${CMAKE_COMMAND} --build ${WORK}/by-cmake)
step(${WORK}/by-cmake/count_and_nth 1000 5)
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "by find_package(temp), count_and_nth 1000 5 printed\n${out}\nnot\n${expected}")
endif()

find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
step(${PKG_CONFIG} --modversion temp)
string(STRIP "${out}" version)
if(NOT version STREQUAL VERSION)
  message(FATAL_ERROR "temp.pc says version ${version}, not ${VERSION}")
endif()
step(${PKG_CONFIG} --cflags --libs temp)
separate_arguments(flags UNIX_COMMAND "${out}")
step(${CXX} -std=c++20 ${SOURCE}/examples/cpp/count_and_nth.cpp ${flags}
  -o ${WORK}/count_and_nth)
step(${WORK}/count_and_nth 1000 5)
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "by pkg-config, count_and_nth 1000 5 printed\n${out}\nnot\n${expected}")
endif()
