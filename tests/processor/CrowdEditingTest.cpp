/*
 * Checks how the processor's calls for editing the crowd read and write its parameters. Each test
 * builds its own processor, sets normalised values or calls a setter, then compares what reads
 * back, usually for exact equality. People are numbered 0 to 59 and have eight parameters each,
 * which personValues returns in the order of personBaseIds. Where a call must leave parameters
 * alone, the test takes a snapshot first and compares it afterwards, so an unwanted change fails
 * just as a missing one does.
 */
#include "ProcessorFixture.h"

namespace velloran::test
{

// The order is part of the tests: position k here is the k in the mode lists of
// EachModeChangesExactlyItsParameters, and it must match the order of one person's eight values in
// parameterValues, or the slice compared for person 20 would differ without any randomising.
static const char* const personBaseIds[] = { "parPitchShift", "parPitchModGain", "parPitchModSpeed", "parDelayTime",
                                             "parDelayModGain", "parDelayModSpeed", "parPan", "parGain" };

static std::vector<float> personValues (VelloranAudioProcessor& processor, int person)
{
    std::vector<float> values;

    for (auto* id : personBaseIds)
        values.push_back (normalisedValue (processor, ParameterTable::personParameterId (person, id)));

    return values;
}

TEST (CrowdEditing, IntegerReadingsTruncateThePlainValue)
{
    VelloranAudioProcessor processor;

    struct Case { const char* id; float normalised; int expected; };
    // Population and selected person scale by 60, the axis by 2, and the fraction is dropped: axis
    // 0.49 gives 0.98 and reads 0, 0.999 gives 1.998 and reads 1. For 0.8333333134651184 the exact
    // product is about 49.9999988, which single precision rounds to 50 before the cut; in double
    // precision it would read 49.
    const Case cases[] = {
        { "parPopulation", 1.0f, 60 },
        { "parPopulation", 0.5f, 30 },
        { "parPopulation", 0.8333333134651184f, 50 },
        { "parPopulation", 0.0f, 0 },
        { "parPersonSelected", 1.0f, 60 },
        { "parPersonSelected", 0.03333333507180214f, 2 },
        { "parAxis", 0.0f, 0 },
        { "parAxis", 0.49f, 0 },
        { "parAxis", 0.5f, 1 },
        { "parAxis", 0.75f, 1 },
        { "parAxis", 0.999f, 1 },
        { "parAxis", 1.0f, 2 },
    };

    for (const auto& c : cases)
    {
        setNormalised (processor, c.id, c.normalised);
        // Any id other than the two named here is read through getPersonSelected, so a new id in
        // the table needs its own branch.
        const auto reading = juce::String (c.id) == "parPopulation" ? processor.getPopulation()
                           : juce::String (c.id) == "parAxis"       ? processor.getAxisType()
                                                                    : processor.getPersonSelected();
        EXPECT_EQ (reading, c.expected) << c.id << " at " << c.normalised;
    }
}

TEST (CrowdEditing, SettingAWholeNumberReadsItBack)
{
    VelloranAudioProcessor processor;

    // n / 60 has no exact float for many n, and a product landing just below n would truncate to n
    // - 1. Trying each whole number catches a single bad one. The selected person may be 60 too,
    // one past the last person.
    for (int n = 0; n <= 60; ++n)
    {
        processor.setPopulation (n);
        EXPECT_EQ (processor.getPopulation(), n);
        processor.setPersonSelected (n);
        EXPECT_EQ (processor.getPersonSelected(), n);
    }

    processor.setPopulation (50);
    EXPECT_EQ (normalisedValue (processor, "parPopulation"), 50.0f / 60.0f);
    // Values outside 0 to 60 are clamped to the nearer end, not refused: 75 reads back as 60 and
    // -3 as 0.
    processor.setPopulation (75);
    EXPECT_EQ (processor.getPopulation(), 60);
    processor.setPopulation (-3);
    EXPECT_EQ (processor.getPopulation(), 0);
}

TEST (CrowdEditing, TheAxisTypeChoosesWhichParametersArePlotted)
{
    VelloranAudioProcessor processor;

    struct Case { float axis; const char* x; const char* y; };
    const Case cases[] = {
        { 0.0f, "parPan", "parPitchShift" },
        { 0.75f, "parPan", "parDelayTime" },
        { 1.0f, "parDelayTime", "parPitchShift" },
    };

    for (const auto& c : cases)
    {
        setNormalised (processor, "parAxis", c.axis);
        juce::String x, y;
        processor.getAxisParameterIds (x, y);
        EXPECT_EQ (x, c.x);
        EXPECT_EQ (y, c.y);

        // The two coordinates differ, so swapped axes would fail. Both 0.25 and 0.75 are exact in
        // binary, which allows the comparison without a tolerance.
        processor.setPersonPosition (4, { 0.25f, 0.75f });
        EXPECT_EQ (normalisedValue (processor, juce::String ("P4_") + c.x), 0.25f);
        EXPECT_EQ (normalisedValue (processor, juce::String ("P4_") + c.y), 0.75f);
        EXPECT_EQ (processor.getPersonPosition (4), juce::Point<float> (0.25f, 0.75f));
    }
}

TEST (CrowdEditing, PositionsOfPeopleOutsideTheCrowdReadZeroAndChangeNothing)
{
    VelloranAudioProcessor processor;
    const auto before = parameterValues (processor);

    // One below the first person, the first index past the last, and one far beyond.
    for (int person : { -1, 60, 1000 })
    {
        EXPECT_EQ (processor.getPersonPosition (person), juce::Point<float>());
        processor.setPersonPosition (person, { 0.1f, 0.9f });
    }

    EXPECT_EQ (parameterValues (processor), before);
}

TEST (CrowdEditing, RandomisingEveryoneChangesOnlyThePopulation)
{
    VelloranAudioProcessor processor;
    processor.setPopulation (12);
    std::vector<std::vector<float>> before;

    for (int person = 0; person < 60; ++person)
        before.push_back (personValues (processor, person));

    processor.randomisePeople (true, 0);

    int changed = 0;

    // Counts people, not parameters: a person is changed once any of the eight values differs, and
    // each of the twelve must be.
    for (int person = 0; person < 12; ++person)
        changed += personValues (processor, person) != before[(size_t) person] ? 1 : 0;

    EXPECT_EQ (changed, 12);

    for (int person = 12; person < 60; ++person)
        EXPECT_EQ (personValues (processor, person), before[(size_t) person]) << person;

    EXPECT_EQ (processor.getPopulation(), 12);
}

TEST (CrowdEditing, RandomisingOneChangesTheSelectedPersonEvenOutsideThePopulation)
{
    VelloranAudioProcessor processor;
    processor.setPopulation (5);
    processor.setPersonSelected (20);
    const auto before = parameterValues (processor);

    processor.randomisePeople (false, 0);

    const auto after = parameterValues (processor);

    for (size_t i = 0; i < after.size(); ++i)
    {
        // parameterValues holds 16 other values first, then eight per person, so person 20 owns
        // indices 176 to 183. A parameter added ahead of the people shifts this range and the
        // slice below.
        const bool personTwenty = i >= (size_t) (16 + 8 * 20) && i < (size_t) (16 + 8 * 21);

        if (! personTwenty)
        {
            EXPECT_EQ (after[i], before[i]) << i;
        }
    }

    // The slice runs from 176 up to but not including 184, the same eight values as the range
    // above. Person 20 lies beyond the population of 5, so the selection alone decides who is
    // changed.
    EXPECT_NE (personValues (processor, 20), std::vector<float> (before.begin() + 16 + 160, before.begin() + 16 + 168));

    // Selected person 60 names nobody.
    processor.setPersonSelected (60);
    const auto beforeNobody = parameterValues (processor);
    processor.randomisePeople (false, 0);
    EXPECT_EQ (parameterValues (processor), beforeNobody);
}

TEST (CrowdEditing, EachModeChangesExactlyItsParameters)
{
    // mode -> the per-person parameters (by k) that it changes
    const std::vector<std::vector<int>> modes = {
        { 0, 1, 2, 3, 4, 5, 6, 7 }, { 0, 1, 2, 3, 4, 5, 6 },
        { 0 }, { 1 }, { 2 }, { 3 }, { 4 }, { 5 }, { 6 }, { 7 },
    };

    // Modes 0 to 9 have a list: 0 changes all eight, 1 all but the gain, and 2 to 9 the single
    // parameter k = mode - 2. The values -1 and 10 lie just outside and must change nothing.
    for (int mode = -1; mode <= 10; ++mode)
    {
        SCOPED_TRACE (mode);
        VelloranAudioProcessor processor;
        processor.setPopulation (3);

        // Values the random range can never produce, so every draw shows.
        setNormalised (processor, "parRandLower", 0.0f);
        setNormalised (processor, "parRandUpper", 0.5f);

        for (int person = 0; person < 3; ++person)
            for (auto* id : personBaseIds)
                setNormalised (processor, ParameterTable::personParameterId (person, id), 0.75f);

        processor.randomisePeople (true, mode);

        for (int person = 0; person < 3; ++person)
        {
            const auto values = personValues (processor, person);

            for (int k = 0; k < 8; ++k)
            {
                // The range check has to come first: with mode -1 the cast to size_t would index
                // far past the end of modes.
                const bool expectedChange = mode >= 0 && mode < 10
                    && std::find (modes[(size_t) mode].begin(), modes[(size_t) mode].end(), k) != modes[(size_t) mode].end();
                EXPECT_EQ (values[(size_t) k] != 0.75f, expectedChange) << "person " << person << " " << personBaseIds[k];
            }
        }
    }
}

TEST (CrowdEditing, RandomisedValuesReachTheEngine)
{
    VelloranAudioProcessor processor;
    processor.setPopulation (2);
    processor.randomisePeople (true, 0);

    const auto gain = normalisedValue (processor, "P1_parGain");
    // No block is rendered before this read, so the parameter change itself must have updated the
    // engine. The gain maps 0..1 to 0.1..0.5.
    EXPECT_FLOAT_EQ (processor.getEngine().getPerson (1).gain, 0.4f * gain + 0.1f);
    const auto pan = normalisedValue (processor, "P1_parPan");
    // The pan curve keeps the ends at 0 and 1 and bends between them: a pan of 0.5 gives 0.75 -
    // 0.0625 = 0.6875.
    EXPECT_FLOAT_EQ (processor.getEngine().getPerson (1).panRight, 1.5f * pan - 0.5f * pan * pan * pan);
}

TEST (CrowdEditing, RandomValuesFollowTheRandRange)
{
    VelloranAudioProcessor processor;

    struct Case { float lower, upper, min, max; };
    // Equal bounds make min and max the same, so each draw must be exactly 0.3.
    const Case cases[] = {
        { 0.3f, 0.3f, 0.3f, 0.3f },
        { 0.2f, 0.6f, 0.2f, 0.6f },
        { 0.8f, 0.2f, 0.8f, 1.0f },   // reversed bounds run upward from lower; the parameter clamps at 1
    };

    for (const auto& c : cases)
    {
        setNormalised (processor, "parRandLower", c.lower);
        setNormalised (processor, "parRandUpper", c.upper);
        processor.setPopulation (60);
        // Mode 8 draws only the pan, k = 6, which is the one parameter read below. The bounds and
        // the population must be set before this call, since it draws at once.
        processor.randomisePeople (true, 8);

        bool sawTop = false;

        for (int person = 0; person < 60; ++person)
        {
            const auto value = normalisedValue (processor, ParameterTable::personParameterId (person, "parPan"));
            EXPECT_GE (value, c.min);
            EXPECT_LE (value, c.max);
            sawTop = sawTop || value == 1.0f;
        }

        if (c.lower > c.upper)
        {
            EXPECT_TRUE (sawTop) << "draws past 1 are clamped to 1";
        }
    }

    // The raw draw includes the lower bound but not the upper. ASSERT ends the test at the first
    // bad draw instead of reporting up to a thousand.
    for (int i = 0; i < 1000; ++i)
    {
        setNormalised (processor, "parRandLower", 0.2f);
        setNormalised (processor, "parRandUpper", 0.6f);
        const auto value = processor.randomValueInRandRange();
        ASSERT_GE (value, 0.2f);
        ASSERT_LT (value, 0.6f);
    }
}

} // namespace velloran::test
