#pragma once

#include "MidiTake.h"

#include <optional>
#include <vector>

namespace halvestra::learn
{
    /** Seconds and ticks of a MIDI file, both ways, and the tempo in force at any time. */
    class TempoMap
    {
    public:
        TempoMap (const MidiTake& take, std::optional<double> fixedTempo);

        double secondsAtTick (double tick) const;
        double tickAtSeconds (double seconds) const;
        double tempoAtSeconds (double seconds) const;
        double slowestTempo() const;

        /** Where the tempo changes, in seconds from the start. */
        std::vector<double> tempoChangeSeconds() const;

        /** The ticks of one beat (a quarter note); for a file timed in SMPTE frames, a beat of its tempo. */
        double ticksPerBeat() const noexcept { return beatTicks; }

    private:
        struct Segment
        {
            double startTick;
            double startSeconds;
            double secondsPerTick;
            double bpm;
        };

        std::vector<Segment> segments;
        double beatTicks = 0.0;
    };
}
