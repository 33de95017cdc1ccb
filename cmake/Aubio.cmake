# aubio finds the onsets of recorded drums. On Linux it is linked from Debian's static library,
# with FFTW's single-precision one beneath it, and their symbols are kept inside the module: a
# host that loads the plug-in gets neither their shared libraries nor their names. Elsewhere it is
# found through pkg-config (Homebrew's or vcpkg's aubio).

add_library(halvestra_aubio INTERFACE)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    find_path(HALVESTRA_AUBIO_INCLUDE_DIR aubio/aubio.h REQUIRED)
    find_library(HALVESTRA_AUBIO_LIBRARY NAMES libaubio.a REQUIRED)
    find_library(HALVESTRA_FFTW3F_LIBRARY NAMES libfftw3f.a REQUIRED)
    target_include_directories(halvestra_aubio SYSTEM INTERFACE "${HALVESTRA_AUBIO_INCLUDE_DIR}")
    target_link_libraries(halvestra_aubio INTERFACE "${HALVESTRA_AUBIO_LIBRARY}" "${HALVESTRA_FFTW3F_LIBRARY}" m)
    target_link_options(halvestra_aubio INTERFACE "LINKER:--exclude-libs,libaubio.a:libfftw3f.a")
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(HALVESTRA_AUBIO REQUIRED IMPORTED_TARGET aubio)
    target_link_libraries(halvestra_aubio INTERFACE PkgConfig::HALVESTRA_AUBIO)
endif()
