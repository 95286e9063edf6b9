/*
 * Pins the processor's parameter list as a host sees it, and the link from each parameter to the
 * engine. Each test builds its own processor, so no values carry over between tests. The first
 * three check sampled rows, parameter types and the id pattern; the fourth checks conversion
 * between values and text. The last moves the parameters one at a time and compares engine
 * snapshots taken before and after. All of them rely on one layout: 16 global parameters, then
 * eight for each of 60 people, so person p's parameter k sits at 16 + 8 * p + k.
 */
#include "ProcessorFixture.h"
#include "RoomReverb.h"

namespace velloran::test
{

// One row of the expected table. The range and default are in plain units, not the 0 to 1 scale
// that hosts use.
struct ExpectedParameter
{
    int index;
    const char* id;
    const char* name;
    float start, end, defaultPlain;
};

TEST (ParameterTable, EveryRowHasItsIdNameRangeAndDefault)
{
    VelloranAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // 16 + 60 * 8 = 496. This is an assertion that stops the test, because the rows below index
    // the list directly, up to 495.
    ASSERT_EQ (parameters.size(), 496);

    // A sample, not the full list: all the globals, the whole of person 0, then single rows
    // further on. The pan rows spell out the layout: 16 + 8 * 3 + 6 = 46 is the seventh parameter
    // of person 3. The last row, 495 = 16 + 8 * 59 + 7, is the end of the list.
    const ExpectedParameter expected[] = {
        { 0,   "parPopulation",       "Population",          0, 60, 1.0f },
        { 1,   "parPersonSelected",   "Person Selected",     0, 60, 1.0f },
        { 2,   "parGlobalWet",        "Output Wet",          0, 1,  0.5f },
        { 3,   "parGlobalDry",        "Output Dry",          0, 1,  0.0f },
        { 4,   "parRandLower",        "Rand Lower",          0, 1,  0.0f },
        { 5,   "parRandUpper",        "Rand Upper",          0, 1,  1.0f },
        { 6,   "parSolo",             "Solo",                0, 1,  0.0f },
        { 7,   "parAxis",             "Axis type",           0, 2,  0.0f },
        { 8,   "parAllpassSpread",    "Everyone Spread",     0, 1,  0.0f },
        { 9,   "parPitchAll",         "Everyone Frequency",  0, 1,  0.5f },
        { 10,  "parReverbWet",        "Reverb Wet",          0, 1,  0.0f },
        { 11,  "parReverbSize",       "Reverb Size",         0, 1,  0.0f },
        { 12,  "parReverbHighCut",    "Reverb High Cut",     0, 1,  0.0f },
        { 13,  "parReverbLowCut",     "Reverb Low Cut",      0, 1,  0.0f },
        { 14,  "parActive",           "Plug-in Active",      0, 1,  1.0f },
        { 15,  "parBassCut",          "Bass Cut",            0, 1,  0.0f },
        { 16,  "P0_parPitchShift",    "P0_Pitch Shift",      0, 1,  0.5f },
        { 17,  "P0_parPitchModGain",  "P0_Pitch Mod Gain",   0, 1,  0.0f },
        { 18,  "P0_parPitchModSpeed", "P0_Pitch Mod Speed",  0, 1,  0.0f },
        { 19,  "P0_parDelayTime",     "P0_Delay Time",       0, 1,  0.0f },
        { 20,  "P0_parDelayModGain",  "P0_Delay Mod Gain",   0, 1,  0.0f },
        { 21,  "P0_parDelayModSpeed", "P0_Delay Mod Speed",  0, 1,  0.0f },
        { 22,  "P0_parPan",           "P0_Pan",              0, 1,  0.5f },
        { 23,  "P0_parGain",          "P0_Gain",             0, 1,  0.5f },
        { 24,  "P1_parPitchShift",    "P1_Pitch Shift",      0, 1,  0.5f },
        { 16 + 8 * 3 + 6, "P3_parPan", "P3_Pan",             0, 1,  0.5f },
        { 16 + 8 * 5 + 6, "P5_parPan", "P5_Pan",             0, 1,  0.5f },
        { 16 + 8 * 10 + 6, "P10_parPan", "P10_Pan",          0, 1,  0.5f },
        { 495, "P59_parGain",         "P59_Gain",            0, 1,  0.5f },
    };

    for (const auto& row : expected)
    {
        SCOPED_TRACE (row.id);
        // The list hands out base-class pointers; the id and the range belong to the ranged type.
        // A null here ends the test before it is dereferenced.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[row.index]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->paramID, row.id);
        EXPECT_EQ (parameter->getName (100), row.name);
        EXPECT_EQ (parameter->getVersionHint(), 0);
        EXPECT_EQ (parameter->getNormalisableRange().start, row.start);
        EXPECT_EQ (parameter->getNormalisableRange().end, row.end);
        // The two-state switch steps from off to on; every other range is continuous and linear.
        EXPECT_EQ (parameter->getNormalisableRange().interval, juce::String (row.id) == "parBassCut" ? 1.0f : 0.0f);
        EXPECT_EQ (parameter->getNormalisableRange().skew, 1.0f);
        // The parameter reports its default normalised, so the plain one is converted first:
        // Population's 1 in a range of 0 to 60 becomes 1/60.
        EXPECT_FLOAT_EQ (parameter->getDefaultValue(), parameter->convertTo0to1 (row.defaultPlain));
        EXPECT_EQ (parameter->getLabel(), "");
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
        EXPECT_FALSE (parameter->isOrientationInverted());
        EXPECT_EQ (parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
    }
}

TEST (ParameterTable, OnlyBassCutIsATwoStateParameter)
{
    VelloranAudioProcessor processor;

    for (auto* parameter : processor.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const bool isBool = dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr;
        const bool isFloat = dynamic_cast<juce::AudioParameterFloat*> (parameter) != nullptr;
        EXPECT_EQ (isBool, ranged->paramID == "parBassCut") << ranged->paramID;
        // Exactly one of the two casts must succeed. A parameter of a third type would make both
        // false and fail here.
        EXPECT_NE (isBool, isFloat) << ranged->paramID;
    }
}

TEST (ParameterTable, PersonIdsFollowOnePatternWithoutLeadingZeros)
{
    VelloranAudioProcessor processor;
    const char* baseIds[] = { "parPitchShift", "parPitchModGain", "parPitchModSpeed", "parDelayTime",
                              "parDelayModGain", "parDelayModSpeed", "parPan", "parGain" };

    for (int person = 0; person < 60; ++person)
        for (int k = 0; k < 8; ++k)
        {
            // For example, person 5 with k = 6 gives 16 + 40 + 6 = 62, which must carry the id
            // P5_parPan.
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[16 + 8 * person + k]);
            EXPECT_EQ (parameter->paramID, "P" + juce::String (person) + "_" + baseIds[k]);
        }

    // A padded number is a different id, so the lookup finds nothing.
    EXPECT_EQ (processor.getParameterById ("P05_parPan"), nullptr);
    EXPECT_EQ (processor.parameters.state.getType().toString(), "VELLORAN_4.0");
}

TEST (ParameterTable, ValueTextShowsSevenDecimalsAndBassCutShowsOnOff)
{
    VelloranAudioProcessor processor;
    auto text = [&] (const char* id, float normalised)
    {
        // Takes a normalised value, while the text shows the plain one: 0.5 on Axis type, whose
        // range is 0 to 2, reads 1.0000000. The 100 is the maximum text length.
        return processor.getParameterById (id)->getText (normalised, 100);
    };

    EXPECT_EQ (text ("parGlobalWet", 0.5f), "0.5000000");
    EXPECT_EQ (text ("parPopulation", 1.0f / 60.0f), "1.0000000");
    EXPECT_EQ (text ("parPopulation", 1.0f), "60.0000000");
    EXPECT_EQ (text ("parAxis", 0.5f), "1.0000000");
    EXPECT_EQ (text ("parBassCut", 0.0f), "Off");
    EXPECT_EQ (text ("parBassCut", 1.0f), "On");
    // The way back, from text to a normalised value. Output Wet runs from 0 to 1, so both scales
    // agree here.
    EXPECT_FLOAT_EQ (processor.getParameterById ("parGlobalWet")->getValueForText ("0.25"), 0.25f);
}

// Each host parameter is linked to its engine setting once, when the processor is built. A
// change made by the host reaches that setting and no other: not another person's, not another
// of the person's own, not a global one.
TEST (ParameterTable, EveryParameterMovesItsOwnEngineSettingAndNoOther)
{
    VelloranAudioProcessor processor;
    const auto& engine = processor.getEngine();
    const auto& parameters = processor.getParameters();

    // In host order: what each of a person's eight parameters moves.
    const auto personSnapshot = [&engine] (int person)
    {
        // The position in this vector must equal k in the parameter layout, because the loop below
        // compares the two numbers directly.
        const auto s = engine.getPerson (person);
        return std::vector<float> { s.shiftCoefficient, s.pitchModDepth, s.pitchModCoefficient, (float) s.targetDelay,
                                    s.delayModDepth, s.delayModCoefficient, s.panRight, s.gain };
    };

    // In host order; Rand Lower, Rand Upper and Axis type (4, 5, 7) have nothing in the engine.
    const auto globalSnapshot = [&engine]
    {
        const auto& reverb = engine.getReverb();
        // Slot g must belong to parameter g. The constant zeros hold slots 4, 5 and 7 so that the
        // later ones keep their numbers, and they can never differ between snapshots.
        return std::vector<double> { (double) engine.getPopulation(), (double) engine.getPersonSelected(), engine.getWetGain(),
                                     engine.getDryGain(), 0.0, 0.0, engine.isSoloOn() ? 1.0 : 0.0, 0.0,
                                     engine.getSpreadAmount(), engine.getPitchAllCoefficient(), reverb.getWetGain(),
                                     reverb.getDecayPerSample(), reverb.getHighCutPole(), reverb.getLowCutPole(),
                                     engine.getActiveStep(), engine.getBassCutCoefficient (0) };
    };

    const auto everyone = [&]
    {
        std::vector<std::vector<float>> people;

        for (int person = 0; person < 60; ++person)
            people.push_back (personSnapshot (person));

        return people;
    };

    // Far from where the parameter stands, so that the setting must move.
    const auto moveFar = [] (juce::AudioProcessorParameter* parameter)
    {
        // A value of exactly 0.5 goes to 0, so every starting value moves by at least half the
        // range.
        parameter->setValueNotifyingHost (parameter->getValue() < 0.5f ? 1.0f : 0.0f);
    };

    // Moves are not undone, so each pass starts from what the earlier ones left and takes fresh
    // snapshots.
    for (int index = 0; index < 16; ++index)
    {
        SCOPED_TRACE (parameters[index]->getName (100));
        const auto before = globalSnapshot();
        const auto peopleBefore = everyone();
        moveFar (parameters[index]);
        const auto after = globalSnapshot();

        // Moving Solo (6) must change slot 6 alone; moving Rand Lower (4) must change no slot at
        // all.
        for (size_t g = 0; g < before.size(); ++g)
            EXPECT_EQ (after[g] != before[g], (int) g == index && index != 4 && index != 5 && index != 7) << "setting " << g;

        EXPECT_EQ (everyone(), peopleBefore);
    }

    for (int person = 0; person < 60; ++person)
    {
        for (int k = 0; k < 8; ++k)
        {
            SCOPED_TRACE (parameters[16 + 8 * person + k]->getName (100));
            const auto globalsBefore = globalSnapshot();
            // Starts as the state before the move and becomes the expected result further down.
            auto expected = everyone();
            moveFar (parameters[16 + 8 * person + k]);
            const auto after = everyone();

            // Checks this person's own eight settings: field k must differ and the other seven
            // must not.
            for (size_t field = 0; field < 8; ++field)
                EXPECT_EQ (after[(size_t) person][field] != expected[(size_t) person][field], (int) field == k) << "field " << field;

            // The moved person's row has just been checked field by field, so it is taken over as
            // it is. The comparison that follows then fails only if one of the other 59 people
            // changed.
            expected[(size_t) person] = after[(size_t) person];
            EXPECT_EQ (after, expected);
            EXPECT_EQ (globalSnapshot(), globalsBefore);
        }
    }
}

} // namespace velloran::test
