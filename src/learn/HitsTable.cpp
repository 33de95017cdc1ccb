/*
 * Turns what was measured into comma-separated text, one row per hit. Rows come from three places:
 * the measured hits, the takes' note-ons of notes counted as unpaired, and the recordings' hits
 * that were heard as bleed or unclear. They are gathered in one list, sorted together by time and
 * only then written out. A measured hit has its status worked out from the hit, the fit and the
 * notes asked for; the other rows get theirs from where they came from.
 */
#include "HitsTable.h"
#include "Decimal.h"
#include "TakeHits.h"

#include <algorithm>
#include <tuple>

namespace halvestra::learn
{
    namespace
    {
        struct Row
        {
            std::string file;
            int note = 0;
            double seconds = 0.0;
            int velocity = 0;
            std::string offsetMs; // empty where the hit was never measured
            std::string status;
        };

        // A note without an entry of its own in the take's map falls back to the take's name.
        std::string fileOf (const MidiTake& take, int note)
        {
            const auto found = take.fileOfNote.find (note);
            return found != take.fileOfNote.end() ? found->second : take.name;
        }

        // The first reason that fits wins, so a doubled hit of a note nobody asked for reads
        // "doubled", not "not-asked". An empty set of asked notes rules out none. What passes
        // these checks depends on its note alone: "learned" if the fit holds that note, else
        // "too-few".
        std::string statusOf (const Hit& hit, const LearnSummary& summary, const std::set<int>& asked)
        {
            if (hit.leftOut == LeftOut::doubled)
                return "doubled";

            if (hit.leftOut == LeftOut::far)
                return "far";

            if (! asked.empty() && asked.count (hit.note) == 0)
                return "not-asked";

            const auto& learned = summary.feel.learned;
            const auto isLearned = std::any_of (learned.begin(), learned.end(),
                                                [&hit] (const NoteFeel& feel) { return feel.note == hit.note; });
            return isLearned ? "learned" : "too-few";
        }

        // A field with a comma, quote or line feed is wrapped in quotes and its own quotes are
        // doubled, so that it stays one column: kit "A",1 becomes "kit ""A"",1".
        std::string quoted (const std::string& field)
        {
            if (field.find_first_of (",\"\n") == std::string::npos)
                return field;

            std::string result = "\"";

            for (const auto c : field)
                result += c == '"' ? std::string ("\"\"") : std::string (1, c);

            return result + "\"";
        }
    }

    std::string hitsTable (const MeasurementRequest& request, const MeasuredTakes& measured,
                           const LearnSummary& summary, const std::vector<AudioSource>& recordings)
    {
        std::vector<Row> rows;

        for (const auto& hit : measured.hits)
        {
            // The index is not checked here, so the measured hits must stem from this same
            // request, with its takes in the same order.
            const auto& take = request.takes[(size_t) hit.take];
            rows.push_back ({ fileOf (take, hit.note), hit.note, hit.seconds + take.startSeconds, hit.velocity,
                              withDecimals (hit.offsetMs, 2), statusOf (hit, summary, request.notes) });
        }

        for (const auto& take : request.takes)
            for (const auto& hit : noteOnsOf (onChannels (take, request.channels)))
                if (measured.unpairedByNote.count (hit.note) != 0)
                    rows.push_back ({ fileOf (take, hit.note),
                                      hit.note,
                                      hit.seconds + take.startSeconds,
                                      hit.velocity,
                                      {},
                                      "unpaired" });

        for (const auto& recording : recordings)
            for (const auto& hit : recording.hits)
                if (hit.heardAs != HeardAs::hit)
                    rows.push_back ({ recording.name,
                                      hit.note,
                                      hit.seconds,
                                      hit.velocity,
                                      {},
                                      hit.heardAs == HeardAs::bleed ? "bleed" : "unclear" });

        // Rows equal in both time and note stay in the order they were gathered, which keeps the
        // table the same from run to run.
        std::stable_sort (rows.begin(), rows.end(),
                          [] (const Row& a, const Row& b)
                          { return std::tie (a.seconds, a.note) < std::tie (b.seconds, b.note); });

        std::string table = "file,note,seconds,velocity,offset_ms,status\n";

        for (const auto& row : rows)
            table += quoted (row.file) + "," + std::to_string (row.note) + "," + withDecimals (row.seconds, 6) + ","
                + std::to_string (row.velocity) + "," + row.offsetMs + "," + row.status + "\n";

        return table;
    }
}
