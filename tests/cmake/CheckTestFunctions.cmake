# Checks that every test function a Qt Test program has is one of the CTest
# entries made for it when configuring, so that none goes unrun.
#   cmake -DPROGRAM=<test program> -DFUNCTIONS=<a,b,c> -P CheckTestFunctions.cmake
string(REPLACE "," ";" FUNCTIONS "${FUNCTIONS}")
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${PROGRAM} -functions
  OUTPUT_VARIABLE listed RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} -functions failed (${status}): ${errors}")
endif()
string(REPLACE "()" "" listed "${listed}")
string(REGEX REPLACE "[\r\n]+" ";" listed "${listed}")
set(missing "")
foreach(function IN LISTS listed)
  if(function AND NOT function IN_LIST FUNCTIONS)
    list(APPEND missing ${function})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "${PROGRAM}: test functions without a CTest entry: ${missing} "
                      "(declare them under \"private Q_SLOTS:\")")
endif()
list(LENGTH listed count)
if(count EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} -functions listed no test function")
endif()
