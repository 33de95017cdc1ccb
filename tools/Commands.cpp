/*
 * Runs the tool's commands, turning a job into console output, written files and an exit code of 0
 * or 1. The commands that write files first compare those files with what they read, so that a
 * clash of names ends them before any slow work. Presets given by the user are read before a
 * module is loaded or a take is measured. Pictures, learned presets and tables go through
 * StagedFile, which is written in full and only then moved onto its target. Where a step reports
 * an error, the command returns the result of fail at once, and its local objects clean up on the
 * way out.
 */
#include "Commands.h"
#include "EditorSnapshot.h"
#include "FeelPreset.h"
#include "GrooveReport.h"
#include "HeldOutCheck.h"
#include "HeldOutReport.h"
#include "MidiFiles.h"
#include "ModuleReport.h"
#include "PresetFile.h"
#include "RenderReport.h"
#include "StagedFile.h"
#include "TempoMapPlayHead.h"
#include "TerminalProgress.h"
#include "Validation.h"
#include "gui/FeelPlot.h"
#include "gui/LearnReport.h"
#include "gui/SyncControls.h"
#include "learn/HitsTable.h"

#include <cmath>
#include <filesystem>
#include <iostream>

namespace halvestra::host
{
    namespace
    {
        /** Where a command's report goes: standard output, or nowhere with --quiet. */
        std::ostream& reportStream (bool quiet)
        {
            // A stream without a buffer takes every write and keeps none.
            static std::ostream nowhere (nullptr);
            // Both streams live until the program ends, so a caller may hold on to the reference.
            return quiet ? nowhere : std::cout;
        }
    }

    // Returns the exit code instead of ending the process, so that callers can write "return fail
    // (...)" and still have their local objects destroyed.
    int fail (const juce::String& message)
    {
        std::cerr << "halvestra-host: " << message << std::endl;
        return 1;
    }

    // The preset is read before the module is loaded, so an unreadable preset costs no load.
    int runInfo (const juce::File& bundle, bool everyParameter, const juce::File& preset)
    {
        juce::String error;
        std::optional<juce::MemoryBlock> presetState;

        // A default-made File stands for "no preset named"; the same test marks an absent file in
        // the other commands.
        if (preset != juce::File())
            if (presetState = readPresetFile (preset, error); ! presetState.has_value())
                return fail (error);

        auto loaded = loadModule (bundle);

        if (! loaded)
            return fail (loaded.error);

        if (presetState.has_value())
        {
            // A hosted module gets the preset's state wrapped, whereas the processor that
            // EditorSnapshot.cpp builds itself is given the same bytes unwrapped.
            const auto wrapped = wrapComponentState (*presetState);
            loaded.instance->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
        }

        std::cout << (everyParameter ? describeParameters (*loaded.instance)
                                     : describeModule (*loaded.instance, loaded.description));
        return 0;
    }

    int runValidate (const juce::File& bundle)
    {
        // Lines are printed and flushed as the checks deliver them. The result is cut down to 0 or
        // 1 because many systems keep only the low eight bits of an exit code, where 256 would
        // read as success.
        const auto failed = validateModule (bundle, [] (const juce::String& line) { std::cout << line << std::endl; });
        return failed == 0 ? 0 : 1;
    }

    namespace
    {
        /** Whether two paths name one file, also through links: the same real path, or (for files
            that exist) the same file under two names. */
        bool isSameFile (const juce::File& a, const juce::File& b)
        {
            const std::filesystem::path pathA (a.getFullPathName().toStdString()),
                pathB (b.getFullPathName().toStdString());
            // The calls that take an error code do not throw. An output that does not exist yet
            // makes equivalent fail and return false, and the comparison goes on with the paths
            // below.
            std::error_code ignored;

            // This asks the file system itself, so it also finds hard links, which have different
            // real paths.
            if (std::filesystem::equivalent (pathA, pathB, ignored))
                return true;

            // Resolves the part of the path that exists and tidies the rest, so a file not yet
            // written can be compared too: with a folder "out" present, "out/a.mid" and
            // "out/../out/a.mid" come out equal.
            const auto realA = std::filesystem::weakly_canonical (pathA, ignored);
            const auto realB = std::filesystem::weakly_canonical (pathB, ignored);
            // A failed call gives an empty path, and two failures must not pass for one file.
            return ! realA.empty() && realA == realB;
        }

