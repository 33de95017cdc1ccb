// The state's elements and their writer against the framework's value tree and its XML writer:
// the same bytes for every tree a state can hold, however odd its names, values and characters.

#include "plugin/StateBlob.h"
#include "plugin/StateTextWriter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
    // The expected bytes, made by the framework alone. createXml can return null, and the blob
    // then stays empty.
    juce::MemoryBlock frameworkBlob (const juce::ValueTree& tree)
    {
        juce::MemoryBlock blob;

        if (const auto xml = tree.createXml())
            juce::AudioProcessor::copyXmlToBinary (*xml, blob);

        return blob;
    }

    // Copies a value tree into the writer's own element type, depth first and keeping the order of
    // properties and children, since that order shows in the bytes. Values are handed over as vars
    // and not as text, so the writer has to format each kind of number itself.
    halvestra::StateElement elementOf (const juce::ValueTree& tree)
    {
        halvestra::StateElement element;
        element.type = tree.getType().toString();

        for (int i = 0; i < tree.getNumProperties(); ++i)
            element.properties.push_back ({ tree.getPropertyName (i).toString(), tree[tree.getPropertyName (i)] });

        for (const auto& child : tree)
            element.children.push_back (elementOf (child));

        return element;
    }

    // Builds the blob the way a save does: declaration, one space, the element's text, then the
    // wrapper. The writer is static and const, so all calls share one and none can leave anything
    // behind for the next.
    juce::MemoryBlock writtenBlob (const halvestra::StateElement& element)
    {
        static const halvestra::StateTextWriter writer (-150, 150);
        std::string text = std::string (halvestra::stateBlob::declaration) + " ";
        writer.writeElement (element, text);
        juce::MemoryBlock blob;
        halvestra::stateBlob::wrap (text, blob);
        return blob;
    }

    juce::MemoryBlock writtenBlob (const juce::ValueTree& tree)
    {
        return writtenBlob (elementOf (tree));
    }

    juce::String textOf (const juce::MemoryBlock& blob)
    {
        // A blob shorter than the nine bytes of header and terminating zero has no text, and
        // subtracting 9 from its size would give a negative length.
        return blob.getSize() < 9
            ? juce::String()
            : juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
    }
}

// Each document is parsed once and then read along two paths, as a ValueTree and as a
// StateElement, so this covers fromXml as well as the writer. The cases include repeated
// attributes, valid and broken base64 properties, text between elements, and characters of two,
// three and four UTF-8 bytes.
TEST (StateTextWriter, ReadsAndWritesParsedTreesAsTheFrameworkDoes)
{
    const char* const documents[] = {
        "<params/>",
        "<params><PARAM id=\"note1_highD\" value=\"5.0\"/></params>",
        "<params a=\"&amp;&lt;&gt;&quot;&apos;\" b=\"line&#10;feed&#13;tab&#9;\"/>",
        "<params text=\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\xa5\x81\"/>",
        "<params><PARAM id=\"x\" value=\"1\" value=\"2\" id=\"y\"/></params>",
        "<params><PARAM base64:blob=\"3.AAAAAA\" blob=\"text\"/></params>",
        "<params><PARAM base64:broken=\"not base64!\"/></params>",
        "<params><a><b><c deep=\"1\"/></b></a><PARAM id=\"z\"/></params>",
        "<params>text between <PARAM id=\"t\"/> elements</params>",
        "<p.q-r_s:t x:y=\"1\"/>",
        "<params empty=\"\" spaces=\"  \" symbols=\"`^\\|{}[]~!@#$%*()_+-=;:',./?\"/>",
    };

    for (const auto* document : documents)
    {
        const auto xml = juce::parseXML (juce::String::fromUTF8 (document));
        ASSERT_NE (xml, nullptr) << document;
        const auto tree = juce::ValueTree::fromXml (*xml);
        const auto element = halvestra::StateElement::fromXml (*xml);

        EXPECT_EQ (writtenBlob (element), frameworkBlob (tree)) << document << "\n"
                                                                << textOf (writtenBlob (element)) << "\n"
                                                                << textOf (frameworkBlob (tree));
    }
}

TEST (StateTextWriter, WritesEveryKindOfValueAsTheFrameworkDoes)
{
    juce::MemoryBlock binary;
    binary.append ("\x01\x02\x03", 3);

    // The numbers include both limits given to the writer, -150 and 150, and the first whole
    // numbers beyond them. Integers stand next to doubles because the two are spelled differently,
    // and 1 << 40 does not fit in 32 bits.
    const juce::var values[] = { 0.0,    -0.0,  5.0,         -150.0,   150.0, 151.0,
                                 -151.0, 0.5,   1.0e300,     -3.25,    7,     (juce::int64) 1 << 40,
                                 true,   false, juce::var(), "string", binary };

    for (const auto& value : values)
    {
        juce::ValueTree tree ("params");
        tree.appendChild (
            juce::ValueTree ("PARAM").setProperty ("id", "n", nullptr).setProperty ("value", value, nullptr), nullptr);

        EXPECT_EQ (writtenBlob (tree), frameworkBlob (tree)) << value.toString();
    }
}

TEST (StateTextWriter, WritesRandomTextAsTheFrameworkDoes)
{
    // A fixed seed, so a failing round comes up again on the next run.
    juce::Random random (77);

    for (int round = 0; round < 300; ++round)
    {
        juce::ValueTree tree ("params");

        // Gives zero to five children, so the empty root is covered as well.
        for (int child = random.nextInt (6); --child >= 0;)
        {
            juce::String text;

            for (int length = random.nextInt (20); --length >= 0;)
            {
                // Mostly ASCII, control characters included, with some of every UTF-8 length.
                const int ranges[][2] = { { 1, 128 },
                                          { 1, 32 },
                                          { 128, 0x800 },
                                          { 0x800, 0xd800 },
                                          { 0x10000, 0x110000 } };
                const auto& range = ranges[random.nextInt (5)];
                text += juce::String::charToString ((juce::juce_wchar) random.nextInt ({ range[0], range[1] }));
            }

            tree.appendChild (
                juce::ValueTree ("PARAM")
                    .setProperty ("id", text, nullptr)
                    .setProperty ("value", random.nextInt ({ -200, 200 }) + (random.nextBool() ? 0.5 : 0.0), nullptr),
                nullptr);
        }

        // ASSERT ends the test at the first difference, where EXPECT could print up to 300 long
        // texts.
        ASSERT_EQ (writtenBlob (tree), frameworkBlob (tree)) << textOf (frameworkBlob (tree));
    }
}
