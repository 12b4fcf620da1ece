# Formats the manual page as man does for a reader, with man's and groff's warnings on, and fails on
# any line they print: a page that formats with warnings shows something other than was written.
#   cmake -DMAN=<man> -DPAGE=<daylume.1> -P check_manual_page_warnings.cmake
execute_process(COMMAND ${MAN} --warnings -E UTF-8 -l -Tutf8 -Z ${PAGE}
    OUTPUT_QUIET
    ERROR_VARIABLE warnings
    RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "man formats ${PAGE} with warnings (exit ${result}):\n${warnings}")
endif()
