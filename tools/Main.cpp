// halvestra-host: reads the command line and hands each command to its unit.

#include "Commands.h"
#include "EditorSnapshot.h"

#include <algorithm>
#include <iostream>
#include <limits>

namespace
{
    constexpr auto usage =
        "usage:\n"
        "  halvestra-host info BUNDLE [--parameters]\n"
        "  halvestra-host validate BUNDLE\n"
        "  halvestra-host render BUNDLE IN.mid OUT.mid [--preset FILE] [--set ID=VALUE ...]\n"
        "                        [--at SECONDS ID=VALUE ...] [--rate HZ] [--block N] [--tempo BPM]\n"
        "                        [--compensate] [--seed N] [--sync MS] [--repeat SEED]\n"
        "  halvestra-host learn TAKE.mid|STEM.wav=NOTE|LOOP.wav ... -o FEEL.preset\n"
        "                       [--grid 1/16 | --reference ON_GRID.mid] [--merge EXISTING.preset]\n"
        "                       [--min-hits N] [--notes 36,38,42] [--channels 10] [--plot FEEL.png]\n"
        "                       [--hits HITS.csv]\n"
        "                       recordings: [--drums LOW,MID,HIGH] [--tempo BPM] [--start SECONDS]\n"
        "                       [--tempo-map SONG.mid] [--velocity-db LOW:HIGH]\n"
        "  halvestra-host snapshot OUT.png|OUT.jpg [--page 0-10] [--scale 127|100] [--view numbers|curves]\n"
        "                          [--preset FILE] [--learn TAKE.mid|STEM.wav=NOTE|LOOP.wav ...]\n"
        "                          [--grid 1/16 | --reference ON_GRID.mid] and learn's options for recordings\n"
        "  (ID is a parameter ID or display name; a choice also takes its names:\n"
        "   c1ModeChoice=on|off, velocityScaleChoice=127|100)\n";

    using halvestra::host::fail;

    juce::File fileArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    bool parsePositive (const juce::String& text, double& value)
    {
        if (text.isEmpty() || ! text.containsOnly ("0123456789."))
            return false;

        value = text.getDoubleValue();
        return value > 0.0;
    }

    bool parseSeconds (const juce::String& text, double& value)
    {
        if (! text.containsOnly ("0123456789.") || ! text.containsAnyOf ("0123456789"))
            return false;

        value = text.getDoubleValue();
        return true;
    }

    int parseRender (const juce::StringArray& args)
    {
        if (args.size() < 4)
            return fail (juce::String ("render needs BUNDLE IN.mid OUT.mid\n") + usage);

        halvestra::host::RenderJob job;
        job.bundle = fileArgument (args[1]);
        job.input = fileArgument (args[2]);
        job.output = fileArgument (args[3]);

        for (int i = 4; i < args.size(); ++i)
        {
            const auto& option = args[i];

            if (option == "--compensate")
            {
                job.options.compensateLatency = true;
                continue;
            }

            if (i + 1 >= args.size())
                return fail (option + " needs a value");

            const auto value = args[++i];
            double number = 0.0;

            if (option == "--at")
            {
                if (i + 1 >= args.size())
                    return fail ("--at needs SECONDS and ID=VALUE");

                if (! parseSeconds (value, number))
                    return fail ("bad value for --at: \"" + value + "\"");

                job.automation.emplace_back (number, args[++i]);
            }
            else if (option == "--preset")
                job.preset = fileArgument (value);
            else if (option == "--seed")
            {
                if (value.isEmpty() || ! value.containsOnly ("0123456789") || value.length() > 19)
                    return fail ("bad value for --seed: \"" + value + "\" (a whole number, 0 or more)");

                job.seed = (uint64_t) value.getLargeIntValue();
            }
            else if (option == "--sync")
            {
                const auto largest = halvestra::SyncSettings::largestHeadroomMs;

                if (value.isEmpty() || ! value.containsOnly ("0123456789") || value.length() > 3
                    || value.getIntValue() > largest)
                    return fail ("bad value for --sync: \"" + value + "\" (a headroom of 0 to " + juce::String (largest)
                                 + " ms)");

                job.syncHeadroomMs = value.getIntValue();
            }
            else if (option == "--repeat")
            {
                if (value.isEmpty() || ! value.containsOnly ("0123456789") || value.length() > 10
                    || value.getLargeIntValue() > (juce::int64) std::numeric_limits<uint32_t>::max())
                    return fail ("bad value for --repeat: \"" + value + "\" (a seed of 0 to 4294967295)");

                job.repeatSeed = (uint32_t) value.getLargeIntValue();
            }
            else if (option == "--set")
                job.settings.add (value);
            else if (option == "--rate" && parsePositive (value, number))
                job.options.sampleRate = number;
            else if (option == "--block" && parsePositive (value, number) && number <= 65536.0)
                job.options.blockSize = (int) number;
            else if (option == "--tempo" && parsePositive (value, number) && number <= 1000.0)
                job.options.tempo = number;
            else if (option == "--rate" || option == "--block" || option == "--tempo")
                return fail ("bad value for " + option + ": \"" + value + "\"");
            else
                return fail ("unknown option " + option + "\n" + usage);
        }

        return halvestra::host::runRender (job);
    }

