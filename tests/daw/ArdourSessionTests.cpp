// Halvestra in a real DAW: Ardour, run headless through its Lua session tool, plays the example
// groove from a MIDI region through the plug-in on one track and bare on another, and a capture
// script after each notes the sample at which every event leaves. With sync on, Ardour
// compensates the latency the plug-in reports and both tracks agree to the sample; with sync off
// the plug-in's events leave one beat late. Skipped where Ardour is not installed (CI installs it).

#include "HostedModule.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <tuple>

namespace
{
    struct Ardour
    {
        int version;
        juce::File lua, libraries;
    };

    std::optional<Ardour> findArdour()
    {
        for (const auto version : { 9, 8, 7 })
        {
            const juce::File lua ("/usr/bin/ardour" + juce::String (version) + "-lua");
            const juce::File libraries ("/usr/lib/ardour" + juce::String (version));

            if (lua.existsAsFile() && libraries.getChildFile ("ardour-vst3-scanner").existsAsFile())
                return Ardour { version, lua, libraries };
        }

        return {};
    }

    using Event = std::tuple<int64_t, int, int, int>; // sample, status, data 1, data 2

    struct Playback
    {
        std::map<juce::String, int64_t> latency;
        std::map<juce::String, std::vector<Event>> events;
        juce::String output;

        int64_t latencyOf (const juce::String& track) const
        {
            const auto found = latency.find (track);
            return found != latency.end() ? found->second : -1;
        }

        std::vector<Event> eventsOf (const juce::String& track) const
        {
            const auto found = events.find (track);
            return found != events.end() ? found->second : std::vector<Event>();
        }
    };

    /** A VST3 preset as hosts keep a plug-in's state: "VST3", a version, the class ID, the offset
        of its chunk list, the component's state, then the list. */
    namespace vst3Preset
    {
        constexpr size_t headerSize = 48;

        juce::MemoryBlock componentState (const juce::MemoryBlock& preset)
        {
            const auto* bytes = static_cast<const char*> (preset.getData());
            const auto listOffset = (size_t) juce::ByteOrder::littleEndianInt64 (bytes + 40);
            return listOffset > headerSize && listOffset <= preset.getSize()
                ? juce::MemoryBlock (bytes + headerSize, listOffset - headerSize)
                : juce::MemoryBlock();
        }

        juce::MemoryBlock withComponentState (const juce::MemoryBlock& preset, const juce::MemoryBlock& state)
        {
            juce::MemoryOutputStream out;
            out.write (preset.getData(), 40);
            out.writeInt64 ((juce::int64) (headerSize + state.getSize()));
            out << state;
            out.write ("List", 4);
            out.writeInt (1);
            out.write ("Comp", 4);
            out.writeInt64 ((juce::int64) headerSize);
            out.writeInt64 ((juce::int64) state.getSize());
            return out.getMemoryBlock();
        }
    }

    class ArdourSession : public ::testing::Test
    {
    protected:
        static constexpr int bpm = 96;
        static constexpr auto sessionName = "groove";

        std::optional<Ardour> ardour = findArdour();
        juce::TemporaryFile folderName;
        juce::File folder = folderName.getFile();
        juce::File home = folder.getChildFile ("home");
        const juce::File scripts { HALVESTRA_DAW_SCRIPTS };

