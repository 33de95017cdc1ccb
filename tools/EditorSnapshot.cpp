#include "EditorSnapshot.h"
#include "gui/PluginEditor.h"
#include "plugin/PluginProcessor.h"

namespace halvestra::host
{
    juce::String describeEditorPage (int page)
    {
        const auto first = HalvestraAudioProcessorEditor::pageBaseNote (page);
        const auto last = first + 11;
        return "notes " + juce::String (first) + " to " + juce::String (last) + ", "
            + NoteEditorComponent::getNoteName (first) + " to " + NoteEditorComponent::getNoteName (last);
    }

    juce::Image drawEditorSnapshot (int page, int velocityScale)
    {
        HalvestraAudioProcessor processor;
        auto* choice = processor.getParameterTree().getParameter (halvestra::velocityScaleChoiceId);
        const auto index = velocityScale == halvestra::velocityScaleOn ? halvestra::choiceIndexOn
                                                                       : halvestra::choiceIndexDefault;
        choice->setValueNotifyingHost (choice->convertTo0to1 ((float) index));

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        auto* halvestraEditor = dynamic_cast<HalvestraAudioProcessorEditor*> (editor.get());

        if (halvestraEditor == nullptr)
            return {};

        while (halvestraEditor->getCurrentOctave() < page)
            halvestraEditor->octaveUpButtonClicked();

        while (halvestraEditor->getCurrentOctave() > page)
            halvestraEditor->octaveDownButtonClicked();

        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        processor.editorBeingDeleted (editor.get());
        return image;
    }
}
