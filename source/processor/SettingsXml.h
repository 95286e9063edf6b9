#pragma once

#include <juce_core/juce_core.h>

namespace velloran
{

/** Reading settings elements from untrusted bytes: host state chunks, program files and the
    renderer's state files. The XML parser recurses once per nesting level and expands entities
    declared in a document type, so text is checked before it is parsed: a settings element has
    no children and the factory document is two levels deep, so anything deeper, larger, not
    UTF-8 or carrying a document type is refused. */
namespace SettingsXml
{
    /** A settings element is about 25 kB; state and program files far above this are not ours. */
    inline constexpr size_t maxTextBytes = 4 * 1024 * 1024;
    /** Nesting deeper than this is refused before parsing. */
    inline constexpr int maxDepth = 8;

    struct Result
    {
        std::unique_ptr<juce::XmlElement> element;
        juce::String problem;   // why there is no element; empty when there is one
    };

    /** Empty if the text may be handed to the parser, otherwise the reason it may not. */
    juce::String checkText (const char* text, size_t numBytes);

    /** Checks and parses XML text; the document element or the reason for refusing it. */
    Result parseText (const char* text, size_t numBytes);

    /** Reads the state-chunk layout (magic, length, text) and parses its text. */
    Result readChunk (const void* data, size_t numBytes);

    /** Reads an XML document from a file (or, if allowed, a state chunk), refusing oversized
        files before loading them. */
    Result readFile (const juce::File& file, bool acceptStateChunk);

    /** True if applying the element would change anything: it has attributes and a name. An
        element without a name is ignored as a whole. */
    bool isApplicable (const juce::XmlElement* element);
}

} // namespace velloran
