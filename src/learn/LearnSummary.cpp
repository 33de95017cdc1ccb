#include "LearnSummary.h"

#include <algorithm>

namespace halvestra::learn
{
    LearnSummary summarise (const MeasuredTakes& measured, int minimumHits, const std::set<int>& onlyNotes,
                            LearnSummary::OtherNotes otherNotes, const std::atomic<bool>* stop)
    {
        LearnSummary summary;
        summary.unpairedByNote = measured.unpairedByNote;
        summary.notesNeverPlayed = measured.notesNeverPlayed;
        summary.otherNotes = otherNotes;
        summary.feel = fitTakeFeel (measured.hits, minimumHits, onlyNotes, stop);
        return summary;
    }

    std::vector<LearnSummary::Recording> summariseRecordings (const std::vector<AudioSource>& recordings)
    {
        std::vector<LearnSummary::Recording> result;

        for (const auto& source : recordings)
        {
            LearnSummary::Recording recording { source.name,
                                                source.notes,
                                                source.onsets,
                                                source.count (HeardAs::hit),
                                                source.count (HeardAs::bleed),
                                                source.count (HeardAs::unclear) };
            auto first = true;

            for (const auto& hit : source.hits)
            {
                if (hit.heardAs != HeardAs::hit)
                    continue;

                recording.quietestDb = first ? hit.levelDb : std::min (recording.quietestDb, hit.levelDb);
                recording.loudestDb = first ? hit.levelDb : std::max (recording.loudestDb, hit.levelDb);
                first = false;
            }

            result.push_back (recording);
        }

        return result;
    }
}
