#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace velloran
{

/** The factory programs, one element per program.

    A new instance needs one program, not all thirty-two, and parsing the whole 680 kB document
    was most of the cost of creating a processor. So loading only scans the text: it checks
    that the tags are well formed and balanced from start to end, and notes where each of the
    document element's children starts and ends. A program's element is parsed the first time
    it is asked for. A document the scan does not fully understand (text between the programs,
    CDATA, a document type, anything after the document element) is parsed whole instead, and
    a document that is not well formed gives an empty list, exactly as a whole parse would. */
class ProgramList
{
public:
    static constexpr int numPrograms = 32;

    ProgramList() = default;
    ProgramList (const ProgramList&) = delete;
    ProgramList& operator= (const ProgramList&) = delete;

    /** Loads text that lives as long as the list (the embedded document): it is not copied. */
    void loadStatic (const char* text, size_t numBytes);

    /** Loads a copy of the text. */
    void load (const juce::String& text);

    /** Program index's element, parsed on first use; nullptr outside the list or if the
        document (or that element) does not parse. */
    juce::XmlElement* getEntry (int index) const;

    /** Where each child of the document element starts and ends, if the text is a well-formed
        document of the simple shape the factory document has; otherwise not splittable, and
        the text has to be parsed whole. */
    struct Spans
    {
        bool splittable = false;   // false: parse the whole text
        std::vector<std::pair<size_t, size_t>> children;   // [begin, end) byte offsets
    };

    static Spans scan (const char* text, size_t numBytes);

private:
    void reset();
    void adopt (const char* newText, size_t newNumBytes);   // scans, or parses whole
    void parseWhole();

    juce::String ownedText;
    const char* text = nullptr;
    size_t numBytes = 0;
    Spans spans;

    // Entries parsed so far; the lock guards parsing on first use, which any thread may ask for
    // (hosts read program names from their own threads).
    mutable std::mutex parseLock;
    mutable std::array<std::unique_ptr<juce::XmlElement>, numPrograms> entries;
    mutable std::array<bool, numPrograms> parsed {};
};

} // namespace velloran
