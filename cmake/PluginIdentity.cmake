# Identity and version of the module per platform. Linux builds report the
# macOS identity.

if(WIN32)
    set(HALVESTRA_VENDOR "Halvestra Audio Software")
    set(HALVESTRA_VENDOR_URL "https://www.halvestra-audio.example")
    set(HALVESTRA_VERSION_STRING "1.0")
else()
    set(HALVESTRA_VENDOR "Halvestra Audio")
    set(HALVESTRA_VENDOR_URL "")
    set(HALVESTRA_VERSION_STRING "0.0.1")
endif()

# The Windows module's version record: file version 1.0.0.0, product version 0.0.0.0, "1.0"
# as both version strings. JUCE 8 generates exactly that record (in a resource library of its
# own); JUCE 7 generates another, which is replaced by ours.
function(halvestra_apply_windows_version_record target)
    if(NOT WIN32 OR NOT HALVESTRA_JUCE_MAJOR_VERSION LESS 8)
        return()
    endif()

    get_target_property(sources ${target} SOURCES)
    list(FILTER sources EXCLUDE REGEX "resources\\.rc$")
    set_property(TARGET ${target} PROPERTY SOURCES ${sources})
    target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/resources/windows/Halvestra.rc")
endfunction()