        /** A file a command reads or writes, and what the command's messages call it. */
        struct NamedFile
        {
            juce::File file;
            juce::String role;
        };

        /** Why one of a command's outputs would write over one of its inputs or another of its
            outputs, or nothing when none would. */
        std::optional<juce::String> findOverwrite (const std::vector<NamedFile>& inputs,
                                                   const std::vector<NamedFile>& outputs)
        {
            // Each output is held against the inputs and then against the outputs before it, so a
            // pair of outputs is looked at once and the message opens with the later of the two.
            for (auto output = outputs.begin(); output != outputs.end(); ++output)
            {
                // Gives messages such as "the picture /music/a.png is also the preset; name
                // another file".
                const auto clash = [&output] (const juce::String& what)
                { return output->role + " " + output->file.getFullPathName() + " is " + what + "; name another file"; };

                // Inputs without a file are passed over, which lets callers list optional inputs
                // unconditionally.
                for (const auto& input : inputs)
                    if (input.file != juce::File() && isSameFile (input.file, output->file))
                        return clash (input.role);

                // Outputs get no such test for an absent file, so a caller adds an optional output
                // only when it was named.
                for (auto other = outputs.begin(); other != output; ++other)
                    if (isSameFile (other->file, output->file))
                        return clash ("also " + other->role);
            }

            return {};
        }

        // Lists what a take request reads, for findOverwrite. The reference and the tempo map go
        // in even when they are empty, since absent inputs are skipped there.
        std::vector<NamedFile> inputsOf (const TakeFiles& request)
        {
            std::vector<NamedFile> inputs { { request.reference, "the reference" },
                                            { request.tempoMap, "the tempo map" } };

            for (const auto& take : request.takes)
                inputs.push_back ({ take, "a take" });

            for (const auto& recording : request.recordings)
                inputs.push_back ({ recording.file, "a recording" });

            return inputs;
        }

        /** The format a picture's name asks for, PNG or JPEG; null for any other name. */
        std::unique_ptr<juce::ImageFileFormat> imageFormatFor (const juce::File& file)
        {
            if (file.hasFileExtension ("png"))
                return std::make_unique<juce::PNGImageFormat>();

            // Endings are split by semicolons and compared without regard to case, so "PAGE.JPG"
            // counts as well.
            if (file.hasFileExtension ("jpg;jpeg"))
                return std::make_unique<juce::JPEGImageFormat>();

            return nullptr;
        }

        juce::String unknownPictureFormat (const juce::File& file)
        {
            return "cannot tell which picture to write as " + file.getFileName() + ": name a .png or .jpg file";
        }

        /** Where a render's input ends (its last event, meta events included), in seconds. */
        double endOfFileSeconds (const juce::MidiFile& input, std::optional<double> tempo)
        {
            // The last tick of any track, turned into seconds through a map made with the tempo
            // the job asks for, so that --at times are compared on that same clock.
            return TempoMap (takeOf (input), tempo).secondsAtTick (input.getLastTimestamp());
        }
    }

