#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include "plugin/MidiTakeFile.h"

#include <optional>

namespace halvestra::host
{
    /** The pages of the editor's notes: twelve rows each, the last one ending on note 127. */
    constexpr int lastEditorPage = 10;

    /** What a snapshot shows: a page (0 to 10), the numbers or the curves, after a plug-in state
        (a preset's) is loaded, at a velocity scale (127 or 100; none: as the state has it). */
    struct SnapshotView
    {
        int page = 3;
        bool curves = false;
        std::optional<juce::MemoryBlock> state;
        std::optional<int> velocityScale;
        std::optional<TakeFiles> learn; // the learn panel shows what these takes and recordings teach
    };

    struct EditorSnapshot
    {
        juce::Image image;         // invalid when the processor made no editor
        juce::String learnProblem; // why the learn panel learned nothing, as it says so; empty when it did
    };

    /** The plug-in's own editor, made by its processor and drawn without a display. The learn panel
        is given its recordings' notes and places, so that nothing is asked. */
    EditorSnapshot drawEditorSnapshot (const SnapshotView& view);

    /** The notes a page shows: "notes 36 to 47, C1 to B1". */
    juce::String describeEditorPage (int page);
}
