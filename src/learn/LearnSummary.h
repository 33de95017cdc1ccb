#pragma once

#include "AudioSource.h"
#include "FeelFit.h"
#include "TakeMeasurement.h"

#include <atomic>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace halvestra::learn
{
    /** What learning found, for its reader: the fitted notes and those left out, and why. */
    struct LearnSummary
    {
        TakeFeel feel;
        std::map<int, int> unpairedByNote; // take notes the reference never plays
        std::set<int> notesNeverPlayed;    // asked for, absent from the take

        /** What the notes not learned keep. */
        enum class OtherNotes
        {
            defaults,     // a preset of the learned notes alone
            mergedPreset, // merged into a preset: its settings
            current       // applied to the plug-in: what it has
        };

        OtherNotes otherNotes = OtherNotes::defaults;

        /** What a recording gave. */
        struct Recording
        {
            std::string name;
            std::vector<int> notes;
            int onsets = 0, hits = 0, bleed = 0, unclear = 0, quiet = 0;
            std::map<std::string, int> bleedOf;       // the bleed left out, by the recording it came from
            double quietestDb = 0.0, loudestDb = 0.0; // of its hits
        };

        std::vector<Recording> recordings;

        std::vector<MeasuredTake> takes; // what each take was measured against, and its length

        ChannelChoice channels;

        /** Every learned drum leaning the same way, on average over the velocities it was played
            at, by more than a feel usually does, which more likely says that the take's start or
            its reference is off: the least and the most any drum leans, negative when early. */
        struct CommonLean
        {
            double leastMs = 0.0, mostMs = 0.0;
        };

        std::optional<CommonLean> commonLean;
    };

    /** A take shorter than this many bars teaches a feel that rests on few hits, which the report says. */
    constexpr int fewBars = 4;

    /** How far every learned drum must lean the same way for its common lean to be reported. */
    constexpr double suspiciousCommonLeanMs = 25.0;

    /** What each recording gave, for the summary. */
    std::vector<LearnSummary::Recording> summariseRecordings (const std::vector<AudioSource>& recordings);

    /** Fits every note of measured takes with at least `minimumHits` hits (with `onlyNotes` not
        empty, only those) and sums up what they taught; `stop` as fitTakeFeel takes it. */
    LearnSummary summarise (const MeasuredTakes& measured, int minimumHits, const std::set<int>& onlyNotes,
                            LearnSummary::OtherNotes otherNotes, const std::atomic<bool>* stop = nullptr);

    /** The hits a note needs, not left out, to be learned, unless asked otherwise. */
    constexpr int defaultMinimumHits = 8;

    /** Why nothing was learned when no note has enough hits: "no note has 8 hits or more to learn from". */
    inline std::string nothingToLearnFrom (int minimumHits)
    {
        return "no note has " + std::to_string (minimumHits) + " hits or more to learn from";
    }
}
