// halvestra-host: reads the command line and hands each command to its unit.

#include "CommandLineValues.h"
#include "Commands.h"
#include "EditorSnapshot.h"
#include "learn/Grid.h"
#include "model/DelayModel.h"

#include <algorithm>
#include <initializer_list>
#include <iostream>
#include <limits>
#include <optional>

namespace
{
    // Printed for help and not with a usage error, which starts at the usage itself.
    constexpr auto about =
        "halvestra-host loads the Halvestra VST3 module as a host does: it shows what a host sees of\n"
        "it, validates it, renders MIDI files through it and draws its editor, and it learns a feel\n"
        "from played takes into a preset, and checks what learning gives on takes it has not seen.\n\n";

    // The layout help2man reads into the manual page: "Usage:" and "or:" lines, then sections of
    // options, each an option and, two spaces on, what it does.
    constexpr auto usage =
        "Usage: halvestra-host info BUNDLE [--parameters | --preset FILE]\n"
        "  or:  halvestra-host validate BUNDLE\n"
        "  or:  halvestra-host render BUNDLE IN.mid OUT.mid [RENDER OPTION...]\n"
        "  or:  halvestra-host learn TAKE.mid|STEM.wav=NOTE|LOOP.wav ... -o FEEL.preset [LEARN OPTION...]\n"
        "  or:  halvestra-host snapshot OUT.png|OUT.jpg [SNAPSHOT OPTION...]\n"
        "  or:  halvestra-host measure BUNDLE TAKES_FOLDER|TAKE.mid ... [MEASURE OPTION...]\n"
        "  or:  halvestra-host --help | --version\n"
        "\n"
        "Render options:\n"
        "  --preset FILE            load a preset file first\n"
        "  --set ID=VALUE           set a parameter before playing (repeat for more)\n"
        "  --at SECONDS ID=VALUE    set a parameter from that time on, as automation does\n"
        "  --rate HZ                play at this sample rate\n"
        "  --block N                play in blocks of N samples\n"
        "  --tempo BPM              play at this tempo instead of the file's tempo map\n"
        "  --compensate             write the result one beat earlier, lined up with the input\n"
        "  --seed N                 start the plug-in's random draws from a seed\n"
        "  --sync MS                turn sync on with a headroom of MS milliseconds\n"
        "  --repeat SEED            turn repeat on with this seed\n"
        "  --quiet                  print no progress and no report, only what goes wrong\n"
        "  (ID is a parameter ID or display name; a choice also takes its names:\n"
        "   c1ModeChoice=on|off, velocityScaleChoice=127|100)\n"
        "\n"
        "Learn options:\n"
        "  -o FEEL.preset           the preset to write\n"
        "  --grid 1/16              measure against a grid: 1/4, 1/8, 1/16, 1/32, 1/8t or 1/16t\n"
        "                           (unless given, the one the take is played on: 1/8, 1/8t, 1/16\n"
        "                           or 1/16t, as learning finds it)\n"
        "  --reference ON_GRID.mid  measure against an on-grid version of the take instead\n"
        "  --merge EXISTING.preset  start from a preset and replace only the notes learned\n"
        "  --min-hits N             learn only drums with at least N hits\n"
        "  --notes 36,38,42         learn only these notes\n"
        "  --channels 10            learn only notes on these MIDI channels (channel 10 when the take\n"
        "                           has notes there, else every channel)\n"
        "  --plot FEEL.png          draw what was learned\n"
        "  --hits HITS.csv          write every hit found, as a table\n"
        "  --drums LOW,MID,HIGH     the drums a loop holds, from the lowest to the highest\n"
        "  --tempo BPM              the recordings' tempo\n"
        "  --start SECONDS          where bar 1 starts in the recordings\n"
        "  --tempo-map SONG.mid     the recordings' tempo map, from a MIDI file of the same song\n"
        "  --velocity-db LOW:HIGH   the recordings' velocity scale in dB of full scale\n"
        "  --quiet                  print no progress and no report, only what goes wrong\n"
        "\n"
        "Snapshot options:\n"
        "  --page 0-10              the page of twelve notes to draw\n"
        "  --scale 127|100          show velocities on a 127 or 100 scale\n"
        "  --view numbers|curves    draw the numbers or the curves\n"
        "  --preset FILE            load a preset file first\n"
        "  --learn TAKE.mid         open the learn panel on a take, a stem (STEM.wav=NOTE) or a loop\n"
        "                           (repeat for more); learn's options from --grid to --velocity-db\n"
        "                           say what it measures\n"
        "\n"
        "Measure options (each take learns from its first half, and its second half, programmed on\n"
        "sixteenths and played through the module, is compared with where the drummer played it):\n"
        "  --csv TABLE.csv          write every take's and drum's errors as a table\n"
        "  --grid 1/16              learn against this grid rather than the one the half is played on\n"
        "\n"
        "Info options:\n"
        "  --parameters             list every parameter's ID and name\n"
        "  --preset FILE            load a preset file first, and show its modes (its groove)\n";

