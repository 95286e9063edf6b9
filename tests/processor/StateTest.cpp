/*
 * Checks how settings are saved and restored in three forms: the binary chunk a host stores, the
 * XML element inside it and the program file on disk. The chunk is a marker, a length, one line of
 * XML and a zero byte, while the file spreads the same kind of element over several lines. An
 * element takes effect only if it has a non-empty currentName, and its values then pass through
 * the parameters to the engine. Saving and successful loading both clear settingsEdited.
 */
#include "ProcessorFixture.h"

namespace velloran::test
{

static juce::MemoryBlock stateOf (VelloranAudioProcessor& processor)
{
    // This also clears settingsEdited, so a test that cares about an earlier edit must read the
    // flag first.
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// The length is given separately from the text so that a test can make it wrong. With empty text
// and no terminator the result is the bare 8-byte header.
static juce::MemoryBlock chunk (juce::uint32 magic, juce::int32 length, const juce::String& text, bool terminator = true)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt (length);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());

    if (terminator)
        out.writeByte (0);

    return out.getMemoryBlock();
}

TEST (StateChunk, HasTheMagicLengthOneLineOfXmlAndATerminator)
{
    VelloranAudioProcessor processor;
    const auto block = stateOf (processor);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());

    // More than 9 bytes means there is text besides the 8-byte header and the terminator, so the
    // subtractions below leave a positive length.
    ASSERT_GT (block.getSize(), 9u);
    // The marker 0x21324356 is stored low byte first.
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // The stored length counts the text alone: the block size less 8 bytes of header and 1 of
    // terminator.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) block.getSize() - 9);
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    // The order of attributes is part of the check: the four plain settings come first and the
    // parameters follow, ending with P59_parGain.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VELLORAN_4.0 uiHeight=\"0\" currentProgram=\"0\" "
                                  "currentName=\"Many Monks\" disableAlert=\"0\" parPopulation=\"0.8333333134651184\" "
                                  "parPersonSelected=\"0.03333333507180214\" parGlobalWet=\"0.46484375\" "
                                  "parGlobalDry=\"0.3659547567367554\" parRandLower=\"0.0\" parRandUpper=\"1.0\" parSolo=\"0.0\" "
                                  "parAxis=\"0.0\" parAllpassSpread=\"0.2849999964237213\" parPitchAll=\"0.5\" "))
        << text.substring (0, 400);
    // The text after the last space is the last attribute together with the end of the element.
    const auto lastAttribute = text.fromLastOccurrenceOf (" ", false, false);
    EXPECT_TRUE (lastAttribute.startsWith ("P59_parGain=\"") && lastAttribute.endsWith ("\"/>")) << lastAttribute;
}

TEST (StateChunk, NumbersUseTheXmlWritersDoubleForm)
{
    struct Case { double value; const char* text; };
    // These texts pin down how JUCE prints a double; a change there would alter the saved states.
    // 50.0f / 60.0f is rounded to float before it is widened, which gives 0.8333333134651184 and
    // not 0.8333333333333334.
    const Case cases[] = {
        { 0.0, "0.0" },
        { 1.0, "1.0" },
        { 0.5, "0.5" },
        { 0.46484375, "0.46484375" },
        { (double) (50.0f / 60.0f), "0.8333333134651184" },
        { (double) (2.0f / 60.0f), "0.03333333507180214" },
    };

    for (const auto& c : cases)
    {
        juce::XmlElement element ("x");
        element.setAttribute ("v", c.value);
        EXPECT_EQ (element.getStringAttribute ("v"), c.text);
    }
}

TEST (StateChunk, RoundTripRestoresEverySettingBitForBit)
{
    VelloranAudioProcessor source;
    scrambleParameters (source, 42);
    // The characters &, <, > and quotes have a meaning in XML, so the name comes back intact only
    // if they are escaped.
    source.setCurrentName ("Edited & <renamed> \"crowd\"");
    // Written straight to the field, because setCurrentProgram could load program 7 over the
    // scrambled values.
    source.currentProgram = 7;
    source.disableAlert = 1;
    source.uiHeight = 640;
    const auto expected = parameterValues (source);
    const auto block = stateOf (source);
    EXPECT_FALSE (source.settingsEdited);

    VelloranAudioProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());

    const auto actual = parameterValues (restored);
    ASSERT_EQ (actual.size(), expected.size());

    // Compared without tolerance: the text form must carry enough digits to give back the same
    // float.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (actual[i], expected[i]) << "parameter " << i;

    EXPECT_EQ (restored.getCurrentName(), source.getCurrentName());
    EXPECT_EQ (restored.getCurrentProgram(), 7);
    EXPECT_EQ (restored.disableAlert, 1);
    EXPECT_EQ (restored.uiHeight, 640);
    EXPECT_TRUE (restored.programLoaded);
    EXPECT_FALSE (restored.settingsEdited);
}

