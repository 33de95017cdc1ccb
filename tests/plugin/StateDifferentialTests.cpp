// The plug-in state read and written straight from the parameters, against the framework's
// value tree: on real, edited and fuzzed blobs both give the same parameter values and the same
// bytes when saved again, and reject the same blobs.

#include "StateTwoWays.h"
#include "TestSupport.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
    // Builds a state blob in the layout JUCE's copyXmlToBinary uses: a marker, the length of the
    // text, the text in UTF-8 and a closing zero byte. A caller can pass a length that does not
    // match the text, to see how both ways treat it.
    juce::MemoryBlock wrap (const juce::String& text, std::optional<int> lengthField = {})
    {
        juce::MemoryOutputStream out;
        // The length counts bytes, not characters, so the text is converted before it is measured.
        const auto utf8 = text.toStdString();
        out.writeInt (0x21324356);
        out.writeInt (lengthField.value_or ((int) utf8.size()));
        out.write (utf8.data(), utf8.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    juce::String textOf (const juce::MemoryBlock& blob)
    {
        // Skips the two 4-byte integers in front and the zero byte at the end: a blob of 29 bytes
        // holds 20 bytes of text. The blob must therefore be at least 9 bytes long.
        return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
    }

    /** The two ways of the state, which must agree on everything. */
    struct TwoWays : halvestra::test::StateTwoWays
    {
        ::testing::AssertionResult agree()
        {
            // The checks go from the plainest difference to the finest, so a failure names a
            // parameter where it can, before falling back on the saved bytes.
            if (const auto parameter = differingParameter())
                return ::testing::AssertionFailure() << "parameter " << *parameter << " differs";

            if (modesDiffer())
                return ::testing::AssertionFailure() << "modes differ";

            const auto [saved, expected] = save();

            if (saved != expected)
            {
                // Finds the first character that differs and prints both texts from 100 characters
                // before it to 200 after, as a whole state is far too long to read. JUCE's
                // substring treats a negative start as 0, so a difference near the beginning needs
                // no special case.
                const auto mine = textOf (saved), theirs = textOf (expected);
                auto at = 0;

                while (at < mine.length() && at < theirs.length() && mine[at] == theirs[at])
                    ++at;

                return ::testing::AssertionFailure() << "saved blobs differ from character " << at << ":\n"
                                                     << mine.substring (at - 100, at + 200) << "\n"
                                                     << theirs.substring (at - 100, at + 200);
            }

            return ::testing::AssertionSuccess();
        }
    };

    juce::String defaultText()
    {
        // A processor nobody has touched gives the text of the default state, which the tests then
        // edit.
        HalvestraAudioProcessor processor;
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return textOf (blob);
    }

    // Draws from the caller's generator, so the text depends on the seed and on what was drawn
    // before.
    juce::String randomisedText (juce::Random& random)
    {
        HalvestraAudioProcessor processor;

        halvestra::test::randomiseAllParameters (processor, random);

        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return textOf (blob);
    }
}

TEST (StateDifferential, RealAndEditedBlobsGiveTheSameValuesAndBytes)
{
    juce::Random random (21);
    const auto defaults = defaultText();
    const auto randomised = randomisedText (random);
    const auto declaration = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> ");
    const auto groove = juce::String ("<GROOVE on=\"1\" grid=\"1/16\" amount=\"150\"><NOTE n=\"36\" ms=\"0 -4 2 -6\"/>"
                                      "<NOTE n=\"38\" ms=\"5 0 0 -100\"/></GROOVE>");

    // Every element of the randomised state on a line of its own, and in reverse order.
    auto lines = juce::StringArray::fromTokens (randomised.replace ("/><", "/>\n<"), "\n", "");
    // The split leaves the declaration, the opening tag and the first element together in the
    // first item, and the closing tag alone in the last. Both stay in place and only the items
    // between them are turned round, so the text remains well formed.
    auto reversed = lines;
    std::reverse (reversed.begin() + 1, reversed.end() - 1);

    // The texts are loaded one after another into the same pair of processors, so each also starts
    // from what the one before it left. They cover layout and order, foreign roots and unknown or
    // repeated elements, missing, odd and out-of-range values, broken text, and the SYNC, REPEAT
    // and GROOVE elements in proper and improper forms.
    const juce::String edited[] = {
        defaults,
        randomised,
        lines.joinIntoString ("\n"),
        lines.joinIntoString ("\r\n  "),
        reversed.joinIntoString (""),
        "<params><PARAM id=\"note60_highD\" value=\"40.0\"/></params>",
        "  <params> <PARAM id=\"note60_highD\" value=\"-40.0\"/> </params>  ",
        declaration + "<params/>",
        declaration + "<params></params>",
        declaration + "<other><PARAM id=\"note61_centerD\" value=\"12.0\"/></other>",
        declaration + "<params x=\"1\"><PARAM id=\"note61_centerD\" value=\"12.0\"/></params>",
        declaration
            + "<params><PARAM id=\"fromTheFuture\" value=\"1\"/><PARAM id=\"note2_lowD\" value=\"3.0\"/></params>",
        declaration
            + "<params><PARAM id=\"note2_lowD\" value=\"3.0\"/><PARAM id=\"note2_lowD\" value=\"4.0\"/></params>",
        declaration + "<params><PARAM id=\"note2_lowD\"/></params>",
        declaration + "<params><PARAM value=\"5.0\" id=\"note2_lowD\"/></params>",
        declaration + "<params><PARAM id=\"note2_lowD\" value=\"5.0\" extra=\"x\"/></params>",
        declaration + "<params><PARAM id=\"note2_lowD\" value=\"5.0\"><inner a=\"b\"/></PARAM></params>",
        declaration + "<params><OTHER id=\"note2_lowD\" value=\"6.0\"/></params>",
        declaration
            + "<params><PARAM id=\"note2_lowD\" value=\"500.0\"/><PARAM id=\"note2_delayGain\" "
              "value=\"-20.0\"/></params>",
        declaration
            + "<params><PARAM id=\"note2_lowD\" value=\"7\"/><PARAM id=\"note3_lowD\" value=\"7.50\"/></params>",
        declaration
            + "<params><PARAM id=\"note2_lowD\" value=\"+3.0\"/><PARAM id=\"note3_lowD\" value=\"1e2\"/></params>",
        declaration
            + "<params><PARAM id=\"note2_lowD\" value=\"0.0001\"/><PARAM id=\"note3_lowD\" value=\"abc\"/></params>",
        declaration
            + "<params><PARAM id=\"c1ModeChoice\" value=\"2.0\"/><PARAM id=\"velocityScaleChoice\" "
              "value=\"0.0\"/></params>",
        declaration
            + "<params><PARAM id=\"note2_lowD\" value=\"-0.0\"/><PARAM id=\"note3_lowD\" value=\"08.0\"/></params>",
        declaration + "<params><!-- a comment --><PARAM id=\"note2_lowD\" value=\"9.0\"/></params>",
        declaration + "<params><PARAM id=\"note2_lowD\" value=\"9.0\"/></params> trailing text",
        declaration + "<params><PARAM id=\"note&#50;_lowD\" value=\"9.0\"/></params>",
        "<?xml version=\"1.0\"?><params><PARAM id=\"note2_lowD\" value=\"11.0\"/></params>",
        declaration + "<params><PARAM id=\"note2_lowD\" value=\"12.0\"/>",
        declaration + "just text",
        randomised.replace ("</params>", "<SYNC on=\"1\" headroomMs=\"250\"/></params>"),
        defaults.replace ("</params>", "<SYNC on=\"0\" headroomMs=\"40\"/></params>"),
        defaults.replace ("</params>", "<SYNC on=\"0\" headroomMs=\"100\"/></params>"),
        defaults.replace ("</params>", "<SYNC on=\"1\" headroomMs=\"0100\"/></params>"),
        defaults.replace ("</params>", "<SYNC on=\"1\" headroomMs=\"5000\"/></params>"),
        defaults.replace ("</params>", "<SYNC headroomMs=\"-3\" on=\"2\"/></params>"),
        defaults.replace ("<params>", "<params><SYNC on=\"1\" headroomMs=\"7\"/>"),
        defaults.replace ("</params>", "<SYNC on=\"1\" headroomMs=\"7\"/><SYNC on=\"1\" headroomMs=\"8\"/></params>"),
        declaration + "<params><SYNC on=\"1\" headroomMs=\"300\"/></params>",
        randomised.replace ("</params>", "<SYNC on=\"1\" headroomMs=\"250\"/><REPEAT on=\"1\" seed=\"7\"/></params>"),
        randomised.replace ("</params>", "<REPEAT on=\"1\" seed=\"4294967295\"/></params>"),
        defaults.replace ("</params>", "<REPEAT on=\"1\" seed=\"4294967296\"/></params>"),
        defaults.replace ("</params>", "<REPEAT on=\"1\" seed=\"007\"/></params>"),
        defaults.replace ("</params>", "<REPEAT on=\"0\" seed=\"7\"/></params>"),
        defaults.replace ("</params>", "<REPEAT on=\"1\" seed=\"7\"/><SYNC on=\"1\" headroomMs=\"60\"/></params>"),
        defaults.replace ("</params>", "<REPEAT on=\"1\" seed=\"7\"/><REPEAT on=\"1\" seed=\"8\"/></params>"),
        declaration + "<params><REPEAT on=\"1\" seed=\"1\"/></params>",
        randomised.replace ("</params>",
                            "<SYNC on=\"1\" headroomMs=\"250\"/><REPEAT on=\"1\" seed=\"7\"/>" + groove + "</params>"),
        randomised.replace ("</params>", groove + "</params>"),
        defaults.replace ("</params>",
                          "<GROOVE on=\"0\" grid=\"1/8t\" amount=\"100\"><NOTE n=\"0\" ms=\"1 2 3\"/>"
                          "</GROOVE></params>"),
        defaults.replace ("</params>", "<GROOVE on=\"1\" grid=\"1/8\" amount=\"0\"/></params>"),
        defaults.replace ("</params>", "<GROOVE on=\"0\" grid=\"1/16\" amount=\"100\"/></params>"),
        defaults.replace ("</params>",
                          "<GROOVE amount=\"100\" grid=\"1/16t\" on=\"1\"><NOTE ms=\"1 2 3 4 5 6\" "
                          "n=\"127\"/></GROOVE></params>"),
        defaults.replace ("</params>",
                          "<GROOVE on=\"1\" grid=\"1/16\" amount=\"100\"> <NOTE n=\"3\" ms=\"1 2 3 4\"/> "
                          "</GROOVE></params>"),
        defaults.replace ("</params>",
                          "<GROOVE on=\"1\" grid=\"1/16\" amount=\"100\"><NOTE n=\"3\" ms=\"0 0 0 0\"/>"
                          "</GROOVE></params>"),
        defaults.replace ("</params>",
                          "<GROOVE on=\"1\" grid=\"1/16\" amount=\"100\"><NOTE n=\"3\" ms=\"-0 01 +2 4\"/>"
                          "</GROOVE></params>"),
        defaults.replace ("</params>", "<GROOVE on=\"1\" grid=\"1/16\" amount=\"0100\"/></params>"),
        defaults.replace ("</params>", "<GROOVE on=\"1\" grid=\"1/32\" amount=\"100\"/></params>"),
        defaults.replace ("</params>",
                          "<GROOVE on=\"1\" grid=\"1/16\" amount=\"100\"><NOTE n=\"3\" ms=\"1 2 3 4 5\"/>"
                          "</GROOVE></params>"),
        defaults.replace ("</params>",
                          "<GROOVE on=\"1\" grid=\"1/16\" amount=\"100\"><NOTE n=\"3\" ms=\"1 2 3 400\"/>"
                          "</GROOVE></params>"),
        defaults.replace ("</params>", groove + "<REPEAT on=\"1\" seed=\"7\"/></params>"),
        defaults.replace ("</params>", groove + groove.replace ("1/16", "1/8t") + "</params>"),
        defaults.replace ("<params>", "<params>" + groove),
        declaration + "<params>" + groove + "</params>",
    };

    // One pair serves both passes. The check before the first load makes sure the two ways agree
    // to begin with, so a later failure belongs to the text that was loaded.
    TwoWays twoWays;
    ASSERT_TRUE (twoWays.agree()) << "fresh";

    for (const auto& text : edited)
    {
        twoWays.load (wrap (text));
        ASSERT_TRUE (twoWays.agree()) << text.substring (0, 200);
    }

    // The same texts once more, now that unknown elements have been kept, each after a host has
    // changed the parameters most of them name (which leaves the framework's tree behind).
    for (const auto& text : edited)
    {
        for (const auto* id : { "note2_lowD", "note3_lowD" })
        {
            // One value is drawn and given to both processors; a draw for each would make them
            // differ before the load.
            const auto value = random.nextFloat();
            twoWays.fast.getParameterTree().getParameter (id)->setValueNotifyingHost (value);
            twoWays.reference.getParameterTree().getParameter (id)->setValueNotifyingHost (value);
        }

        // The length field now claims 100 bytes more than the text has. Both ways must cope with
        // that alike, whether they take the blob or refuse it.
        twoWays.load (wrap (text, (int) text.getNumBytesAsUTF8() + 100));
        ASSERT_TRUE (twoWays.agree()) << text.substring (0, 200);
    }
}

TEST (StateDifferential, FuzzedBlobsGiveTheSameValuesAndBytes)
{
    juce::Random random (1215);
    const juce::String seeds[] = { defaultText(), randomisedText (random) };
    // Some pieces are whole elements that can land in a valid place, and the others are fragments
    // that break the syntax or alter a name or number. The last one is a single character of two
    // bytes in UTF-8.
    const char* const pieces[] = {
        "<PARAM id=\"note1_highD\" value=\"5.0\"/>",
        "</params>",
        "<params>",
        " ",
        "\n",
        "\"",
        "/>",
        "<",
        ">",
        "&amp;",
        "value=\"",
        "id=\"",
        "-",
        "0",
        ".0",
        "note",
        "_highV",
        "PARAM",
        "<SYNC on=\"1\" headroomMs=\"250\"/>",
        "SYNC",
        "<REPEAT on=\"1\" seed=\"99\"/>",
        "REPEAT",
        "<GROOVE on=\"1\" grid=\"1/16\" amount=\"100\"><NOTE n=\"36\" ms=\"0 -4 2 -6\"/></GROOVE>",
        "<GROOVE on=\"0\" grid=\"1/8t\" amount=\"50\"/>",
        "<NOTE n=\"38\" ms=\"1 2 3 4\"/>",
        "GROOVE",
        "\xc3\xa9"
    };

    TwoWays twoWays;
    int applied = 0;

    for (int round = 0; round < 1500; ++round)
    {
        // Each round edits a clean copy of a seed, so damage does not pile up until nothing can be
        // read. The processors do carry their state on from round to round.
        auto text = seeds[random.nextInt (2)].toStdString();

        // Makes 1 to 4 edits. More would leave few texts that can still be loaded.
        for (int edits = 1 + random.nextInt (4); --edits >= 0;)
        {
            // The position may equal the size, which is valid for inserting at the end and for an
            // erase that removes nothing.
            const auto at = (size_t) random.nextInt ((int) text.size() + 1);

            switch (random.nextInt (4))
            {
                case 0:
                    text.erase (at, (size_t) random.nextInt (60));
                    break;
                case 1:
                    text.insert (at, pieces[random.nextInt ((int) std::size (pieces))]);
                    break;
                case 2:
                    // Unlike the other edits this one writes to an existing character, so the end
                    // position is left out. The new character is one of the printable ASCII ones,
                    // 32 to 126.
                    if (at < text.size())
                        text[at] = (char) random.nextInt ({ 32, 127 });
                    break;
                default:
                {
                    // Copies up to 199 bytes from one place to another, which yields repeated
                    // elements and pieces of elements inside others.
                    const auto from = (size_t) random.nextInt ((int) text.size());
                    text.insert (at, text.substr (from, (size_t) random.nextInt (200)));
                    break;
                }
            }
        }

        const auto blob = wrap (juce::String::fromUTF8 (text.data(), (int) text.size()));
        juce::MemoryBlock before;
        // The state is saved before and after the load only to count the rounds in which something
        // changed.
        twoWays.fast.getStateInformation (before);
        twoWays.load (blob);

        juce::MemoryBlock after;
        twoWays.fast.getStateInformation (after);
        applied += before != after ? 1 : 0;

        ASSERT_TRUE (twoWays.agree()) << "round " << round << ": " << juce::String (text);
    }

    // Two ways that refuse every blob would agree as well, so the test also asks that more than
    // 100 of the 1500 rounds had an effect.
    EXPECT_GT (applied, 100) << "enough of the fuzzed blobs changed the state";
}

// Found by the differential fuzz target: an element whose name holds an overlong UTF-8 sequence.
// JUCE 7's XML parser reads it; its writer counts the name's bytes from the characters it decodes
// and drops the name's last byte, while the plug-in keeps the name whole, and what it saves loads
// back the same. JUCE 8's parser refuses the text, and neither way changes anything. (As the
// root's name it is no state of the plug-in's, which both ways refuse.)
TEST (StateDifferential, ANameInInvalidUtf8IsSavedWhole)
{
    // The two bytes spell 'G' in a longer form than UTF-8 allows: the low bits of 0xc1 give 1 and
    // those of 0x87 give 7, and 1 * 64 + 7 = 71. A decoder that lets this pass sees one character
    // where the text has two bytes.
    const std::string name = "\xc1\x87velocityScal";
    juce::MemoryBlock blob, foreignRoot;
    // The text goes in as a std::string, so the invalid bytes are not first decoded and written
    // anew by juce::String, as they would be in the local wrap.
    halvestra::stateBlob::wrap ("<params><" + name + " on=\"1\"/></params>", blob);
    halvestra::stateBlob::wrap ("<" + name + " on=\"1\" headroomMs=>", foreignRoot);

    TwoWays twoWays;
    juce::MemoryBlock before, saved;
    twoWays.fast.getStateInformation (before);

    // The refused blob comes first, while the state is still untouched, so any effect it had would
    // show against the bytes saved before.
    EXPECT_FALSE (twoWays.load (foreignRoot));
    twoWays.fast.getStateInformation (saved);
    EXPECT_TRUE (saved == before);

#if JUCE_MAJOR_VERSION < 8
    ASSERT_TRUE (twoWays.load (blob));
    // The framework's bytes are known to be wrong here, so agree() cannot be used. Parameters and
    // modes are still compared between the two ways, and the plug-in's own bytes are checked by
    // themselves below.
    EXPECT_FALSE (twoWays.frameworkWritesEveryNameWhole());
    EXPECT_FALSE (twoWays.differingParameter().has_value());
    EXPECT_FALSE (twoWays.modesDiffer());

    twoWays.fast.getStateInformation (saved);
    const std::string savedText (static_cast<const char*> (saved.getData()), saved.getSize());
    EXPECT_NE (savedText.find ("<" + name + " on=\"1\"/>"), std::string::npos);

    // A fresh processor loads the saved state and saves it again. Equal bytes show that the odd
    // name survives any number of such rounds.
    HalvestraAudioProcessor reloaded;
    reloaded.setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock savedAgain;
    reloaded.getStateInformation (savedAgain);
    EXPECT_TRUE (savedAgain == saved);
#else
    // A refused blob must leave the saved bytes as they were. Whatever load returned, the two ways
    // have to agree afterwards.
    if (! twoWays.load (blob))
    {
        twoWays.fast.getStateInformation (saved);
        EXPECT_TRUE (saved == before);
    }

    EXPECT_TRUE (twoWays.agree());
#endif
}

// Found by the differential fuzz target: an attribute value with an overlong UTF-8 sequence for a
// character the framework's writer leaves as it is ('G'); the plug-in wrote a reference for it.
TEST (StateDifferential, AnOverlongCharacterInAValueIsWrittenAsTheFrameworkWritesIt)
{
    juce::MemoryBlock blob;
    halvestra::stateBlob::wrap ("<params><PARAM id=\"fromAnotherBuild\xc1\x87\" value=\"1.0\"/></params>", blob);

    TwoWays twoWays;
    // The check lies in the byte comparison inside agree(): the plug-in has to write the id back
    // exactly as the framework's writer does.
    twoWays.load (blob);
    EXPECT_TRUE (twoWays.agree());
}

// A kept element takes its parameter's value by the framework's rules, which depend on what the
// parameter did before: a value that rounds to the parameter's own is rewritten the first time the
// parameter is heard from and kept as written after that; an element without a value gets one
// only once its parameter changes; a host's change after the load reaches the element the last
// of its duplicates is. Each step through both ways, which must agree.
TEST (StateDifferential, KeptElementsTakeValuesWhenTheFrameworksTreeWould)
{
    const auto declaration = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> ");
    // The parameter holds whole numbers, so 0.4 becomes 0, which it already is. The load thus
    // changes nothing in the parameter, and only the kept text shows whether the element was
    // rewritten.
    const auto roundsToTheDefault = declaration + "<params><PARAM id=\"note2_lowD\" value=\"0.4\"/></params>";

    struct Step
    {
        juce::String text;
        // A normalised value from 0 to 1, as a host would send it, and empty if the host does
        // nothing after the load.
        std::optional<float> hostValueAfterLoad;
        const char* savedHolds;
    };

    // The order of these steps is part of the test. The first two load the same text, and it is
    // saved as 0.0 the first time and as 0.4 the second, because the parameter has been heard from
    // by then. The last two hold a PARAM and an X with the same id: the host's change in the final
    // step must reach the X, which comes last, and leave "abc" in the PARAM.
    const Step steps[] = {
        { roundsToTheDefault, {}, "value=\"0.0\"" },
        { roundsToTheDefault, {}, "value=\"0.4\"" },
        { declaration + "<params><PARAM id=\"note2_lowD\"/></params>", {}, "<PARAM id=\"note2_lowD\"/>" },
        { declaration + "<params><PARAM id=\"note2_lowD\"/></params>", 0.75f, "<PARAM id=\"note2_lowD\" value=" },
        { declaration
              + "<params a=\"1\"><PARAM id=\"note2_lowD\" value=\"abc\"/><X id=\"note2_lowD\" value=\"5\"/></params>",
          {},
          "<X id=\"note2_lowD\" value=\"5\"/>" },
        { declaration
              + "<params a=\"1\"><PARAM id=\"note2_lowD\" value=\"abc\"/><X id=\"note2_lowD\" value=\"5\"/></params>",
          0.25f, "<PARAM id=\"note2_lowD\" value=\"abc\"/><X id=\"note2_lowD\" value=\"" },
    };

    // The same pair runs through all the steps, since the result of a step depends on what the
    // earlier ones did to the parameter.
    TwoWays twoWays;

    for (const auto& step : steps)
    {
        twoWays.load (wrap (step.text));

        if (step.hostValueAfterLoad.has_value())
            for (auto* processor : { &twoWays.fast, &twoWays.reference })
                processor->getParameterTree()
                    .getParameter ("note2_lowD")
                    ->setValueNotifyingHost (*step.hostValueAfterLoad);

        // Agreement alone could mean that both ways are wrong in the same manner, so the saved
        // text is also searched for the expected piece below.
        ASSERT_TRUE (twoWays.agree()) << step.text;

        juce::MemoryBlock saved;
        twoWays.fast.getStateInformation (saved);
        EXPECT_TRUE (textOf (saved).contains (step.savedHolds)) << textOf (saved).substring (0, 300);
    }
}
