/*
 * Checks how a HalvestraAudioProcessor saves and restores its state, mostly by passing blobs
 * between processors and comparing parameters, settings and saved bytes. saveState and loadState
 * wrap the host's calls, while makeBlob builds input by hand, so that damaged headers, partial
 * trees and edited elements can be loaded too. Two rules run through the tests: a refused blob
 * changes nothing, and sync, repeat and groove add no element while at their defaults, so such a
 * state keeps the same bytes as a fresh one. The groove is also tested through its own text and
 * parse functions, apart from the processor.
 */
#include "ProcessorProbe.h"
#include "TestSupport.h"
#include "plugin/GrooveElement.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <vector>

using namespace halvestra::test;

namespace
{
    juce::MemoryBlock saveState (HalvestraAudioProcessor& processor)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }

    void loadState (HalvestraAudioProcessor& processor, const juce::MemoryBlock& state)
    {
        processor.setStateInformation (state.getData(), (int) state.getSize());
    }

    /** A blob in the wrapper's layout: magic, length field, text, terminating zero. */
    juce::MemoryBlock makeBlob (const juce::String& xml, std::optional<int32_t> lengthField = {},
                                uint32_t magic = 0x21324356)
    {
        juce::MemoryOutputStream out;
        const auto text = xml.toStdString();
        out.writeInt ((int) magic);
        out.writeInt (lengthField.value_or ((int32_t) text.size()));
        out.write (text.data(), text.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

}

TEST (State, RoundTripsBetweenTwoFreshProcessors)
{
    // The fixed seed gives the same parameter values on each run, so a failure can be repeated.
    juce::Random random (3);
    HalvestraAudioProcessor source, target;
    randomiseAllParameters (source, random);

    const auto state = saveState (source);
    loadState (target, state);

    EXPECT_EQ (allValues (target), allValues (source));
    EXPECT_EQ (ProcessorProbe::makeGuiParamsByNote (target), ProcessorProbe::makeGuiParamsByNote (source));
    // The settings for the next block are checked as well as the parameters, since a load that
    // updated the parameters alone would still play with the old values.
    EXPECT_EQ (settingsForNextBlock (target, 60), ProcessorProbe::makeGuiParamsByNote (source)[60]);

    // The random values could hide a fault that shows only at the defaults, so an untouched
    // processor makes the same trip.
    HalvestraAudioProcessor fresh, freshTarget;
    loadState (freshTarget, saveState (fresh));
    EXPECT_EQ (allValues (freshTarget), allValues (fresh));
}

TEST (State, BlobIsTheWrappedSingleLineParameterTree)
{
    HalvestraAudioProcessor processor;
    const auto state = saveState (processor);
    const auto* bytes = static_cast<const juce::uint8*> (state.getData());

    // Nine bytes are the overhead of an empty text: four of magic, four of length and one
    // terminating zero. The size has to be asserted first, because the lines below index into the
    // block without further checks.
    ASSERT_GT (state.getSize(), 9u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // The length field counts the text alone, so a blob of 109 bytes must say 100: 109 less the
    // eight header bytes and the terminating zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), state.getSize() - 9);
    EXPECT_EQ (bytes[state.getSize() - 1], 0);

    // Reading from byte 8 with no length relies on the terminating zero that the previous check
    // found in the last byte.
    const juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes + 8)));
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <params>"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    // A fresh processor has sync, repeat and groove at their defaults, which write no element, so
    // this counts parameters alone. It has to change whenever a parameter is added or removed.
    EXPECT_EQ (xml->getNumChildElements(), 1154);
    EXPECT_EQ (xml->getChildByAttribute ("id", "note60_delayGain")->getStringAttribute ("value"), "100.0");
    EXPECT_EQ (xml->getChildByAttribute ("id", "c1ModeChoice")->getStringAttribute ("value"), "1.0");
}