    // The 2 is what usageError returns. The result of a command's own run is passed on by main
    // unchanged.
    constexpr auto exitStatus = "\nExit status:\n"
                                "  0  it worked\n"
                                "  1  the work failed, and nothing was written\n"
                                "  2  the command line is wrong; the usage and what is wrong go to standard error\n";

    using halvestra::host::fail;
    using halvestra::host::parseWholeNumber;

    /** A command line that cannot be run: the usage and what is wrong, to the error stream. */
    int usageError (const juce::String& message)
    {
        // The usage goes first so that the message about what is wrong stays in view below the
        // long text.
        std::cerr << usage;
        fail (message);
        return 2;
    }

    // For a rate of 0 this gives: bad value for --rate: "0" (a sample rate in Hz, above 0).
    juce::String badValue (const juce::String& option, const juce::String& value, const juce::String& expected)
    {
        return "bad value for " + option + ": \"" + value + "\" (" + expected + ")";
    }

    // The tempos --tempo takes: those the plug-in plays at.
    std::optional<double> parseTempo (const juce::String& text)
    {
        // The conversion reads a leading number and ignores what follows, so "120bpm" would count
        // as 120; the character check below refuses it, and a minus sign too.
        const auto bpm = text.getDoubleValue();

        if (text.isEmpty() || ! text.containsOnly ("0123456789.") || ! halvestra::isSupportedTempo (bpm))
            return {};

        return bpm;
    }

    // Resolves a path as a shell user means it, against the working directory. An absolute path is
    // kept as it is.
    juce::File fileArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    // Reads a number above 0, and is false for zero, a sign, an exponent or other text. The caller
    // should use `value` only after true, since a zero is written to it before being refused.
    bool parsePositive (const juce::String& text, double& value)
    {
        if (text.isEmpty() || ! text.containsOnly ("0123456789."))
            return false;

        value = text.getDoubleValue();
        return value > 0.0;
    }

    /** Whether an option is one of a command's options that take a value. */
    bool takesValue (const juce::String& option, std::initializer_list<const char*> options)
    {
        // The comparison is by text, as one side is a juce::String; two plain character pointers
        // would be compared by address.
        return std::any_of (options.begin(), options.end(), [&option] (const char* o) { return option == o; });
    }

    // Reads a time of 0 or more. Zero is a valid time, so a lone "." cannot be caught by its value
    // as in parsePositive and is refused for having no digit.
    bool parseSeconds (const juce::String& text, double& value)
    {
        if (! text.containsOnly ("0123456789.") || ! text.containsAnyOf ("0123456789"))
            return false;

        value = text.getDoubleValue();
        return true;
    }

