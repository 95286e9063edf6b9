/*
 * Feeds small JSON designs to parseDesign and checks the programs or the error message that come
 * back. The helpers wrap one program of interest in a complete document, with defaults before it
 * and plain fillers after it, because a design with too few programs or missing defaults is
 * refused. The tests then cover how the rules place people, how the seed drives the random draws,
 * and what a faulty design reports.
 */
#include "ProgramDesign.h"

#include <gtest/gtest.h>

namespace velloran::design
{

namespace
{

// Supplies a value for each parameter a program leaves out. Population and selected person are
// missing here because a program gives them under keys of its own. Some tests rely on these
// numbers, such as the reverb size of 0.2.
const juce::String completeDefaults = R"({
    "global": { "parGlobalWet": 0.45, "parGlobalDry": 0.3, "parRandLower": 0.0, "parRandUpper": 1.0,
                "parSolo": 0.0, "parAxis": 0.0, "parAllpassSpread": 0.0, "parPitchAll": 0.5,
                "parReverbWet": 0.0, "parReverbSize": 0.2, "parReverbHighCut": 0.7, "parReverbLowCut": 0.1,
                "parActive": 1.0, "parBassCut": 0.0 },
    "people": { "parPitchShift": 0.5, "parPitchModGain": 0.0, "parPitchModSpeed": 0.0, "parDelayTime": 0.0,
                "parDelayModGain": 0.0, "parDelayModSpeed": 0.0, "parPan": 0.5, "parGain": 0.5 } })";

/** A whole design: the given first program, then plain fillers up to the full count. */
juce::String designWith (const juce::String& firstProgram, const juce::String& defaults = completeDefaults, int count = numPrograms)
{
    juce::StringArray programs { firstProgram };

    // Starts at 1 because the given program already counts as one. A count of numPrograms - 1
    // therefore yields a design that is one program short.
    for (int i = 1; i < count; ++i)
        programs.add (R"({ "name": "Filler )" + juce::String (i) + R"(", "population": 1, "selected": 0, "seed": 1 })");

    return R"({ "defaults": )" + defaults + R"(, "programs": [ )" + programs.joinIntoString (",\n") + " ] }";
}

// A failed parse is recorded without stopping the test, so an empty list has to be handled: a
// default program is returned, as calling front() on an empty vector is undefined.
ProgramDesign parseFirst (const juce::String& firstProgram)
{
    std::vector<ProgramDesign> programs;
    const auto result = parseDesign (designWith (firstProgram), programs);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    return programs.empty() ? ProgramDesign {} : programs.front();
}

// Indexes a person's row of values, so the order must match the order in which the parser stores
// the columns.
enum Column { pitchShift, pitchModGain, pitchModSpeed, delayTime, delayModGain, delayModSpeed, pan, gain };

} // namespace

TEST (ProgramDesign, RulesPlaceEachPersonAsDescribed)
{
    // Each per-person parameter but one gets a different rule, so one parse covers them all. Ten
    // people are in the population, but rows are filled for all numPeople, and the loop checks
    // those beyond the tenth as well.
    const auto program = parseFirst (R"({
        "name": "Rules", "population": 10, "selected": 4, "seed": 9,
        "global": { "parGlobalWet": 0.25 },
        "people": {
            "parPitchShift": { "spread": [0.2, 0.8] },
            "parPan": { "shuffle": [0.1, 0.9] },
            "parDelayTime": { "steps": [0.1, 0.2, 0.3] },
            "parGain": { "mirror": { "centre": 0.5, "range": [0.1, 0.2] } },
            "parPitchModGain": { "range": [0.3, 0.4] },
            "parDelayModGain": { "range": [0.95, 1.0], "jitter": 0.2 },
            "parPitchModSpeed": { "cycle": { "centre": 0.5, "depth": 0.25, "turns": 1 } }
        },
        "person": { "3": { "parPitchShift": 0.05 } } })");

    EXPECT_EQ (program.name, "Rules");
    EXPECT_EQ (program.population, 10);
    EXPECT_EQ (program.selected, 4);
    EXPECT_EQ (program.globals.at ("parGlobalWet"), 0.25);
    EXPECT_EQ (program.globals.at ("parReverbSize"), 0.2);

    std::vector<double> pans;

    for (int p = 0; p < numPeople; ++p)
    {
        SCOPED_TRACE (p);
        const auto& person = program.people[(size_t) p];

        // The spread runs evenly over the population with both ends included: person 0 gets 0.2,
        // person 9 gets 0.8 and person 6 gets 0.2 + 0.6 * 6 / 9 = 0.6. Person 3 is left out
        // because its own entry overrides the rule.
        if (p < 10 && p != 3)
        {
            EXPECT_NEAR (person[pitchShift], 0.2 + 0.6 * p / 9.0, 1.0e-12);
        }

        // People beyond the population have no fixed place in the spread, but they must stay
        // within its limits.
        if (p >= 10)
        {
            EXPECT_GE (person[pitchShift], 0.2);
            EXPECT_LE (person[pitchShift], 0.8);
        }

        if (p < 10)
            pans.push_back (person[pan]);

        // The steps repeat down the list: person 4 takes 4 % 3 = 1, the second step, 0.2.
        EXPECT_EQ (person[delayTime], (std::array { 0.1, 0.2, 0.3 }[(size_t) p % 3]));
        EXPECT_GE (person[pitchModGain], 0.3);
        EXPECT_LE (person[pitchModGain], 0.4);
        // A jitter of 0.2 on a value of at least 0.95 could pass 1, so this checks that the result
        // is held at the upper limit.
        EXPECT_LE (person[delayModGain], 1.0);
        // The cycle swings by its depth around its centre: 0.5 - 0.25 to 0.5 + 0.25.
        EXPECT_GE (person[pitchModSpeed], 0.25);
        EXPECT_LE (person[pitchModSpeed], 0.75);
        // No rule names this column, so it shows the default.
        EXPECT_EQ (person[delayModSpeed], 0.0);

        // Flipping the lowest bit pairs 0 with 1, 2 with 3 and so on. The two lie on opposite
        // sides of the centre at the same distance, so they add up to twice 0.5: a gain of 0.65
        // has a twin at 0.35. The distance comes from the range, 0.1 to 0.2.
        const auto twin = program.people[(size_t) (p ^ 1)][gain];
        EXPECT_NEAR (person[gain] + twin, 1.0, 1.0e-12);
        EXPECT_GE (std::abs (person[gain] - 0.5), 0.1 - 1.0e-12);
        EXPECT_LE (std::abs (person[gain] - 0.5), 0.2 + 1.0e-12);
    }

    // A person's own entry wins over the rule for that column, and the cycle begins at its centre
    // with person 0.
    EXPECT_EQ (program.people[3][pitchShift], 0.05);
    EXPECT_EQ (program.people[0][pitchModSpeed], 0.5);

    // A shuffle hands out evenly spaced values in an order the test does not know. Sorting removes
    // the order, leaving 0.1 to 0.9 in ten equal steps, each used once.
    std::sort (pans.begin(), pans.end());

    for (int k = 0; k < 10; ++k)
        EXPECT_NEAR (pans[(size_t) k], 0.1 + 0.8 * k / 9.0, 1.0e-12);
}

