#include "Commands.h"
#include "EditorSnapshot.h"
#include "MidiFiles.h"
#include "ModuleReport.h"
#include "RenderReport.h"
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

        if (! writeMidiFile (job.output, result.output, error))
            return fail (error);

        std::cout << formatRenderReport (result, options.sampleRate);
        return 0;
    }

    int runSnapshot (const SnapshotJob& job)
    {
        const auto image = drawEditorSnapshot (job.octave, job.velocityScale);

        if (! image.isValid())
            return fail ("the processor made no editor");

        job.output.deleteFile();
        juce::FileOutputStream stream (job.output);
        juce::PNGImageFormat png;

        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
            return fail ("cannot write " + job.output.getFullPathName());

        std::cout << "wrote " << job.output.getFullPathName() << std::endl;
        return 0;
    }
}
