/*
 * Drives a processor through its factory program list and compares the names, values and flags it
 * ends up with against the expected table, the program's own list entry and the settings the
 * processor writes. Most tests select, rename or load something and then read the processor back,
 * often against parameter values taken just before. Where an effect shows only in the sound, a
 * second processor with the same history serves as the control. Each test builds its own
 * processor, so a rename or an emptied list does not reach the next test.
 */
#include "ProgramTestSupport.h"

namespace velloran::test
{

TEST (FactoryProgramList, ListsEveryProgramWithItsNamePopulationAndSelectedPerson)
{
    VelloranAudioProcessor processor;
    ASSERT_EQ (processor.getNumPrograms(), (int) factoryTable.size());
    // One past the last valid index: the name comes back empty.
    EXPECT_EQ (processor.getProgramName ((int) factoryTable.size()), "");

    // From program 0, visit 1 to 31 and then 0 again, so that every choice is a change.
    for (int step = 1; step <= (int) factoryTable.size(); ++step)
    {
        // With 32 programs, step 32 gives 32 % 32 = 0. Starting at step 0 would choose the program
        // a new processor already stands on, and that path keeps the values instead of applying
        // them.
        const auto index = step % (int) factoryTable.size();
        const auto& row = factoryTable[(size_t) index];
        SCOPED_TRACE (row.name);

        EXPECT_EQ (processor.getProgramName (index), row.name);

        // A nonzero height is planted before each choice, so finding 0 afterwards shows that
        // choosing the program cleared it.
        processor.uiHeight = 480;
        processor.setCurrentProgram (index);

        EXPECT_EQ (processor.getCurrentProgram(), index);
        EXPECT_EQ (processor.getCurrentName(), row.name);
        EXPECT_EQ (processor.uiHeight, 0);
        EXPECT_EQ (processor.getPopulation(), row.population);
        EXPECT_EQ (processor.getPersonSelected(), row.selected);
        EXPECT_FALSE (processor.settingsEdited);
    }
}

TEST (FactoryProgramList, ANewInstanceStartsOnManyMonksWithItsGivenValues)
{
    // Each value is held as text because it is compared twice as text, in the list entry and in
    // the written settings, and once as a number. The population's 0.8333 of 60 people is the 50
    // checked below.
    static const std::pair<const char*, const char*> givenValues[] {
        { "parPopulation", "0.8333333134651184" },  { "parPersonSelected", "0.03333333507180214" },
        { "parGlobalWet", "0.46484375" },           { "parGlobalDry", "0.3659547567367554" },
        { "parRandLower", "0.0" },                  { "parRandUpper", "1.0" },
        { "parSolo", "0.0" },                       { "parAllpassSpread", "0.2849999964237213" },
        { "parPitchAll", "0.5" },                   { "parReverbWet", "0.5311110019683838" },
        { "parReverbSize", "0.4466669857501984" },  { "parReverbHighCut", "0.7755560278892517" },
        { "parReverbLowCut", "0.1044439971446991" }, { "parActive", "1.0" },
        { "parBassCut", "0.0" },                    { "parAxis", "0.0" },
        { "P0_parPitchShift", "0.7773972749710083" }, { "P0_parPitchModGain", "0.0" },
        { "P0_parPitchModSpeed", "0.09924300014972687" }, { "P0_parDelayTime", "0.3079850077629089" },
        { "P0_parDelayModGain", "0.1612800061702728" }, { "P0_parDelayModSpeed", "0.1458220034837723" },
        { "P0_parPan", "0.6567567586898804" },      { "P0_parGain", "0.5" },
    };

    VelloranAudioProcessor processor;

    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getCurrentName(), "Many Monks");
    EXPECT_FALSE (processor.settingsEdited);
    EXPECT_TRUE (processor.programLoaded);
    EXPECT_EQ (processor.getPopulation(), 50);
    EXPECT_EQ (processor.getPersonSelected(), 2);

    const auto* entry = processor.programList.getEntry (0);
    ASSERT_NE (entry, nullptr);

    juce::XmlElement written ("settings");
    processor.writeStateToXml (written);

    for (const auto& [id, text] : givenValues)
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (entry->getStringAttribute (id), text);
        EXPECT_EQ (written.getStringAttribute (id), text);
        // The text is read as a double and narrowed to float. Exact equality works because the
        // digits given are enough to come back to the same float.
        EXPECT_EQ (normalisedValue (processor, id), (float) juce::String (text).getDoubleValue());
    }
}

