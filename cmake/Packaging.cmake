# The Linux package: the module into the system's VST3 folder (/usr/lib/vst3, which Linux hosts
# scan) and the host tool into /usr/bin, as a .deb with its shared-library dependencies worked out
# by the package tools, and as a .tar.gz of the same tree for other distributions.
# scripts/package.sh builds it from a Release build with link-time optimisation (the package
# preset, which also makes the package's changelog and the tool's manual page); the shipped module
# and tool are stripped, while the build tree keeps its own for tests and debugging.

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

get_target_property(_halvestra_module Halvestra_VST3 JUCE_PLUGIN_ARTEFACT_FILE)

install(DIRECTORY "${_halvestra_module}" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS COMPONENT halvestra)
install(TARGETS halvestra-host RUNTIME DESTINATION bin COMPONENT halvestra)
install(FILES "${PROJECT_SOURCE_DIR}/resources/linux/copyright" DESTINATION share/doc/halvestra COMPONENT halvestra)

# A stripping install (the package's) strips the module's shared library too, which an installed
# folder would otherwise keep as it was built, and takes the compiler's notes out of both binaries,
# as the packaging tools of the distribution do.
get_filename_component(_halvestra_bundle "${_halvestra_module}" NAME)
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        set(_prefix \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
        file(GLOB_RECURSE _binaries \"\${_prefix}/lib/vst3/${_halvestra_bundle}/*.so\")
        foreach(_binary IN LISTS _binaries ITEMS \"\${_prefix}/bin/halvestra-host\")
            execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment
                                    --remove-section=.note \"\${_binary}\" COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()" COMPONENT halvestra)

# The changelog and the tool's manual page (written by help2man from its --help), compressed as
# Debian's policy asks: gzip -9n, without a name or time stamp inside.
if(HALVESTRA_PACKAGE_DOCS)
    find_program(HALVESTRA_HELP2MAN help2man REQUIRED)
    find_program(HALVESTRA_GZIP gzip REQUIRED)
    set(_halvestra_docs "${CMAKE_BINARY_DIR}/package-docs")

    add_custom_command(
        OUTPUT "${_halvestra_docs}/changelog.gz"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${_halvestra_docs}"
        COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/resources/linux/changelog" "${_halvestra_docs}/changelog"
        COMMAND "${HALVESTRA_GZIP}" -9nf "${_halvestra_docs}/changelog"
        DEPENDS "${PROJECT_SOURCE_DIR}/resources/linux/changelog"
        VERBATIM)
    add_custom_command(
        OUTPUT "${_halvestra_docs}/halvestra-host.1.gz"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${_halvestra_docs}"
        COMMAND "${HALVESTRA_HELP2MAN}" --no-info --section=1
                "--name=show, validate and render MIDI through the Halvestra VST3 module; learn a feel"
                "--output=${_halvestra_docs}/halvestra-host.1" "$<TARGET_FILE:halvestra-host>"
        COMMAND "${HALVESTRA_GZIP}" -9nf "${_halvestra_docs}/halvestra-host.1"
        DEPENDS halvestra-host
        VERBATIM)
    add_custom_target(halvestra_package_docs ALL
                      DEPENDS "${_halvestra_docs}/changelog.gz" "${_halvestra_docs}/halvestra-host.1.gz")

    install(FILES "${_halvestra_docs}/changelog.gz" DESTINATION share/doc/halvestra COMPONENT halvestra)
    install(FILES "${_halvestra_docs}/halvestra-host.1.gz" DESTINATION share/man/man1 COMPONENT halvestra)
endif()

set(_halvestra_architecture amd64)
find_program(_halvestra_dpkg dpkg)
if(_halvestra_dpkg)
    execute_process(COMMAND "${_halvestra_dpkg}" --print-architecture
                    OUTPUT_VARIABLE _halvestra_architecture OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

set(CPACK_PACKAGE_NAME halvestra)
set(CPACK_PACKAGE_VERSION "${HALVESTRA_VERSION_STRING}")
set(CPACK_PACKAGE_VENDOR "${HALVESTRA_VENDOR}")
# The maintainer as the changelog (resources/linux/changelog) signs its entries.
set(CPACK_PACKAGE_CONTACT "${HALVESTRA_VENDOR} <packages@halvestra-audio.example>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MIDI timing plug-in (VST3): a per-note, per-velocity feel for drum parts")
# Lines of at most 80 characters, as Debian's policy asks of a description.
set(CPACK_PACKAGE_DESCRIPTION
    "Halvestra delays every MIDI event by one beat at the host's tempo and moves\n"
    "each note earlier or later by milliseconds read off three velocity\n"
    "breakpoints, a random range and a gain kept per note number. The package\n"
    "holds the VST3 module and halvestra-host, which shows, validates and renders\n"
    "MIDI through the module and learns a feel from a played take.")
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
