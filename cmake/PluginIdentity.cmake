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

# The Windows module carries a version record of its own (file version 1.0.0.0,
# product version 0.0.0.0), in place of the one JUCE would generate.
function(halvestra_apply_windows_version_record target)
    if(NOT WIN32)
        return()
    endif()

    get_target_property(sources ${target} SOURCES)
    list(FILTER sources EXCLUDE REGEX "resources\\.rc$")
    set_property(TARGET ${target} PROPERTY SOURCES ${sources})
    target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/resources/windows/Halvestra.rc")
endfunction()
