cmake_minimum_required(VERSION 3.22)

# Fails when a layer of src/ includes a header of a layer above it (run with -D SOURCE_DIR=src).
# The layers from the bottom: model, engine, learn, plugin, gui.

set(layers model engine learn plugin gui)
set(layersWithoutJuce model engine learn)
set(below "")
set(failures "")

foreach(layer IN LISTS layers)
    list(APPEND below ${layer})
    file(GLOB files "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")

    foreach(file IN LISTS files)
        file(STRINGS "${file}" includes REGEX "^#include [\"<]")

        foreach(line IN LISTS includes)
            if(line MATCHES "^#include \"([a-z]+)/" AND NOT CMAKE_MATCH_1 IN_LIST below)
                list(APPEND failures "${file}: the ${layer} layer includes ${CMAKE_MATCH_1}/ (${line})")
            elseif(line MATCHES "^#include <juce_" AND layer IN_LIST layersWithoutJuce)
                list(APPEND failures "${file}: the ${layer} layer knows no JUCE (${line})")
            endif()
        endforeach()
    endforeach()
endforeach()

if(failures)
    list(JOIN failures "\n" message)
    message(FATAL_ERROR "${message}")
endif()
