# Compiler launcher, warnings and sanitizers shared by every target of the project.

find_program(HALVESTRA_CCACHE ccache)
if(HALVESTRA_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_C_COMPILER_LAUNCHER "${HALVESTRA_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${HALVESTRA_CCACHE}")
endif()

if(HALVESTRA_SANITIZER STREQUAL "address")
    set(_halvestra_san_flags -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
elseif(HALVESTRA_SANITIZER STREQUAL "thread")
    set(_halvestra_san_flags -fsanitize=thread -fno-omit-frame-pointer)
elseif(HALVESTRA_SANITIZER STREQUAL "realtime")
    # Clang's RealtimeSanitizer: processBlock is marked non-blocking, and anything
    # it reaches that may allocate, lock or block is reported.
    set(_halvestra_san_flags -fsanitize=realtime)
    add_compile_definitions(HALVESTRA_REALTIME_SANITIZER=1)
elseif(HALVESTRA_SANITIZER)
    message(FATAL_ERROR "HALVESTRA_SANITIZER must be empty, 'address', 'thread' or 'realtime'")
endif()

if(HALVESTRA_FUZZ)
    # libFuzzer's coverage only in the project's own code, so that mutations follow the plug-in's
    # branches rather than the framework's (which keeps AddressSanitizer and UBSan): the allowlist
    # names the project's translation units, the ignorelist the framework's functions compiled into
    # them. The fuzz targets link libFuzzer's driver themselves.
    list(APPEND _halvestra_san_flags -fsanitize=fuzzer-no-link
         "-fsanitize-coverage-allowlist=${PROJECT_SOURCE_DIR}/fuzz/coverage-allowlist.txt"
         "-fsanitize-coverage-ignorelist=${PROJECT_SOURCE_DIR}/fuzz/coverage-ignorelist.txt")
endif()

if(_halvestra_san_flags)
    # Everything, JUCE included, is sanitized: ThreadSanitizer needs it, and
    # the tests load the module built with the same flags into the same process.
    add_compile_options(${_halvestra_san_flags})
    add_link_options(${_halvestra_san_flags})
endif()

# The project's own code is built with the warnings JUCE 8 recommends beyond JUCE 7's (so that a
# build against JUCE 7 sees what one against JUCE 8 would), and with warnings as errors on request
# (CI asks). JUCE's own sources, compiled into the shared target, are left as JUCE wrote them.
set(_halvestra_own_warnings
    "$<$<OR:$<CXX_COMPILER_ID:GNU>,$<CXX_COMPILER_ID:Clang>,$<CXX_COMPILER_ID:AppleClang>>:-Wfloat-equal;-Wmissing-field-initializers>")

if(HALVESTRA_WARNINGS_AS_ERRORS)
    list(APPEND _halvestra_own_warnings $<IF:$<CXX_COMPILER_ID:MSVC>,/WX,-Werror>)
endif()

# halvestra_own_code_warnings(TARGETS t ...) for targets made only of the project's own code;
# halvestra_own_code_warnings(SOURCES f ...) for the project's files of a mixed target.
function(halvestra_own_code_warnings kind)
    if(kind STREQUAL "TARGETS")
        foreach(target IN LISTS ARGN)
            target_compile_options(${target} PRIVATE ${_halvestra_own_warnings})
        endforeach()
    else()
        set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS ${_halvestra_own_warnings})
    endif()
endfunction()