TEST (StateChunk, BrokenChunksChangeNothing)
{
    const auto goodText = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VELLORAN_4.0 currentName=\"x\" parGlobalWet=\"0.1\"/>");

    struct Case { const char* what; juce::MemoryBlock data; };
    std::vector<Case> cases;
    cases.push_back ({ "empty", {} });
    // The header alone: four marker bytes and four length bytes.
    cases.push_back ({ "eight bytes", chunk (0x21324356, 0, {}, false) });
    // This case and the next two carry good text, so only the marker or the length can be the
    // reason for refusing them.
    cases.push_back ({ "wrong magic", chunk (0x21324357, goodText.getNumBytesAsUTF8(), goodText) });
    cases.push_back ({ "zero length", chunk (0x21324356, 0, goodText) });
    cases.push_back ({ "negative length", chunk (0x21324356, -5, goodText) });
    cases.push_back ({ "not XML", chunk (0x21324356, 20, "this is not xml at all") });
    cases.push_back ({ "no attributes", chunk (0x21324356, 22, "<VELLORAN_4.0></VELLORAN_4.0>") });

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VelloranAudioProcessor processor;
        // A new processor already has this set, so it is cleared to show whether a chunk was
        // taken.
        processor.programLoaded = false;
        const auto before = parameterValues (processor);
        processor.setStateInformation (c.data.getData(), (int) c.data.getSize());
        EXPECT_EQ (parameterValues (processor), before);
        EXPECT_EQ (processor.getCurrentName(), "Many Monks");
        EXPECT_FALSE (processor.programLoaded);
    }
}

TEST (StateChunk, ALengthPastTheEndIsReadUpToTheEnd)
{
    const juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VELLORAN_4.0 currentName=\"Long\" parGlobalWet=\"0.25\"/>");
    // The length claims far more than the chunk holds. The text is complete before the end, so the
    // settings still load.
    const auto data = chunk (0x21324356, 100000, text);

    VelloranAudioProcessor processor;
    processor.setStateInformation (data.getData(), (int) data.getSize());
    EXPECT_EQ (processor.getCurrentName(), "Long");
    EXPECT_FLOAT_EQ (normalisedValue (processor, "parGlobalWet"), 0.25f);
}

TEST (StateChunk, GettingTheStateClearsSettingsEdited)
{
    VelloranAudioProcessor processor;
    setNormalised (processor, "parGlobalDry", 0.7f);
    ASSERT_TRUE (processor.settingsEdited);
    // The returned block is dropped; only the effect on the flag matters.
    stateOf (processor);
    EXPECT_FALSE (processor.settingsEdited);
}

//==============================================================================
TEST (SettingsElement, AnEmptyOrMissingNameChangesNothingAtAll)
{
    // The other attributes are well formed and differ from a new processor's values, so one that
    // slipped through would show.
    for (const auto* xml : { "<VELLORAN_4.0 uiHeight=\"300\" currentProgram=\"4\" currentName=\"\" disableAlert=\"1\" parGlobalWet=\"0.1\"/>",
                             "<VELLORAN_4.0 uiHeight=\"300\" currentProgram=\"4\" disableAlert=\"1\" parGlobalWet=\"0.1\"/>" })
    {
        SCOPED_TRACE (xml);
        VelloranAudioProcessor processor;
        processor.programLoaded = false;
        setNormalised (processor, "parGlobalDry", 0.6f);
        const auto before = parameterValues (processor);

        const auto element = juce::parseXML (xml);
        processor.setStateFromXml (element.get());

        EXPECT_EQ (processor.uiHeight, 0);
        EXPECT_EQ (processor.getCurrentProgram(), 0);
        EXPECT_EQ (processor.getCurrentName(), "Many Monks");
        EXPECT_EQ (processor.disableAlert, 0);
        EXPECT_EQ (parameterValues (processor), before);
        EXPECT_FALSE (processor.programLoaded);
        // The edit to parGlobalDry still counts, because an ignored element does not clear the
        // flag either.
        EXPECT_TRUE (processor.settingsEdited);
    }
}

TEST (SettingsElement, AppliesAnyTagClampsValuesAndIgnoresStrangers)
{
    VelloranAudioProcessor processor;
    // Not zero, so that a kept value can be told from a reset to 0.
    processor.disableAlert = 1;
    setNormalised (processor, "P4_parGain", 0.3f);

    // The tag name does not matter. 1.5 is limited to 1 and -0.25 to 0. parSomethingElse is no
    // parameter and P60 lies one past the last person, P59, so both are passed over.
    const auto element = juce::parseXML ("<OLD_STATE currentName=\"Hand edited\" parGlobalWet=\"1.5\" parGlobalDry=\"-0.25\" "
                                         "parSomethingElse=\"0.7\" P60_parPan=\"0.1\" P3_parPan=\"0.125\"/>");
    processor.setStateFromXml (element.get());

    EXPECT_EQ (processor.getCurrentName(), "Hand edited");
    EXPECT_EQ (processor.getCurrentProgram(), 0);        // absent: 0
    EXPECT_EQ (processor.uiHeight, 0);                   // absent: 0
    EXPECT_EQ (processor.disableAlert, 1);               // absent: left as it was
    EXPECT_EQ (normalisedValue (processor, "parGlobalWet"), 1.0f);
    EXPECT_EQ (normalisedValue (processor, "parGlobalDry"), 0.0f);
    EXPECT_EQ (normalisedValue (processor, "P3_parPan"), 0.125f);
    EXPECT_FLOAT_EQ (normalisedValue (processor, "P4_parGain"), 0.3f);  // no attribute: kept
    EXPECT_TRUE (processor.programLoaded);
    EXPECT_FALSE (processor.settingsEdited);
}

