# Configure, build and run the whole test suite again with another compiler, in
# a build directory of its own:
#
#   cmake -DSOURCE=dir -DBINARY=dir -DCXX=compiler -DBUILD_TYPE=type -P other_compiler.cmake
#
# Run by CTest as one test, so that the README's one test command checks both
# compilers.  The nested build does not run this test again.
if(NOT CXX)
  message(FATAL_ERROR "the other compiler (${WANTED}) was not found: install it "
    "(on Debian: apt-get install clang), or configure with -DTEMP_OTHER_COMPILER_TEST=OFF")
endif()

function(step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "with ${CXX}: '${command}' failed: ${result}")
  endif()
endfunction()

message(STATUS "building and testing with ${CXX} in ${BINARY}")
step(${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -DCMAKE_CXX_COMPILER=${CXX}
  -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DTEMP_TESTS=ON -DTEMP_OTHER_COMPILER_TEST=OFF)
step(${CMAKE_COMMAND} --build ${BINARY} -j2)
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} -j2 --output-on-failure
  WORKING_DIRECTORY ${BINARY} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "with ${CXX}: the test suite failed")
endif()
