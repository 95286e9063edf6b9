/*
 * Checks the committed document of factory programs from the outside in: the embedded bytes, the
 * text layout, the order of elements and attributes, and last the numbers themselves. The first
 * three compare the document with the embedded resource, JUCE's XML writer and the parameter
 * tables. The last sends each program through a processor and compares the settings it writes with
 * the document's text.
 */
#include "ProgramTestSupport.h"

#include "ParameterTable.h"
#include "VelloranResources.h"

namespace velloran::test
{

namespace
{

juce::String committedText()
{
    const auto bytes = committedDocument();
    // The size is passed along because the block holds plain file bytes, with no promise of a
    // terminating zero.
    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
}

/** Attribute names in the order the document stores them. */
juce::StringArray documentAttributeOrder()
{
    juce::StringArray names { "currentProgram", "currentName" };

    // parAxis is skipped here and added after all the people, since the document stores it last
    // whatever its place in the table.
    for (const auto& row : ParameterTable::globalRows)
        if (juce::String (row.id) != "parAxis")
            names.add (row.id);

    for (int person = 0; person < ParameterTable::numPeople; ++person)
        for (const auto& row : ParameterTable::personRows)
            names.add (ParameterTable::personParameterId (person, row.id));

    names.add ("parAxis");
    return names;
}

} // namespace

TEST (ProgramDocument, TheModuleEmbedsTheCommittedDocument)
{
    const auto bytes = committedDocument();
    ASSERT_GT (bytes.getSize(), 0u);
    // The sizes must agree before the comparison, which would otherwise read past the end of the
    // shorter block.
    ASSERT_EQ ((size_t) VelloranResources::FactoryPrograms_xmlSize, bytes.getSize());
    EXPECT_EQ (std::memcmp (VelloranResources::FactoryPrograms_xml, bytes.getData(), bytes.getSize()), 0);
}

TEST (ProgramDocument, IsLaidOutExactlyAsTheXmlWriterLaysItOut)
{
    const auto text = committedText();

    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<presets>\r\n  <program0 "));
    EXPECT_TRUE (text.endsWith ("\r\n</presets>\r\n"));

    const auto bytes = committedDocument();
    const auto* data = static_cast<const char*> (bytes.getData());

    for (size_t i = 0; i < bytes.getSize(); ++i)
    {
        if (data[i] == '\n')
        {
            // The test for i > 0 comes first so that a line feed at byte 0 fails here instead of
            // reading before the data.
            ASSERT_TRUE (i > 0 && data[i - 1] == '\r') << "a line ends without a carriage return at byte " << i;
        }
    }

    // Written again with the default text format, the parsed document gives the same text:
    // indentation, line wrapping after 60 characters of attributes, and line ends.
    const auto parsed = juce::XmlDocument::parse (text);
    ASSERT_NE (parsed, nullptr);
    // Compared inside EXPECT_TRUE, a mismatch is reported without printing both whole documents.
    EXPECT_TRUE (parsed->toString() == text);
}

TEST (ProgramDocument, EveryProgramHoldsItsIndexNameAndAllParametersInDocumentOrder)
{
    const auto root = juce::XmlDocument::parse (committedText());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "presets");
    // Stops on a wrong count, so that getChildElement finds an element for each index in the loop
    // below.
    ASSERT_EQ (root->getNumChildElements(), (int) factoryTable.size());

    const auto expectedOrder = documentAttributeOrder();
    // 2 leading names, 16 global parameters and 60 people with 8 parameters each: 2 + 16 + 480 =
    // 498.
    ASSERT_EQ (expectedOrder.size(), 498);

    for (int index = 0; index < (int) factoryTable.size(); ++index)
    {
        const auto* entry = root->getChildElement (index);
        SCOPED_TRACE (factoryTable[(size_t) index].name);

        EXPECT_EQ (entry->getTagName(), "program" + juce::String (index));
        EXPECT_EQ (entry->getStringAttribute ("currentProgram"), juce::String (index));
        EXPECT_EQ (entry->getStringAttribute ("currentName"), factoryTable[(size_t) index].name);

        juce::StringArray order;

        for (int a = 0; a < entry->getNumAttributes(); ++a)
            order.add (entry->getAttributeName (a));

        // Comparing whole lists catches a missing, an extra and a misplaced attribute alike.
        EXPECT_EQ (order, expectedOrder);
    }
}

TEST (ProgramDocument, EveryValueIsWrittenAsTheSettingsWriterWritesIt)
{
    // Applying a program and writing the settings back must reproduce each number's text:
    // the value is exactly a parameter's value, in the writer's own form.
    VelloranAudioProcessor processor;

    for (int index = 0; index < (int) factoryTable.size(); ++index)
    {
        SCOPED_TRACE (factoryTable[(size_t) index].name);
        // Makes each choice a real change. A new processor already stands on program 0, and
        // choosing the current program again would not apply its values.
        processor.currentProgram = -1;
        processor.setCurrentProgram (index);

        juce::XmlElement written ("settings");
        processor.writeStateToXml (written);
        const auto* entry = processor.programList.getEntry (index);

        for (auto* parameter : processor.getParameters())
        {
            const auto& id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->paramID;
            // Both sides are compared as text, so a number that is equal but written with other
            // digits fails too.
            ASSERT_EQ (entry->getStringAttribute (id), written.getStringAttribute (id)) << id;
        }
    }
}

} // namespace velloran::test