    bool parseNote (const juce::String& text, int& note)
    {
        const auto notes = halvestra::parseNotes (text);

        if (! notes.has_value() || notes->size() != 1)
            return false;

        note = notes->front();
        return true;
    }

    bool parseNoteList (const juce::String& text, std::vector<int>& notes)
    {
        const auto parsed = halvestra::parseNotes (text);

        if (! parsed.has_value())
            return false;

        notes.insert (notes.end(), parsed->begin(), parsed->end());
        return true;
    }

    bool parseNotes (const juce::String& text, std::set<int>& notes)
    {
        std::vector<int> list;

        if (! parseNoteList (text, list))
            return false;

        notes.insert (list.begin(), list.end());
        return true;
    }

    /** MIDI channels as a user writes them, "10" or "1,10" (each 1 to 16). */
    bool parseChannels (const juce::String& text, std::set<int>& channels)
    {
        std::vector<int> list;

        if (! parseNoteList (text, list)
            || std::any_of (list.begin(), list.end(), [] (int channel) { return channel < 1 || channel > 16; }))
            return false;

        channels.insert (list.begin(), list.end());
        return true;
    }

    bool parseDecibelScale (const juce::String& text, halvestra::learn::DecibelScale& scale)
    {
        const auto low = text.upToFirstOccurrenceOf (":", false, false).trim();
        const auto high = text.fromFirstOccurrenceOf (":", false, false).trim();
        const auto isNumber = [] (const juce::String& t)
        { return t.isNotEmpty() && t.containsOnly ("-+0123456789.") && t.containsAnyOf ("0123456789"); };

        if (! text.contains (":") || ! isNumber (low) || ! isNumber (high))
            return false;

        scale = { low.getDoubleValue(), high.getDoubleValue() };
        return scale.high > scale.low;
    }

    /** A learn argument before the options: a MIDI take, a stem named with its note
        (kick.wav=36) or a loop (its drums from --drums). */
    bool addTakeArgument (const juce::String& argument, halvestra::TakeFiles& measure, std::vector<size_t>& loops)
    {
        const auto path = argument.upToLastOccurrenceOf ("=", false, false);
        const auto file = fileArgument (argument.contains ("=") ? path : argument);

        if (! halvestra::isRecordingFile (file))
        {
            measure.takes.add (file);
            return true;
        }

        if (! argument.contains ("="))
        {
            loops.push_back (measure.recordings.size());
            measure.recordings.push_back ({ file, {}, true });
            return true;
        }

        auto note = 0;

        if (! parseNote (argument.fromLastOccurrenceOf ("=", false, false), note))
            return false;

        measure.recordings.push_back ({ file, { note }, false });
        return true;
    }

    /** What learn and snapshot --learn are told about the takes and what to measure them against. */
    struct LearnArguments
    {
        halvestra::TakeFiles measure;
        std::vector<size_t> loops; // recordings without a note: their drums come from --drums
        std::vector<int> drums;
        bool gridGiven = false;
    };

