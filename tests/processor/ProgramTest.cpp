/*
 * Checks how the factory program list behaves when programs are chosen, reselected or renamed. The
 * processor keeps the current index, the current name and the list as separate state, and the
 * tests show which of them a call touches. Choosing the index that is already current applies
 * nothing, so a test that wants a reload first writes -1 into currentProgram. The last test
 * replaces the list with text that cannot be parsed.
 */
#include "ProcessorFixture.h"

namespace velloran::test
{

TEST (FactoryPrograms, NamesComeFromTheListAndNothingOutsideIt)
{
    VelloranAudioProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 32);
    EXPECT_EQ (processor.getProgramName (0), "Many Monks");
    // Indexes just past either end, 32 and -1, give an empty name.
    EXPECT_EQ (processor.getProgramName (32), "");
    EXPECT_EQ (processor.getProgramName (-1), "");
}

TEST (FactoryPrograms, ChoosingTheCurrentProgramAppliesNothingButStillSettles)
{
    VelloranAudioProcessor processor;
    setNormalised (processor, "parGlobalWet", 0.9f);
    const auto before = parameterValues (processor);

    // A new instance already has this set, so it is cleared to prove that the call leaves it
    // alone.
    processor.programLoaded = false;
    processor.setCurrentProgram (0);

    EXPECT_EQ (parameterValues (processor), before);
    EXPECT_FALSE (processor.programLoaded);
    // The value stays at 0.9 but no longer counts as an edit.
    EXPECT_FALSE (processor.settingsEdited);
    EXPECT_TRUE (processor.isSettleTimerRunning());
}

TEST (FactoryPrograms, ReapplyingTheCurrentProgramNeedsTheIndexClearedFirst)
{
    VelloranAudioProcessor processor;
    setNormalised (processor, "parGlobalWet", 0.9f);

    processor.currentProgram = -1;
    processor.setCurrentProgram (0);

    EXPECT_FLOAT_EQ (normalisedValue (processor, "parGlobalWet"), 0.46484375f);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getCurrentName(), "Many Monks");
    EXPECT_TRUE (processor.programLoaded);
}

TEST (FactoryPrograms, AnIndexOutsideTheListIsStoredAndAppliesNothing)
{
    VelloranAudioProcessor processor;
    const auto before = parameterValues (processor);

    // The index changes on each pass while the name stays that of program 0, so the two can
    // disagree.
    for (int index : { 32, 100, -5 })
    {
        processor.setCurrentProgram (index);
        EXPECT_EQ (processor.getCurrentProgram(), index);
        EXPECT_EQ (parameterValues (processor), before);
        EXPECT_EQ (processor.getCurrentName(), "Many Monks");
    }
}

TEST (FactoryPrograms, ARenameGoesToTheCurrentEntryWhateverIndexIsGiven)
{
    VelloranAudioProcessor processor;
    processor.changeProgramName (7, "Low Monks");

    EXPECT_EQ (processor.getCurrentName(), "Low Monks");
    EXPECT_EQ (processor.getProgramName (0), "Low Monks");
    // Entry 7 must keep its listed name, since the 7 passed to changeProgramName is ignored.
    EXPECT_EQ (processor.getProgramName (7), processor.programList.getEntry (7) != nullptr
                                                 ? processor.programList.getEntry (7)->getStringAttribute ("currentName")
                                                 : juce::String());

    // Coming back to the renamed program brings the new name back as the current name.
    processor.setCurrentProgram (5);
    processor.currentProgram = -1;
    processor.setCurrentProgram (0);
    EXPECT_EQ (processor.getCurrentName(), "Low Monks");

    // A name change while no program is current changes only the current name.
    processor.setCurrentProgram (40);
    processor.changeProgramName (0, "Orphan");
    EXPECT_EQ (processor.getCurrentName(), "Orphan");
    EXPECT_EQ (processor.getProgramName (0), "Low Monks");
}

TEST (FactoryPrograms, AnUnparsableDocumentGivesAnEmptyList)
{
    VelloranAudioProcessor processor;
    // The text breaks off inside an attribute, so parsing fails and the old entries are dropped,
    // not kept.
    processor.loadFactoryPrograms ("<presets><program0 currentName=\"half");
    const auto before = parameterValues (processor);

    // The count does not come from the list: it stays 32 with no entries.
    EXPECT_EQ (processor.getNumPrograms(), 32);
    EXPECT_EQ (processor.getProgramName (0), "");

    processor.currentProgram = -1;
    processor.setCurrentProgram (0);
    // The index is accepted although there is no entry to apply.
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (parameterValues (processor), before);

    processor.changeProgramName (0, "Still named");
    EXPECT_EQ (processor.getCurrentName(), "Still named");
    EXPECT_EQ (processor.getProgramName (0), "");
}

} // namespace velloran::test