TEST (ProgramDesign, EachColumnDrawsFromItsOwnSeededGenerator)
{
    const juce::String program = R"({ "name": "Seeded", "population": 20, "selected": 0, "seed": 5,
        "people": { "parPitchShift": { "range": [0.0, 1.0] }, "parPan": { "range": [0.0, 1.0] } } })";

    const auto first = parseFirst (program);
    const auto again = parseFirst (program);
    // The text to be replaced must match the program above character for character; otherwise
    // replace returns it unchanged and the comparison below no longer tests a changed pan.
    const auto panChanged = parseFirst (program.replace (R"("parPan": { "range": [0.0, 1.0] })", R"("parPan": { "shuffle": [0.2, 0.3] })"));
    const auto reseeded = parseFirst (program.replace (R"("seed": 5)", R"("seed": 6)"));

    for (int p = 0; p < numPeople; ++p)
    {
        EXPECT_EQ (first.people[(size_t) p], again.people[(size_t) p]);
        // Pan now uses another rule, yet pitch keeps its values: what one column draws must not
        // shift the draws of another.
        EXPECT_EQ (first.people[(size_t) p][pitchShift], panChanged.people[(size_t) p][pitchShift]);
    }

    EXPECT_NE (first.people[0][pitchShift], reseeded.people[0][pitchShift]);
}

TEST (ProgramDesign, AFaultyDesignIsRefusedWithWhereTheFaultIs)
{
    struct Case { juce::String design, expected; };

    // The extra text follows the seed inside the object, so it has to begin with a comma.
    const auto program = [] (const juce::String& extra)
    {
        return designWith (R"({ "name": "Faulty", "population": 5, "selected": 0, "seed": 1)" + extra + " }");
    };

    // Each case pairs a design with a part of the message it must produce. The faulty program
    // comes first in its design, which is why the messages name program 0.
    const Case cases[] {
        { "{ \"programs\": [", "not valid JSON" },
        { designWith (R"({ "name": "Short", "population": 5, "selected": 0, "seed": 1 })", completeDefaults, numPrograms - 1), "one program per factory program" },
        { program (R"(, "poplation": 5)"), "program 0 \"Faulty\": unknown key \"poplation\"" },
        { program (R"(, "global": { "parPopulation": 0.5 })"), "use \"population\"" },
        { program (R"(, "global": { "parReverbWidth": 0.5 })"), "\"parReverbWidth\" is not a global parameter" },
        { program (R"(, "global": { "parGlobalWet": 1.5 })"), "parGlobalWet = 1.5 lies outside 0 to 1" },
        { program (R"(, "people": { "parPan": { "scatter": [0, 1] } })"), "program 0 \"Faulty\", parPan: unknown key \"scatter\"" },
        { program (R"(, "people": { "parPan": { "range": [0, 1], "spread": [0, 1] } })"), "not both \"range\" and \"spread\"" },
        { program (R"(, "people": { "parPan": { "range": [0.5] } })"), "range needs two numbers" },
        { program (R"(, "person": { "60": { "parPan": 0.5 } })"), "person numbers 0 to 59" },
        { program (R"(, "person": { "2": { "parWidth": 0.5 } })"), "person 2: \"parWidth\" is not a per-person parameter" },
        { designWith (R"({ "name": "Faulty", "population": 61, "selected": 0, "seed": 1 })"), "\"population\" = 61 lies outside 0 to 60" },
        { designWith (R"({ "name": "Faulty", "population": 5, "selected": 0, "seed": 1 })", R"({ "people": {} })"), "no value for \"parGlobalWet\"" },
    };

    for (const auto& c : cases)
    {
        std::vector<ProgramDesign> programs;
        const auto result = parseDesign (c.design, programs);

        EXPECT_TRUE (result.failed()) << c.expected;
        EXPECT_TRUE (result.getErrorMessage().contains (c.expected)) << result.getErrorMessage() << "\nexpected: " << c.expected;
    }
}

} // namespace velloran::design
