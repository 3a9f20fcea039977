# A manual page as plain text with CR LF line ends, its tables laid out as
# man lays them out (tbl, -t):
#   cmake -DGROFF=groff -DPAGE=page.1 -DTEXT=page.txt -P manual-text.cmake
execute_process(COMMAND ${GROFF} -t -man -Tascii -P-c -P-b -P-u -rLL=78n ${PAGE}
  OUTPUT_VARIABLE text RESULT_VARIABLE status ERROR_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff could not render ${PAGE}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
