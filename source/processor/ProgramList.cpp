#include "ProgramList.h"

#include <cstring>
#include <string_view>

namespace velloran
{

namespace
{
    /** A forward-only reader of the document text for the scan. Every step either moves on
        over what it expects or reports false, and the scan then gives up on splitting. */
    struct Cursor
    {
        const char* text;
        size_t size;
        size_t at = 0;

        bool atEnd() const                          { return at >= size; }
        char peek() const                           { return at < size ? text[at] : '\0'; }
        bool startsWith (std::string_view s) const  { return size - at >= s.size() && std::memcmp (text + at, s.data(), s.size()) == 0; }

        static bool isSpace (char c)                { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

        void skipSpace()
        {
            while (at < size && isSpace (text[at]))
                ++at;
        }

        /** Moves past the next occurrence of s; false if there is none. */
        bool skipPast (std::string_view s)
        {
            const std::string_view rest (text + at, size - at);
            const auto found = rest.find (s);

            if (found == std::string_view::npos)
                return false;

            at += found + s.size();
            return true;
        }

        /** A tag or attribute name: everything up to a space, '=', '/', '>' or a quote. */
        std::string_view name()
        {
            const auto begin = at;

            while (at < size)
            {
                const char c = text[at];

                if (isSpace (c) || c == '=' || c == '/' || c == '>' || c == '"' || c == '\'' || c == '<')
                    break;

                ++at;
            }

            return { text + begin, at - begin };
        }

        /** Skips the space, comments and processing instructions around the document element. */
        bool skipMisc (bool allowDeclarations)
        {
            for (;;)
            {
                skipSpace();

                if (startsWith ("<!--"))
                {
                    if (! skipPast ("-->"))
                        return false;
                }
                else if (allowDeclarations && startsWith ("<?"))
                {
                    if (! skipPast ("?>"))
                        return false;
                }
                else
                {
                    return true;
                }
            }
        }
    };

    enum class TagEnd { open, selfClosing, invalid };

    /** Reads a start tag from its '<' on: the name, then name="value" attributes in either kind
        of quote, then '>' or "/>". */
    TagEnd readStartTag (Cursor& c, std::string_view& tagName)
    {
        if (c.peek() != '<')
            return TagEnd::invalid;

        ++c.at;
        tagName = c.name();

        if (tagName.empty())
            return TagEnd::invalid;

        for (;;)
        {
            const auto before = c.at;
            c.skipSpace();

            if (c.startsWith ("/>"))
            {
                c.at += 2;
                return TagEnd::selfClosing;
            }

            if (c.peek() == '>')
            {
                ++c.at;
                return TagEnd::open;
            }

            // An attribute needs space before it.
            if (c.at == before || c.name().empty())
                return TagEnd::invalid;

            c.skipSpace();

            if (c.peek() != '=')
                return TagEnd::invalid;

            ++c.at;
            c.skipSpace();
            const char quote = c.peek();

            if (quote != '"' && quote != '\'')
                return TagEnd::invalid;

            ++c.at;
            const auto* end = static_cast<const char*> (std::memchr (c.text + c.at, quote, c.size - c.at));

            if (end == nullptr || std::memchr (c.text + c.at, '<', (size_t) (end - (c.text + c.at))) != nullptr)
                return TagEnd::invalid;

            c.at = (size_t) (end - c.text) + 1;
        }
    }

    /** Reads an end tag from its "</" on; true if it closes tagName. */
    bool readEndTag (Cursor& c, std::string_view tagName)
    {
        if (! c.startsWith ("</"))
            return false;

        c.at += 2;

        if (c.name() != tagName)
            return false;

        c.skipSpace();

        if (c.peek() != '>')
            return false;

        ++c.at;
        return true;
    }

