// halvestra-host's command line itself: help, version, the usage on a wrong command line and the
// messages that say what is wrong, run as a user runs the built tool.

#include "TerminalProgress.h"
#include "ToolTest.h"

#include <gtest/gtest.h>

#include <mutex>
#include <streambuf>
#include <thread>

using halvestra::test::runTool;

namespace
{
    // These tests start the built tool as a child process and judge it by its exit code, its text
    // and the files it leaves. The stream flags choose what is captured, so a test can pin a
    // message to standard output or standard error. Runs that need a terminal go through a
    // pseudo-terminal helper, while the progress line is also tested in this process, drawing into
    // a buffer that two threads share.
    constexpr auto standardOutput = juce::ChildProcess::wantStdOut;
    constexpr auto standardError = juce::ChildProcess::wantStdErr;
    constexpr auto bothStreams = standardOutput | standardError;

    using CommandLineTool = halvestra::test::ToolTest;
}

TEST_F (CommandLineTool, HelpAndTheVersionGoToStandardOutputAndExit0)
{
    // The last command line lacks its MIDI files, which alone would be a usage error with exit
    // code 2, so --help has to win over the check of the arguments.
    for (const auto& args : { juce::StringArray { "--help" }, juce::StringArray { "-h" }, juce::StringArray { "help" },
                              juce::StringArray { "render", module, "--help" } })
    {
        // Only standard output is captured, so help printed to standard error would leave the
        // output empty and fail below.
        const auto run = runTool (args, standardOutput);
        EXPECT_EQ (run.exitCode, 0) << args.joinIntoString (" ");
        EXPECT_TRUE (run.output.contains ("Usage: ") && run.output.contains ("halvestra-host render BUNDLE IN.mid")
                     && run.output.contains ("Exit status:"))
            << args.joinIntoString (" ") << "\n"
            << run.output;
    }

    // The tool's version is the module's, as info reads it from the module.
    const auto info = runTool ({ "info", module });
    ASSERT_EQ (info.exitCode, 0) << info.output;
    // Takes the rest of the "Version:" line. Without that label the result is an empty string,
    // which the assertion below catches before it can be compared with anything.
    const auto moduleVersion =
        info.output.fromFirstOccurrenceOf ("Version:", false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
    ASSERT_TRUE (moduleVersion.isNotEmpty()) << info.output;

    const auto version = runTool ({ "--version" }, standardOutput);
    EXPECT_EQ (version.exitCode, 0);
    // Compared whole, so an extra line or a missing line end fails too.
    EXPECT_EQ (version.output, "halvestra-host " + moduleVersion + "\n");
}

// A table drives this test: every row is run, its exit code compared and its message looked for
// anywhere in the output. The rows share the output paths declared first, and none of those files
// may exist at the end, so a new row that succeeds in writing one would break the last checks.
TEST_F (CommandLineTool, EveryMistakeSaysWhatIsWrongAndExitsAsItsKindAsks)
{
    // A file that exists and has the right extension but the wrong content, so validate gets past
    // its command line and fails in the work itself, with exit code 1.
    const auto textFile = folder.getChildFile ("notes.mid");
    ASSERT_TRUE (textFile.replaceWithText ("this is not MIDI"));
    const auto in = groove.getFullPathName();
    const auto out = path ("out.mid");
    const auto png = path ("page.png");
    const auto preset = path ("feel.preset");
    const auto missingPreset = path ("none.preset");

    // 2: the command line is wrong, and the usage comes with the message; 1: the work failed.
    constexpr auto usageError = 2, failed = 1;

    // The message is only a part of the expected output, so a row can give just the words that
    // matter to it.
    struct Case
    {
        juce::StringArray args;
        int exitCode;
        juce::String message;
    };
    // Several rows sit just outside a limit: 1000 BPM over 999, 65537 samples over 65536, 901 ms
    // over 900, and 4294967296 one above the largest 32-bit seed. A bad value inside --set counts
    // as failed work, unlike a bad value of an option such as --tempo, so those rows expect 1 and
    // no usage.
    const Case cases[] = {
        { {}, usageError, "no command given" },
        { { "frobnicate" }, usageError, "unknown command \"frobnicate\"" },
        { { "info" }, usageError, "info takes one BUNDLE" },
        { { "render", module, in }, usageError, "render needs BUNDLE IN.mid OUT.mid" },
        { { "render", module, in, out, "--frobnicate" }, usageError, "unknown option --frobnicate for render" },
        { { "render", module, in, out, "--tempi", "90" }, usageError, "unknown option --tempi for render" },
        { { "render", module, in, out, "--tempo" }, usageError, "--tempo needs a value" },
        { { "render", module, in, out, "--tempo", "0" }, usageError, "bad value for --tempo: \"0\" (1 to 999 BPM)" },
        { { "render", module, in, out, "--tempo", "1000" }, usageError, "(1 to 999 BPM)" },
        { { "render", module, in, out, "--block", "0" },
          usageError,
          "bad value for --block: \"0\" (1 to 65536 samples)" },
        { { "render", module, in, out, "--block", "0.5" }, usageError, "(1 to 65536 samples)" },
        { { "render", module, in, out, "--block", "65537" }, usageError, "(1 to 65536 samples)" },
        { { "render", module, in, out, "--rate", "-5" }, usageError, "bad value for --rate: \"-5\" (a sample rate" },
        { { "render", module, in, out, "--at", "soon", "note38_highD=3" }, usageError, "bad value for --at" },
        { { "render", module, in, out, "--seed", "-1" }, usageError, "bad value for --seed" },
        { { "render", module, in, out, "--repeat", "4294967296" },
          usageError,
          "bad value for --repeat: \"4294967296\" (a seed of 0 to 4294967295)" },
        { { "render", module, in, out, "--repeat", "-1" }, usageError, "bad value for --repeat" },
        { { "render", module, in, out, "--sync", "901" },
          usageError,
          "bad value for --sync: \"901\" (a headroom of 0 to 900 ms)" },
        { { "render", module, in, out, "--sync", "fast" }, usageError, "bad value for --sync" },
        { { "learn", in, "-o", preset, "--frobnicate" }, usageError, "unknown option --frobnicate for learn" },
        { { "learn", in, "-o" }, usageError, "-o needs a value" },
        { { "learn", path ("notmidi.mid") + "=36", "--tempo", "96", "-o", preset },
          usageError,
          "notmidi.mid is not a recording halvestra-host can read (WAV, AIFF or FLAC)" },
        { { "learn", path ("kick.wav") + "=36", "--tempo", "0.5", "-o", preset },
          usageError,
          "bad value for --tempo: \"0.5\" (1 to 999 BPM)" },
        { { "learn", path ("kick.wav") + "=200", "--tempo", "120", "-o", preset }, usageError, "bad note in" },
        { { "learn", path ("kick.wav") + "=36", "--tempo", "120", "--start", ".", "-o", preset },
          usageError,
          "bad value for --start: \".\"" },
        { { "learn", path ("loop.wav"), "--tempo", "120", "-o", preset },
          usageError,
          "which drums does loop.wav hold?" },
        { { "learn", path ("kick.wav") + "=36", "--velocity-db", "0:-40", "--tempo", "120", "-o", preset },
          usageError,
          "bad value for --velocity-db" },
        { { "snapshot" }, usageError, "snapshot needs OUT.png" },
        { { "snapshot", png, "--page" }, usageError, "--page needs a value" },
        { { "snapshot", png, "--page", "11" },
          usageError,
          "the pages are 0 to 10; page 3 shows notes 36 to 47, C1 to B1" },
        { { "snapshot", png, "--view", "sideways" }, usageError, "(numbers or curves)" },
        { { "snapshot", png, "--zoom", "2" }, usageError, "unknown option --zoom for snapshot" },
        { { "render", module, in, out, "--set", "note38_highD=+151" },
          failed,
          "151 is outside note38_highD's range -150 to 150" },
        { { "render", module, in, out, "--set", "note38_highD=1-2" }, failed, "\"1-2\" is not a whole number" },
        { { "snapshot", png, "--preset", missingPreset }, failed, "no such preset file: " + missingPreset },
        { { "validate", textFile.getFullPathName() }, failed, "validation: 0 passed, 1 failed" },
    };

    for (const auto& c : cases)
    {
        const auto what = c.args.joinIntoString (" ");
        // A usage error must be found on standard error alone. For failed work the rows do not say
        // which stream carries the message, so both are read.
        const auto run = runTool (c.args, c.exitCode == usageError ? standardError : bothStreams);
        EXPECT_EQ (run.exitCode, c.exitCode) << what;
        EXPECT_TRUE (run.output.contains (c.message)) << what << "\n" << run.output;

        if (c.exitCode == usageError)
        {
            EXPECT_TRUE (run.output.contains ("Usage: ")) << what << "\n" << run.output;
            // A second run that captures only standard output must yield nothing, so the usage
            // never ends up in output a user redirects to a file.
            EXPECT_EQ (runTool (c.args, standardOutput).output, "") << what << ": the usage goes to standard error";
        }
    }

    // Rows that name these files must stop before writing them, whether the command line or the
    // work was wrong.
    EXPECT_FALSE (juce::File (out).exists());
    EXPECT_FALSE (juce::File (png).exists());
    EXPECT_FALSE (juce::File (preset).exists());
}

TEST_F (CommandLineTool, AWholeNumberMayCarryAPlusSign)
{
    // Both runs use the same seed and settings, so the plus signs are the only difference besides
    // the output's name.
    const auto plain = runTool ({ "render", module, groove.getFullPathName(), path ("plain.mid"), "--set",
                                  "note38_highD=12", "--block", "256", "--sync", "100", "--seed", "7" });
    ASSERT_EQ (plain.exitCode, 0) << plain.output;

    const auto withSigns = runTool ({ "render", module, groove.getFullPathName(), path ("signed.mid"), "--set",
                                      "note38_highD=+12", "--block", "+256", "--sync", "+100", "--seed", "+7" });
    ASSERT_EQ (withSigns.exitCode, 0) << withSigns.output;
    // The report names the file it wrote, so that name is made equal before the texts are
    // compared.
    EXPECT_EQ (withSigns.output.replace ("signed.mid", "plain.mid"), plain.output);

    juce::MemoryBlock plainBytes, signedBytes;
    ASSERT_TRUE (folder.getChildFile ("plain.mid").loadFileAsData (plainBytes));
    ASSERT_TRUE (folder.getChildFile ("signed.mid").loadFileAsData (signedBytes));
    EXPECT_EQ (plainBytes, signedBytes);
}

TEST_F (CommandLineTool, TheReadmesRoundTripRunsAsWritten)
{
    // Its commands as the README writes them, with the user's folders in the test's own and the
    // plug-in's folder holding the built module; examples/ is the project's, any other file the
    // test's own (where the programmed part of an older README was not).
    const auto project = groove.getParentDirectory().getParentDirectory();
    const auto readme = project.getChildFile ("README.md").loadFileAsString();
    // Cuts out the first sh block after that sentence and joins lines ending in a backslash, so a
    // command spread over two lines becomes one. If the sentence or the block is gone, the text is
    // empty and the count at the end fails.
    const auto block = readme.fromFirstOccurrenceOf ("The round trip a musician makes", false, false)
                           .fromFirstOccurrenceOf ("```sh\n", false, false)
                           .upToFirstOccurrenceOf ("```", false, false)
                           .replace ("\\\n", " ");
    auto commands = 0;

    for (const auto& line : juce::StringArray::fromLines (block))
    {
        // Splits at spaces with no quote characters, so an argument in the README's block cannot
        // contain a space. The indentation of a joined line leaves empty tokens, which are
        // dropped.
        auto args = juce::StringArray::fromTokens (line, " ", "");
        args.removeEmptyStrings();

        if (args.isEmpty() || args[0] != "halvestra-host")
            continue;

        // runTool supplies the program itself and takes only its arguments.
        args.remove (0);

        for (auto& arg : args)
        {
            // The order matters: the plug-in's path also starts with "~/", so it is matched first.
            // Then "~/a/b.mid" becomes home/a/b.mid in the test's folder, and a bare "out.mid"
            // goes straight into that folder. Options, and words without a dot in their last part,
            // stay as they are.
            if (arg == "~/.vst3/Halvestra.vst3")
                arg = module;
            else if (arg.startsWith ("~/"))
                arg = folder.getChildFile ("home").getChildFile (arg.substring (2)).getFullPathName();
            else if (arg.startsWith ("examples/"))
                arg = project.getChildFile (arg).getFullPathName();
            else if (! arg.startsWith ("-") && arg.fromLastOccurrenceOf ("/", false, false).containsChar ('.'))
                arg = folder.getChildFile (arg).getFullPathName();
        }

        const auto run = runTool (args);
        EXPECT_EQ (run.exitCode, 0) << line << "\n" << run.output;
        ++commands;
    }

    // Without this count, a block with no commands in it would pass with nothing run.
    EXPECT_EQ (commands, 2) << block;
}

namespace
{
    /** Runs the built tool with its streams on a terminal of their own, as in a user's shell. */
    halvestra::test::ToolRun runToolOnATerminal (const juce::StringArray& args)
    {
        // script hands the command to a shell as one string, so the tool's path and each argument
        // are put in single quotes to keep spaces and special characters intact.
        juce::String command = juce::String (HALVESTRA_HOST_TOOL).quoted ('\'');

        for (const auto& arg : args)
            command << " " << arg.quoted ('\'');

        // --return passes on the tool's exit code instead of script's own, --quiet leaves out
        // script's start and end messages, and the recording goes to /dev/null.
        return halvestra::test::runCommand ({ "script", "--quiet", "--return", "--command", command, "/dev/null" });
    }

    /** What the progress line draws, kept whole while its drawing thread writes. */
    class DrawnText final : public std::streambuf
    {
    public:
        // Returns a copy made under the lock, since the drawing thread may append while the caller
        // searches the text.
        std::string text() const
        {
            const std::lock_guard<std::mutex> guard (lock);
            return drawn;
        }

    private:
        // The buffer has no put area, so every character written to the stream arrives here.
        // Returning the character reports success; an end-of-file value would put the stream into
        // a failed state.
        int overflow (int c) override
        {
            const std::lock_guard<std::mutex> guard (lock);
            drawn.push_back ((char) c);
            return c;
        }

        // Mutable so that the const text() can lock it.
        mutable std::mutex lock;
        std::string drawn;
    };
}

TEST (TerminalProgress, ALineShowsTheStageAndHowFarThenIsClearedAndShortWorkShowsNothing)
{
    using halvestra::host::TerminalProgress;
    using namespace std::chrono_literals;

    {
        DrawnText drawn;
        std::ostream stream (&drawn);
        // A delay of 0 ms makes the line due at once. The buffer and the stream are declared
        // before the progress, so they outlive it and whatever its thread still writes.
        TerminalProgress progress (true, stream, 0ms);
        progress.setStage ("rendering long.mid");
        progress.setFraction (0.5);

        // Polls for up to 20 seconds instead of sleeping for a fixed time, so a slow machine does
        // not fail the test and a fast one does not wait.
        for (const auto timeout = juce::Time::getMillisecondCounter() + 20000;
             drawn.text().find ("rendering long.mid 50 %") == std::string::npos
             && juce::Time::getMillisecondCounter() < timeout;)
            std::this_thread::sleep_for (10ms);

        // The text is read after finish(), because the erasing sequence has to be the very last
        // thing drawn.
        progress.finish();
        const auto text = drawn.text();
        EXPECT_NE (text.find ("\rrendering long.mid 50 % ("), std::string::npos) << text;
        // The carriage return goes back to the first column and the escape sequence erases from
        // there to the end of the line.
        EXPECT_TRUE (juce::String (text).endsWith ("\r\x1b[K")) << "cleared for what is printed next";
    }

    // Work done before the line is due, or a line not wanted, draws nothing.
    for (const auto shown : { true, false })
    {
        DrawnText drawn;
        std::ostream stream (&drawn);
        // Each pass leaves one reason to draw nothing: a wanted line due after 60 seconds, when
        // the work takes 50 ms, and an unwanted line that would be due at once.
        TerminalProgress progress (shown, stream, shown ? 60s : 0ms);
        progress.setStage ("learning");
        std::this_thread::sleep_for (50ms);
        progress.finish();
        EXPECT_EQ (drawn.text(), "") << shown;
    }
}

TEST_F (CommandLineTool, OnATerminalTheReportIsAsPipedAndQuietPrintsOnlyWhatGoesWrong)
{
    const juce::StringArray render { "render", module, groove.getFullPathName(), path ("out.mid") };
    const auto piped = runTool (render);
    ASSERT_EQ (piped.exitCode, 0) << piped.output;

    // The terminal turns each line's end into a carriage return and a line feed.
    const auto onTerminal = runToolOnATerminal (render);
    ASSERT_EQ (onTerminal.exitCode, 0) << onTerminal.output;
    // Only line ends are converted, so a progress line's lone carriage return or erase sequence
    // would show up as a difference.
    EXPECT_EQ (onTerminal.output.replace ("\r\n", "\n"), piped.output);

    auto quietly = render;
    // Index 3 is the output path. A file of its own proves that the quiet run wrote its result,
    // not the runs before it.
    quietly.set (3, path ("quiet.mid"));
    quietly.add ("--quiet");
    const auto quiet = runToolOnATerminal (quietly);
    ASSERT_EQ (quiet.exitCode, 0) << quiet.output;
    EXPECT_EQ (quiet.output, "");
    EXPECT_TRUE (juce::File (path ("quiet.mid")).existsAsFile());

    const juce::StringArray learn { "learn", groove.getSiblingFile ("played-take.mid").getFullPathName(), "-o",
                                    path ("feel.preset"), "--quiet" };
    const auto quietLearn = runToolOnATerminal (learn);
    ASSERT_EQ (quietLearn.exitCode, 0) << quietLearn.output;
    EXPECT_EQ (quietLearn.output, "");

    // Quiet still says what goes wrong.
    quietly.set (3, groove.getFullPathName());
    // The output path is now the input file itself, which the tool refuses as failed work, with
    // exit code 1.
    const auto refused = runToolOnATerminal (quietly);
    EXPECT_EQ (refused.exitCode, 1);
    // The message has to come first, with no progress or report text before it.
    EXPECT_TRUE (refused.output.startsWith ("halvestra-host: ")) << refused.output;
}