TEST (State, RejectedBlobsChangeNeitherParametersNorStore)
{
    HalvestraAudioProcessor processor;
    // The starting values differ from what the blobs carry and from the defaults: a blob that
    // slips through would turn 33 into -7, and one that resets the state would lose the sync
    // settings.
    setParameter (processor, "note60_highD", 33);
    processor.setSync ({ true, 60 });
    processor.prepareToPlay (44100.0, 512);

    const auto before = allValues (processor);
    const auto goodText = juce::String ("<params><PARAM id=\"note60_highD\" value=\"-7\"/></params>");

    const auto wrongMagic = makeBlob (goodText, {}, 0x12345678);
    // The block copies its eight bytes before the temporary blob goes away. What remains is a
    // complete header whose length field promises text that does not follow.
    const auto eightBytes = juce::MemoryBlock (makeBlob (goodText).getData(), 8);
    const auto zeroLength = makeBlob (goodText, 0);
    const auto negativeLength = makeBlob (goodText, -5);
    const auto malformed = makeBlob ("<params><PARAM id=\"note60_highD\" value=");
    const auto notXml = makeBlob ("just some text");
    // Well-formed XML with a parameter the processor knows, so the root's name is the only reason
    // to refuse it.
    const auto foreignRoot = makeBlob ("<other><PARAM id=\"note60_highD\" value=\"-7\"/></other>");

    // Found by fuzzing: JUCE's XML parser reads past the end of text that is not UTF-8.
    juce::MemoryOutputStream invalidUtf8Stream;
    const char text[] = "<?xml ve\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xffn=\"1.0\"?> <params/>";
    // The bytes go to the stream directly, because makeBlob takes a juce::String and these are not
    // valid UTF-8. sizeof counts the literal's own zero, hence the minus one in both places; this
    // blob ends without a terminating zero.
    invalidUtf8Stream.writeInt (0x21324356);
    invalidUtf8Stream.writeInt ((int) sizeof (text) - 1);
    invalidUtf8Stream.write (text, sizeof (text) - 1);
    const auto invalidUtf8 = invalidUtf8Stream.getMemoryBlock();

    // Found by fuzzing: JUCE's XML parser never returns from text, an instruction and more text.
    const auto instructionInText = makeBlob ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <params>x<?pi?>y</params>");

    // Found by fuzzing: after a hexadecimal character reference that the text ends in, JUCE's
    // XML parser steps over the terminating zero and reads on. Four lengths, so that one of them
    // ends where the framework's string buffer does (which AddressSanitizer reports).
    std::vector<juce::MemoryBlock> unfinishedReferences;

    // Two unfinished texts with zero to three leading spaces each make eight blobs.
    for (const auto* unfinished :
         { "<params><PARAM id=\"note60_highD\" value=\"-7\"/>&#x", "<params><PARAM id=\"note60_highD\" value=\"&#x4" })
        for (int padding = 0; padding < 4; ++padding)
            unfinishedReferences.push_back (makeBlob (juce::String::repeatedString (" ", padding) + unfinished));

    std::vector<const juce::MemoryBlock*> rejected { &wrongMagic,     &eightBytes,        &zeroLength,
                                                     &negativeLength, &malformed,         &notXml,
                                                     &invalidUtf8,    &instructionInText, &foreignRoot };

    // Pointers are taken only once unfinishedReferences has stopped growing. Another push_back
    // could move its blocks and leave the pointers in rejected dangling.
    for (const auto& blob : unfinishedReferences)
        rejected.push_back (&blob);

    // One processor takes all the blobs in turn without being reset, so each must leave exactly
    // the state the first one met. A blob that gets through also makes the checks after it fail.
    for (const auto* blob : rejected)
    {
        loadState (processor, *blob);
        EXPECT_EQ (allValues (processor), before);
        EXPECT_EQ (settingsForNextBlock (processor, 60).highD, 33);
        EXPECT_EQ (processor.getSync(), (halvestra::SyncSettings { true, 60 }));
    }

    // A host may hand over no data at all, which has to count as one more refused state.
    processor.setStateInformation (nullptr, 0);
    EXPECT_EQ (allValues (processor), before);
}