    /** Reads one whole element, nested ones and text included, from its '<' on. Comments are
        allowed inside; CDATA, processing instructions and anything unusual are not. */
    bool readElement (Cursor& c)
    {
        std::vector<std::string_view> open;
        std::string_view tagName;

        switch (readStartTag (c, tagName))
        {
            case TagEnd::selfClosing: return true;
            case TagEnd::invalid:     return false;
            case TagEnd::open:        open.push_back (tagName); break;
        }

        while (! open.empty())
        {
            const auto* next = static_cast<const char*> (std::memchr (c.text + c.at, '<', c.size - c.at));

            if (next == nullptr)
                return false;

            c.at = (size_t) (next - c.text);

            if (c.startsWith ("<!--"))
            {
                if (! c.skipPast ("-->"))
                    return false;
            }
            else if (c.startsWith ("</"))
            {
                if (! readEndTag (c, open.back()))
                    return false;

                open.pop_back();
            }
            else if (c.startsWith ("<!") || c.startsWith ("<?"))
            {
                return false;
            }
            else
            {
                const auto end = readStartTag (c, tagName);

                if (end == TagEnd::invalid)
                    return false;

                if (end == TagEnd::open)
                    open.push_back (tagName);
            }
        }

        return true;
    }
}

ProgramList::Spans ProgramList::scan (const char* text, size_t numBytes)
{
    Spans result;
    Cursor c { text, numBytes };

    if (! c.skipMisc (true) || c.startsWith ("<!"))
        return result;

    std::string_view rootName;
    const auto rootEnd = readStartTag (c, rootName);

    if (rootEnd == TagEnd::invalid)
        return result;

    if (rootEnd == TagEnd::open)
    {
        for (;;)
        {
            if (! c.skipMisc (false) || c.atEnd())
                return result;

            if (c.startsWith ("</"))
            {
                if (! readEndTag (c, rootName))
                    return result;

                break;
            }

            // Only elements between the programs: text there would be a child of its own.
            if (c.peek() != '<' || c.startsWith ("<!") || c.startsWith ("<?"))
                return result;

            const auto begin = c.at;

            if (! readElement (c))
                return result;

            result.children.emplace_back (begin, c.at);
        }
    }

    if (! c.skipMisc (true) || ! c.atEnd())
        return {};

    result.splittable = true;
    return result;
}

void ProgramList::reset()
{
    const std::scoped_lock lock (parseLock);
    ownedText = {};
    text = nullptr;
    numBytes = 0;
    spans = {};

    for (auto& entry : entries)
        entry.reset();

    parsed.fill (false);
}

void ProgramList::loadStatic (const char* newText, size_t newNumBytes)
{
    reset();
    adopt (newText, newNumBytes);
}

void ProgramList::load (const juce::String& newText)
{
    reset();
    ownedText = newText;
    adopt (ownedText.toRawUTF8(), ownedText.getNumBytesAsUTF8());
}

void ProgramList::adopt (const char* newText, size_t newNumBytes)
{
    text = newText;
    numBytes = newNumBytes;
    spans = scan (text, numBytes);

    if (! spans.splittable)
        parseWhole();
}

void ProgramList::parseWhole()
{
    auto document = juce::XmlDocument::parse (juce::String::fromUTF8 (text, (int) numBytes));
    parsed.fill (true);

    // Entry i is the document element's child i, taken out of it to be owned here.
    for (auto& entry : entries)
    {
        auto* child = document != nullptr ? document->getFirstChildElement() : nullptr;

        if (child == nullptr)
            break;

        document->removeChildElement (child, false);
        entry.reset (child);
    }
}

juce::XmlElement* ProgramList::getEntry (int index) const
{
    if (index < 0 || index >= numPrograms)
        return nullptr;

    const std::scoped_lock lock (parseLock);
    const auto slot = (size_t) index;

    if (! parsed[slot])
    {
        parsed[slot] = true;

        if (slot < spans.children.size())
        {
            const auto [begin, end] = spans.children[slot];
            entries[slot] = juce::XmlDocument::parse (juce::String::fromUTF8 (text + begin, (int) (end - begin)));
        }
    }

    return entries[slot].get();
}

} // namespace velloran
