#pragma once

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace halvestra::test
{
    struct ToolRun
    {
        int exitCode = -1;
        juce::String output; // what it printed, both streams unless asked for one
    };

    /** Runs a command to its end; `streams` picks what it printed to keep (juce::ChildProcess's flags). */
    inline ToolRun runCommand (const juce::StringArray& command,
                               int streams = juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr)
    {
        juce::ChildProcess process;
        ToolRun run;

        if (! process.start (command, streams))
            return run;

        run.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        run.exitCode = (int) process.getExitCode();
        return run;
    }

    /** Runs the built halvestra-host with the given arguments, as a user runs it. */
    inline ToolRun runTool (juce::StringArray args,
                            int streams = juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr)
    {
        args.insert (0, HALVESTRA_HOST_TOOL);
        return runCommand (args, streams);
    }

    /** The same without a display, as on a server or in a terminal without X. */
    inline ToolRun runToolWithoutDisplay (const juce::StringArray& args)
    {
        juce::StringArray command { "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", HALVESTRA_HOST_TOOL };
        command.addArray (args);
        return runCommand (command);
    }

    /** A test of the command line on real files in a temporary folder of its own, with the
        built module and the example groove at hand. */
    class ToolTest : public ::testing::Test
    {
    protected:
        juce::TemporaryFile folderName;
        juce::File folder = folderName.getFile();
        const juce::File groove { HALVESTRA_EXAMPLE_GROOVE };
        const juce::String module = builtModule().getFullPathName();

        void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
        void TearDown() override { folder.deleteRecursively(); }

        juce::String path (const char* name) const { return folder.getChildFile (name).getFullPathName(); }
    };
}