    // Checks that need only the files come first, then the module is loaded and set up from the
    // broadest change to the narrowest: preset, modes, single settings, random seed. That order
    // lets what the command line names override the preset. The output is written last, once the
    // event counts have been compared.
    int runRender (const RenderJob& job)
    {
        if (const auto overwrite = findOverwrite (
                { { job.input, "the input" }, { job.bundle, "the module" }, { job.preset, "the preset" } },
                { { job.output, "the output" } }))
            return fail (*overwrite);

        juce::MidiFile input;
        juce::String error;
        // The input's MIDI file type, filled in by the reader and used again when the output is
        // written.
        auto format = 1;

        if (! readMidiFile (job.input, input, error, &format))
            return fail (error);

        const auto end = endOfFileSeconds (input, job.options.tempo);

        // A time equal to the end is accepted and a later one refused. Only the times are checked
        // here; the assignments have to wait for the loaded instance.
        for (const auto& [seconds, assignment] : job.automation)
            if (seconds > end)
                return fail ("--at " + juce::String (seconds) + " is past the end of " + job.input.getFileName()
                             + ", which ends at " + juce::String (end, 2) + " s");

        std::optional<juce::MemoryBlock> preset;

        if (job.preset != juce::File())
            if (preset = readPresetFile (job.preset, error); ! preset.has_value())
                return fail (error);

        // A copy, because the automation and the progress callback are added to it while the job
        // stays const.
        auto options = job.options;
        auto loaded = loadModule (job.bundle, options.sampleRate, options.blockSize);

        if (! loaded)
            return fail (loaded.error);

        // A reference only: `loaded` holds the instance and has to stay alive until the render is
        // done.
        auto& instance = *loaded.instance;

        if (preset.has_value())
        {
            const auto wrapped = wrapComponentState (*preset);
            instance.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
        }

        // Having a headroom both turns sync on and sets its size; without one, the mode stays as
        // the preset or the module's defaults have it.
        if (job.syncHeadroomMs.has_value()
            && ! applyModes (instance,
                             [&job] (ModeSettings& modes) {
                                 // Only the sync member is replaced, so the repeat mode passes
                                 // through as it was handed in.
                                 modes.sync = { true, *job.syncHeadroomMs };
                             }))
            return fail ("the module's state could not be read, so --sync cannot be set");

        if (job.repeatSeed.has_value()
            && ! applyModes (instance,
                             [&job] (ModeSettings& modes) {
                                 modes.repeat = { true, *job.repeatSeed };
                             }))
            return fail ("the module's state could not be read, so --repeat cannot be set");

        // Settings are made in the order given, so of two for one parameter the later is applied
        // last. A bad one ends the command before anything is written.
        for (const auto& assignment : job.settings)
            if (! applySetting (instance, assignment, error))
                return fail (error);

        for (const auto& [seconds, assignment] : job.automation)
        {
            // Parsed against the loaded instance and not applied yet: the change is queued for its
            // place in the render.
            const auto setting = parseSetting (instance, assignment, error);

            if (! setting.has_value())
                return fail (error);

            // The time becomes the nearest sample: 1.5 s at 48000 samples a second is sample
            // 72000.
            options.automation.push_back ({ (int64_t) std::llround (seconds * options.sampleRate), *setting });
        }

        // Seeding is the last step before the render, so that no state or setting is changed
        // between the seed and the first draw. A module that cannot be seeded is an error, as the
        // result would not be repeatable.
        if (job.seed.has_value() && ! seedDraws (instance, *job.seed))
            return fail ("the module offers no way to repeat its random draws, so --seed cannot be kept");

        // The block destroys the progress line before any message or report is printed. The
        // callback refers to that object, so it may be called only while renderThrough runs.
        const auto result = [&]
        {
            TerminalProgress progress (! job.quiet);
            progress.setStage ("rendering " + job.input.getFileName());
            options.onProgress = [&progress] (double fraction) { progress.setFraction (fraction); };
            return renderThrough (instance, input, options);
        }();

        // Fewer events out than in means that some were still inside the plug-in when the render
        // stopped, and then no partial file is written. More events out than in are accepted.
        if (result.eventsOut < result.eventsIn)
            return fail ("only " + juce::String (result.eventsOut) + " of " + juce::String (result.eventsIn)
                         + " events left the plug-in before the render ended; nothing written");

        // Type 0 input asks for type 0 output; any other type asks for type 1.
        if (! writeMidiFile (job.output, result.output, error, format == 0 ? 0 : 1))
            return fail (error);

        auto& out = reportStream (job.quiet);
        out << formatRenderReport (result, options.sampleRate);

        if (result.groove.on)
            out << "groove: " << summariseGroove (result.groove)
                << ", played from each note-on's place on the tempo map's timeline" << std::endl;

        // Sync has its own account of the delay, so the one-beat message below is printed only
        // with sync off, even if compensation was asked for.
        if (result.isSyncOn())
        {
            // Samples become milliseconds through the render's rate: 4800 samples at 48000 a
            // second read as 100.00 ms.
            out << "sync: the plug-in reports " << result.latencySamples << " samples of latency ("
                << juce::String (result.latencySamples * 1000.0 / options.sampleRate, 2)
                << " ms), taken back as a compensating host does: times out are as written"
                << (options.compensateLatency ? "; --compensate has nothing to add" : "") << std::endl;

            for (const auto& held : result.heldAtHeadroom)
                out << "sync: " << SyncControls::warningText (held.note, held.earliestOffsetMs, held.headroomMs)
                    << " of " << held.headroomMs << " ms: " << held.events << (held.events == 1 ? " event" : " events")
                    << " left at once, held at the headroom (raise it with --sync MS)" << std::endl;
        }
        else if (options.compensateLatency)
            out << "written one beat earlier, taking back the plug-in's one-beat delay: times out are as written"
                << std::endl;

        out << "wrote " << job.output.getFullPathName();

        // A change of resolution is told only when there was one; otherwise the line ends after
        // the path.
        if (result.outputTicksPerQuarter != result.inputTicksPerQuarter)
            out << " at " << result.outputTicksPerQuarter << " ticks a quarter (the input has "
                << result.inputTicksPerQuarter << ", too coarse for the offsets)";

        out << std::endl;
        return 0;
    }