TEST (SettingsElement, ValuesReachTheEngineThroughTheParameters)
{
    VelloranAudioProcessor processor;
    const auto element = juce::parseXML ("<VELLORAN_4.0 currentName=\"n\" parPopulation=\"0.2\" P2_parGain=\"1.0\"/>");
    processor.setStateFromXml (element.get());
    // 0.2 times 60 gives 12. Below, full gain for one person is 0.5 in the engine, not 1.
    EXPECT_EQ (processor.getEngine().getPopulation(), 12);
    EXPECT_FLOAT_EQ (processor.getEngine().getPerson (2).gain, 0.5f);
}

//==============================================================================
TEST (ProgramFile, UsesTheWritersTextLayoutWithCrLfLines)
{
    VelloranAudioProcessor processor;
    const auto text = processor.createProgramFileText();

    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<VELLORAN_4.0 uiHeight=\"0\" currentProgram=\"0\""));
    EXPECT_TRUE (text.endsWith ("/>\r\n"));
    // With the CR LF pairs taken out, no single CR or LF may be left over.
    EXPECT_FALSE (text.replace ("\r\n", "").containsAnyOf ("\r\n"));

    // Lines break once the attributes on a line pass 60 characters; continuation lines line
    // their attributes up after the tag name.
    auto lines = juce::StringArray::fromTokens (text, "\n", "");
    lines.removeEmptyStrings();
    ASSERT_GT (lines.size(), 10);
    const juce::String indent (juce::String::repeatedString (" ", juce::String ("<VELLORAN_4.0 ").length()));

    // Starts past the declaration and the line with the opening tag, as those have no indent.
    for (int i = 3; i < lines.size(); ++i)
    {
        const auto line = lines[i].trimCharactersAtEnd ("\r");
        EXPECT_TRUE (line.startsWith (indent)) << line;
        // Rules out a deeper indent, which startsWith alone would accept.
        EXPECT_NE (line[indent.length()], ' ') << line;
        const auto attributes = line.substring (indent.length());
        // A line breaks after the attribute that takes it past 60, so the whole line may be
        // longer, but without its last attribute it must fit. 50 characters, a space and an
        // attribute of 25 make an allowed line of 76.
        EXPECT_LE (attributes.upToLastOccurrenceOf (" ", false, false).length(), 60) << line;
    }
}

TEST (ProgramFile, SavedAndLoadedFilesCarryTheSettings)
{
    // TemporaryFile deletes the file when it goes out of scope, also when an ASSERT leaves the
    // test early.
    juce::TemporaryFile temporary (".pgm");
    const auto file = temporary.getFile();

    VelloranAudioProcessor source;
    scrambleParameters (source, 3);
    source.setCurrentName ("Saved");
    // Set directly, so that no program is loaded over the scrambled values and 12 can come back
    // only from the file.
    source.currentProgram = 12;
    ASSERT_TRUE (source.saveProgramFile (file));
    EXPECT_FALSE (source.settingsEdited);

    VelloranAudioProcessor loaded;
    setNormalised (loaded, "parGlobalWet", 0.9f);
    ASSERT_TRUE (loaded.loadProgramFile (file));
    EXPECT_EQ (parameterValues (loaded), parameterValues (source));
    EXPECT_EQ (loaded.getCurrentName(), "Saved");
    EXPECT_EQ (loaded.getCurrentProgram(), 12);
    EXPECT_FALSE (loaded.settingsEdited);
}

TEST (ProgramFile, AMissingOrBrokenFileChangesNoSetting)
{
    juce::TemporaryFile broken (".pgm");
    ASSERT_TRUE (broken.getFile().replaceWithText ("<VELLORAN_4.0 currentName=\"half"));

    // The first file exists but cannot be parsed; the second path counts on no file of that name
    // being in the temporary directory.
    for (const auto& file : { broken.getFile(), juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no-such-velloran.pgm") })
    {
        VelloranAudioProcessor processor;
        setNormalised (processor, "parGlobalWet", 0.9f);
        const auto before = parameterValues (processor);
        EXPECT_FALSE (processor.loadProgramFile (file));
        EXPECT_EQ (parameterValues (processor), before);
        EXPECT_EQ (processor.getCurrentName(), "Many Monks");
        // setNormalised marked an edit, and the failed load still clears the mark. This differs
        // from setStateFromXml, which leaves it set when the element has no name.
        EXPECT_FALSE (processor.settingsEdited);
    }
}

} // namespace velloran::test
