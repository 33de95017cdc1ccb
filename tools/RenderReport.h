#pragma once

#include "Render.h"

namespace halvestra::host
{
    /** The table of a render (one row per event: time in, time out and shift as the output file has
        them, and the feel: how far the plug-in moved the event beyond its beat) and a one-line summary. */
    juce::String formatRenderReport (const RenderResult& result, double sampleRate);
}