    int runSnapshot (const SnapshotJob& job)
    {
        // The takes count as inputs only when the learn panel is to be shown. The preset is added
        // either way, since findOverwrite skips an absent one.
        auto inputs = job.view.learn.has_value() ? inputsOf (*job.view.learn) : std::vector<NamedFile>();
        inputs.push_back ({ job.preset, "the preset" });

        if (const auto overwrite = findOverwrite (inputs, { { job.output, "the picture" } }))
            return fail (*overwrite);

        // Settled before the editor is drawn, so a wrong file name costs no work; the writing step
        // below uses the format without testing it again.
        const auto format = imageFormatFor (job.output);

        if (format == nullptr)
            return fail (unknownPictureFormat (job.output));

        // A copy that can take the preset's state. If no preset was named, a state already in the
        // view stays.
        auto view = job.view;
        juce::String error;

        if (job.preset != juce::File())
            if (view.state = readPresetFile (job.preset, error); ! view.state.has_value())
                return fail (error);

        const auto snapshot = drawEditorSnapshot (view);

        // Tested before learnProblem, which is empty as well when no editor was made.
        if (! snapshot.image.isValid())
            return fail ("the processor made no editor");

        // A learn request that taught nothing fails the command even though a picture was drawn.
        if (snapshot.learnProblem.isNotEmpty())
            return fail ("the learn panel learned nothing: " + snapshot.learnProblem + "; nothing written");

        // The target is replaced only by a finished picture: if the write fails, the short-circuit
        // skips the move and whatever stood there before is left alone.
        StagedFile staged (job.output);

        if (! staged.write ([&format, &snapshot] (juce::OutputStream& stream)
                            { return format->writeImageToStream (snapshot.image, stream); })
            || ! staged.moveIntoPlace())
            return fail (staged.getError());

        std::cout << "wrote " << job.output.getFullPathName() << " (page " << job.view.page << ": "
                  << describeEditorPage (job.view.page) << (job.view.curves ? ", as curves" : "")
                  << (job.view.learn.has_value() ? ", with the learn panel" : "") << ")" << std::endl;
        return 0;
    }

