// Typing into the editor of the built module, hosted in a real window, with real
// X input events (xdotool) going through the host's window into the plug-in's.

#include "HostedModule.h"
#include "TestSupport.h"
#include "gui/PluginEditor.h"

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

namespace
{
    bool canTypeIntoWindows()
    {
        return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty()
            && juce::File ("/usr/bin/xdotool").existsAsFile();
    }

    /** The built module with its editor open in a real host window at the screen's top left. */
    struct HostedWindow
    {
        HostedWindow()
        {
            if (! loaded)
                return;

            window.reset (loaded.instance->createEditor());
            window->setTopLeftPosition (0, 0);
            window->addToDesktop (0);
            window->setVisible (true);
            pumpMessages (500);
        }

        ~HostedWindow()
        {
            window.reset();
            pumpMessages (100);
        }

        bool clickField (int field)
        {
            const auto p = fieldCentre (field) + window->getScreenPosition();
            const auto clicked = runXdotool ({ "mousemove", juce::String (p.x), juce::String (p.y), "click", "1" });
            pumpMessages (200);
            return clicked;
        }

        bool typeIntoFocusedField (const juce::String& text)
        {
            const auto typed = runXdotool ({ "key", "ctrl+a", "BackSpace" })
                && runXdotool ({ "type", "--delay", "20", text });
            pumpMessages (200);
            return typed;
        }

        juce::String hostReads (const juce::String& id)
        {
            auto* parameter = halvestra::host::findHostedParameter (*loaded.instance, id);
            return parameter != nullptr ? parameter->getText (parameter->getValue(), 16) : juce::String ("(none)");
        }

        halvestra::host::LoadedModule loaded = halvestra::host::loadModule (halvestra::test::builtModule());
        std::unique_ptr<juce::AudioProcessorEditor> window;
    };

    enum
    {
        highDelay = 1,
        centerVelocity = 2,
        centerDelay = 3
    };
}

TEST (HostedEditor, FieldsTakeKeystrokesInAHostWindow)
{
    if (! canTypeIntoWindows())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/test.sh runs the tests under Xvfb)";

    HostedWindow host;
    ASSERT_TRUE (host.loaded) << host.loaded.error;

    ASSERT_TRUE (host.clickField (highDelay));
    ASSERT_TRUE (host.typeIntoFocusedField ("42"));
    ASSERT_TRUE (host.clickField (centerDelay)); // moving the focus commits the field
    pumpMessages (100);

    EXPECT_EQ (host.hostReads ("note36_highD"), "42");
}

TEST (HostedEditor, PassingThroughAFieldChangesNothing)
{
    if (! canTypeIntoWindows())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/test.sh runs the tests under Xvfb)";

    HostedWindow host;
    ASSERT_TRUE (host.loaded) << host.loaded.error;

    // At velocity scale 100 the center velocity 100 shows as 80, which reads back as 102.
    juce::String error;
    ASSERT_TRUE (halvestra::host::applySetting (*host.loaded.instance, "velocityScaleChoice=2", error)) << error;
    pumpMessages (500);

    ASSERT_TRUE (host.clickField (centerVelocity));
    ASSERT_TRUE (host.clickField (centerDelay));
    pumpMessages (100);

    EXPECT_EQ (host.hostReads ("note36_centerV"), "100");
}

TEST (HostedEditor, AHostChangeNeverReplacesWhatTheUserIsTyping)
{
    if (! canTypeIntoWindows())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/test.sh runs the tests under Xvfb)";

    HostedWindow host;
    ASSERT_TRUE (host.loaded) << host.loaded.error;

    ASSERT_TRUE (host.clickField (highDelay));
    ASSERT_TRUE (host.typeIntoFocusedField ("12"));

    juce::String error;
    ASSERT_TRUE (halvestra::host::applySetting (*host.loaded.instance, "note36_highD=40", error)) << error;
    pumpMessages (500); // many refreshes of the open window

    ASSERT_TRUE (host.clickField (centerDelay));
    pumpMessages (100);

    EXPECT_EQ (host.hostReads ("note36_highD"), "12");
}
