// The program list reads the document lazily: it scans the text and parses a program's element
// when it is first asked for. Whatever the text, every entry must be what parsing the whole
// document gives.

#include "ProgramList.h"
#include "VelloranResources.h"

#include <gtest/gtest.h>

#include <thread>

namespace velloran::test
{
namespace
{
    /** Entry i of a list must be child i of the whole parse (or both missing). */
    void expectSameAsWholeParse (const ProgramList& list, const juce::String& text)
    {
        // Text that cannot be parsed leaves this null. Every entry is then expected to be missing,
        // so broken documents go through the same loop as good ones.
        const auto whole = juce::XmlDocument::parse (text);

        // Children past numPrograms are not compared, because a list has no entries for them.
        // Indices past the last child expect null.
        for (int index = 0; index < ProgramList::numPrograms; ++index)
        {
            const auto* expected = whole != nullptr ? whole->getChildElement (index) : nullptr;
            const auto* entry = list.getEntry (index);
            SCOPED_TRACE ("entry " + std::to_string (index));

            // Only presence is compared, since the two sides own separate elements. It is an
            // ASSERT because the comparison below dereferences the entry.
            ASSERT_EQ (entry == nullptr, expected == nullptr);

            if (expected != nullptr)
            {
                // The false makes the order of attributes count too, so an entry whose attributes
                // were read in another order would fail.
                EXPECT_TRUE (entry->isEquivalentTo (expected, false))
                    << entry->toString().toStdString() << "\nexpected\n" << expected->toString().toStdString();
            }
        }

        EXPECT_EQ (list.getEntry (-1), nullptr);
        EXPECT_EQ (list.getEntry (ProgramList::numPrograms), nullptr);
    }
}

TEST (ProgramList, TheEmbeddedDocumentIsSplitAndEveryProgramParsesAsInTheWholeDocument)
{
    const auto* text = VelloranResources::FactoryPrograms_xml;
    const auto size = (size_t) VelloranResources::FactoryPrograms_xmlSize;

    // The fast path is the point: a document that had to be parsed whole would still be right,
    // but would cost a new instance most of its start-up again.
    const auto spans = ProgramList::scan (text, size);
    // The count of spans means nothing if the scan gave up, so the test stops here in that case.
    ASSERT_TRUE (spans.splittable);
    EXPECT_EQ (spans.children.size(), (size_t) ProgramList::numPrograms);

    ProgramList list;
    list.loadStatic (text, size);
    expectSameAsWholeParse (list, juce::String::fromUTF8 (text, (int) size));
}

TEST (ProgramList, AnyDocumentGivesTheEntriesOfItsWholeParse)
{
    struct Case
    {
        const char* what;
        const char* text;
        // False does not mean the text is rejected, only that scan must decline to split it; the
        // entries must still match. In "text between the programs" the whole parse makes the text
        // a child of its own, so entry 0 is the text and the a element is entry 1.
        bool splittable;
    };

    static const Case cases[] {
        { "plain programs", "<presets><a x=\"1\"/><b y=\"2\"/></presets>", true },
        { "declaration and comments around and between",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c --><presets>\n <!-- one -->\n <a x=\"1\"/>\n"
          " <!-- two --> <b y='2'   z = \"3\" /></presets>\n<!-- after -->\n", true },
        { "quotes holding '>', '/' and the other quote", "<p><a x=\"a>b/c'd\" y='\"/>'/></p>", true },
        { "escaped characters", "<p><a name=\"Rock &amp; Roll &lt;3&gt; &#228;\"/></p>", true },
        { "escapes the parser does not know", "<p><a x=\"&bogus; &#xZZ; & ;\"/><b y=\"&#;\"/></p>", true },
        { "a program with children and text", "<p><a x=\"1\"><c/>some text<d e=\"f\">more</d></a><b/></p>", true },
        { "open and close tags with space", "<p ><a x=\"1\" ></a ><b></b\n></p >", true },
        { "more children than programs", "<p><a/><a/><a/><a/><a/><a/><a/><a/><a/><a/><a/><a/><a/><a/><a/><a/>"
                                         "<a/><a/><a/><a/><a/><a/><a/><a/><a/><a/><a/><a/><a/><a/><a/><a/><z n=\"33\"/></p>", true },
        { "an empty document element", "<presets/>", true },
        { "an empty document element with an end tag", "<presets>  </presets>", true },

        // Everything below is left to the whole parse, which decides.
        { "text between the programs", "<p>text<a x=\"1\"/><b/></p>", false },
        { "CDATA inside a program", "<p><a><![CDATA[x]]></a></p>", false },
        { "a document type", "<!DOCTYPE p><p><a/></p>", false },
        { "a processing instruction inside", "<p><?pi x?><a/></p>", false },
        { "something after the document element", "<p><a/></p><q/>", false },
        { "an unquoted attribute", "<p><a x=1/></p>", false },
        { "an attribute without a value", "<p><a x/></p>", false },
        { "attributes without space between", "<p><a x=\"1\"y=\"2\"/></p>", false },
        { "mismatched end tag inside a program", "<p><a></b></p>", false },
        { "mismatched end of the document element", "<p><a/></q>", false },
        { "cut off inside a program", "<presets><program0 currentName=\"half", false },
        { "cut off after a program", "<presets><a x=\"1\"/>", false },
        { "an unterminated comment", "<p><!-- <a/></p>", false },
        { "a '<' inside an attribute", "<p><a x=\"<\"/></p>", false },
        { "a byte order mark", "\xef\xbb\xbf<p><a/></p>", false },
        { "empty text", "", false },
        { "no document element", "   ", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto text = juce::String::fromUTF8 (c.text);
        // The byte count leaves out the terminating null, so scan has to stop by the size it is
        // given. A wrong answer here does not stop the case, and the entries are still compared
        // below.
        EXPECT_EQ (ProgramList::scan (text.toRawUTF8(), text.getNumBytesAsUTF8()).splittable, c.splittable);

        ProgramList list;
        list.load (text);
        expectSameAsWholeParse (list, text);
    }
}

TEST (ProgramList, LoadingAgainForgetsTheEarlierDocumentAndItsRenames)
{
    ProgramList list;
    list.load ("<p><a n=\"first\"/></p>");
    // The rename is written into the list's own element, so a list that kept that element after
    // the next load would still answer "renamed".
    list.getEntry (0)->setAttribute ("n", "renamed");

    // This document has a second child where the first had none, which gives the last check an
    // entry 1 that has to disappear.
    list.load ("<p><b n=\"second\"/><c/></p>");
    ASSERT_NE (list.getEntry (0), nullptr);
    EXPECT_EQ (list.getEntry (0)->getStringAttribute ("n"), "second");
    EXPECT_NE (list.getEntry (1), nullptr);

    // A document cut off inside an attribute has no whole parse, so both entries must be null and
    // not fall back on the previous document.
    list.load ("<p><a n=\"half");
    EXPECT_EQ (list.getEntry (0), nullptr);
    EXPECT_EQ (list.getEntry (1), nullptr);
}

TEST (ProgramList, ThreadsAskingForTheSameProgramAtOnceGetOneElement)
{
    // Hosts read program names from threads of their own; the first reads parse the entry.
    for (int round = 0; round < 20; ++round)
    {
        // A new list each round means the entry has not been parsed yet when the threads start,
        // which is the moment under test.
        ProgramList list;
        list.loadStatic (VelloranResources::FactoryPrograms_xml, (size_t) VelloranResources::FactoryPrograms_xmlSize);

        // Each thread writes only its own slot, so the array needs no lock.
        std::array<const juce::XmlElement*, 4> seen {};
        std::vector<std::thread> threads;

        // The slot and round numbers are captured by value because t moves on while earlier
        // threads may not have run yet.
        for (size_t t = 0; t < seen.size(); ++t)
            threads.emplace_back ([&list, &seen, t, round] { seen[t] = list.getEntry (round % ProgramList::numPrograms); });

        // Joining comes before any slot is read; without it the checks below would race with the
        // writes.
        for (auto& thread : threads)
            thread.join();

        // Four nulls would also be equal to one another, so the first must be shown to be an
        // element.
        ASSERT_NE (seen[0], nullptr);

        for (const auto* element : seen)
            EXPECT_EQ (element, seen[0]);
    }
}

} // namespace velloran::test