    // Reads the render command into a job and runs it. The three paths have fixed places after the
    // command word, and options start at index 4. The first mistake ends the reading, before
    // anything is run.
    int parseRender (const juce::StringArray& args)
    {
        // The count includes the command word itself, hence 4 for three paths.
        if (args.size() < 4)
            return usageError ("render needs BUNDLE IN.mid OUT.mid");

        halvestra::host::RenderJob job;
        job.bundle = fileArgument (args[1]);
        job.input = fileArgument (args[2]);
        job.output = fileArgument (args[3]);

        for (int i = 4; i < args.size(); ++i)
        {
            const auto& option = args[i];

            // The two flags without a value are dealt with first, so that the argument after them
            // is not taken as their value.
            if (option == "--compensate" || option == "--quiet")
            {
                (option == "--quiet" ? job.quiet : job.options.compensateLatency) = true;
                continue;
            }

            // This list and the branches below must be kept in step: the chain has no final else,
            // so an option named here without a branch would be accepted and do nothing.
            if (! takesValue (
                    option,
                    { "--at", "--preset", "--seed", "--sync", "--repeat", "--set", "--rate", "--block", "--tempo" }))
                return usageError ("unknown option " + option + " for render");

            if (i + 1 >= args.size())
                return usageError (option + " needs a value");

            // Moves on to the value, so the loop's own step then lands on the next option.
            const auto value = args[++i];
            double number = 0.0;

            if (option == "--at")
            {
                // This option takes two arguments. The seconds are already in `value`, so one more
                // must follow: in "--at 2.5 ID=VALUE" the index stands on 2.5 here.
                if (i + 1 >= args.size())
                    return usageError ("--at needs SECONDS and ID=VALUE");

                if (! parseSeconds (value, number))
                    return usageError (badValue (option, value, "seconds into the file"));

                // The assignment is kept as text, because reading it takes the loaded plug-in's
                // parameters. Changes are stored in command-line order, not sorted by time.
                job.automation.emplace_back (number, args[++i]);
            }
            else if (option == "--preset")
                job.preset = fileArgument (value);
            else if (option == "--seed")
            {
                // One leading plus is allowed and taken off; after that only digits pass, so no
                // negative number reaches the unsigned conversion. The limit of 19 characters
                // counts leading zeros too.
                const auto digits = value.startsWithChar ('+') ? value.substring (1) : value;

                if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 19)
                    return usageError (badValue (option, value, "a whole number, 0 or more"));

                job.seed = (uint64_t) digits.getLargeIntValue();
            }
            else if (option == "--sync")
            {
                const auto largest = halvestra::SyncSettings::largestHeadroomMs;
                const auto headroom = parseWholeNumber (value);

                // Both ends are allowed, so a headroom of 0 is a valid setting. The value is read
                // only after has_value has been checked, as in the other whole-number options.
                if (! headroom.has_value() || *headroom < 0 || *headroom > largest)
                    return usageError (
                        badValue (option, value, "a headroom of 0 to " + juce::String (largest) + " ms"));

                job.syncHeadroomMs = (int) *headroom;
            }
            else if (option == "--repeat")
            {
                // The limit, 4294967295, is held in 64 bits so that it compares as a positive
                // number with the signed value, and the cast below then loses nothing.
                const auto largest = (juce::int64) std::numeric_limits<uint32_t>::max();
                const auto seed = parseWholeNumber (value);

                if (! seed.has_value() || *seed < 0 || *seed > largest)
                    return usageError (badValue (option, value, "a seed of 0 to " + juce::String (largest)));

                job.repeatSeed = (uint32_t) *seed;
            }
            else if (option == "--set")
                job.settings.add (value);
            else if (option == "--rate")
            {
                if (! parsePositive (value, number))
                    return usageError (badValue (option, value, "a sample rate in Hz, above 0"));

                job.options.sampleRate = number;
            }
            else if (option == "--block")
            {
                // The upper bound is inclusive, and it keeps the cast to int below within range.
                constexpr auto largest = 65536;
                const auto samples = parseWholeNumber (value);

                if (! samples.has_value() || *samples < 1 || *samples > largest)
                    return usageError (badValue (option, value, "1 to " + juce::String (largest) + " samples"));

                job.options.blockSize = (int) *samples;
            }
            else if (option == "--tempo")
            {
                const auto tempo = parseTempo (value);

                // The wording of the range comes from the same model that decides which tempos are
                // supported, so the message needs no numbers of its own.
                if (! tempo.has_value())
                    return usageError (badValue (option, value, halvestra::supportedTempoText()));

                job.options.tempo = *tempo;
            }
        }

