# The rules of check_layers.cmake, each row over a small tree of its own: the file an include stands
# in, the include, and whether the check lets it pass. The tree's other files include nothing.
# Run as: cmake -DCHECK=<check_layers.cmake> -DWORK_DIR=<scratch folder> -P check_layers_test.cmake
cmake_minimum_required(VERSION 3.25)

set(ROWS
    "scripting/query.cpp|#include \"curve/panel_port.h\"|pass"
    "scripting/query.cpp|#include \"display/sys_display.h\"|refuse"
    # Without a folder: beside the file, a form's class, a generated header, or nothing.
    "curve/cycle.cpp|#include \"cycle.h\"|pass"
    "scripting/query.cpp|#include \"sys_display.h\"|refuse"
    "ui/form.cpp|#include \"ui_form.h\"|pass"
    "ui/chart.cpp|#include \"ui_chart.h\"|refuse"
    "display/sysfs/backlight.cpp|#include \"logind_session_proxy.h\"|pass"
    "display/panel.cpp|#include \"daylume_interface.h\"|refuse"
    "app/program.cpp|#include \"daylume_interface.h\"|pass"
    # The taskbar stands on the core alone: neither the program's service nor what is made of it.
    "taskbar/list.cpp|#include \"platform/daylume_service.h\"|refuse"
    "taskbar/list.cpp|#include \"daylume_adaptor.h\"|refuse"
    "scripting/query.cpp|#include \"../display/sys_display.h\"|refuse"
    # The proxy helper and the program share no code.
    "proxy_helper/main.cpp|#include \"proxy_helper/system_proxy.h\"|pass"
    "scripting/query.cpp|#include \"proxy_helper/system_proxy.h\"|refuse"
    "proxy_helper/main.cpp|#include \"curve/panel_port.h\"|refuse"
)
set(FURNITURE curve/panel_port.h curve/cycle.h display/sys_display.h ui/form.ui proxy_helper/system_proxy.h)

set(FAILED "")
foreach(row ${ROWS})
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 0 file)
    list(GET fields 1 include)
    list(GET fields 2 expected)
    set(tree ${WORK_DIR}/src)
    file(REMOVE_RECURSE ${tree})
    foreach(piece ${FURNITURE})
        file(WRITE ${tree}/${piece} "")
    endforeach()
    file(WRITE ${tree}/${file} "${include}\n")
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${CHECK}
                    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE said)
    # A refusal must name the file; "pass" must pass.
    string(FIND "${said}" "${tree}/${file}" named)
    if(expected STREQUAL "pass" AND NOT result EQUAL 0)
        string(APPEND FAILED "${file}: ${include} was refused:\n${said}\n")
    elseif(expected STREQUAL "refuse" AND (result EQUAL 0 OR named EQUAL -1))
        string(APPEND FAILED "${file}: ${include} was not refused\n")
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})

if(FAILED)
    message(FATAL_ERROR "${FAILED}")
endif()
