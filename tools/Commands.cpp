#include "Commands.h"
#include "EditorSnapshot.h"
#include "FeelPlot.h"
#include "FeelPreset.h"
#include "LearnReport.h"
#include "MidiFiles.h"
#include "ModuleReport.h"
#include "RenderReport.h"
#include "StagedFile.h"
#include "Validation.h"

#include <cmath>
#include <iostream>

namespace halvestra::host
{
    int fail (const juce::String& message)
    {
        std::cerr << "halvestra-host: " << message << std::endl;
        return 1;
    }

    int runInfo (const juce::File& bundle)
    {
        auto loaded = loadModule (bundle);

        if (! loaded)
            return fail (loaded.error);

        std::cout << describeModule (*loaded.instance, loaded.description);
        return 0;
    }

    int runValidate (const juce::File& bundle)
    {
        const auto failed = validateModule (bundle, [] (const juce::String& line) { std::cout << line << std::endl; });
        return failed == 0 ? 0 : 1;
    }

    int runRender (const RenderJob& job)
    {
        juce::MidiFile input;
        juce::String error;

        if (! readMidiFile (job.input, input, error))
            return fail (error);

        juce::MemoryBlock preset;

        if (job.preset != juce::File() && ! job.preset.loadFileAsData (preset))
            return fail ("cannot read preset " + job.preset.getFullPathName());

        auto options = job.options;
        auto loaded = loadModule (job.bundle, options.sampleRate, options.blockSize);

        if (! loaded)
            return fail (loaded.error);

        auto& instance = *loaded.instance;

        if (! preset.isEmpty())
        {
            const auto wrapped = wrapComponentState (preset);
            instance.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
        }

        for (const auto& assignment : job.settings)
            if (! applySetting (instance, assignment, error))
                return fail (error);

        for (const auto& [seconds, assignment] : job.automation)
        {
            const auto setting = parseSetting (instance, assignment, error);

            if (! setting.has_value())
                return fail (error);

            options.automation.push_back ({ (int64_t) std::llround (seconds * options.sampleRate), *setting });
        }

        const auto result = renderThrough (instance, input, options);

        if (result.eventsOut < result.eventsIn)
            return fail ("only " + juce::String (result.eventsOut) + " of " + juce::String (result.eventsIn)
                         + " events left the plug-in before the render ended; nothing written");

        if (! writeMidiFile (job.output, result.output, error))
            return fail (error);

        std::cout << formatRenderReport (result, options.sampleRate);

        if (options.compensateLatency)
            std::cout << "written one beat earlier, taking back the plug-in's latency" << std::endl;

        return 0;
    }

    int runSnapshot (const SnapshotJob& job)
    {
        const auto image = drawEditorSnapshot (job.octave, job.velocityScale);

        if (! image.isValid())
            return fail ("the processor made no editor");

        StagedFile staged (job.output);

        if (! staged.write ([&image] (juce::OutputStream& stream)
                            { return juce::PNGImageFormat().writeImageToStream (image, stream); })
            || ! staged.moveIntoPlace())
            return fail ("cannot write " + job.output.getFullPathName());

        std::cout << "wrote " << job.output.getFullPathName() << std::endl;
        return 0;
    }

    namespace
    {
        /** The take's hits with their offsets, against the reference or the grid; on failure `error` says why. */
        std::optional<std::vector<Hit>> pairHits (const LearnJob& job, const juce::MidiFile& take,
                                                  LearnSummary& summary, juce::String& error)
        {
            if (job.reference == juce::File())
                return hitsAgainstGrid (take, *parseGrid (job.grid));

            juce::MidiFile reference;

            if (! readMidiFile (job.reference, reference, error))
                return {};

            if (noteOnsOf (reference).empty())
            {
                error = "no note-ons in " + job.reference.getFullPathName();
                return {};
            }

            auto pairing = hitsAgainstReference (take, reference);
            summary.unpairedByNote = pairing.unpairedByNote;
            return std::move (pairing.hits);
        }

        /** Reads the take and measures its hits; on failure `error` says why. */
        std::optional<std::vector<Hit>> readTakeHits (const LearnJob& job, LearnSummary& summary, juce::String& error)
        {
            if (job.reference == juce::File() && ! parseGrid (job.grid).has_value())
            {
                error = "bad grid \"" + job.grid + "\": use " + gridNames();
                return {};
            }

            juce::MidiFile take;

            if (! readMidiFile (job.take, take, error))
                return {};

            const auto played = noteOnsOf (take);

            if (played.empty())
            {
                error = "no note-ons in " + job.take.getFullPathName();
                return {};
            }

            summary.notesNeverPlayed = job.notes;

            for (const auto& hit : played)
                summary.notesNeverPlayed.erase (hit.note);

            return pairHits (job, take, summary, error);
        }

        /** Writes the preset and, if asked for, the picture, replacing no target until both are
            complete. Returns the files written, or nothing with `error` saying why. */
        std::optional<juce::Array<juce::File>> writeFeel (const LearnJob& job, const LearnSummary& summary,
                                                          const std::vector<Hit>& hits, juce::String& error)
        {
            const auto preset = makeFeelPreset (summary.feel.learned);
            std::vector<std::unique_ptr<StagedFile>> outputs;
            outputs.push_back (std::make_unique<StagedFile> (job.output));
            auto written = outputs.back()->write ([&preset] (juce::OutputStream& stream)
                                                  { return stream.write (preset.getData(), preset.getSize()); });

            if (written && job.plot != juce::File())
            {
                const auto image = drawFeelPlot (summary.feel.learned, hits);
                outputs.push_back (std::make_unique<StagedFile> (job.plot));
                written = outputs.back()->write ([&image] (juce::OutputStream& stream)
                                                 { return juce::PNGImageFormat().writeImageToStream (image, stream); });
            }

            if (! written)
            {
                error = "cannot write " + outputs.back()->getTarget().getFullPathName();
                return {};
            }

            juce::Array<juce::File> files;

            for (auto& output : outputs)
            {
                if (! output->moveIntoPlace())
                {
                    error = "cannot write " + output->getTarget().getFullPathName();
                    return {};
                }

                files.add (output->getTarget());
            }

            return files;
        }
    }

    int runLearn (const LearnJob& job)
    {
        LearnSummary summary;
        juce::String error;
        const auto hits = readTakeHits (job, summary, error);

        if (! hits.has_value())
            return fail (error);

        summary.feel = fitTakeFeel (*hits, job.minimumHits, job.notes);
        const auto report = formatLearnReport (summary, job.minimumHits);

        if (summary.feel.learned.empty())
        {
            std::cerr << report;
            return fail ("no note has " + juce::String (job.minimumHits)
                         + " hits or more to learn from; nothing written");
        }

        const auto written = writeFeel (job, summary, *hits, error);

        if (! written.has_value())
            return fail (error);

        std::cout << report;

        for (const auto& file : *written)
            std::cout << "wrote " << file.getFullPathName() << std::endl;

        return 0;
    }
}
