// Writes the fuzzers' seed corpora: real state blobs and near misses for the blob targets, the
// same states as text for the differential target, and for the host session a few long sessions
// and one that reaches each of a host's ways with the plug-in (bypass, sync, a new rate, state and
// preset loads, the slowest and the fastest tempo, the groove on the timeline).

#include "HostSession.h"
#include "ReusableProcessor.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <iostream>
#include <iterator>

namespace
{
    juce::MemoryBlock wrap (const juce::String& xml)
    {
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), blob);
        return blob;
    }

    /** A blob's text with the differential target's leading byte that marks text. */
    juce::MemoryBlock asText (const juce::MemoryBlock& blob)
    {
        juce::MemoryBlock text;
        text.append ("\0", 1);
        text.append (static_cast<const char*> (blob.getData()) + 8, blob.getSize() - 9);
        return text;
    }

    juce::MemoryBlock randomBytes (int seed, size_t size)
    {
        juce::Random random (seed);
        juce::MemoryBlock bytes (size);

        for (size_t i = 0; i < size; ++i)
            bytes[i] = (char) random.nextInt (256);

        return bytes;
    }

    void write (const juce::File& folder, const char* name, const juce::MemoryBlock& data)
    {
        folder.createDirectory();
        folder.getChildFile (name).replaceWithData (data.getData(), data.getSize());
    }

    // As long as the session target's inputs may grow (its -max_len): longer ones would be cut.
    constexpr size_t sessionLength = 2048;

    struct HostWay
    {
        const char* name;
        bool halvestra::fuzz::SessionReach::*reached;
    };

    constexpr HostWay hostWays[] = {
        { "bypass", &halvestra::fuzz::SessionReach::bypass },
        { "sync", &halvestra::fuzz::SessionReach::sync },
        { "new-rate", &halvestra::fuzz::SessionReach::newRate },
        { "state-load", &halvestra::fuzz::SessionReach::stateLoad },
        { "preset-load", &halvestra::fuzz::SessionReach::presetLoad },
        { "tempo-1", &halvestra::fuzz::SessionReach::slowestTempo },
        { "tempo-999", &halvestra::fuzz::SessionReach::fastestTempo },
        { "groove", &halvestra::fuzz::SessionReach::grooveOnTimeline },
    };

    /** Writes, for each of the host's ways, the first of a run of random sessions that reaches it;
        false if one is never reached. */
    bool writeSessionsThatReachEachWay (const juce::File& folder)
    {
        halvestra::fuzz::ReusableProcessor reusable;
        bool written[std::size (hostWays)] = {};

        for (int seed = 100; seed < 1100; ++seed)
        {
            const auto bytes = randomBytes (seed, sessionLength);
            FuzzedDataProvider input (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize());
            halvestra::fuzz::HostSession session (input, reusable.clean());

            if (! session.run())
            {
                std::cerr << "the session of seed " << seed << " broke a promise: " << session.getBrokenPromise()
                          << std::endl;
                return false;
            }

            for (size_t way = 0; way < std::size (hostWays); ++way)
            {
                if (! written[way] && session.getReach().*hostWays[way].reached)
                {
                    write (folder, hostWays[way].name, bytes);
                    written[way] = true;
                }
            }

            if (std::all_of (std::begin (written), std::end (written), [] (bool w) { return w; }))
                return true;
        }

        for (size_t way = 0; way < std::size (hostWays); ++way)
            if (! written[way])
                std::cerr << "no session of the seeds reaches " << hostWays[way].name << std::endl;

        return false;
    }
}

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    if (argc != 2)
    {
        std::cerr << "usage: halvestra_fuzz_seeds FOLDER" << std::endl;
        return 1;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    HalvestraAudioProcessor processor;
    juce::MemoryBlock defaults;
    processor.getStateInformation (defaults);

    for (int note = 0; note < 128; note += 7)
    {
        auto* parameter = processor.getParameterTree().getParameter (
            halvestra::makeNoteParameterId (note, note % halvestra::numParamsPerNote));
        parameter->setValueNotifyingHost (0.8f);
    }

    juce::MemoryBlock edited;
    processor.getStateInformation (edited);

    const std::pair<const char*, juce::MemoryBlock> states[] = {
        { "defaults.preset", defaults },
        { "edited.preset", edited },
        { "single.preset", wrap ("<params><PARAM id=\"note60_highD\" value=\"40\"/></params>") },
        { "single-canonical.preset", wrap ("<params><PARAM id=\"note60_highD\" value=\"40.0\"/></params>") },
        { "modes-canonical.preset",
          wrap ("<params><PARAM id=\"note38_lowD\" value=\"-12.0\"/>"
                "<SYNC on=\"1\" headroomMs=\"250\"/><REPEAT on=\"1\" seed=\"7\"/></params>") },
        { "groove-canonical.preset",
          wrap ("<params><PARAM id=\"note36_lowD\" value=\"-12.0\"/><REPEAT on=\"1\" seed=\"7\"/>"
                "<GROOVE on=\"1\" grid=\"1/16t\" amount=\"150\"><NOTE n=\"36\" ms=\"0 -4 2 -6 100 -100\"/>"
                "<NOTE n=\"38\" ms=\"5 0 0 0 0 0\"/></GROOVE></params>") },
        { "groove-malformed.preset",
          wrap ("<params><PARAM id=\"note36_lowD\" value=\"-12.0\"/>"
                "<GROOVE on=\"1\" grid=\"1/8\" amount=\"100\"><NOTE n=\"36\" ms=\"0 -4 2\"/></GROOVE></params>") },
        { "foreign-root.preset", wrap ("<other><PARAM id=\"c1ModeChoice\" value=\"2\"/><PARAM id=\"x\"/></other>") },
        { "out-of-range.preset", wrap ("<params><PARAM id=\"note1_delayGain\" value=\"1e9\"/></params>") },
    };

    for (const auto& [name, blob] : states)
    {
        write (folder.getChildFile ("blobs"), name, blob);
        write (folder.getChildFile ("state-text"), name, asText (blob));
    }

    write (folder.getChildFile ("blobs"), "truncated.preset",
           juce::MemoryBlock (edited.getData(), edited.getSize() / 3));

    for (int seed = 0; seed < 4; ++seed)
        write (folder.getChildFile ("sessions"), ("session" + juce::String (seed)).toRawUTF8(),
               randomBytes (seed, sessionLength));

    return writeSessionsThatReachEachWay (folder.getChildFile ("sessions")) ? 0 : 1;
}
