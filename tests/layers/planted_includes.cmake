# Plants one upward include or call into a folder's code and shows that the build refuses it:
# compiled with the flags of a file of that folder, it does not compile, does not link, or
# the layer check (cmake/check_layers.sh) refuses what the compiler read.
#   cmake -DCASE=<name> -DSOURCE_ROOT=<repo> -DBUILD=<build folder> -DWORK=<folder>
#         -DLINK_<folder>=<libraries> -P planted_includes.cmake

cmake_minimum_required(VERSION 3.25)

# name | folder | how it is refused (compile, link, check) | the planted code; "@" ends a line,
# "%" stands for a semicolon
set(cases
    "angle|engine|compile|#include <platform/clock.h>"
    "quoted|store|compile|#include \"platform/clock.h\""
    "macro|engine|compile|#define UP \"store/profile.h\"@#include UP"
    "comment|engine|compile|#include /* the profile */ \"store/profile.h\""
    "line_break|store|compile|#include \\@\"dialogs/dialogs.h\""
    "inl_header|engine|compile|#include \"planted.inl\""
    "tool|tools|compile|#include \"platform/clock.h\""
    "dialogs_to_app|dialogs|compile|#include \"app/main_window.h\""
    "engine_qt|engine|compile|#include <QString>"
    "engine_qtcore|engine|compile|#include <QtCore/QString>"
    "store_widget|store|compile|#include <QWidget>"
    "store_gui|store|compile|#include <QtGui/QColor>"
    "store_sql|store|compile|#include <QtSql/QSqlDatabase>"
    "store_concurrent|store|compile|#include <QtConcurrent/QtConcurrent>"
    "relative|engine|check|#include \"../platform/clock.h\""
    "relative_store|store|check|#include \"../dialogs/list_rows.h\""
    "by_name|platform|check|#include <QMetaObject>@void up(QObject* w) {@    QMetaObject::invokeMethod(w, \"startUpDone\")%@}"
    "engine_declared|engine|link|class QString%@namespace varnoli {@QString findBesideProgram(const QString& name)%@}@using Find = QString (*)(const QString&)%@Find up() {@    return &varnoli::findBesideProgram%@}"
    "store_declared|store|link|class QWidget%@namespace varnoli {@void setProgramIcon(QWidget* window)%@}@void up() {@    varnoli::setProgramIcon(nullptr)%@}"
    "dialogs_declared|dialogs|link|namespace varnoli {@struct MainWindow {@    void postCommand(int id)%@}%@}@void up(varnoli::MainWindow* w) {@    w->postCommand(3001)%@}")

# A file of each folder whose flags the planted code is compiled with.
set(flags_of_engine engine/calendar.cpp)
set(flags_of_store store/call_log.cpp)
set(flags_of_platform platform/clock.cpp)
set(flags_of_dialogs dialogs/info_dialog.cpp)
set(flags_of_tools tools/varnoli_tarif.cpp)

set(found FALSE)
foreach(entry IN LISTS cases)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 name)
    if(name STREQUAL CASE)
        list(GET fields 1 folder)
        list(GET fields 2 refusal)
        list(SUBLIST fields 3 -1 code)
        list(JOIN code "|" code)
        string(REPLACE "@" "\n" code "${code}")
        string(REPLACE "%" [=[;]=] code "${code}")
        set(found TRUE)
    endif()
endforeach()
if(NOT found)
    message(FATAL_ERROR "no planted case ${CASE}")
endif()

# The planted file lies in a copy of its folder beside links to the real ones, so that a
# relative path reaches the real headers.
set(tree ${WORK}/${CASE})
file(REMOVE_RECURSE ${tree})
file(MAKE_DIRECTORY ${tree}/${folder})
foreach(layer engine store platform dialogs app res testing)
    if(NOT layer STREQUAL folder)
        file(CREATE_LINK ${SOURCE_ROOT}/${layer} ${tree}/${layer} SYMBOLIC)
    endif()
endforeach()
set(planted ${tree}/${folder}/planted.cpp)
file(WRITE ${planted} "${code}\n")
file(WRITE ${tree}/${folder}/planted.inl "#include \"store/profile.h\"\n")

file(READ ${BUILD}/compile_commands.json commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(command "")
foreach(i RANGE ${last})
    string(JSON file GET "${commands}" ${i} file)
    if(file STREQUAL "${SOURCE_ROOT}/${flags_of_${folder}}")
        string(JSON command GET "${commands}" ${i} command)
        break()
    endif()
endforeach()
if(NOT command)
    message(FATAL_ERROR "no compile command for ${flags_of_${folder}}")
endif()
separate_arguments(command UNIX_COMMAND "${command}")
list(FIND command -o at)
math(EXPR at_file "${at} + 1")
list(REMOVE_AT command ${at_file})
list(INSERT command ${at_file} ${tree}/planted.o)
list(TRANSFORM command REPLACE "^${SOURCE_ROOT}/${flags_of_${folder}}$" "${planted}")
execute_process(COMMAND ${command} -MD -MF ${tree}/planted.d WORKING_DIRECTORY ${BUILD}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(refusal STREQUAL "compile")
    if(result EQUAL 0)
        message(FATAL_ERROR "${folder}/ compiles what it may not:\n${code}")
    endif()
    message(STATUS "refused by the compiler: ${out}")
    return()
endif()
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${folder}/ does not compile the planted code:\n${code}\n${out}")
endif()

if(refusal STREQUAL "link")
    list(GET command 0 compiler)
    execute_process(COMMAND ${compiler} -shared -Wl,-z,defs -o ${tree}/planted.so
                            ${tree}/planted.o ${LINK_${folder}}
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(result EQUAL 0 OR NOT out MATCHES "undefined reference to `varnoli::")
        message(FATAL_ERROR "${folder}/ links a call it may not make:\n${code}\n${out}")
    endif()
    message(STATUS "refused by the linker: ${out}")
    return()
endif()

# What the compiler read, as "ninja -t deps" tells it.
file(READ ${tree}/planted.d depfile)
string(REPLACE "\\\n" " " depfile "${depfile}")
string(REGEX REPLACE "^[^:]*:" "" depfile "${depfile}")
separate_arguments(depfile UNIX_COMMAND "${depfile}")
set(deps "planted.o: #deps\n")
foreach(dep IN LISTS depfile)
    if(NOT IS_ABSOLUTE ${dep})
        set(dep ${BUILD}/${dep})
    endif()
    string(APPEND deps "    ${dep}\n")
endforeach()
file(WRITE ${tree}/deps.txt "${deps}")
# The copy stands for the source tree: its folders are the layers.
file(CREATE_LINK ${SOURCE_ROOT}/docs ${tree}/docs SYMBOLIC)
execute_process(COMMAND sh ${SOURCE_ROOT}/cmake/check_layers.sh ${SOURCE_ROOT}/docs/architecture.md
                        ${tree}/deps.txt ${tree} ${BUILD}/layers ${BUILD} -- ${tree}/${folder}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(result EQUAL 0 OR NOT out MATCHES "${folder}/planted.cpp")
    message(FATAL_ERROR "the layer check lets ${folder}/ read what it may not:\n${code}\n${out}")
endif()
message(STATUS "refused by the layer check: ${out}")
