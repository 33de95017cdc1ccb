// The tool bar's repeat controls: what they write into the plug-in, and what they show of it.

#include "EditorTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace halvestra::test;

namespace
{
    struct EditorRepeat : public ::testing::Test
    {
        HalvestraAudioProcessor processor;
        HalvestraAudioProcessorEditor editor { processor };
        RepeatControls& controls = editor.getRepeatControls();
        juce::TextButton& toggle = child<juce::TextButton> (controls, "repeatToggle");
        juce::TextButton& newSeed = child<juce::TextButton> (controls, "repeatNewSeed");

        void click (juce::TextButton& b, bool toggledTo)
        {
            b.setToggleState (toggledTo, juce::dontSendNotification);
            b.onClick();
        }
    };
}

TEST_F (EditorRepeat, TheToggleDrawsASeedOnceAndNewDrawsAnother)
{
    EXPECT_EQ (toggle.getButtonText(), "repeat");
    EXPECT_EQ (newSeed.getButtonText(), "new");
    EXPECT_TRUE (toggle.getTooltip().isNotEmpty());
    EXPECT_TRUE (newSeed.getTooltip().isNotEmpty());
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_FALSE (newSeed.isEnabled());

    click (toggle, true);
    const auto first = processor.getRepeat();
    EXPECT_TRUE (first.on);
    EXPECT_NE (first.seed, 0u);
    EXPECT_TRUE (newSeed.isEnabled());

    // Off and on again: the same groove.
    click (toggle, false);
    EXPECT_EQ (processor.getRepeat(), (halvestra::RepeatSettings { false, first.seed }));
    EXPECT_FALSE (newSeed.isEnabled());
    click (toggle, true);
    EXPECT_EQ (processor.getRepeat(), first);

    // "new": another seed, still on.
    newSeed.onClick();
    EXPECT_TRUE (processor.getRepeat().on);
    EXPECT_NE (processor.getRepeat().seed, first.seed);
}

TEST_F (EditorRepeat, ShowsWhatAStateLoadOrTheHostSetsAndSitsBesideTheTitle)
{
    HalvestraAudioProcessor source;
    source.setRepeat ({ true, 99 });
    juce::MemoryBlock state;
    source.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int) state.getSize());

    // The editor's refresh shows it, as it shows the host's parameter changes.
    pumpMessagesUntil ([this] { return toggle.getToggleState(); }, 2000);
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_TRUE (newSeed.isEnabled());

    processor.setRepeat ({ false, 99 });
    pumpMessagesUntil ([this] { return ! toggle.getToggleState(); }, 2000);
    EXPECT_FALSE (toggle.getToggleState());

    // Right of the title's text, inside the tool bar, clear of the sync controls.
    const auto bounds = controls.getBounds();
    EXPECT_GE (bounds.getX(), 575);
    EXPECT_LE (bounds.getRight(), editor.getWidth() - 10);
    EXPECT_LE (editor.getSyncControls().getRight(), bounds.getX());
}
