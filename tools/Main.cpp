#include "HostSupport.h"
#include "gui/PluginEditor.h"
#include "Validation.h"

#include <cmath>
#include <iostream>

namespace
{
    constexpr auto usage =
        "usage:\n"
        "  halvestra-host info BUNDLE\n"
        "  halvestra-host validate BUNDLE\n"
        "  halvestra-host render BUNDLE IN.mid OUT.mid [--preset FILE] [--set ID=VALUE ...]\n"
        "                        [--at SECONDS ID=VALUE ...] [--rate HZ] [--block N] [--tempo BPM]\n"
        "  halvestra-host snapshot OUT.png [--octave N] [--scale 127|100]\n";

    int fail (const juce::String& message)
    {
        std::cerr << "halvestra-host: " << message << std::endl;
        return 1;
    }

    juce::File fileArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    int runInfo (const juce::StringArray& args)
    {
        if (args.size() != 2)
            return fail (juce::String ("info takes one BUNDLE\n") + usage);

        auto loaded = halvestra::host::loadModule (fileArgument (args[1]));

        if (! loaded)
            return fail (loaded.error);

        std::cout << halvestra::host::describeModule (*loaded.instance, loaded.description);
        return 0;
    }

    int runValidate (const juce::StringArray& args)
    {
        if (args.size() != 2)
            return fail (juce::String ("validate takes one BUNDLE\n") + usage);

        const auto failed = halvestra::host::validateModule (fileArgument (args[1]),
                                                             [] (const juce::String& line) { std::cout << line << std::endl; });
        return failed == 0 ? 0 : 1;
    }

    bool parsePositive (const juce::String& text, double& value)
    {
        if (text.isEmpty() || ! text.containsOnly ("0123456789."))
            return false;

        value = text.getDoubleValue();
        return value > 0.0;
    }

    int runRender (const juce::StringArray& args)
    {
        if (args.size() < 4)
            return fail (juce::String ("render needs BUNDLE IN.mid OUT.mid\n") + usage);

        halvestra::host::RenderOptions options;
        juce::StringArray settings;
        std::vector<std::pair<double, juce::String>> automation;
        juce::File presetFile;

        for (int i = 4; i < args.size(); ++i)
        {
            const auto& option = args[i];

            if (i + 1 >= args.size())
                return fail (option + " needs a value");

            const auto value = args[++i];
            double number = 0.0;

            if (option == "--at")
            {
                if (i + 1 >= args.size())
                    return fail ("--at needs SECONDS and ID=VALUE");

                if (! (value.containsOnly ("0123456789.") && value.containsAnyOf ("0123456789")))
                    return fail ("bad value for --at: \"" + value + "\"");

                automation.emplace_back (value.getDoubleValue(), args[++i]);
            }
            else if (option == "--preset")
                presetFile = fileArgument (value);
            else if (option == "--set")
                settings.add (value);
            else if (option == "--rate" && parsePositive (value, number))
                options.sampleRate = number;
            else if (option == "--block" && parsePositive (value, number) && number <= 65536.0)
                options.blockSize = (int) number;
            else if (option == "--tempo" && parsePositive (value, number) && number <= 1000.0)
                options.tempo = number;
            else if (option == "--rate" || option == "--block" || option == "--tempo")
                return fail ("bad value for " + option + ": \"" + value + "\"");
            else
                return fail ("unknown option " + option + "\n" + usage);
        }

        juce::MidiFile input;
        juce::String error;

        if (! halvestra::host::readMidiFile (fileArgument (args[2]), input, error))
            return fail (error);

        juce::MemoryBlock preset;

        if (presetFile != juce::File() && ! presetFile.loadFileAsData (preset))
            return fail ("cannot read preset " + presetFile.getFullPathName());

        auto loaded = halvestra::host::loadModule (fileArgument (args[1]), options.sampleRate, options.blockSize);

        if (! loaded)
            return fail (loaded.error);

        auto& instance = *loaded.instance;

        // The settings store is built when processing is prepared, so every
        // setting goes in before the render prepares the instance.
        if (! preset.isEmpty())
        {
            const auto wrapped = halvestra::host::wrapComponentState (preset);
            instance.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
        }

        for (const auto& assignment : settings)
            if (! halvestra::host::applySetting (instance, assignment, error))
                return fail (error);

        for (const auto& [seconds, assignment] : automation)
        {
            const auto setting = halvestra::host::parseSetting (instance, assignment, error);

            if (! setting.has_value())
                return fail (error);

            options.automation.push_back ({ (int64_t) std::llround (seconds * options.sampleRate), *setting });
        }

        const auto result = halvestra::host::renderThrough (instance, input, options);
        const auto outFile = fileArgument (args[3]);

        juce::TemporaryFile temporary (outFile);

        {
            juce::FileOutputStream stream (temporary.getFile());

            if (! stream.openedOk() || ! result.output.writeTo (stream, 1) || (stream.flush(), stream.getStatus().failed()))
                return fail ("cannot write " + outFile.getFullPathName());
        }

        if (! temporary.overwriteTargetFileWithTemporary())
            return fail ("cannot write " + outFile.getFullPathName());

        std::cout << halvestra::host::formatRenderReport (result, options.sampleRate);
        return 0;
    }

    int runSnapshot (const juce::StringArray& args)
    {
        if (args.size() < 2 || args.size() % 2 != 0)
            return fail (juce::String ("snapshot takes OUT.png and options\n") + usage);

        auto octave = 3;
        auto scale = 127;

        for (int i = 2; i + 1 < args.size(); i += 2)
        {
            const auto value = args[i + 1];
            const auto number = value.getIntValue();

            if (args[i] == "--octave" && value.containsOnly ("0123456789") && number <= 10)
                octave = number;
            else if (args[i] == "--scale" && (value == "127" || value == "100"))
                scale = number;
            else
                return fail ("bad option " + args[i] + " " + value + "\n" + usage);
        }

        // The plug-in's own editor, created by its processor, drawn without a display.
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        auto* choice = processor->getParameters()[0];
        choice->setValueNotifyingHost (scale == 100 ? 1.0f : 0.5f);

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        auto* halvestraEditor = dynamic_cast<HalvestraAudioProcessorEditor*> (editor.get());

        if (halvestraEditor == nullptr)
            return fail ("the processor made no editor");

        while (halvestraEditor->getCurrentOctave() < octave)
            halvestraEditor->octaveUpButtonClicked();

        while (halvestraEditor->getCurrentOctave() > octave)
            halvestraEditor->octaveDownButtonClicked();

        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        const auto outFile = fileArgument (args[1]);
        outFile.deleteFile();

        juce::FileOutputStream stream (outFile);
        juce::PNGImageFormat png;

        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
            return fail ("cannot write " + outFile.getFullPathName());

        processor->editorBeingDeleted (editor.get());
        std::cout << "wrote " << outFile.getFullPathName() << std::endl;
        return 0;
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

    if (args[0] == "info")
        return runInfo (args);

    if (args[0] == "validate")
        return runValidate (args);

    if (args[0] == "render")
        return runRender (args);

    if (args[0] == "snapshot")
        return runSnapshot (args);

    return fail ("unknown command \"" + args[0] + "\"\n" + usage);
}