// Loading merges into the current parameters: those a blob names are set, within their ranges, and
// the others keep the value they had rather than going back to their defaults.
TEST (State, PartialBlobsSetWhatTheyName)
{
    HalvestraAudioProcessor processor;
    setParameter (processor, "note5_lowD", -9);
    // Preparing comes before the loads, so the checks on the next block show that a load reaches a
    // processor that is already prepared.
    processor.prepareToPlay (44100.0, 512);

    const auto single = juce::String ("<params><PARAM id=\"note60_highD\" value=\"40\"/></params>");
    loadState (processor, makeBlob (single));
    EXPECT_EQ (ProcessorProbe::getParamValue (processor, "note60_highD"), 40);
    EXPECT_EQ (ProcessorProbe::getParamValue (processor, "note5_lowD"), -9);
    EXPECT_EQ (settingsForNextBlock (processor, 60).highD, 40);
    EXPECT_EQ (ProcessorProbe::getGuiParamsForNote (processor, 5).lowD, -9);

    const auto text = juce::String ("<params><PARAM id=\"note62_centerD\" value=\"-3\"/></params>");
    // The text is plain ASCII, so its length in characters is also its length in bytes, and the
    // field claims 500 bytes more than there are. Unlike the zero and negative lengths above, this
    // is accepted and the text that is present gets read.
    loadState (processor, makeBlob (text, (int32_t) text.length() + 500));
    EXPECT_EQ (ProcessorProbe::getParamValue (processor, "note62_centerD"), -3)
        << "a length field past the end still loads";

    // Values outside a parameter's range are limited, not refused: 500 becomes 150 and -20 becomes
    // 0. The choice value 2 ends up as switched on.
    const auto outOfRange = juce::String ("<params><PARAM id=\"note60_highD\" value=\"500\"/>"
                                          "<PARAM id=\"note60_delayGain\" value=\"-20\"/>"
                                          "<PARAM id=\"c1ModeChoice\" value=\"2\"/></params>");
    loadState (processor, makeBlob (outOfRange));
    EXPECT_EQ (ProcessorProbe::getParamValue (processor, "note60_highD"), 150);
    EXPECT_EQ (ProcessorProbe::getParamValue (processor, "note60_delayGain"), 0);
    EXPECT_TRUE (processor.getC1Mode());
    EXPECT_EQ (settingsForNextBlock (processor, 60).highD, 150);
}

// An element with an id this processor does not know is kept in the tree and written back, so
// saving does not drop data it could not interpret. The second lookup shows that the save still
// holds the processor's own parameters, though the loaded blob named none of them.
TEST (State, UnknownChildrenSurviveTheNextSave)
{
    HalvestraAudioProcessor processor;
    const auto withExtra = juce::String ("<params><PARAM id=\"fromTheFuture\" value=\"1\"/></params>");
    loadState (processor, makeBlob (withExtra));

    const auto state = saveState (processor);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_NE (xml->getChildByAttribute ("id", "fromTheFuture"), nullptr);
    EXPECT_NE (xml->getChildByAttribute ("id", "note0_highV"), nullptr);
}

