# The include check run on a small tree that breaks its rules in each way
# (quoted, angle-bracketed and relative includes; a folder without a row):
# it must fail and name exactly the includes and the folder at fault, and
# nothing that keeps the rules (the count says so).
cmake_minimum_required(VERSION 3.25)
execute_process(
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_CURRENT_LIST_DIR}/include-rules
    -P ${CMAKE_CURRENT_LIST_DIR}/check-includes.cmake
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(text "${out}${err}")
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree that breaks its rules:\n${text}")
endif()
set(expected
  "platform/base/Low.h includes \"platform/ui/High.h\": platform/base/ may not include platform/ui/ (up)"
  "tracing/drawing_tab/Tab.cpp includes \"tracing/tracing_screen/Screen.h\": tracing/drawing_tab/ may not include tracing/tracing_screen/ (sideways)"
  "platform/base/Angle.h includes <platform/ui/High.h>: platform/base/ may not include platform/ui/ (up)"
  "tracing/drawing_tab/Relative.cpp includes \"../tracing_screen/Screen.h\": tracing/drawing_tab/ may not include tracing/tracing_screen/ (sideways)"
  "shell/Loose.h: its folder shell/ has no row in the include rules"
  "5 of the app's includes or folders break the rules")
foreach(line IN LISTS expected)
  string(FIND "${text}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not say:\n  ${line}\nIt said:\n${text}")
  endif()
endforeach()
message(STATUS "The check names each include and folder at fault")
