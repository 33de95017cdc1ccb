// Typing into the editor of the built module, hosted in a real window, with real
// X input events (xdotool) going through the host's window into the plug-in's.
//
// Clicks and keystrokes go to whichever window has the focus, so these tests take the screen
// alone (see tests/CMakeLists.txt), make sure the host's window has the focus before they send
// keys, and wait for the state they check rather than for a fixed time.

#include "HostedModule.h"
#include "TestSupport.h"
#include "gui/PluginEditor.h"

#include <gtest/gtest.h>

using halvestra::test::pumpMessages;
using halvestra::test::pumpMessagesUntil;

namespace
{
    constexpr int stateTimeoutMs = 20000;

    bool startTool (juce::ChildProcess& process, const juce::String& tool, const juce::StringArray& args)
    {
        auto command = args;
        command.insert (0, tool);
        return process.start (command);
    }

    /** Runs an X tool to its end while the host's messages are pumped, as a plug-in that answers
        the tool (a clipboard request, say) needs its events dispatched meanwhile. */
    juce::String runWhilePumping (const juce::String& tool, const juce::StringArray& args, bool& succeeded)
    {
        juce::ChildProcess process;
        succeeded = false;

        if (! startTool (process, tool, args))
            return {};

        pumpMessagesUntil ([&process] { return ! process.isRunning(); }, stateTimeoutMs);
        const auto output = process.readAllProcessOutput();
        succeeded = ! process.isRunning() && process.getExitCode() == 0;
        return output;
    }

    bool runXdotool (const juce::StringArray& args)
    {
        bool succeeded = false;
        runWhilePumping ("xdotool", args, succeeded);
        return succeeded;
    }

    /** Where a field of the bottom row (the page's lowest note) lies in a 720 by 540 window. */
    juce::Point<int> fieldCentre (int field)
    {
        HalvestraAudioProcessor processor;
        NoteEditorComponent row (36, processor);
        row.setBounds (0, 500, 720, 40);
        return row.getField (field).getBounds().getCentre() + row.getPosition();
    }

    bool canTypeIntoWindows()
    {
        return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty()
            && juce::File ("/usr/bin/xdotool").existsAsFile() && juce::File ("/usr/bin/xclip").existsAsFile();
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
            pumpMessagesUntil ([this] { return hasTheFocus(); }, stateTimeoutMs);
        }

        ~HostedWindow()
        {
            window.reset();
            pumpMessages (100);
        }

        /** True while the X input focus is in the host's window (or the plug-in's, inside it). */
        bool hasTheFocus() const
        {
            auto* peer = window != nullptr ? window->getPeer() : nullptr;
            return peer != nullptr && peer->isFocused();
        }

        bool clickField (int field)
        {
            const auto p = fieldCentre (field) + window->getScreenPosition();
            return runXdotool ({ "mousemove", juce::String (p.x), juce::String (p.y), "click", "1" });
        }

        bool typeIntoFocusedField (const juce::String& text)
        {
            return hasTheFocus() && runXdotool ({ "key", "ctrl+a", "BackSpace" })
                && runXdotool ({ "type", "--delay", "20", text });
        }

        /** What a field shows, read as a user would: clicked, selected and copied. The click moves
            the focus there, which commits whatever the previous field held. */
        juce::String fieldShows (int field)
        {
            juce::SystemClipboard::copyTextToClipboard ("(no copy)");

            if (! clickField (field) || ! runXdotool ({ "key", "ctrl+a", "ctrl+c" }))
                return "(no copy)";

            bool read = false;
            const auto text = runWhilePumping ("xclip", { "-selection", "clipboard", "-o" }, read);
            return read ? text.trim() : juce::String ("(no copy)");
        }

        juce::String hostReads (const juce::String& id)
        {
            auto* parameter = halvestra::host::findHostedParameter (*loaded.instance, id);
            return parameter != nullptr ? parameter->getText (parameter->getValue(), 16) : juce::String ("(none)");
        }

        /** What the host reads once it reads `expected`, or after the wait for it ran out. */
        juce::String hostReadsOnceItIs (const juce::String& id, const juce::String& expected)
        {
            pumpMessagesUntil ([&] { return hostReads (id) == expected; }, stateTimeoutMs);
            return hostReads (id);
        }

