#pragma once

#include "Render.h"

namespace halvestra::host
{
    /** The table of a render (one row per event: time in, time out, shift) and a one-line summary. */
    juce::String formatRenderReport (const RenderResult& result, double sampleRate);
}
