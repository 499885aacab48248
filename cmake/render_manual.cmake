# Renders the manual page for the Windows zip, where no man reader exists: as HTML, and as plain
# text with CR LF line ends for Notepad. mandoc's text output marks bold and underlined letters
# by overstriking (a letter, a backspace and the letter or "_"), which only a terminal pager
# understands; the overstrikes are taken out so that the text reads as it prints.
#
# cmake -DMANDOC=... -DINPUT=peld.1 -DHTML=peld.html -DTEXT=peld.txt -P render_manual.cmake
foreach(variable MANDOC INPUT HTML TEXT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "render_manual.cmake needs -D${variable}=...")
  endif()
endforeach()

execute_process(COMMAND ${MANDOC} -T html ${INPUT} OUTPUT_FILE ${HTML} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mandoc -T html ${INPUT} failed: ${status}")
endif()

execute_process(COMMAND ${MANDOC} -T ascii ${INPUT} OUTPUT_VARIABLE text RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mandoc -T ascii ${INPUT} failed: ${status}")
endif()
string(ASCII 8 backspace)
string(REGEX REPLACE "[^\n]${backspace}" "" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
