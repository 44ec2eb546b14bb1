# Plants one include per row below into a copy of the layer table's tree and expects the layer
# check to refuse it, naming the file; the clean copy must pass.
#   cmake -DSOURCE_ROOT=<repo> -DWORK=<empty folder> -DQT_CORE_INCLUDE_DIR=<dir> -P ...

cmake_minimum_required(VERSION 3.25)

set(cases
    "store/probe.cpp|#include \"platform/remote_control.h\""
    "dialogs/probe.cpp|#include \"app/main_window.h\""
    "engine/probe.h|#include \"store/profile.h\""
    "platform/probe.cpp|#include \"dialogs/dialogs.h\""
    "app/probe.cpp|#include \"testing/fakes.h\""
    "app/probe.cpp|#include \"bench/paint_probe.h\""
    "tools/varnoli_tarif.cpp|#include \"platform/clock.h\""
    "store/probe.cpp|#include <QWidget>"
    "store/probe.cpp|#include <QtGui/QColor>"
    "engine/probe.cpp|#include <QString>")

function(run_check root result_var output_var)
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_ROOT=${root}
                            -DQT_CORE_INCLUDE_DIR=${QT_CORE_INCLUDE_DIR}
                            -P ${SOURCE_ROOT}/cmake/check_layers.cmake
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(${result_var} ${result} PARENT_SCOPE)
    set(${output_var} "${out}${err}" PARENT_SCOPE)
endfunction()

set(tree ${WORK}/tree)
file(REMOVE_RECURSE ${tree})
file(MAKE_DIRECTORY ${tree}/docs)
file(COPY ${SOURCE_ROOT}/docs/architecture.md DESTINATION ${tree}/docs)
foreach(folder engine store platform dialogs app tools testing)
    file(MAKE_DIRECTORY ${tree}/${folder})
endforeach()
file(WRITE ${tree}/tools/varnoli_tarif.cpp "#include \"store/profile.h\"\n")
file(WRITE ${tree}/store/ok.cpp "#include \"engine/money.h\"\n#include <QString>\n")
run_check(${tree} result out)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "a clean tree was refused:\n${out}")
endif()

foreach(case IN LISTS cases)
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 file)
    list(GET parts 1 line)
    file(READ ${tree}/tools/varnoli_tarif.cpp keep)
    file(WRITE ${tree}/${file} "${line}\n")
    run_check(${tree} result out)
    if(result EQUAL 0 OR NOT out MATCHES "${file}")
        message(FATAL_ERROR "planted '${line}' in ${file} was not refused:\n${out}")
    endif()
    if(file STREQUAL "tools/varnoli_tarif.cpp")
        file(WRITE ${tree}/${file} "${keep}")
    else()
        file(REMOVE ${tree}/${file})
    endif()
endforeach()
message(STATUS "every planted include was refused")
