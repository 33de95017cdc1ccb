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
    # Coverage for libFuzzer everywhere; the fuzz targets link its driver themselves.
    list(APPEND _halvestra_san_flags -fsanitize=fuzzer-no-link)
endif()

if(_halvestra_san_flags)
    # Everything, JUCE included, is instrumented: ThreadSanitizer needs it, and
    # the tests load the module built with the same flags into the same process.
    add_compile_options(${_halvestra_san_flags})
    add_link_options(${_halvestra_san_flags})
endif()