        // What the run returns becomes the exit status of the program.
        return halvestra::host::runRender (job);
    }

    // Reads exactly one note: "36" passes, while a list such as "36,38" is refused. `note` is left
    // alone on failure.
    bool parseNote (const juce::String& text, int& note)
    {
        const auto notes = halvestra::parseNotes (text);

        if (! notes.has_value() || notes->size() != 1)
            return false;

        note = notes->front();
        return true;
    }

    // Adds the notes to the end of the list in the order they were parsed, without clearing it, so
    // a repeated option extends what an earlier one gave. Nothing is added on failure.
    bool parseNoteList (const juce::String& text, std::vector<int>& notes)
    {
        const auto parsed = halvestra::parseNotes (text);

        if (! parsed.has_value())
            return false;

        notes.insert (notes.end(), parsed->begin(), parsed->end());
        return true;
    }

    // The set form of parseNoteList: duplicates fall together and the order typed is lost. The
    // qualified halvestra::parseNotes is the parser beneath both; this one only collects.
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
        // The channels are parsed with the note parser into a list of their own and checked as a
        // whole, so "10,17" adds nothing, not even the 10.
        std::vector<int> list;

        if (! parseNoteList (text, list)
            || std::any_of (list.begin(), list.end(), [] (int channel) { return channel < 1 || channel > 16; }))
            return false;

        channels.insert (list.begin(), list.end());
        return true;
    }

    // Reads LOW:HIGH, so "-40:0" gives a low of -40 and a high of 0. Spaces around either number
    // are dropped. The scale must rise: "0:-40" and "0:0" are refused.
    bool parseDecibelScale (const juce::String& text, halvestra::learn::DecibelScale& scale)
    {
        const auto low = text.upToFirstOccurrenceOf (":", false, false).trim();
        const auto high = text.fromFirstOccurrenceOf (":", false, false).trim();
        const auto isNumber = [] (const juce::String& t)
        { return t.isNotEmpty() && t.containsOnly ("-+0123456789.") && t.containsAnyOf ("0123456789"); };

        // The colon needs its own check, because without one the text before it would be the whole
        // argument.
        if (! text.contains (":") || ! isNumber (low) || ! isNumber (high))
            return false;

        // The scale is assigned before its order is tested, so a caller may use it only when the
        // answer is true.
        scale = { low.getDoubleValue(), high.getDoubleValue() };
        return scale.high > scale.low;
    }

    /** A learn argument before the options: a MIDI take, a stem named with its note
        (kick.wav=36) or a loop (its drums from --drums). Returns what is wrong with it, if anything. */
    juce::String addTakeArgument (const juce::String& argument, halvestra::TakeFiles& measure,
                                  std::vector<size_t>& loops)
    {
        // An equals sign may be part of a file's name. If the whole argument names an existing
        // file, it is that file and no note is looked for.
        const auto withNote = argument.contains ("=") && ! fileArgument (argument).existsAsFile();
        // Cutting at the last equals sign leaves earlier ones in the name: "a=b.wav=36" is the
        // file a=b.wav with note 36.
        const auto file = fileArgument (withNote ? argument.upToLastOccurrenceOf ("=", false, false) : argument);

        if (! halvestra::isRecordingFile (file))
        {
            // A MIDI take carries its notes in the file, so a note after its name is an error
            // rather than something to ignore.
            if (withNote)
                return file.getFileName()
                    + " is not a recording halvestra-host can read (WAV, AIFF or FLAC); only a recording takes a "
                      "note, as kick.wav=36";

            measure.takes.add (file);
            return {};
        }

        if (! withNote)
        {
            // Taken before the push, the size is the index the new recording will have. An index
            // stays right when later arguments add more recordings.
            loops.push_back (measure.recordings.size());
            // The notes stay empty until finishLearnArguments fills them, as --drums may come
            // later on the command line. The last value is true for a loop and false for a stem.
            measure.recordings.push_back ({ file, {}, true });
            return {};
        }

        auto note = 0;

        // Looks after the last equals sign, matching the cut made for the file name.
        if (! parseNote (argument.fromLastOccurrenceOf ("=", false, false), note))
            return "bad note in \"" + argument + "\": name a stem's note as kick.wav=36";

        measure.recordings.push_back ({ file, { note }, false });
        return {};
    }

    /** What learn and snapshot --learn are told about the takes and what to measure them against. */
    struct LearnArguments
    {
        // Collects what both commands hand on in the end: learn copies it to its job, snapshot to
        // its view. The other fields serve to complete and check it.
        halvestra::TakeFiles measure;
        std::vector<size_t> loops; // recordings without a note: their drums come from --drums
        std::vector<int> drums;
        // Kept beside the grid's text so that finishLearnArguments can tell a grid the user asked
        // for from one that was not given.
        bool gridGiven = false;
    };

    /** Reads an option that says what learning measures; false when `option` is not one of them.
        `error` says what is wrong with its value. */
    bool parseMeasureOption (const juce::String& option, const juce::String& value, LearnArguments& learn,
                             juce::String& error)
    {
        // The answer says only whether the option belongs here. A bad value also returns true, so
        // a caller must look at `error` after each true answer and must pass it in empty.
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
            // Repeated options add up: "--notes 36 --notes 38" selects both notes.
            if (! parseNotes (value, measure.notes))
                error = badValue (option, value, "notes 0 to 127, as 36,38,42");
        }
        else if (option == "--channels")
        {
            if (! parseChannels (value, measure.channels))
                error = badValue (option, value, "MIDI channels 1 to 16, as 10 or 1,10");
        }
        else if (option == "--drums")
        {
            // The count is checked after adding to the drums already given, so it covers all
            // --drums options together: 36,38 and then 42 make three, and one more is refused.
            if (! parseNoteList (value, learn.drums) || learn.drums.size() < 2 || learn.drums.size() > 3)
                error = badValue (option, value, "two or three notes, low to high");
        }
        else if (option == "--tempo")
        {
            if (const auto tempo = parseTempo (value))
                measure.bpm = *tempo;
            else
                error = badValue (option, value, halvestra::supportedTempoText());
        }
        else if (option == "--start")
        {
            // `seconds` is in scope in both branches. A start of exactly 3600 is still accepted,
            // and so is 0.
            if (double seconds = 0.0; ! parseSeconds (value, seconds) || seconds > 3600.0)
                error = badValue (option, value, "seconds into the recordings");
            else
                measure.startSeconds = seconds;
        }
        else if (option == "--tempo-map")
            measure.tempoMap = fileArgument (value);
        else if (option == "--velocity-db")
        {
            // Read into a local first, so the measure's scale stays unset when the text is
            // refused.
            halvestra::learn::DecibelScale scale;

            if (! parseDecibelScale (value, scale))
                error = badValue (option, value, "LOW:HIGH in dB, as -40:0");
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
        // Must run after the last option has been read, since these checks compare options that
        // may come in either order. The first conflict found is the one reported.
        auto& measure = learn.measure;

        for (const auto loop : learn.loops)
        {
            if (learn.drums.empty())
                return "which drums does " + measure.recordings[loop].file.getFileName()
                    + " hold? Name a stem's note (kick.wav=36) or a loop's drums (--drums 36,38,42)";

            // There is one list of drums for the whole command line, so several loops all get the
            // same notes.
            measure.recordings[loop].notes = learn.drums;
        }

        if (! learn.drums.empty() && learn.loops.empty())
            return "--drums names the drums of a loop, and no loop is given";

        // Each of these three values describes audio, so with MIDI takes alone it would have
        // nothing to act on and is refused.
        if (measure.recordings.empty()
            && (measure.bpm.has_value() || measure.tempoMap != juce::File() || measure.velocityScale.has_value()))
            return "--tempo, --tempo-map and --velocity-db are for recordings, and none is given";

        // Both say how fast the recordings are played, and neither takes precedence. A
        // default-constructed File stands for an option that was not given.
        if (measure.bpm.has_value() && measure.tempoMap != juce::File())
            return "--tempo and --tempo-map exclude each other";

        if (learn.gridGiven && measure.reference != juce::File())
            return "--grid and --reference exclude each other";

        // An empty text means the options fit together.
        return {};
    }

    // Reads the learn command into a job and runs it. Takes come first, up to the first argument
    // that starts with a dash; from there on everything is an option or its value. Checks across
    // options wait until all are read.
    int parseLearn (const juce::StringArray& args)
    {
        halvestra::host::LearnJob job;
        LearnArguments learn;
        // Shared by both loops: the second goes on where the first stopped.
        int i = 1;

        for (; i < args.size() && ! args[i].startsWith ("-"); ++i)
            if (const auto problem = addTakeArgument (args[i], learn.measure, learn.loops); problem.isNotEmpty())
                return usageError (problem);

        if (learn.measure.takes.isEmpty() && learn.measure.recordings.empty())
            return usageError ("learn needs TAKE.mid");

        for (; i < args.size(); ++i)
        {
            const auto& option = args[i];

            if (option == "--quiet")
            {
                job.quiet = true;
                continue;
            }

            // The names parseMeasureOption knows have to be listed here as well, or they are
            // refused before reaching it.
            if (! takesValue (option,
                              { "-o", "--grid", "--reference", "--merge", "--plot", "--min-hits", "--notes",
                                "--channels", "--hits", "--drums", "--tempo", "--start", "--tempo-map",
                                "--velocity-db" }))
                return usageError ("unknown option " + option + " for learn");

            if (i + 1 >= args.size())
                return usageError (option + " needs a value");

            const auto value = args[++i];
            juce::String error;

            // The options shared with snapshot are tried first; the branches after this one belong
            // to learn alone.
            if (parseMeasureOption (option, value, learn, error))
            {
                if (error.isNotEmpty())
                    return usageError (error);
            }
            else if (option == "-o")
                job.output = fileArgument (value);
            else if (option == "--merge")
                job.merge = fileArgument (value);
            else if (option == "--plot")
                job.plot = fileArgument (value);
            else if (option == "--min-hits")
            {
                const auto hits = parseWholeNumber (value);

                // The upper limit keeps the value well within an int for the cast below.
                if (! hits.has_value() || *hits < 1 || *hits > 999999)
                    return usageError (badValue (option, value, "a whole number of hits, 1 or more"));

                job.minimumHits = (int) *hits;
            }
            else if (option == "--hits")
                job.hits = fileArgument (value);
        }

        // Done before the check for -o, so a conflict between options is reported ahead of a
        // missing output.
        if (const auto error = finishLearnArguments (learn); error.isNotEmpty())
            return usageError (error);

        if (job.output == juce::File())
            return usageError ("learn needs -o FEEL.preset");

        job.measure = learn.measure;
        return halvestra::host::runLearn (job);
    }

    // Reads the measure command: the bundle, one or more takes or folders, then options in pairs.
    int parseMeasure (const juce::StringArray& args)
    {
        halvestra::host::MeasureJob job;
        // Skips the command word and the bundle.
        int i = 2;

        if (args.size() < 3 || args[1].startsWith ("-"))
            return usageError ("measure needs BUNDLE and a folder of takes or TAKE.mid");

        job.bundle = fileArgument (args[1]);

        for (; i < args.size() && ! args[i].startsWith ("-"); ++i)
            job.takes.add (fileArgument (args[i]));

        // Reached when an option stands where the first take should be, as in "measure BUNDLE
        // --csv TABLE.csv", which has enough arguments to pass the first check.
        if (job.takes.isEmpty())
            return usageError ("measure needs a folder of takes or TAKE.mid");

        // Both options take a value, so the loop moves two arguments at a time; a flag without a
        // value would need a step of its own.
        for (; i < args.size(); i += 2)
        {
            const auto& option = args[i];

            if (! takesValue (option, { "--csv", "--grid" }))
                return usageError ("unknown option " + option + " for measure");

            if (i + 1 >= args.size())
                return usageError (option + " needs a value");

            const auto& value = args[i + 1];

            // The grid is tested here, so a wrong name ends in a usage error before the module is
            // loaded. The final branch is reached only by a valid --grid, as --csv is the one
            // other name let through.
            if (option == "--csv")
                job.csv = fileArgument (value);
            else if (! halvestra::learn::parseGrid (value.toStdString()).has_value())
                return usageError (badValue (option, value, halvestra::learn::gridNames()));
            else
                job.grid = value.trim();
        }

        return halvestra::host::runMeasure (job);
    }

    // Reads the snapshot command into a job and runs it. Unlike learn, it takes each take through
    // a --learn option, so takes and the options that say how to measure them may be mixed in any
    // order.
    int parseSnapshot (const juce::StringArray& args)
    {
        if (args.size() < 2)
            return usageError ("snapshot needs OUT.png");

        halvestra::host::SnapshotJob job;
        job.output = fileArgument (args[1]);
        LearnArguments learn;
        juce::String measureOption; // the last option for --learn, which needs a take

        for (int i = 2; i < args.size(); i += 2)
        {
            const auto& option = args[i];

            // --octave is the page's older name.
            if (! takesValue (option,
                              { "--page", "--octave", "--scale", "--view", "--preset", "--learn", "--grid",
                                "--reference", "--notes", "--channels", "--drums", "--tempo", "--start", "--tempo-map",
                                "--velocity-db" }))
                return usageError ("unknown option " + option + " for snapshot");

            if (i + 1 >= args.size())
                return usageError (option + " needs a value");

            const auto value = args[i + 1];
            // Text that is no whole number becomes -1, which the page check below refuses along
            // with real negatives. The other branches either test the text itself or do not use
            // the number.
            const auto number = parseWholeNumber (value).value_or (-1);
            juce::String error;

            if (option == "--page" || option == "--octave")
            {
                if (number < 0 || number > halvestra::host::lastEditorPage)
                    return usageError (badValue (option, value,
                                                 "the pages are 0 to " + juce::String (halvestra::host::lastEditorPage)
                                                     + "; page 3 shows " + halvestra::host::describeEditorPage (3)));

                job.view.page = (int) number;
            }
            else if (option == "--scale")
            {
                if (value != "127" && value != "100")
                    return usageError (badValue (option, value, "127 or 100"));

                // The text is exactly "127" or "100" by now, so the number is known to be valid.
                job.view.velocityScale = (int) number;
            }
            else if (option == "--view")
            {
                if (value != "numbers" && value != "curves")
                    return usageError (badValue (option, value, "numbers or curves"));

                job.view.curves = value == "curves";
            }
            else if (option == "--preset")
                job.preset = fileArgument (value);
            else if (option == "--learn")
            {
                // Each --learn adds one take, stem or loop to those already given.
                if (const auto problem = addTakeArgument (value, learn.measure, learn.loops); problem.isNotEmpty())
                    return usageError (problem);
            }
            else if (parseMeasureOption (option, value, learn, error))
            {
                if (error.isNotEmpty())
                    return usageError (error);

                // Remembered by name, so that the error for a missing take can quote what the user
                // typed.
                measureOption = option;
            }
        }

        const auto learning = ! learn.measure.takes.isEmpty() || ! learn.measure.recordings.empty();

        // Comes before finishLearnArguments so that the message names the real cause: "--drums
        // 36,38" without a take is told about --learn, not about a missing loop.
        if (! learning && measureOption.isNotEmpty())
            return usageError (measureOption + " is for --learn, and no take is given");

        if (const auto error = finishLearnArguments (learn); error.isNotEmpty())
            return usageError (error);

        // Without a take the view's learn setting is left as it was, and the editor is drawn
        // without learning.
        if (learning)
            job.view.learn = learn.measure;

        return halvestra::host::runSnapshot (job);
    }
}

