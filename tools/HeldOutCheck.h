#pragma once

#include "learn/FeelShape.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <string>

namespace halvestra::host
{
    /** How far from where the drummer played them three ways of placing the same programmed hits
        land: squared errors summed, in ms². */
    struct PlacementErrors
    {
        int hits = 0;
        double noShift = 0.0;        // the hits on their sixteenths, as programmed
        double drumMean = 0.0;       // each drum moved by its mean offset in the half learned from
        double learned = 0.0;        // played through the module with the feel learned
        double learnedShiftMs = 0.0; // how far the learned feel moved the hits, summed (not squared)

        void add (const PlacementErrors& other);

        /** The root mean square of one of the sums above, in ms; 0 without hits. */
        double rmsMs (double PlacementErrors::*errors) const;

        /** Whether the learned feel lands more than `margin` (0.03: 3 %) further off than the
            better of no shift and the drums' means. */
        bool learnedIsWorse (double margin) const;
    };

    /** A take checked on the half it did not learn from. */
    struct TakeCheck
    {
        juce::String name;
        juce::String problem; // why it was not checked; empty when it was
        std::string grid;     // what the half learned from was measured against
        int bars = 0;         // of the take: the first half learns, the second is judged
        PlacementErrors errors;
        std::map<int, PlacementErrors> byNote;
        std::map<int, learn::FeelShape> shapes; // what each drum learned
        std::map<int, double> meanOffsetMs;     // each drum's in the half learned from, from its sixteenths
    };

    /** The checks a take is put through, and how. */
    struct HeldOutOptions
    {
        juce::String grid; // what learning measures against; empty: the grid the half is played on
        double sampleRate = 48000.0;
        int blockSize = 512;
    };

    /** A held-out check of learning on one played take: a feel is learned (as `learn` does, with
        its defaults) from the first half of the take's bars; the second half is quantized as a
        producer would program it (every note-on moved to the nearest sixteenth, its note-off with
        it, velocities kept, controllers left out) and played through `module` with the learned
        feel, its random ranges off and its one-beat delay taken back (as `render --compensate`
        does). Each note-on that leaves is compared with where the drummer played it, beside the
        programmed hits as they are and moved by their drum's mean offset from the sixteenths in
        the half learned from. The take's drum channels are those learning reads. */
    TakeCheck checkTake (juce::AudioPluginInstance& module, const juce::File& take, const HeldOutOptions& options);
}