        bool hostSets (const juce::String& assignment)
        {
            juce::String error;
            const auto applied = halvestra::host::applySetting (*loaded.instance, assignment, error);
            EXPECT_TRUE (applied) << error;
            return applied;
        }

        halvestra::host::LoadedModule loaded = halvestra::host::loadModule (halvestra::test::builtModule());
        std::unique_ptr<juce::AudioProcessorEditor> window;
    };

    enum
    {
        highDelay = 1,
        centerVelocity = 2,
        centerDelay = 3,
        lowDelay = 5
    };

    /** A window of the test's own that takes the focus from the host's, as another application's would. */
    struct OtherWindow
    {
        OtherWindow()
        {
            component.setBounds (100, 100, 200, 100);
            component.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
            component.setVisible (true);
            component.toFront (true);
            pumpMessagesUntil ([this] { return component.getPeer()->isFocused(); }, stateTimeoutMs);
        }

        juce::Component component;
    };
}

class HostedEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! canTypeIntoWindows())
            GTEST_SKIP() << "needs an X display, xdotool and xclip (scripts/test.sh runs the tests under Xvfb)";

        host = std::make_unique<HostedWindow>();
        ASSERT_TRUE (host->loaded) << host->loaded.error;
        ASSERT_TRUE (host->hasTheFocus()) << "the host's window never got the focus";
    }

    std::unique_ptr<HostedWindow> host;
};

TEST_F (HostedEditor, FieldsTakeKeystrokesInAHostWindow)
{
    ASSERT_TRUE (host->clickField (highDelay));
    ASSERT_TRUE (host->typeIntoFocusedField ("42"));
    ASSERT_TRUE (host->clickField (centerDelay)); // moving the focus commits the field

    EXPECT_EQ (host->hostReadsOnceItIs ("note36_highD", "42"), "42");
}

TEST_F (HostedEditor, PassingThroughAFieldChangesNothing)
{
    // At velocity scale 100 the center velocity 100 shows as 80, which reads back as 102.
    ASSERT_TRUE (host->hostSets ("velocityScaleChoice=2"));

    // Reading the field passes through it; until the window shows the new scale, read it again.
    juce::String shown;

    for (int attempt = 0; attempt < 40 && shown != "80"; ++attempt)
        shown = host->fieldShows (centerVelocity);

    ASSERT_EQ (shown, "80");

    // An entry in the next field, committed, shows that the focus went through and on.
    ASSERT_TRUE (host->clickField (centerDelay));
    ASSERT_TRUE (host->typeIntoFocusedField ("5"));
    ASSERT_TRUE (host->clickField (lowDelay));
    ASSERT_EQ (host->hostReadsOnceItIs ("note36_centerD", "5"), "5");

    EXPECT_EQ (host->hostReads ("note36_centerV"), "100");
}

TEST_F (HostedEditor, AHostChangeNeverReplacesWhatTheUserIsTyping)
{
    ASSERT_TRUE (host->clickField (highDelay));
    ASSERT_TRUE (host->typeIntoFocusedField ("12"));

    ASSERT_TRUE (host->hostSets ("note36_highD=40"));
    pumpMessages (500); // many refreshes of the open window, none of which may replace the entry

    ASSERT_TRUE (host->clickField (centerDelay));

    EXPECT_EQ (host->hostReadsOnceItIs ("note36_highD", "12"), "12");
}

TEST_F (HostedEditor, AnEntryPendingWhenTheWindowLosesTheFocusIsKeptOverTheHostsEarlierChange)
{
    ASSERT_TRUE (host->clickField (highDelay));
    ASSERT_TRUE (host->typeIntoFocusedField ("12"));
    ASSERT_TRUE (host->hostSets ("note36_highD=40"));
    pumpMessages (300);

    // Another window takes the focus: the entry is committed as the focus leaves, not dropped.
    {
        OtherWindow other;
        ASSERT_FALSE (host->hasTheFocus());
        EXPECT_EQ (host->hostReadsOnceItIs ("note36_highD", "12"), "12");

        // A later change from the host is a later edit: the field is no longer being typed into.
        ASSERT_TRUE (host->hostSets ("note36_highD=33"));
    }

    pumpMessagesUntil ([this] { return host->hasTheFocus(); }, stateTimeoutMs);
    EXPECT_EQ (host->fieldShows (highDelay), "33");
    EXPECT_EQ (host->hostReads ("note36_highD"), "33");
}
