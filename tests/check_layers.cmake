# Checks that each layer of src/ includes only from itself and the layers below it, and that the
# two bottom layers stay free of D-Bus, X11 and Wayland. Run as: cmake -DSOURCE_DIR=<src> -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)

set(LAYERS core curve platform display taskbar scripting app ui proxy_helper)
set(ALLOWED_core core)
set(ALLOWED_curve core curve)
set(ALLOWED_platform core platform)
set(ALLOWED_display core curve display)
set(ALLOWED_taskbar core taskbar)
set(ALLOWED_scripting core curve scripting)
set(ALLOWED_app core curve display platform scripting taskbar app)
set(ALLOWED_ui core curve display platform scripting taskbar app ui)
# The helper program that learns the system proxy stands apart: it links Qt's network module, which
# must not reach the program, so no layer includes it and it includes none of theirs.
set(ALLOWED_proxy_helper proxy_helper)
set(PLATFORM_FREE core curve)
# The headers a layer has made at build time from its D-Bus descriptions. They lie in the build
# tree, where every layer that links the platform layer finds them without a folder.
set(GENERATED_platform daylume_adaptor.h daylume_interface.h geoclue_manager_proxy.h geoclue_client_proxy.h
    geoclue_location_proxy.h dbus_properties_proxy.h sensor_service_proxy.h)
set(GENERATED_display logind_session_proxy.h bus_daemon_proxy.h)

set(FAULTS "")
foreach(layer ${LAYERS})
    file(GLOB_RECURSE files ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
    foreach(file ${files})
        get_filename_component(folder ${file} DIRECTORY)
        file(STRINGS ${file} includes REGEX "^#include [\"<]")
        foreach(line ${includes})
            if(line MATCHES "^#include \"([a-z_]+)/")
                set(target ${CMAKE_MATCH_1})
                if(NOT target IN_LIST ALLOWED_${layer})
                    string(APPEND FAULTS "${file}: ${layer} must not include ${line}\n")
                endif()
            elseif(line MATCHES "^#include \"([^/\"]+)\"")
                # Without a folder: a header beside the file, the class uic makes of a form beside
                # it (ui_<form>.h), or a header some layer generates; the last is checked as an
                # include of that layer. Anything else would be found through an include path that
                # reaches into another layer's folder.
                set(name ${CMAKE_MATCH_1})
                set(target "")
                string(REGEX REPLACE "^ui_(.+)\\.h$" "\\1.ui" form ${name})
                if(EXISTS ${folder}/${name} OR (NOT form STREQUAL name AND EXISTS ${folder}/${form}))
                    set(target ${layer})
                else()
                    foreach(owner ${LAYERS})
                        if(name IN_LIST GENERATED_${owner})
                            set(target ${owner})
                        endif()
                    endforeach()
                endif()
                if(target STREQUAL "")
                    string(APPEND FAULTS "${file}: ${line} names no header of ${layer}; write its layer's folder\n")
                elseif(NOT target IN_LIST ALLOWED_${layer})
                    string(APPEND FAULTS "${file}: ${layer} must not include ${line} (made by ${target})\n")
                endif()
            elseif(line MATCHES "^#include \"")
                # "../display/x.h", "./x.h": a way round the layer folders.
                string(APPEND FAULTS "${file}: ${line} names no layer folder\n")
            endif()
            if(layer IN_LIST PLATFORM_FREE AND line MATCHES "^#include <(QDBus|QtDBus|X11/|wayland-|QWidget|QtWidgets)")
                string(APPEND FAULTS "${file}: ${layer} must not include ${line}\n")
            endif()
        endforeach()
    endforeach()
endforeach()

if(FAULTS)
    message(FATAL_ERROR "Includes across the layers:\n${FAULTS}")
endif()
message(STATUS "Every layer includes only from itself and the layers below it")
