#include "EditorSnapshot.h"
#include "gui/PluginEditor.h"
#include "plugin/PluginProcessor.h"

namespace halvestra::host
{
    juce::Image drawEditorSnapshot (int octave, int velocityScale)
    {
        HalvestraAudioProcessor processor;
        auto* choice = processor.getParameterTree().getParameter (halvestra::velocityScaleChoiceId);
        choice->setValueNotifyingHost (choice->convertTo0to1 (velocityScale == 100 ? 2.0f : 1.0f));

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        auto* halvestraEditor = dynamic_cast<HalvestraAudioProcessorEditor*> (editor.get());

        if (halvestraEditor == nullptr)
            return {};

        while (halvestraEditor->getCurrentOctave() < octave)
            halvestraEditor->octaveUpButtonClicked();

        while (halvestraEditor->getCurrentOctave() > octave)
            halvestraEditor->octaveDownButtonClicked();

        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        processor.editorBeingDeleted (editor.get());
        return image;
    }
}
