/*
 * Draws the plug-in's editor into an image, using a processor made for the purpose and the calls
 * behind the editor's own buttons. State and velocity scale are set before the editor is made;
 * page, curves and learning follow. While learning runs, this thread keeps dispatching messages,
 * and the picture is taken once it has ended.
 */
#include "EditorSnapshot.h"
#include "MessagePump.h"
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

    EditorSnapshot drawEditorSnapshot (const SnapshotView& view)
    {
        HalvestraAudioProcessor processor;

        if (view.state.has_value())
            processor.setStateInformation (view.state->getData(), (int) view.state->getSize());

        // Comes after the state, so that a scale asked for overrides the one loaded.
        if (view.velocityScale.has_value())
        {
            auto* choice = processor.getParameterTree().getParameter (halvestra::velocityScaleChoiceId);
            const auto index = *view.velocityScale == halvestra::velocityScaleOn ? halvestra::choiceIndexOn
                                                                                 : halvestra::choiceIndexDefault;
            // Parameters are set on a scale of 0 to 1, so the index is converted first.
            choice->setValueNotifyingHost (choice->convertTo0to1 ((float) index));
        }

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        auto* halvestraEditor = dynamic_cast<HalvestraAudioProcessorEditor*> (editor.get());

        if (halvestraEditor == nullptr)
            return {};

        // At most one of the two loops runs; the page must be one the buttons can reach, or the
        // loop would not end.
        while (halvestraEditor->getCurrentOctave() < view.page)
            halvestraEditor->octaveUpButtonClicked();

        while (halvestraEditor->getCurrentOctave() > view.page)
            halvestraEditor->octaveDownButtonClicked();

        halvestraEditor->showCurves (view.curves);

        EditorSnapshot snapshot;

        if (view.learn.has_value())
        {
            halvestraEditor->learnFromRequest (*view.learn);

            // The panel takes the result at its first refresh after learning ends.
            while (auto* panel = halvestraEditor->getLearnPanel())
            {
                if (! panel->isLearning())
                    break;

                // The panel's refresh arrives as a message, so waiting without dispatching would
                // last forever.
                dispatchNextMessageOnSystemQueue (true);
                juce::Thread::sleep (5);
            }

            if (auto* panel = halvestraEditor->getLearnPanel(); panel != nullptr && ! panel->canApply())
                snapshot.learnProblem = panel->getMessages();
        }

        snapshot.image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        // The processor has to hear of this while the editor still exists.
        processor.editorBeingDeleted (editor.get());
        return snapshot;
    }
}
