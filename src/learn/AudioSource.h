#pragma once

#include "AudioHit.h"
#include "AudioSignal.h"
#include "DrumParts.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace halvestra::learn
{
    /** What one recording gave: a stem (one drum) or a loop (several, told apart by their spectra). */
    struct AudioSource
    {
        std::string name; // the file's name, for messages
        std::string path;
        std::vector<int> notes; // a stem's one note, or a loop's drums
        std::vector<AudioHit> hits;
        int onsets = 0; // found in the recording, before any was left out
        int quiet =
            0; // onsets of a stem too quiet to be its hits: near the noise floor, or far below its typical level
        double noiseFloorDb = 0.0;
        double seconds = 0.0; // the recording's length

        int count (HeardAs heardAs) const
        {
            auto n = 0;

            for (const auto& hit : hits)
                n += hit.heardAs == heardAs ? 1 : 0;

            return n;
        }
    };

    /** A fixed velocity scale: the level heard as velocity 1 and the one heard as 127, in dB. */
    struct DecibelScale
    {
        double low = -40.0;
        double high = 0.0;
    };

    /** A stem's hits: its onsets whose peaks clear the noise floor, as hits of `note`, heard and
        timed in `part` of the spectrum when given (see partsOfStems), or nothing with `error` saying
        why (no onsets found, no sample rate). Once `stop` is set it soon returns what it has. */
    std::optional<AudioSource> stemOf (const AudioSignal& signal, int note, std::optional<DrumPart> part,
                                       std::string& error, const std::atomic<bool>* stop = nullptr);

    /** The hits of stems recorded together (`notes` in their order): each heard in the part of the
        spectrum it stands out in (see partsOfStems), several at once, and bleed between them marked;
        or nothing with `error` saying why, for the first stem that gives one. `stop` as stemOf takes it. */
    std::optional<std::vector<AudioSource>> hearStems (const std::vector<AudioSignal>& stems,
                                                       const std::vector<int>& notes, std::string& error,
                                                       const std::atomic<bool>* stop = nullptr);

    /** Marks as bleed each stem's hit that coincides with a far louder one of another stem, lies far
        below its own stem's typical level, and stands no more than a few dB above what that stem
        leaks into it. Each stem is heard in its own part (`parts`, as partsOfStems gives them):
        the leak there is measured from the other's hits that fill the part alone (how much quieter
        this stem holds them than the other's own stem does), so that a soft hit struck together
        with a loud one of another drum stays a hit. Where a leak cannot be measured, the
        coincidence alone makes a hit bleed. A bleed hit names the stem that explains it. */
    void leaveOutBleed (std::vector<AudioSource>& stems, const std::vector<AudioSignal>& signals,
                        const std::vector<std::optional<DrumPart>>& parts);

    /** Gives each hit its velocity: its level over its drum's own range in the recording (the
        loudest hit 127, the quietest 1), or over `fixed`; bleed and unclear hits get the velocity
        their level has on that scale too. */
    void setVelocities (AudioSource& source, std::optional<DecibelScale> fixed);
}
