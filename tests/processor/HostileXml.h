#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** Texts that a crafted project or program file could hand the settings reader. Each must be
    refused quickly without changing anything. */
namespace hostile
{

struct Document
{
    const char* what;
    std::string bytes;
};

inline std::string deeplyNested (int levels)
{
    std::string text;
    text.reserve ((size_t) levels * 7 + 64);

    for (int i = 0; i < levels; ++i)
        text += "<a>";

    for (int i = 0; i < levels; ++i)
        text += "</a>";

    return text;
}

inline std::string hugeAttribute (size_t bytes)
{
    return "<VELLORAN_4.0 currentName=\"Huge\" parGlobalWet=\"0.1\" junk=\"" + std::string (bytes, 'x') + "\"/>";
}

inline std::string billionLaughs()
{
    std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n";

    for (int i = 1; i < 10; ++i)
    {
        text += " <!ENTITY lol" + std::to_string (i) + " \"";

        for (int k = 0; k < 10; ++k)
            text += i == 1 ? "&lol;" : "&lol" + std::to_string (i - 1) + ";";

        text += "\">\n";
    }

    return text + "]>\n<VELLORAN_4.0 currentName=\"&lol9;\" parGlobalWet=\"0.1\"/>";
}

inline std::string invalidUtf8()
{
    return "<VELLORAN_4.0 currentName=\"Bad \xC3\x28 \xFF\xFE\" parGlobalWet=\"0.1\"/>";
}

/** The shapes every entry path must refuse; the 30 MB one is also above every size bound. */
inline std::vector<Document> refusedDocuments()
{
    return {
        { "200000 nested elements", deeplyNested (200000) },
        { "a 30 MB attribute",      hugeAttribute (30u << 20) },
        { "a billion laughs",       billionLaughs() },
        { "invalid UTF-8",          invalidUtf8() },
        { "an empty file",          {} },
    };
}

/** Wraps XML text in the state-chunk layout: magic, length, text, a zero byte. */
inline juce::MemoryBlock asStateChunk (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

} // namespace hostile
