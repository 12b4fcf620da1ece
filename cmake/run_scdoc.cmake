# Makes a manual page with scdoc, which reads its source on standard input and writes the page on
# standard output; no shell comes between, so a path is never read as shell words.
#   cmake -DSCDOC=<scdoc> -DINPUT=<page.scd> -DOUTPUT=<page> -P run_scdoc.cmake
# The page is written beside its place and then moved there, so that a failed run leaves no half
# page that the build would take as up to date.
execute_process(COMMAND ${SCDOC}
    INPUT_FILE ${INPUT}
    OUTPUT_FILE ${OUTPUT}.part
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    file(REMOVE ${OUTPUT}.part)
    message(FATAL_ERROR "scdoc could not make ${OUTPUT} from ${INPUT} (${result}):\n${errors}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
