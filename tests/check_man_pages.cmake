# cmake -DGROFF=<groff> -DPAGES="a.1;b.1" -P check_man_pages.cmake
# Renders every manual page with groff's man macros and all warnings on, and fails
# on any warning or error.
foreach(page IN LISTS PAGES)
  execute_process(COMMAND ${GROFF} -man -ww -z ${page}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
    message(FATAL_ERROR "${page} does not render cleanly (status ${result}):\n${out}${err}")
  endif()
endforeach()
message(STATUS "rendered cleanly: ${PAGES}")
