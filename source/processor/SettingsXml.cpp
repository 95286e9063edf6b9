/*
 * Turns bytes from a host chunk or a file into an XML element, or into a phrase that says why
 * there is none. readFile and readChunk both end in parseText, which hands nothing to the parser
 * until checkText has returned an empty string. checkText leaves the nesting scan for last, after
 * size, emptiness and encoding.
 */
#include "SettingsXml.h"

#include <cstring>
#include <string_view>

namespace velloran::SettingsXml
{

namespace
{
    constexpr int chunkMagic = 0x21324356;
    constexpr size_t chunkHeaderBytes = 8;

    /** Measures how deeply elements nest without building anything. Comments, CDATA sections
        and processing instructions are skipped; a document type is refused outright, because
        the parser expands the entities it declares and a settings element never needs one. */
    juce::String checkNesting (std::string_view text)
    {
        int depth = 0;
        size_t i = 0;

        auto skipPast = [&text, &i] (std::string_view terminator)
        {
            const auto end = text.find (terminator, i);
            // An unterminated construct moves i to the end of the text, which ends the scan; the
            // parser is left to judge the text.
            i = end == std::string_view::npos ? text.size() : end + terminator.size();
        };

        while ((i = text.find ('<', i)) != std::string_view::npos)
        {
            const auto rest = text.substr (i);

            // Comments and CDATA also begin with "<!", so they must be tested before the branch
            // that refuses it.
            if (rest.starts_with ("<!--"))
            {
                i += 4;
                skipPast ("-->");
            }
            else if (rest.starts_with ("<![CDATA["))
            {
                i += 9;
                skipPast ("]]>");
            }
            else if (rest.starts_with ("<!"))
            {
                return "declares a document type or entities, which settings never need";
            }
            else if (rest.starts_with ("<?"))
            {
                i += 2;
                skipPast ("?>");
            }
            else if (rest.starts_with ("</"))
            {
                --depth;
                i += 2;
                skipPast (">");
            }
            else
            {
                // The count rises before the tag's end is seen, so with a limit of 8 even a
                // self-closing element inside eight open ones is refused.
                if (++depth > maxDepth)
                    return "nests elements more than " + juce::String (maxDepth) + " levels deep";

                // To the end of the start tag; a '>' may appear inside a quoted attribute value.
                char quote = 0;

                for (++i; i < text.size(); ++i)
                {
                    const auto c = text[i];

                    if (quote != 0)
                    {
                        if (c == quote)
                            quote = 0;
                    }
                    else if (c == '"' || c == '\'')
                    {
                        quote = c;
                    }
                    else if (c == '>')
                    {
                        // An element such as <a/> holds nothing, so its level is given back at
                        // once and siblings do not add up.
                        if (text[i - 1] == '/')
                            --depth;

                        break;
                    }
                }
            }
        }

        // Empty means no objection; unbalanced tags are not reported here.
        return {};
    }
}

juce::String checkText (const char* text, size_t numBytes)
{
    // Tested on the full count, before the cut at a zero byte; it also keeps the later casts to
    // int in range.
    if (numBytes > maxTextBytes)
        return "is larger than " + juce::String ((int) (maxTextBytes >> 20)) + " MB";

    // The framework's string conversion ends at the first zero byte, and so does the parser.
    numBytes = text != nullptr ? strnlen (text, numBytes) : 0;

    if (numBytes == 0)
        return "is empty";

    if (! juce::CharPointer_UTF8::isValidString (text, (int) numBytes))
        return "is not valid UTF-8 text";

    return checkNesting ({ text, numBytes });
}

Result parseText (const char* text, size_t numBytes)
{
    if (auto problem = checkText (text, numBytes); problem.isNotEmpty())
        return { nullptr, problem };

    // The length is measured again because checkText shortens only its own copy. A null text
    // cannot get here, since it counts as empty there.
    juce::XmlDocument document (juce::String::fromUTF8 (text, (int) strnlen (text, numBytes)));

    if (auto element = document.getDocumentElement())
        return { std::move (element), {} };

    const auto error = document.getLastParseError();
    return { nullptr, "is not well-formed XML" + (error.isNotEmpty() ? " (" + error + ")" : juce::String()) };
}

Result readChunk (const void* data, size_t numBytes)
{
    // The size is tested before the header is read, and at least one byte must follow the eight of
    // the header.
    if (data == nullptr || numBytes <= chunkHeaderBytes
        || (int) juce::ByteOrder::littleEndianInt (data) != chunkMagic)
        return { nullptr, "is not a Velloran state chunk" };

    // A stored length above 0x7fffffff becomes negative here and is refused below.
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return { nullptr, "is a state chunk without text" };

    // A stored length beyond the end of the chunk is read only up to the end.
    const auto textBytes = std::min ((size_t) length, numBytes - chunkHeaderBytes);
    // For example, a stored length of 100 in a 58-byte chunk gives 50 bytes of text.
    return parseText (static_cast<const char*> (data) + chunkHeaderBytes, textBytes);
}

Result readFile (const juce::File& file, bool acceptStateChunk)
{
    if (! file.existsAsFile())
        return { nullptr, "does not exist" };

    // The allowance on top of the text limit lets a chunk with text of the full size through;
    // checkText applies the exact limit after loading.
    if (file.getSize() > (juce::int64) (maxTextBytes + chunkHeaderBytes + 1))
        return { nullptr, "is larger than " + juce::String ((int) (maxTextBytes >> 20)) + " MB" };

    juce::MemoryBlock data;

    if (! file.loadFileAsData (data))
        return { nullptr, "cannot be read" };

    // Without a matching header the data is read as plain XML.
    if (acceptStateChunk && data.getSize() > chunkHeaderBytes && (int) juce::ByteOrder::littleEndianInt (data.getData()) == chunkMagic)
        return readChunk (data.getData(), data.getSize());

    return parseText (static_cast<const char*> (data.getData()), data.getSize());
}

// Null is tested first, so the element of a failed Result may be passed in. A missing name reads
// as an empty string and counts as no name.
bool isApplicable (const juce::XmlElement* element)
{
    return element != nullptr
        && element->getNumAttributes() > 0
        && element->getStringAttribute ("currentName").isNotEmpty();
}

} // namespace velloran::SettingsXml
