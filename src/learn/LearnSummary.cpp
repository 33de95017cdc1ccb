#include "LearnSummary.h"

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
}
