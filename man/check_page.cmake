# cmake -DPAGE=name.1 -P check_page.cmake: fails when groff, at its
# strictest warning level, has anything to say about the page.
execute_process(COMMAND groff -man -t -ww -z ${PAGE}
  RESULT_VARIABLE status ERROR_VARIABLE messages OUTPUT_QUIET)
if(NOT status EQUAL 0 OR NOT messages STREQUAL "")
  message(FATAL_ERROR "${PAGE}: groff exit status ${status}\n${messages}")
endif()