    /** Reads an option that says what learning measures; false when `option` is not one of them.
        `error` says what is wrong with its value. */
    bool parseMeasureOption (const juce::String& option, const juce::String& value, LearnArguments& learn,
                             juce::String& error)
    {
        auto& measure = learn.measure;

        if (option == "--grid")
        {
            measure.grid = value;
            learn.gridGiven = true;
        }
        else if (option == "--reference")
            measure.reference = fileArgument (value);
        else if (option == "--notes")
        {
            if (! parseNotes (value, measure.notes))
                error = "bad value for --notes: \"" + value + "\"";
        }
        else if (option == "--channels")
        {
            if (! parseChannels (value, measure.channels))
                error = "bad value for --channels: \"" + value + "\" (MIDI channels 1 to 16, as 10 or 1,10)";
        }
        else if (option == "--drums")
        {
            if (! parseNoteList (value, learn.drums) || learn.drums.size() < 2 || learn.drums.size() > 3)
                error = "bad value for --drums: \"" + value + "\" (two or three notes, low to high)";
        }
        else if (option == "--tempo")
        {
            auto bpm = 0.0;

            if (! parsePositive (value, bpm) || bpm < 1.0 || bpm > 999.0)
                error = "bad value for --tempo: \"" + value + "\" (1 to 999 BPM)";
            else
                measure.bpm = bpm;
        }
        else if (option == "--start")
        {
            if (value.isEmpty() || ! value.containsOnly ("0123456789.") || value.getDoubleValue() > 3600.0)
                error = "bad value for --start: \"" + value + "\" (seconds into the recordings)";
            else
                measure.startSeconds = value.getDoubleValue();
        }
        else if (option == "--tempo-map")
            measure.tempoMap = fileArgument (value);
        else if (option == "--velocity-db")
        {
            halvestra::learn::DecibelScale scale;

            if (! parseDecibelScale (value, scale))
                error = "bad value for --velocity-db: \"" + value + "\" (LOW:HIGH in dB, as -40:0)";
            else
                measure.velocityScale = scale;
        }
        else
            return false;

        return true;
    }

    /** Gives each loop the drums of --drums; why the options do not fit together, or nothing. */
    juce::String finishLearnArguments (LearnArguments& learn)
    {
        auto& measure = learn.measure;

        for (const auto loop : learn.loops)
        {
            if (learn.drums.empty())
                return "which drums does " + measure.recordings[loop].file.getFileName()
                    + " hold? Name a stem's note (kick.wav=36) or a loop's drums (--drums 36,38,42)";

            measure.recordings[loop].notes = learn.drums;
        }

        if (! learn.drums.empty() && learn.loops.empty())
            return "--drums names the drums of a loop, and no loop is given";

        if (measure.recordings.empty()
            && (measure.bpm.has_value() || measure.tempoMap != juce::File() || measure.velocityScale.has_value()))
            return "--tempo, --tempo-map and --velocity-db are for recordings, and none is given";

        if (measure.bpm.has_value() && measure.tempoMap != juce::File())
            return "--tempo and --tempo-map exclude each other";

        if (learn.gridGiven && measure.reference != juce::File())
            return "--grid and --reference exclude each other";

        return {};
    }