        void SetUp() override
        {
            if (! ardour)
                GTEST_SKIP() << "Ardour's Lua session tool is not installed (apt-get install ardour)";

            // Ardour reads its plug-ins, scripts and caches from this home only.
            ASSERT_TRUE (folder.createDirectory());
            const auto configName = "ardour" + juce::String (ardour->version);
            const auto bundle = home.getChildFile (".vst3/Halvestra.vst3");
            ASSERT_TRUE (bundle.getParentDirectory().createDirectory());
            ASSERT_TRUE (halvestra::test::builtModule().copyDirectoryTo (bundle));

            // Installed a while before Ardour starts: Ardour takes its scan cache as current only
            // when the module is older in whole seconds, so a scan in the second of the copy would
            // read as stale and the plug-in as missing. The bundle and every file in it, since
            // Ardour dates the shared library inside.
            const auto installed = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (1);
            ASSERT_TRUE (bundle.setLastModificationTime (installed));

            for (const auto& entry :
                 juce::RangedDirectoryIterator (bundle, true, "*", juce::File::findFilesAndDirectories))
                ASSERT_TRUE (entry.getFile().setLastModificationTime (installed));

            const auto scriptFolder = home.getChildFile (".config/" + configName + "/scripts");
            ASSERT_TRUE (scriptFolder.createDirectory());
            ASSERT_TRUE (
                scripts.getChildFile ("capture-midi.lua").copyFileTo (scriptFolder.getChildFile ("capture-midi.lua")));

            // As a user's first start of Ardour after installing a plug-in: it notes the new bundle,
            // its scanner caches it, and from then on Ardour finds it.
            runLua ("find-plugin.lua", { "Halvestra" });
            const auto scan = run (ardour->libraries.getChildFile ("ardour-vst3-scanner").getFullPathName(),
                                   { bundle.getFullPathName() });
            ASSERT_TRUE (scan.contains ("Found Plugin: Halvestra")) << scan;
            const auto found = runLua ("find-plugin.lua", { "Halvestra" });
            ASSERT_TRUE (found.contains ("found Halvestra")) << found;
        }

        void TearDown() override { folder.deleteRecursively(); }

        juce::String run (const juce::String& program, const juce::StringArray& args) const
        {
            juce::StringArray command { "env", "HOME=" + home.getFullPathName(),
                                        "LD_LIBRARY_PATH=" + ardour->libraries.getFullPathName(), program };
            command.addArray (args);

            juce::ChildProcess process;

            if (! process.start (command))
                return "cannot start " + program;

            auto output = process.readAllProcessOutput();
            process.waitForProcessToFinish (60000);
            return output;
        }

        juce::String runLua (const char* script, const juce::StringArray& args) const
        {
            juce::StringArray all { scripts.getChildFile (script).getFullPathName() };
            all.addArray (args);
            return run (ardour->lua.getFullPathName(), all);
        }

        /** A new session whose two tracks play the example groove from a region each, and Halvestra
            with the sync settings given. */
        juce::File makeSession (const juce::String& parent, const halvestra::SyncSettings& sync)
        {
            const auto sessionFolder = folder.getChildFile (parent).getChildFile (sessionName);
            EXPECT_TRUE (sessionFolder.getParentDirectory().createDirectory());

            const auto created = runLua ("create-session.lua",
                                         { sessionFolder.getFullPathName(), sessionName, juce::String (bpm) });
            EXPECT_TRUE (created.contains ("created")) << created;

            const auto midiFiles =
                sessionFolder.getChildFile ("interchange").getChildFile (sessionName).getChildFile ("midifiles");
            EXPECT_TRUE (midiFiles.createDirectory());
            EXPECT_TRUE (juce::File (HALVESTRA_EXAMPLE_GROOVE).copyFileTo (midiFiles.getChildFile ("groove.mid")));

            const auto sessionFile = sessionFolder.getChildFile (juce::String (sessionName) + ".ardour");
            auto session = juce::parseXML (sessionFile);
            EXPECT_NE (session, nullptr);

            if (session != nullptr)
            {
                addGrooveRegions (*session);
                setSync (*session, sync);
                EXPECT_TRUE (session->writeTo (sessionFile));
            }

            return sessionFolder;
        }

