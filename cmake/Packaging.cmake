# The Debian package: cpack -G DEB in a Release build folder.
if(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
    message(STATUS "Packages belong to a Release build (this one is ${CMAKE_BUILD_TYPE})")
endif()

set(CPACK_PACKAGE_NAME varnoli)
set(CPACK_PACKAGE_VENDOR "The Varnoli developers")
set(CPACK_PACKAGE_CONTACT "${VARNOLI_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "call-charge meter for telephone calls")
if(VARNOLI_HOMEPAGE)
    set(CPACK_PACKAGE_HOMEPAGE_URL "${VARNOLI_HOMEPAGE}")
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VARNOLI_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's German texts for the standard dialogs, and the plugin for native Wayland; the program
# runs without them (X11, also through Xwayland, needs no more).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, qt6-wayland")
# CPack indents the long description and turns the empty line into " .".
set(CPACK_PACKAGE_DESCRIPTION "Varnoli meters the charges of a telephone call while it runs: choose the kind
of call, press “Starten” when it begins and “Stoppen” when it ends. The window
shows the duration, the charge units begun, the costs in DM and the seconds
left in the unit, and can beep before a unit ends. Finished calls go into a
call log with running totals; own tariffs can be defined hour by hour. The
program's texts are German.

Varnoli zählt die Gebühren eines Telefongesprächs mit, während es läuft: Art
des Gesprächs wählen, „Starten“ drücken, wenn es beginnt, und „Stoppen“, wenn
es endet. Das Fenster zeigt Dauer, begonnene Einheiten, Kosten in DM und die
Sekunden bis zur nächsten Einheit; auf Wunsch ertönt vorher ein Ton. Beendete
Gespräche kommen in eine Logdatei mit laufenden Summen; eigene Tarife lassen
sich Stunde für Stunde festlegen.")

include(CPack)