    int parseLearn (const juce::StringArray& args)
    {
        halvestra::host::LearnJob job;
        LearnArguments learn;
        int i = 1;

        for (; i < args.size() && ! args[i].startsWith ("-"); ++i)
            if (! addTakeArgument (args[i], learn.measure, learn.loops))
                return fail ("bad note in \"" + args[i] + "\": name a stem's note as kick.wav=36");

        if (learn.measure.takes.isEmpty() && learn.measure.recordings.empty())
            return fail (juce::String ("learn needs TAKE.mid\n") + usage);

        for (; i < args.size(); i += 2)
        {
            const auto& option = args[i];

            if (i + 1 >= args.size())
                return fail (option + " needs a value");

            const auto value = args[i + 1];
            juce::String error;

            if (parseMeasureOption (option, value, learn, error))
            {
                if (error.isNotEmpty())
                    return fail (error);
            }
            else if (option == "-o")
                job.output = fileArgument (value);
            else if (option == "--merge")
                job.merge = fileArgument (value);
            else if (option == "--plot")
                job.plot = fileArgument (value);
            else if (option == "--min-hits")
            {
                if (! value.containsOnly ("0123456789") || value.length() > 6 || value.getIntValue() <= 0)
                    return fail ("bad value for --min-hits: \"" + value + "\"");

                job.minimumHits = value.getIntValue();
            }
            else if (option == "--hits")
                job.hits = fileArgument (value);
            else
                return fail ("unknown option " + option + "\n" + usage);
        }

        if (const auto error = finishLearnArguments (learn); error.isNotEmpty())
            return fail (error);

        if (job.output == juce::File())
            return fail (juce::String ("learn needs -o FEEL.preset\n") + usage);

        job.measure = learn.measure;
        return halvestra::host::runLearn (job);
    }

    int parseSnapshot (const juce::StringArray& args)
    {
        if (args.size() < 2 || args.size() % 2 != 0)
            return fail (juce::String ("snapshot takes OUT.png and options\n") + usage);

        halvestra::host::SnapshotJob job;
        job.output = fileArgument (args[1]);
        LearnArguments learn;
        juce::String measureOption; // the last option for --learn, which needs a take

        for (int i = 2; i + 1 < args.size(); i += 2)
        {
            const auto& option = args[i];
            const auto value = args[i + 1];
            const auto number = value.getIntValue();
            juce::String error;

            // --octave is the page's older name.
            if (option == "--page" || option == "--octave")
            {
                if (value.isEmpty() || ! value.containsOnly ("0123456789") || number > halvestra::host::lastEditorPage)
                    return fail ("bad value for " + option + ": \"" + value + "\"; the pages are 0 to "
                                 + juce::String (halvestra::host::lastEditorPage) + " (page 3 shows "
                                 + halvestra::host::describeEditorPage (3) + ")");

                job.view.page = number;
            }
            else if (option == "--scale" && (value == "127" || value == "100"))
                job.view.velocityScale = number;
            else if (option == "--view" && (value == "numbers" || value == "curves"))
                job.view.curves = value == "curves";
            else if (option == "--preset")
                job.preset = fileArgument (value);
            else if (option == "--learn")
            {
                if (! addTakeArgument (value, learn.measure, learn.loops))
                    return fail ("bad note in \"" + value + "\": name a stem's note as kick.wav=36");
            }
            else if (parseMeasureOption (option, value, learn, error))
            {
                if (error.isNotEmpty())
                    return fail (error);

                measureOption = option;
            }
            else
                return fail ("bad option " + option + " " + value + "\n" + usage);
        }

        const auto learning = ! learn.measure.takes.isEmpty() || ! learn.measure.recordings.empty();

        if (! learning && measureOption.isNotEmpty())
            return fail (measureOption + " is for --learn, and no take is given");

        if (const auto error = finishLearnArguments (learn); error.isNotEmpty())
            return fail (error);

        if (learning)
            job.view.learn = learn.measure;

        return halvestra::host::runSnapshot (job);
    }
}

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.isEmpty() || args[0] == "--help" || args[0] == "-h")
    {
        std::cout << usage;
        return args.isEmpty() ? 1 : 0;
    }

    const auto& command = args[0];

    if (command == "info" && args.contains ("--parameters") && args.size() == 3)
        return halvestra::host::runInfo (fileArgument (args[args[1] == "--parameters" ? 2 : 1]), true);

    if ((command == "info" || command == "validate") && args.size() != 2)
        return fail (command + " takes one BUNDLE\n" + usage);

    if (command == "info")
        return halvestra::host::runInfo (fileArgument (args[1]));

    if (command == "validate")
        return halvestra::host::runValidate (fileArgument (args[1]));

    if (command == "render")
        return parseRender (args);

    if (command == "learn")
        return parseLearn (args);

    if (command == "snapshot")
        return parseSnapshot (args);

    return fail ("unknown command \"" + command + "\"\n" + usage);
}