        static void addGrooveRegions (juce::XmlElement& session)
        {
            const juce::String sourceId = "900001";
            auto* source = session.getChildByName ("Sources")->createNewChildElement ("Source");
            source->setAttribute ("name", "groove.mid");
            source->setAttribute ("type", "midi");
            source->setAttribute ("flags", "");
            source->setAttribute ("id", sourceId);
            source->setAttribute ("origin", "");

            // Eight beats from the session's start, in Ardour's beat time (1920 ticks a beat).
            auto regionId = 900002;

            for (auto* playlist : session.getChildByName ("Playlists")->getChildIterator())
            {
                auto* region = playlist->createNewChildElement ("Region");
                region->setAttribute ("name", "groove." + juce::String (regionId));
                region->setAttribute ("type", "midi");
                region->setAttribute ("id", regionId++);
                region->setAttribute ("position", "b0");
                region->setAttribute ("start", "b0");
                region->setAttribute ("length", "b15360@b0");
                region->setAttribute ("layering-index", 0);
                region->setAttribute ("source-0", sourceId);
                region->setAttribute ("master-source-0", sourceId);
            }
        }

        static void setSync (juce::XmlElement& session, const halvestra::SyncSettings& sync)
        {
            for (auto* route : session.getChildByName ("Routes")->getChildIterator())
                for (auto* processor : route->getChildWithTagNameIterator ("Processor"))
                    if (processor->getStringAttribute ("type") == "vst3")
                        for (auto* plugin : processor->getChildIterator())
                            if (auto* chunk = plugin->getChildByName ("chunk"))
                            {
                                juce::MemoryOutputStream decoded;
                                ASSERT_TRUE (juce::Base64::convertFromBase64 (decoded, chunk->getAllSubText().trim()));
                                const auto preset = decoded.getMemoryBlock();
                                const auto state = halvestra::host::withSync (vst3Preset::componentState (preset),
                                                                              sync);
                                ASSERT_FALSE (state.isEmpty());
                                chunk->deleteAllTextElements();
                                const auto changed = vst3Preset::withComponentState (preset, state);
                                chunk->addTextElement (juce::Base64::toBase64 (changed.getData(), changed.getSize()));
                                return;
                            }

            FAIL() << "the session holds no Halvestra state";
        }

        Playback play (const juce::File& sessionFolder, double seconds) const
        {
            Playback playback;
            playback.output = runLua ("play-session.lua",
                                      { sessionFolder.getFullPathName(), sessionName, juce::String (seconds) });

            for (const auto& line : juce::StringArray::fromLines (playback.output))
            {
                auto cells = juce::StringArray::fromTokens (line, " \t", "");
                cells.removeEmptyStrings();

                if (cells.size() == 6 && cells[0] == "track")
                    playback.latency[cells[1]] = cells[5].getLargeIntValue();
                else if (cells.size() == 6 && cells[0] == "event")
                    playback.events[cells[1]].emplace_back (cells[2].getLargeIntValue(), cells[3].getIntValue(),
                                                            cells[4].getIntValue(), cells[5].getIntValue());
            }

            return playback;
        }
    };
}

TEST_F (ArdourSession, SyncLinesTheRegionUpThroughArdoursCompensationAndOffLeavesItOneBeatLate)
{
    const auto synced = makeSession ("on", { true, 100 });
    const auto plain = makeSession ("off", {});
    ASSERT_FALSE (HasFailure());

    // The groove's 96 events end before 5 s; a beat at 96 BPM is 625 ms.
    const auto on = play (synced, 7.0);
    const auto off = play (plain, 7.0);
    const auto reference = on.eventsOf ("Reference");

    ASSERT_EQ (reference.size(), 96u) << on.output;
    EXPECT_EQ (off.eventsOf ("Reference"), reference) << off.output;

    EXPECT_EQ (on.latencyOf ("Processed"), 4800) << on.output;
    EXPECT_EQ (on.eventsOf ("Processed"), reference);

    constexpr int64_t beat = 48000 * 60 / bpm;
    auto oneBeatLate = reference;

    for (auto& event : oneBeatLate)
        std::get<0> (event) += beat;

    EXPECT_EQ (off.latencyOf ("Processed"), 0);
    EXPECT_EQ (off.eventsOf ("Processed"), oneBeatLate);
}