TEST (State, SyncTravelsWithTheStateAndWritesNothingWhileDefault)
{
    HalvestraAudioProcessor fresh;
    const auto freshState = saveState (fresh);

    HalvestraAudioProcessor source;
    source.setSync ({ true, 250 });
    const auto withSync = saveState (source);
    const juce::String text (juce::CharPointer_UTF8 (static_cast<const char*> (withSync.getData()) + 8));
    // The leading "/>" belongs to the last parameter, so this also pins the place of the SYNC
    // element: directly after the parameters and last before the closing tag.
    EXPECT_TRUE (text.endsWith ("/><SYNC on=\"1\" headroomMs=\"250\"/></params>")) << text.getLastCharacters (80);

    HalvestraAudioProcessor target;
    loadState (target, withSync);
    EXPECT_EQ (target.getSync(), (halvestra::SyncSettings { true, 250 }));

    // A state from before sync, or saved with it off, loads as off and saves the same bytes.
    loadState (target, freshState);
    // The target had sync on at 250 from the previous load. A state without a SYNC element must
    // therefore reset sync, not leave it alone as a missing parameter is left.
    EXPECT_EQ (target.getSync(), halvestra::SyncSettings {});
    EXPECT_EQ (saveState (target), freshState);

    // Off with a headroom of 100 equals the defaults, so no element is written and the bytes match
    // a fresh save, although this source had sync on before.
    source.setSync ({ false, 100 });
    EXPECT_EQ (saveState (source), freshState);

    // Off with a headroom of its own keeps the headroom for the next time it is switched on.
    source.setSync ({ false, 40 });
    loadState (target, saveState (source));
    EXPECT_EQ (target.getSync(), (halvestra::SyncSettings { false, 40 }));

    // Hand-edited states: a headroom out of range is limited.
    struct Case
    {
        const char* element;
        halvestra::SyncSettings expected;
    };

    // The headroom is held to 0 to 900, so 5000 gives 900 and -3 gives 0, and a missing attribute
    // falls back to 100. The last case swaps the attributes and uses a separate closing tag, which
    // must make no difference.
    const Case cases[] = {
        { "<SYNC on=\"1\" headroomMs=\"5000\"/>", { true, 900 } },
        { "<SYNC on=\"1\" headroomMs=\"-3\"/>", { true, 0 } },
        { "<SYNC on=\"1\"/>", { true, 100 } },
        { "<SYNC headroomMs=\"60\" on=\"1\"></SYNC>", { true, 60 } },
    };

    for (const auto& c : cases)
    {
        // The fresh state holds no SYNC element, so putting one in front of the closing tag gives
        // the result a state with exactly one.
        const auto edited = juce::String (juce::CharPointer_UTF8 (static_cast<const char*> (freshState.getData()) + 8))
                                .replace ("</params>", juce::String (c.element) + "</params>");
        loadState (target, makeBlob (edited));
        EXPECT_EQ (target.getSync(), c.expected) << c.element;
    }
}

TEST (State, RepeatTravelsWithTheStateAfterSyncAndWritesNothingWhileOff)
{
    HalvestraAudioProcessor fresh;
    const auto freshState = saveState (fresh);
    const juce::String freshText (juce::CharPointer_UTF8 (static_cast<const char*> (freshState.getData()) + 8));

    HalvestraAudioProcessor source;
    source.setSync ({ true, 250 });
    // The seed lies above 2147483647, the largest signed 32-bit number, so a writer or reader that
    // went through a signed int would change it.
    source.setRepeat ({ true, 4000000000u });
    const auto withRepeat = saveState (source);
    const juce::String text (juce::CharPointer_UTF8 (static_cast<const char*> (withRepeat.getData()) + 8));
    EXPECT_TRUE (text.endsWith ("/><SYNC on=\"1\" headroomMs=\"250\"/><REPEAT on=\"1\" seed=\"4000000000\"/></params>"))
        << text.getLastCharacters (120);

    HalvestraAudioProcessor target;
    loadState (target, withRepeat);
    EXPECT_EQ (target.getRepeat(), (halvestra::RepeatSettings { true, 4000000000u }));
    EXPECT_EQ (target.getSync(), (halvestra::SyncSettings { true, 250 }));
    EXPECT_EQ (saveState (target), withRepeat);

    // A state from before repeat, or saved with it off, loads as off and saves the same bytes.
    loadState (target, freshState);
    EXPECT_FALSE (target.getRepeat().on);
    source.setSync ({});
    // While repeat is off its seed is not saved: 77 is dropped and the bytes equal a fresh save.
    // Sync differs here, as it keeps a headroom of its own while off.
    source.setRepeat ({ false, 77 });
    EXPECT_EQ (saveState (source), freshState);

    // Hand-edited states, read through the framework's parser.
    struct Case
    {
        const char* elements;
        halvestra::RepeatSettings expected;
    };

    // Reading is looser than writing: attributes may be swapped, REPEAT may stand before SYNC, and
    // a seed is kept even with repeat off. A seed too large for 32 bits keeps its low bits, so
    // 99999999999 loads as 1215752191.
    const Case cases[] = {
        { "<REPEAT on=\"1\" seed=\"0\"/>", { true, 0 } },
        { "<REPEAT seed=\"12\" on=\"1\"></REPEAT>", { true, 12 } },
        { "<REPEAT on=\"1\" seed=\"12\"/><SYNC on=\"1\" headroomMs=\"60\"/>", { true, 12 } },
        { "<REPEAT on=\"0\" seed=\"12\"/>", { false, 12 } },
        { "<REPEAT on=\"1\" seed=\"99999999999\"/>", { true, (uint32_t) (99999999999 & 0xffffffff) } },
    };

    for (const auto& c : cases)
    {
        loadState (target, makeBlob (freshText.replace ("</params>", juce::String (c.elements) + "</params>")));
        EXPECT_EQ (target.getRepeat(), c.expected) << c.elements;
    }
}