    namespace
    {
        /** Writes the preset and, if asked for, the picture, replacing no target until both are
            complete. Returns the files written, or nothing with `error` saying why. */
        std::optional<juce::Array<juce::File>> writeFeel (const LearnJob& job, const learn::LearnSummary& summary,
                                                          const std::vector<learn::Hit>& hits,
                                                          const std::optional<juce::MemoryBlock>& mergeInto,
                                                          const std::string& hitsTable, juce::String& error)
        {
            const auto preset = makeFeelPreset (summary.feel.learned, mergeInto);
            // Files are staged here first and moved together at the end. Holding them by pointer
            // keeps each StagedFile at its address while the vector grows.
            std::vector<std::unique_ptr<StagedFile>> outputs;
            outputs.push_back (std::make_unique<StagedFile> (job.output));
            // `written` guards the steps that follow: after the first failure no further file is
            // staged, so outputs.back() is the one whose error is reported.
            auto written = outputs.back()->write ([&preset] (juce::OutputStream& stream)
                                                  { return stream.write (preset.getData(), preset.getSize()); });

            if (written && job.plot != juce::File())
            {
                const auto image = editor::drawFeelPlot (summary.feel.learned, hits);
                // Not null here, because runLearn has already turned away picture names without a
                // known format.
                const auto format = imageFormatFor (job.plot);
                outputs.push_back (std::make_unique<StagedFile> (job.plot));
                written = outputs.back()->write ([&image, &format] (juce::OutputStream& stream)
                                                 { return format->writeImageToStream (image, stream); });
            }

            if (written && job.hits != juce::File())
            {
                outputs.push_back (std::make_unique<StagedFile> (job.hits));
                written = outputs.back()->write ([&hitsTable] (juce::OutputStream& stream)
                                                 { return stream.write (hitsTable.data(), hitsTable.size()); });
            }

            if (! written)
            {
                error = outputs.back()->getError();
                return {};
            }

            juce::Array<juce::File> files;

            // By now each file is complete. They are moved in the order preset, picture, table; if
            // one move fails, the files moved before it stay in place and the caller gets the
            // error instead of the list.
            for (auto& output : outputs)
            {
                if (! output->moveIntoPlace())
                {
                    error = output->getError();
                    return {};
                }

                files.add (output->getTarget());
            }

            return files;
        }
    }

    int runLearn (const LearnJob& job)
    {
        auto inputs = inputsOf (job.measure);
        // The preset to merge counts as an input, so writing the result over that same preset is
        // refused and the output needs another name.
        inputs.push_back ({ job.merge, "the preset to merge" });
        // Optional outputs join the list only when they were named, as findOverwrite expects.
        std::vector<NamedFile> outputs { { job.output, "the preset" } };

        if (job.plot != juce::File())
            outputs.push_back ({ job.plot, "the picture" });

        if (job.hits != juce::File())
            outputs.push_back ({ job.hits, "the table of hits" });

        if (const auto overwrite = findOverwrite (inputs, outputs))
            return fail (*overwrite);

        // Asked now because measuring and fitting take a while, and because writeFeel relies on
        // the answer.
        if (job.plot != juce::File() && imageFormatFor (job.plot) == nullptr)
            return fail (unknownPictureFormat (job.plot));

        juce::String error;
        std::optional<juce::MemoryBlock> mergeInto;

        if (job.merge != juce::File())
            if (mergeInto = readPresetFile (job.merge, error); ! mergeInto.has_value())
                return fail (error);

        // Reading recordings and fitting many drums take a while: a line on the terminal shows it.
        TerminalProgress progress (! job.quiet);
        // Ends the progress line first, so that the message does not land on it. Once
        // progress.finish() has been called below, plain fail is used again.
        const auto failWithoutProgress = [&progress] (const juce::String& message)
        {
            progress.finish();
            return fail (message);
        };

        progress.setStage (job.measure.recordings.empty() ? "learning: reading the takes"
                                                          : "learning: reading and hearing the recordings");
        // Filled by readTakeFiles and needed twice more, for the summary of the recordings and for
        // the table of hits.
        std::vector<learn::AudioSource> recordings;
        const auto request = readTakeFiles (job.measure, error, &recordings);

        if (! request.has_value())
            return failWithoutProgress (error);

        progress.setStage ("learning: measuring the hits");
        std::string measureError;
        const auto measured = learn::measureTakes (*request, measureError);

        if (! measured.has_value())
            return failWithoutProgress (measureError);

        progress.setStage ("learning: fitting the feel");
        // The last argument says what the notes that were not learned will hold: those of the
        // merged preset, or the defaults.
        auto summary = learn::summarise (*measured, job.minimumHits, job.measure.notes,
                                         mergeInto.has_value() ? learn::LearnSummary::OtherNotes::mergedPreset
                                                               : learn::LearnSummary::OtherNotes::defaults);
        summary.recordings = learn::summariseRecordings (recordings);
        progress.finish();

        // Notices go to the error stream, so they are shown with --quiet too and stay out of a
        // redirected report.
        for (const auto& notice : measured->notices)
            std::cerr << "halvestra-host: " << notice << std::endl;

        const auto report = editor::formatLearnReport (summary, job.minimumHits);

        // Here the report explains the failure, so it goes to the error stream whatever `quiet`
        // says, and no file is touched.
        if (summary.feel.learned.empty())
        {
            std::cerr << report;
            return fail (learn::nothingToLearnFrom (job.minimumHits) + "; nothing written");
        }

        // Built only when it was asked for. writeFeel decides by job.hits and not by this text, so
        // an empty string here does not lead to an empty file.
        const auto hitsTable = job.hits != juce::File() ? learn::hitsTable (*request, *measured, summary, recordings)
                                                        : std::string();
        const auto written = writeFeel (job, summary, measured->hits, mergeInto, hitsTable, error);

        if (! written.has_value())
            return fail (error);

        auto& out = reportStream (job.quiet);
        out << report;

        for (const auto& file : *written)
            out << "wrote " << file.getFullPathName() << std::endl;

        return 0;
    }

