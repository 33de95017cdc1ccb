# The Linux package: the module into the system's VST3 folder (/usr/lib/vst3, which Linux hosts
# scan) and the host tool into /usr/bin, as a .deb with its shared-library dependencies worked out
# by the package tools, and as a .tar.gz of the same tree for other distributions.
# scripts/package.sh builds it from a Release build with link-time optimisation.

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

get_target_property(_halvestra_module Halvestra_VST3 JUCE_PLUGIN_ARTEFACT_FILE)

install(DIRECTORY "${_halvestra_module}" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS COMPONENT halvestra)
install(TARGETS halvestra-host RUNTIME DESTINATION bin COMPONENT halvestra)
install(FILES "${PROJECT_SOURCE_DIR}/resources/linux/copyright" DESTINATION share/doc/halvestra COMPONENT halvestra)

set(_halvestra_architecture amd64)
find_program(_halvestra_dpkg dpkg)
if(_halvestra_dpkg)
    execute_process(COMMAND "${_halvestra_dpkg}" --print-architecture
                    OUTPUT_VARIABLE _halvestra_architecture OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

set(CPACK_PACKAGE_NAME halvestra)
set(CPACK_PACKAGE_VERSION "${HALVESTRA_VERSION_STRING}")
set(CPACK_PACKAGE_VENDOR "${HALVESTRA_VENDOR}")
set(CPACK_PACKAGE_CONTACT "${HALVESTRA_VENDOR} <packages@halvestra-audio.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MIDI timing plug-in (VST3): a per-note, per-velocity feel for drum parts")
set(CPACK_PACKAGE_DESCRIPTION
    "Halvestra delays every MIDI event by one beat at the host's tempo and moves each note\n"
    "earlier or later by milliseconds read off three velocity breakpoints, a random range\n"
    "and a gain kept per note number. The package holds the VST3 module and\n"
    "halvestra-host, which shows, validates and renders MIDI through the module and learns\n"
    "a feel from a played take.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};Halvestra;halvestra;/")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME "halvestra_${HALVESTRA_VERSION_STRING}_${_halvestra_architecture}.deb")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${_halvestra_architecture}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "")

set(CPACK_PACKAGE_FILE_NAME "halvestra_${HALVESTRA_VERSION_STRING}_${_halvestra_architecture}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)

include(CPack)