namespace
{
    // A groove that uses much of the format at once: a grid with six offsets per note, an amount
    // other than 100, and offsets at both limits, 100 and -100. Note 38 has a single offset, and
    // the notes left at zero must not appear in the text.
    halvestra::GrooveSettings tripletGroove()
    {
        halvestra::GrooveSettings groove;
        groove.on = true;
        groove.grid = halvestra::GrooveGrid::sixteenthTriplets;
        groove.amountPercent = 150;
        groove.offsets[36] = { 0, -4, 2, -6, 100, -100 };
        groove.offsets[38] = { 5, 0, 0, 0, 0, 0 };
        return groove;
    }

    // Skips the eight header bytes and reads up to the terminating zero, so it needs a complete
    // blob such as saveState returns.
    juce::String textOf (const juce::MemoryBlock& state)
    {
        return juce::String (juce::CharPointer_UTF8 (static_cast<const char*> (state.getData()) + 8));
    }
}

TEST (State, GrooveTravelsWithTheStateAfterRepeatAndWritesNothingWhileDefault)
{
    HalvestraAudioProcessor fresh;
    const auto freshState = saveState (fresh);

    HalvestraAudioProcessor source;
    source.setSync ({ true, 250 });
    source.setRepeat ({ true, 7 });
    source.setGroove (tripletGroove());
    const auto withGroove = saveState (source);
    // The whole tail is compared, which fixes the order SYNC, REPEAT, GROOVE as well as the
    // spelling. Only notes 36 and 38 have a NOTE element, and note 38 still lists all six offsets,
    // zeros included.
    EXPECT_TRUE (
        textOf (withGroove)
            .endsWith ("/><SYNC on=\"1\" headroomMs=\"250\"/><REPEAT on=\"1\" seed=\"7\"/>"
                       "<GROOVE on=\"1\" grid=\"1/16t\" amount=\"150\"><NOTE n=\"36\" ms=\"0 -4 2 -6 100 -100\"/>"
                       "<NOTE n=\"38\" ms=\"5 0 0 0 0 0\"/></GROOVE></params>"))
        << textOf (withGroove).getLastCharacters (200);

    HalvestraAudioProcessor target;
    loadState (target, withGroove);
    EXPECT_EQ (target.getGroove(), tripletGroove());
    EXPECT_EQ (target.getRepeat(), (halvestra::RepeatSettings { true, 7 }));
    EXPECT_EQ (saveState (target), withGroove);

    // Off, it keeps its offsets for the next time it is switched on.
    auto off = tripletGroove();
    off.on = false;
    source.setGroove (off);
    loadState (target, saveState (source));
    EXPECT_EQ (target.getGroove(), off);

    // A state from before the groove loads with it off and saves the same bytes; so does one saved
    // with the groove at its defaults.
    loadState (target, freshState);
    EXPECT_TRUE (target.getGroove().isDefault());
    EXPECT_EQ (saveState (target), freshState);
    source.setSync ({});
    source.setRepeat ({});
    source.setGroove ({});
    EXPECT_EQ (saveState (source), freshState);

    // Hand-edited but well-formed, read through the framework's parser.
    struct Case
    {
        const char* element;
        bool on;
        halvestra::GrooveGrid grid;
        int amount;
        // The expected offset at index 1 of note 36, which shows that the list was split and kept
        // in order; it is 0 where the element names no such note.
        int note36AtSecond;
    };

    // The first case reads "3 -3" on the eighths grid, so index 1 holds -3. The second has line
    // breaks between elements and a "-0" that counts as 0. In the third the first GROOVE element
    // decides, and the second one's unknown grid does not cause the state to be refused.
    const Case cases[] = {
        { "<GROOVE amount=\"0\" grid=\"1/8\" on=\"1\"><NOTE ms=\"3 -3\" n=\"36\"></NOTE></GROOVE>", true,
          halvestra::GrooveGrid::eighths, 0, -3 },
        { "<GROOVE on=\"1\" grid=\"1/16\" amount=\"200\">\n  <NOTE n=\"36\" ms=\"0 -0 0 0\"/>\n</GROOVE>", true,
          halvestra::GrooveGrid::sixteenths, 200, 0 },
        { "<GROOVE on=\"0\" grid=\"1/8t\" amount=\"100\"/><GROOVE on=\"1\" grid=\"nonsense\" amount=\"100\"/>", false,
          halvestra::GrooveGrid::eighthTriplets, 100, 0 },
    };

    for (const auto& c : cases)
    {
        loadState (target,
                   makeBlob (textOf (freshState).replace ("</params>", juce::String (c.element) + "</params>")));
        const auto groove = target.getGroove();
        EXPECT_EQ (groove.on, c.on) << c.element;
        EXPECT_EQ (groove.grid, c.grid) << c.element;
        EXPECT_EQ (groove.amountPercent, c.amount) << c.element;
        EXPECT_EQ (groove.offsets[36][1], c.note36AtSecond) << c.element;
    }
}

