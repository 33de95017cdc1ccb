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

    /** Runs the built halvestra-host with the given arguments, as a user runs it; `streams` picks
        what it printed to keep (juce::ChildProcess's flags). */
    inline ToolRun runTool (juce::StringArray args,
                            int streams = juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr)
    {
        args.insert (0, HALVESTRA_HOST_TOOL);
        juce::ChildProcess process;
        ToolRun run;

        if (! process.start (args, streams))
            return run;

        run.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        run.exitCode = (int) process.getExitCode();
        return run;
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
