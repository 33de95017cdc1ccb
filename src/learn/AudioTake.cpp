/*
 * Turns the hits heard in recordings into one take of note-ons counted in ticks. Two checks give a
 * reason as text when the timing cannot serve, the second needing the recordings' lengths. The
 * take's tempo map comes from the song if there is one, otherwise from the steady tempo, and turns
 * each hit's seconds into ticks. Velocities are copied from the hits, so they must be set
 * beforehand.
 */
#include "AudioTake.h"
#include "Decimal.h"
#include "TempoMap.h"
#include "model/DelayModel.h"

#include <algorithm>

namespace halvestra::learn
{
    namespace
    {
        /** Ticks a take heard in recordings gets for each tick of its song's MIDI file. */
        constexpr int ticksPerSongTick = 1000;

        MidiTake timingOf (const AudioTiming& timing)
        {
            MidiTake take;

            if (timing.song.has_value())
            {
                const auto& song = *timing.song;
                take.beatsNumerator = song.beatsNumerator;
                take.beatsDenominator = song.beatsDenominator;
                take.timeFormat = song.timeFormat;
                take.tempos = song.tempos;

                // Resolution and tempo ticks grow by the same factor, so each change keeps its
                // musical place: with 480 ticks to a beat, a change at tick 960 moves to 960000 of
                // 480000, still two beats in.
                if (song.timeFormat > 0)
                {
                    take.timeFormat *= ticksPerSongTick;

                    for (auto& tempo : take.tempos)
                        tempo.tick *= ticksPerSongTick;
                }

                return take;
            }

            take.timeFormat = 960 * ticksPerSongTick;
            take.tempos.push_back ({ 0.0, 60.0 / timing.bpm.value_or (120.0) });
            return take;
        }
    }

    std::string whyRecordingsCannotBePlaced (const AudioTiming& timing)
    {
        if (! timing.song.has_value() && ! timing.bpm.has_value())
            return "a recording has no tempo: give --tempo BPM and --start SECONDS (where bar 1 starts), "
                   "--tempo-map FILE.mid or --reference FILE.mid";

        // Checked even beside a song, although timingOf then ignores the steady tempo.
        if (timing.bpm.has_value() && ! isSupportedTempo (*timing.bpm))
            return "bad --tempo: a tempo from " + supportedTempoText();

        return {};
    }

    std::string whyHeardRecordingsCannotBePlaced (const std::vector<AudioSource>& sources, const AudioTiming& timing)
    {
        auto longest = 0.0;

        for (const auto& source : sources)
            longest = std::max (longest, source.seconds);

        // Measured against the longest recording, so a start beyond a shorter one passes.
        if (! sources.empty() && timing.startSeconds >= longest)
            return "the start " + withDecimals (timing.startSeconds, 3) + " s lies beyond the recordings, which end at "
                + withDecimals (longest, 3) + " s: give --start where bar 1 starts in them";

        return {};
    }

    MidiTake takeOfRecordings (const std::vector<AudioSource>& sources, const AudioTiming& timing)
    {
        auto take = timingOf (timing);
        take.startSeconds = timing.startSeconds;
        const TempoMap map (take, {});

        for (const auto& source : sources)
        {
            take.name += (take.name.empty() ? "" : ", ") + source.name;
            take.path += (take.path.empty() ? "" : ", ") + source.path;

            for (const auto& hit : source.hits)
            {
                // Bleed hits name their file too; where sources share a note, the later one's name
                // stands.
                take.fileOfNote[hit.note] = source.name;

                // With the start at 2.0 s, a hit at 12.5 s is looked up at 10.5 s. Note-ons are
                // appended source by source, not sorted by time.
                if (hit.heardAs == HeardAs::hit)
                    take.noteOns.push_back (
                        { map.tickAtSeconds (hit.seconds - timing.startSeconds), hit.note, hit.velocity });
            }
        }

        return take;
    }
}