    namespace
    {
        /** The MIDI files named and those in the folders named (searched through), in the order of
            their paths, each named by its path from the folder it was found in. */
        std::vector<std::pair<juce::File, juce::String>> takesToMeasure (const juce::Array<juce::File>& named)
        {
            std::vector<std::pair<juce::File, juce::String>> takes;

            for (const auto& file : named)
            {
                // A path that is not a folder is taken as it stands, whatever its ending; reading
                // it is left to checkTake.
                if (! file.isDirectory())
                {
                    takes.push_back ({ file, file.getFileName() });
                    continue;
                }

                // The order in which a folder is searched depends on the file system, so it is
                // sorted to make runs repeatable. Sorting stays within one folder: the paths named
                // keep their own order, and a file both named and found in a folder is listed
                // twice.
                auto found = file.findChildFiles (juce::File::findFiles, true, "*.mid;*.midi");
                found.sort();

                for (const auto& take : found)
                    takes.push_back ({ take, take.getRelativePathFrom (file) });
            }

            return takes;
        }
    }

    int runMeasure (const MeasureJob& job)
    {
        std::vector<NamedFile> inputs { { job.bundle, "the module" } };

        for (const auto& take : job.takes)
            inputs.push_back ({ take, "a take" });

        // Without a table the command writes no file, so there is nothing to compare.
        if (job.csv != juce::File())
            if (const auto overwrite = findOverwrite (inputs, { { job.csv, "the table" } }))
                return fail (*overwrite);

        const auto takes = takesToMeasure (job.takes);

        // The list can be empty only if no plain file was named, so the message points to the
        // first path given.
        if (takes.empty())
            return fail ("no MIDI files (.mid) in " + job.takes[0].getFullPathName());

        HeldOutOptions options;
        options.grid = job.grid;
        // Loaded once, at the rate and block size the checks use; the one instance then serves all
        // takes in turn.
        auto loaded = loadModule (job.bundle, options.sampleRate, options.blockSize);

        if (! loaded)
            return fail (loaded.error);

        std::vector<TakeCheck> checks;

        for (const auto& [file, name] : takes)
        {
            checks.push_back (checkTake (*loaded.instance, file, options));
            // Set before the line is printed, so that a take from a folder is shown by its path
            // within it.
            checks.back().name = name;
            std::cout << describeTakeCheck (checks.back()) << std::endl;
        }

        std::cout << summariseTakeChecks (checks);

        if (job.csv != juce::File())
        {
            const auto table = takeChecksTable (checks);
            StagedFile staged (job.csv);

            if (! staged.write ([&table] (juce::OutputStream& stream)
                                { return stream.write (table.data(), table.size()); })
                || ! staged.moveIntoPlace())
                return fail (staged.getError());

            std::cout << "wrote " << job.csv.getFullPathName() << std::endl;
        }

        // One take checked without a problem is enough for success. The summary and the table have
        // been written by now even if there was none.
        const auto anyChecked = std::any_of (checks.begin(), checks.end(),
                                             [] (const TakeCheck& check) { return check.problem.isEmpty(); });
        return anyChecked ? 0 : fail ("no take could be checked");
    }
}