TEST (FactoryProgramList, ChoosingTheCurrentProgramAgainKeepsEveryValueButSilencesTheRoom)
{
    // Bodiless Robot rings in a room while its people fall silent within milliseconds, so
    // whatever sounds half a second after a burst is the reverb's tail.
    constexpr int program = 5;
    // Both processors get the same program and the same burst. They differ in what follows: one
    // has a value edited and its program chosen again, the other is not touched.
    VelloranAudioProcessor chosenAgain, leftAlone;
    juce::AudioBuffer<float> burst (2, (int) (0.3 * renderRate));
    juce::Random random (7);

    // The fixed seed gives the same noise on each run. A draw from 0 to 1 is stretched to -1 to 1
    // and scaled by 0.25, so a draw of 0.5 becomes 0. The copy below puts the same signal in both
    // channels.
    for (int i = 0; i < burst.getNumSamples(); ++i)
        burst.setSample (0, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));

    burst.copyFrom (1, 0, burst, 0, 0, burst.getNumSamples());

    juce::AudioBuffer<float> silence (2, (int) (0.5 * renderRate));
    silence.clear();

    for (auto* processor : { &chosenAgain, &leftAlone })
    {
        processor->setCurrentProgram (program);
        render (*processor, burst, 0.5);
    }

    // Moves one value away from the program's own, so that applying the program again would show
    // up as a difference from the values taken next.
    chosenAgain.getParameterById ("parGlobalDry")->setValueNotifyingHost (0.9f);
    const auto edited = parameterValues (chosenAgain);
    // Lowered by hand, since a real program change could raise it again: it must still be down
    // after the call below.
    chosenAgain.programLoaded = false;

    chosenAgain.setCurrentProgram (program);

    EXPECT_EQ (parameterValues (chosenAgain), edited);
    EXPECT_FALSE (chosenAgain.programLoaded);
    EXPECT_FALSE (chosenAgain.settingsEdited);
    // The settle timer runs even though no value was applied.
    EXPECT_TRUE (chosenAgain.isSettleTimerRunning());

    // Both continue without preparing again, so only the reverb reset tells them apart.
    auto continueWithSilence = [&] (VelloranAudioProcessor& processor)
    {
        // Works on a copy because processBlock writes its output over its input; the shared
        // silence must still be silent for the second processor.
        juce::AudioBuffer<float> audio (silence);
        juce::MidiBuffer midi;

        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            // The block refers to the samples of the audio buffer without copying them, so the
            // output collects there for the level measurement. The last block is shortened to the
            // samples that remain.
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, audio.getNumSamples() - start));
            processor.processBlock (block, midi);
        }

        return rmsDb (audio, 0, audio.getNumSamples());
    };

    const auto ringing = continueWithSilence (leftAlone);
    const auto reset = continueWithSilence (chosenAgain);

    // The control must be heard first, or a quiet result would prove nothing. The second limit is
    // relative: a tail at -40 dB requires the reset room to lie below -100 dB.
    EXPECT_GT (ringing, -80.0);
    EXPECT_LT (reset, ringing - 60.0);
}

TEST (FactoryProgramList, AnIndexOutsideTheListIsKeptAndChangesNoValue)
{
    VelloranAudioProcessor processor;
    processor.setCurrentProgram (3);
    const auto before = parameterValues (processor);

    for (int index : { 32, -1, 1000 })
    {
        SCOPED_TRACE (index);
        processor.setCurrentProgram (index);

        // The index itself is stored as given, while the current name stays that of program 3, the
        // last one really applied. The three cases are one past the end, below the start and far
        // outside.
        EXPECT_EQ (processor.getCurrentProgram(), index);
        EXPECT_EQ (processor.getProgramName (index), "");
        EXPECT_EQ (processor.getCurrentName(), "Hello Planet!");
        EXPECT_EQ (parameterValues (processor), before);
    }
}

TEST (FactoryProgramList, ARenameGoesToTheCurrentProgramWhateverIndexIsGiven)
{
    VelloranAudioProcessor processor;
    processor.setCurrentProgram (2);
    // Program 2 is current, so index 7 is ignored and program 7 keeps its name.
    processor.changeProgramName (7, "Our Chant");

    EXPECT_EQ (processor.getCurrentName(), "Our Chant");
    EXPECT_EQ (processor.getProgramName (2), "Our Chant");
    EXPECT_EQ (processor.getProgramName (7), "Choirish");

    // Going to another program and back shows that the new name is stored in the list, and not
    // just held as the current name.
    processor.setCurrentProgram (7);
    EXPECT_EQ (processor.getCurrentName(), "Choirish");

    processor.setCurrentProgram (2);
    EXPECT_EQ (processor.getCurrentName(), "Our Chant");

    // The list belongs to the instance: a new one has the factory name again.
    EXPECT_EQ (VelloranAudioProcessor().getProgramName (2), "Stadium Chant");
}

TEST (FactoryProgramList, ADocumentThatDoesNotParseLeavesTheListEmpty)
{
    VelloranAudioProcessor processor;
    processor.setCurrentProgram (4);
    const auto before = parameterValues (processor);

    // The real document cut off halfway, as a damaged resource would be.
    const auto document = committedDocument();
    // Half the bytes leave the root element unclosed, so the parse fails. The number of programs
    // still reads 32 afterwards, because it does not depend on what was loaded.
    processor.loadFactoryPrograms (juce::String::fromUTF8 (static_cast<const char*> (document.getData()), (int) document.getSize() / 2));

    EXPECT_EQ (processor.getNumPrograms(), 32);

    for (int index = 0; index < 32; ++index)
        EXPECT_EQ (processor.getProgramName (index), "") << "program " << index;

    // With no entry to apply, the index moves to 9 but the name and values remain those of program
    // 4, chosen before the list was emptied.
    processor.setCurrentProgram (9);
    EXPECT_EQ (processor.getCurrentProgram(), 9);
    EXPECT_EQ (processor.getCurrentName(), "Alien Ripper");
    EXPECT_EQ (parameterValues (processor), before);
    EXPECT_FALSE (processor.settingsEdited);

    // The rename reaches the current name alone; the list has no entry 9 that could hold it.
    processor.changeProgramName (9, "Renamed");
    EXPECT_EQ (processor.getCurrentName(), "Renamed");
    EXPECT_EQ (processor.getProgramName (9), "");
}

} // namespace velloran::test
