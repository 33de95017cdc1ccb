/*
 * Converts between ticks and seconds through a list of segments, each with a constant tempo and
 * its start in both units. The constructor builds the list in order and uses secondsAtTick on the
 * part already built to time the next change. At least one segment is always there, which the
 * queries rely on when they call front().
 */
#include "TempoMap.h"

#include <algorithm>
#include <cmath>

namespace halvestra::learn
{
    TempoMap::TempoMap (const MidiTake& take, std::optional<double> fixedTempo)
    {
        const auto timeFormat = take.timeFormat;

        if (timeFormat <= 0)
        {
            // SMPTE timing: ticks are a fixed fraction of a second whatever the tempo.
            const auto framesPerSecond = (double) (-(timeFormat >> 8));
            // The negated high byte holds the frames a second and the low byte the ticks a frame:
            // 25 and 40 give 1000 ticks a second, so a beat at 120 BPM is 500 ticks. A product of
            // 0 falls back to 960.
            const auto ticksPerFrame = (double) (timeFormat & 0xff);
            const auto ticksPerSecond = framesPerSecond * ticksPerFrame > 0.0 ? framesPerSecond * ticksPerFrame : 960.0;
            segments.push_back ({ 0.0, 0.0, 1.0 / ticksPerSecond, fixedTempo.value_or (120.0) });
            beatTicks = ticksPerSecond * 60.0 / segments.front().bpm;
            return;
        }

        const auto ticksPerQuarter = (double) timeFormat;
        beatTicks = ticksPerQuarter;
        const auto secondsPerTickAt = [ticksPerQuarter] (double bpm) { return 60.0 / (bpm * ticksPerQuarter); };

        if (fixedTempo.has_value())
        {
            segments.push_back ({ 0.0, 0.0, secondsPerTickAt (*fixedTempo), *fixedTempo });
            return;
        }

        // Holds until the take's first tempo; one at tick 0 replaces it below.
        segments.push_back ({ 0.0, 0.0, secondsPerTickAt (120.0), 120.0 });

        for (const auto& tempo : take.tempos)
        {
            const auto tick = tempo.tick;
            const auto secondsPerQuarter = tempo.secondsPerQuarter;

            // Would give an infinite or negative tempo.
            if (secondsPerQuarter <= 0.0)
                continue;

            const auto bpm = 60.0 / secondsPerQuarter;
            // Reads the segments added so far, so the take's tempos must come in tick order.
            const auto seconds = secondsAtTick (tick);

            // Ticks are whole numbers: a tempo change on the tick where the last one stands replaces it.
            if (std::llround (segments.back().startTick) == std::llround (tick))
                segments.back() = { tick, seconds, secondsPerTickAt (bpm), bpm };
            else
                segments.push_back ({ tick, seconds, secondsPerTickAt (bpm), bpm });
        }
    }

    double TempoMap::secondsAtTick (double tick) const
    {
        // The last segment starting at or before the tick wins, so a tick on a change has the new
        // tempo. A tick before the first segment is extrapolated from it.
        auto segment = segments.front();

        for (const auto& s : segments)
            if (s.startTick <= tick)
                segment = s;

        return segment.startSeconds + (tick - segment.startTick) * segment.secondsPerTick;
    }

    double TempoMap::tickAtSeconds (double seconds) const
    {
        auto segment = segments.front();

        for (const auto& s : segments)
            if (s.startSeconds <= seconds)
                segment = s;

        return segment.startTick + (seconds - segment.startSeconds) / segment.secondsPerTick;
    }

    double TempoMap::tempoAtSeconds (double seconds) const
    {
        auto bpm = segments.front().bpm;

        for (const auto& s : segments)
            if (s.startSeconds <= seconds)
                bpm = s.bpm;

        return bpm;
    }

    double TempoMap::slowestTempo() const
    {
        // Counts the opening 120 BPM too when the first tempo comes after tick 0.
        auto slowest = segments.front().bpm;

        for (const auto& s : segments)
            slowest = std::min (slowest, s.bpm);

        return slowest;
    }

    std::vector<double> TempoMap::tempoChangeSeconds() const
    {
        std::vector<double> result;

        // Skips the first segment, which is the opening tempo and no change.
        for (size_t i = 1; i < segments.size(); ++i)
            result.push_back (segments[i].startSeconds);

        return result;
    }
}
