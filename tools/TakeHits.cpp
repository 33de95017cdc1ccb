#include "TakeHits.h"
#include "TempoMap.h"

#include <algorithm>
#include <cmath>

namespace halvestra::host
{
    namespace
    {
        struct Grid
        {
            const char* name;
            double beatsPerLine;
        };

        constexpr Grid grids[] = { { "1/4", 1.0 },    { "1/8", 0.5 },        { "1/16", 0.25 },
                                   { "1/32", 0.125 }, { "1/8t", 1.0 / 3.0 }, { "1/16t", 1.0 / 6.0 } };
    }

    std::optional<double> parseGrid (const juce::String& grid)
    {
        for (const auto& known : grids)
            if (grid.trim() == known.name)
                return known.beatsPerLine;

        return {};
    }

    juce::String gridNames()
    {
        juce::StringArray names;

        for (const auto& known : grids)
            names.add (known.name);

        return names.joinIntoString (", ", 0, names.size() - 1) + " or " + names[names.size() - 1];
    }

    namespace
    {
        std::vector<Hit> noteOnsAt (const juce::MidiFile& file, const TempoMap& map)
        {
            std::vector<Hit> hits;

            for (int track = 0; track < file.getNumTracks(); ++track)
                for (const auto* holder : *file.getTrack (track))
                {
                    if (! holder->message.isNoteOn())
                        continue;

                    const auto tick = holder->message.getTimeStamp();
                    const auto seconds = map.secondsAtTick (tick);
                    hits.push_back ({ holder->message.getNoteNumber(), holder->message.getVelocity(), seconds, 0.0,
                                      (map.secondsAtTick (tick + 1.0) - seconds) * 1000.0 });
                }

            std::stable_sort (hits.begin(), hits.end(),
                              [] (const Hit& a, const Hit& b) { return a.seconds < b.seconds; });
            return hits;
        }
    }

    std::vector<Hit> noteOnsOf (const juce::MidiFile& file)
    {
        return noteOnsAt (file, TempoMap (file, {}));
    }

    std::vector<Hit> hitsAgainstGrid (const juce::MidiFile& take, double beatsPerLine)
    {
        const TempoMap map (take, {});
        const auto ticksPerLine = map.ticksPerBeat() * beatsPerLine;
        auto hits = noteOnsAt (take, map);

        for (auto& hit : hits)
        {
            // The two lines around the hit, compared in time: tempo changes make ticks uneven.
            const auto tick = map.tickAtSeconds (hit.seconds);
            const auto before = map.secondsAtTick (std::floor (tick / ticksPerLine) * ticksPerLine);
            const auto after = map.secondsAtTick ((std::floor (tick / ticksPerLine) + 1.0) * ticksPerLine);
            const auto line = hit.seconds - before <= after - hit.seconds ? before : after;
            hit.offsetMs = (hit.seconds - line) * 1000.0;
        }

        return hits;
    }

    ReferencePairing hitsAgainstReference (const juce::MidiFile& take, const juce::MidiFile& reference)
    {
        std::map<int, std::vector<double>> onGrid;

        for (const auto& hit : noteOnsOf (reference))
            onGrid[hit.note].push_back (hit.seconds);

        ReferencePairing pairing;

        for (auto hit : noteOnsOf (take))
        {
            const auto found = onGrid.find (hit.note);

            if (found == onGrid.end())
            {
                ++pairing.unpairedByNote[hit.note];
                continue;
            }

            const auto& times = found->second;
            const auto next = std::lower_bound (times.begin(), times.end(), hit.seconds);
            auto nearest = next != times.end() ? *next : times.back();

            if (next != times.begin()
                && (next == times.end() || hit.seconds - *std::prev (next) <= *next - hit.seconds))
                nearest = *std::prev (next);

            hit.offsetMs = (hit.seconds - nearest) * 1000.0;
            pairing.hits.push_back (hit);
        }

        return pairing;
    }
}