// Groove errors are handled more strictly than out-of-range parameters or headroom: nothing is
// limited, and one bad attribute refuses the whole state, including the valid parameter and sync
// elements in front of it.
TEST (State, AMalformedGrooveRefusesTheStateAndChangesNothing)
{
    HalvestraAudioProcessor processor;
    setParameter (processor, "note60_highD", 33);
    processor.setSync ({ true, 60 });
    processor.setGroove (tripletGroove());
    const auto before = allValues (processor);
    const auto savedBefore = saveState (processor);

    // Each entry is wrong in one respect: an unknown or missing grid, an amount missing or outside
    // 0 to 200, an on value of 2, an offset beyond 100 either way, a number of offsets that does
    // not fit the grid (1/16 takes four), a double space, a non-number, note 128, a missing n or
    // ms, a repeated note, or a child that is not a NOTE.
    const char* const malformed[] = {
        "<GROOVE on=\"1\" grid=\"1/32\" amount=\"100\"/>",
        "<GROOVE on=\"1\" amount=\"100\"/>",
        "<GROOVE on=\"1\" grid=\"1/16\" amount=\"201\"/>",
        "<GROOVE on=\"1\" grid=\"1/16\" amount=\"-1\"/>",
        "<GROOVE on=\"1\" grid=\"1/16\"/>",
        "<GROOVE on=\"2\" grid=\"1/16\" amount=\"100\"/>",
        "<GROOVE on=\"1\" grid=\"1/16\" amount=\"100\"><NOTE n=\"36\" ms=\"101 0 0 0\"/></GROOVE>",
        "<GROOVE on=\"1\" grid=\"1/16\" amount=\"100\"><NOTE n=\"36\" ms=\"0 0 0 -101\"/></GROOVE>",
        "<GROOVE on=\"1\" grid=\"1/16\" amount=\"100\"><NOTE n=\"36\" ms=\"1 2 3 4 5\"/></GROOVE>",
        "<GROOVE on=\"1\" grid=\"1/8\" amount=\"100\"><NOTE n=\"36\" ms=\"1 2 3 4 5 6\"/></GROOVE>",
        "<GROOVE on=\"1\" grid=\"1/16\" amount=\"100\"><NOTE n=\"36\" ms=\"1 2 3\"/></GROOVE>",
        "<GROOVE on=\"1\" grid=\"1/16\" amount=\"100\"><NOTE n=\"36\" ms=\"1  2 3 4\"/></GROOVE>",
        "<GROOVE on=\"1\" grid=\"1/16\" amount=\"100\"><NOTE n=\"36\" ms=\"1 2 x 4\"/></GROOVE>",
        "<GROOVE on=\"1\" grid=\"1/16\" amount=\"100\"><NOTE n=\"128\" ms=\"1 2 3 4\"/></GROOVE>",
        "<GROOVE on=\"1\" grid=\"1/16\" amount=\"100\"><NOTE ms=\"1 2 3 4\"/></GROOVE>",
        "<GROOVE on=\"1\" grid=\"1/16\" amount=\"100\"><NOTE n=\"36\"/></GROOVE>",
        "<GROOVE on=\"1\" grid=\"1/16\" amount=\"100\"><NOTE n=\"36\" ms=\"1 2 3 4\"/><NOTE n=\"36\" ms=\"1 2 3 "
        "4\"/></GROOVE>",
        "<GROOVE on=\"1\" grid=\"1/16\" amount=\"100\"><STEP n=\"36\" ms=\"1 2 3 4\"/></GROOVE>",
    };

    for (const auto* element : malformed)
    {
        // A state that would change a parameter, sync and the groove, were it not refused.
        const auto text = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <params><PARAM id=\"note60_highD\" "
                                        "value=\"-7.0\"/><SYNC on=\"1\" headroomMs=\"90\"/>")
            + element + "</params>";
        loadState (processor, makeBlob (text));
        EXPECT_EQ (allValues (processor), before) << element;
        EXPECT_EQ (settingsForNextBlock (processor, 60).highD, 33) << element;
        EXPECT_EQ (processor.getSync(), (halvestra::SyncSettings { true, 60 })) << element;
        EXPECT_EQ (processor.getGroove(), tripletGroove()) << element;
        // Comparing the saved bytes also catches a change that the checks above do not ask about,
        // such as a stray element left in the tree.
        EXPECT_EQ (saveState (processor), savedBefore) << element;
    }
}

