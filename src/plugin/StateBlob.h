#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

/** The state blob: the parameter tree as single-line XML in the framework's binary XML wrapper
    (a magic number, the text's length, the text and a terminating zero), as the state, the preset
    files and the tests read and write it. */
namespace halvestra::stateBlob
{
    constexpr juce::uint32 magic = 0x21324356;
    constexpr char declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

    /** The root of every state the plug-in writes: the type of its parameter tree. */
    constexpr char rootName[] = "params";

    /** The blob around text that is already written, from the declaration on. */
    void wrap (const std::string& text, juce::MemoryBlock& destination);

    /** The text of a blob as the framework's getXmlFromBinary takes it: the first L bytes after the
        header (or all that follow, if fewer), up to a terminating zero. Empty when a check fails. */
    std::string_view textOf (const void* data, int sizeInBytes);

    /** The XML inside a blob, or nothing when the blob fails one of its checks, the text is not
        valid UTF-8 (which the framework's XML parser would read past the end of) or it holds a
        processing instruction after the declaration (on which that parser can loop for ever).
        Text that ends inside an element is refused, however it ends. */
    std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes);

    /** A whole number as the state's own elements spell it: decimal digits only, at most `maxDigits`
        of them, without a leading zero; nothing for any other spelling. */
    std::optional<uint64_t> plainWholeNumber (std::string_view digits, size_t maxDigits);

    /** Takes every child element of that name out of a state's root; the first of them, or nothing. */
    std::unique_ptr<juce::XmlElement> takeChildrenNamed (juce::XmlElement& root, const char* name);
}
