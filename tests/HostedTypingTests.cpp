// Typing into the editor of the built module, hosted in a real window, with real
// X input events (xdotool) going through the host's window into the plug-in's.

#include "HostSupport.h"
#include "PluginEditor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using halvestra::test::pumpMessages;

namespace
{
    bool runXdotool (const juce::StringArray& args)
    {
        juce::ChildProcess process;
        auto command = args;
        command.insert (0, "xdotool");

        if (! process.start (command))
            return false;

        process.waitForProcessToFinish (10000);
        return process.getExitCode() == 0;
    }

    /** Where a field of the bottom row (the page's lowest note) lies in a 720 by 540 window. */
    juce::Point<int> fieldCentre (int field)
    {
        HalvestraAudioProcessor processor;
        NoteEditorComponent row (36, processor);
        row.setBounds (0, 500, 720, 40);
        return row.getField (field).getBounds().getCentre() + row.getPosition();
    }
}

TEST (HostedEditor, FieldsTakeKeystrokesInAHostWindow)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty()
        || ! juce::File ("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/test.sh runs the tests under Xvfb)";

    auto loaded = halvestra::host::loadModule (halvestra::test::builtModule());
    ASSERT_TRUE (loaded) << loaded.error;

    std::unique_ptr<juce::AudioProcessorEditor> window (loaded.instance->createEditor());
    ASSERT_NE (window, nullptr);
    window->setTopLeftPosition (0, 0);
    window->addToDesktop (0);
    window->setVisible (true);
    pumpMessages (500);

    const auto origin = window->getScreenPosition();
    const auto highDelay = fieldCentre (1) + origin;
    const auto centerDelay = fieldCentre (3) + origin;

    const auto clickAt = [] (juce::Point<int> p)
    {
        return runXdotool ({ "mousemove", juce::String (p.x), juce::String (p.y), "click", "1" });
    };

    ASSERT_TRUE (clickAt (highDelay));
    pumpMessages (200);
    ASSERT_TRUE (runXdotool ({ "key", "ctrl+a", "BackSpace" }));
    ASSERT_TRUE (runXdotool ({ "type", "--delay", "20", "42" }));
    pumpMessages (200);
    ASSERT_TRUE (clickAt (centerDelay));   // moving the focus commits the field
    pumpMessages (300);

    auto* parameter = halvestra::host::findHostedParameter (*loaded.instance, "note36_highD");
    ASSERT_NE (parameter, nullptr);
    EXPECT_EQ (parameter->getText (parameter->getValue(), 16), "42");

    window.reset();
    pumpMessages (100);
}