// Turns the arguments into strings, answers help and version, then passes the rest to the reader
// for the command. The order matters: special forms of info are tried before the general check on
// its argument count.
int main (int argc, char* argv[])
{
    juce::StringArray args;

    // Starts at 1 to leave out the program's own name, so args[0] is the command and the readers
    // count from there.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.isEmpty())
        return usageError ("no command given");

    // Help and the version need no framework, and no display.
    if (args[0] == "help" || args.contains ("--help") || args.contains ("-h"))
    {
        // Help was asked for, so it goes to standard output with status 0, while usageError writes
        // to the error stream. A --help anywhere on the line wins over the command.
        std::cout << about << usage << exitStatus;
        return 0;
    }

    // Unlike --help, this counts only as the first argument.
    if (args[0] == "--version")
    {
        std::cout << "halvestra-host " HALVESTRA_VERSION_STRING "\n";
        return 0;
    }

    // Lives until main returns, so JUCE's GUI and message system is up for the whole of whichever
    // command runs below.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto& command = args[0];

    // The flag and the bundle may come in either order: if the flag is argument 1 the bundle is
    // argument 2, otherwise the bundle is argument 1.
    if (command == "info" && args.contains ("--parameters") && args.size() == 3)
        return halvestra::host::runInfo (fileArgument (args[args[1] == "--parameters" ? 2 : 1]), true);

    if (command == "info" && args.contains ("--preset") && args.size() == 4)
    {
        const auto option = args.indexOf ("--preset");

        // At index 3 the option is the last argument and no file follows it; this also keeps
        // option + 1 below within the list.
        if (option == 3)
            return usageError ("--preset needs a value");

        // For "info BUNDLE --preset FILE" the option is at 2, the bundle at 1 and the file at 3.
        // For "info --preset FILE BUNDLE" the option is at 1, the file at 2 and the bundle at 3.
        return halvestra::host::runInfo (fileArgument (args[option == 1 ? 3 : 1]), false,
                                         fileArgument (args[option + 1]));
    }

    // The longer forms of info have returned by now, so an info with more or fewer arguments than
    // one does not fit and is refused here.
    if ((command == "info" || command == "validate") && args.size() != 2)
        return usageError (command + " takes one BUNDLE");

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

    if (command == "measure")
        return parseMeasure (args);

    // No command matched, which counts as a wrong command line and ends with status 2.
    return usageError ("unknown command \"" + command + "\"");
}