// parse accepts only what text would have written and reports anything else as no value, so a
// caller can turn to the general XML parser. A change to the spelling in one of the two functions
// therefore needs the same change in the other.
TEST (State, TheGrooveElementsOwnSpellingIsReadStraightAndNoOther)
{
    namespace grooveElement = halvestra::grooveElement;
    const auto groove = tripletGroove();
    const auto text = grooveElement::text (groove);

    // The closing tag after the element shows that parse stops where the element ends: the second
    // value is the number of bytes it used, from which a caller can read on.
    const auto parsed = grooveElement::parse (text + "</params>");
    ASSERT_TRUE (parsed.has_value());
    EXPECT_EQ (parsed->first, groove);
    EXPECT_EQ (parsed->second, text.size());

    halvestra::GrooveSettings noNotes;
    noNotes.on = true;
    EXPECT_EQ (grooveElement::text (noNotes), "<GROOVE on=\"1\" grid=\"1/16\" amount=\"100\"/>");
    EXPECT_EQ (grooveElement::parse (grooveElement::text (noNotes))->first, noNotes);
    EXPECT_EQ (grooveElement::text ({}), "");

    // Left to the framework's parser: any other spelling, and what the groove cannot hold.
    for (const auto* other :
         { "<GROOVE grid=\"1/16\" on=\"1\" amount=\"100\"/>", "<GROOVE on=\"1\" grid=\"1/16\" amount=\"100\"></GROOVE>",
           "<GROOVE on=\"1\" grid=\"1/16\" amount=\"100\"><NOTE n=\"3\" ms=\"0 0 0 0\"/></GROOVE>",
           "<GROOVE on=\"1\" grid=\"1/16\" amount=\"100\"><NOTE n=\"3\" ms=\"1 2 3 4 5\"/></GROOVE>",
           "<GROOVE on=\"1\" grid=\"1/16\" amount=\"100\"><NOTE n=\"3\" ms=\"1 2 &#51; 4\"/></GROOVE>",
           "<GROOVE on=\"1\" grid=\"1/16\" amount=\"100\"><NOTE n=\"3\" ms=\"1 2 3 4\"/>",
           "<GROOVE on=\"0\" grid=\"1/16\" amount=\"100\"/>", "<GROOVE on=\"1\" grid=\"1/16\"" })
        EXPECT_FALSE (grooveElement::parse (other).has_value()) << other;
}
