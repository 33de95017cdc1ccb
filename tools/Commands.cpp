#include "Commands.h"
#include "EditorSnapshot.h"
#include "FeelPreset.h"
#include "MidiFiles.h"
#include "ModuleReport.h"
#include "PresetFile.h"
#include "RenderReport.h"
#include "StagedFile.h"
#include "Validation.h"
#include "gui/FeelPlot.h"
#include "gui/LearnReport.h"
#include "learn/HitsTable.h"

#include <cmath>
#include <filesystem>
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

    namespace
    {
        /** Whether two paths name one file, also through links. */
        bool isSameFile (const juce::File& a, const juce::File& b)
        {
            std::error_code ignored;
            return std::filesystem::equivalent (a.getFullPathName().toStdString(), b.getFullPathName().toStdString(),
                                                ignored);
        }
    }

    int runRender (const RenderJob& job)
    {
        juce::MidiFile input;
        juce::String error;
        auto format = 1;

        if (! readMidiFile (job.input, input, error, &format))
            return fail (error);

        if (isSameFile (job.input, job.output))
            return fail ("the output " + job.output.getFullPathName() + " is the input; name another file");

        std::optional<juce::MemoryBlock> preset;

        if (job.preset != juce::File())
            if (preset = readPresetFile (job.preset, error); ! preset.has_value())
                return fail (error);

        auto options = job.options;
        auto loaded = loadModule (job.bundle, options.sampleRate, options.blockSize);

        if (! loaded)
            return fail (loaded.error);

        auto& instance = *loaded.instance;

        if (preset.has_value())
        {
            const auto wrapped = wrapComponentState (*preset);
            instance.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
        }

        if (job.syncHeadroomMs.has_value()
            && ! applyModes (instance,
                             [&job] (ModeSettings& modes) {
                                 modes.sync = { true, *job.syncHeadroomMs };
                             }))
            return fail ("the module's state could not be read, so --sync cannot be set");

        if (job.repeatSeed.has_value()
            && ! applyModes (instance,
                             [&job] (ModeSettings& modes) {
                                 modes.repeat = { true, *job.repeatSeed };
                             }))
            return fail ("the module's state could not be read, so --repeat cannot be set");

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

        if (job.seed.has_value() && ! seedDraws (instance, *job.seed))
            return fail ("the module offers no way to repeat its random draws, so --seed cannot be kept");

        const auto result = renderThrough (instance, input, options);

        if (result.eventsOut < result.eventsIn)
            return fail ("only " + juce::String (result.eventsOut) + " of " + juce::String (result.eventsIn)
                         + " events left the plug-in before the render ended; nothing written");

        if (! writeMidiFile (job.output, result.output, error, format == 0 ? 0 : 1))
            return fail (error);

        std::cout << formatRenderReport (result, options.sampleRate);

        if (result.latencySamples > 0)
            std::cout << "sync: the plug-in reports " << result.latencySamples << " samples of latency ("
                      << juce::String (result.latencySamples * 1000.0 / options.sampleRate, 2)
                      << " ms), taken back as a compensating host does: times out are as written"
                      << (options.compensateLatency ? "; --compensate has nothing to add" : "") << std::endl;
        else if (options.compensateLatency)
            std::cout << "written one beat earlier, taking back the plug-in's one-beat delay: times out are as written"
                      << std::endl;

        return 0;
    }

    int runSnapshot (const SnapshotJob& job)
    {
        auto view = job.view;
        juce::String error;

        if (job.preset != juce::File())
            if (view.state = readPresetFile (job.preset, error); ! view.state.has_value())
                return fail (error);

        const auto image = drawEditorSnapshot (view);

        if (! image.isValid())
            return fail ("the processor made no editor");

        StagedFile staged (job.output);

        if (! staged.write ([&image] (juce::OutputStream& stream)
                            { return juce::PNGImageFormat().writeImageToStream (image, stream); })
            || ! staged.moveIntoPlace())
            return fail (staged.getError());

        std::cout << "wrote " << job.output.getFullPathName() << " (page " << job.view.page << ": "
                  << describeEditorPage (job.view.page) << (job.view.curves ? ", as curves" : "")
                  << (job.view.learnFrom.isEmpty() ? "" : ", with the learn panel") << ")" << std::endl;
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
            std::vector<std::unique_ptr<StagedFile>> outputs;
            outputs.push_back (std::make_unique<StagedFile> (job.output));
            auto written = outputs.back()->write ([&preset] (juce::OutputStream& stream)
                                                  { return stream.write (preset.getData(), preset.getSize()); });

            if (written && job.plot != juce::File())
            {
                const auto image = editor::drawFeelPlot (summary.feel.learned, hits);
                outputs.push_back (std::make_unique<StagedFile> (job.plot));
                written = outputs.back()->write ([&image] (juce::OutputStream& stream)
                                                 { return juce::PNGImageFormat().writeImageToStream (image, stream); });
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
        juce::String error;
        std::optional<juce::MemoryBlock> mergeInto;

        if (job.merge != juce::File())
            if (mergeInto = readPresetFile (job.merge, error); ! mergeInto.has_value())
                return fail (error);

        std::vector<learn::AudioSource> recordings;
        const auto request = readTakeFiles (job.measure, error, &recordings);

        if (! request.has_value())
            return fail (error);

        std::string measureError;
        const auto measured = learn::measureTakes (*request, measureError);

        if (! measured.has_value())
            return fail (measureError);

        for (const auto& notice : measured->notices)
            std::cerr << "halvestra-host: " << notice << std::endl;

        auto summary = learn::summarise (*measured, job.minimumHits, job.measure.notes,
                                         mergeInto.has_value() ? learn::LearnSummary::OtherNotes::mergedPreset
                                                               : learn::LearnSummary::OtherNotes::defaults);
        summary.recordings = learn::summariseRecordings (recordings);
        const auto report = editor::formatLearnReport (summary, job.minimumHits);

        if (summary.feel.learned.empty())
        {
            std::cerr << report;
            return fail (learn::nothingToLearnFrom (job.minimumHits) + "; nothing written");
        }

        const auto hitsTable = job.hits != juce::File() ? learn::hitsTable (*request, *measured, summary, recordings)
                                                        : std::string();
        const auto written = writeFeel (job, summary, measured->hits, mergeInto, hitsTable, error);

        if (! written.has_value())
            return fail (error);

        std::cout << report;

        for (const auto& file : *written)
            std::cout << "wrote " << file.getFullPathName() << std::endl;

        return 0;
    }
}
