/*
 * Follows the spread from its setting to the sound: an amount yields sixteen primes, the engine
 * turns them into section lengths at its sample rate, and each section delays by its length in an
 * all-pass loop. Tables pin the primes and lengths, a difference equation checks one section
 * sample by sample, and buffer tests cover reserving, clearing and extreme lengths. The last test
 * renders whole engines with and without spread.
 */
#include "EngineTestSupport.h"
#include "SpreadAllpass.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace velloran;

namespace
{
    using Sixteen = std::array<int, numSpreadSections>;

    std::vector<int> engineSpreadLengths (const CrowdEngine& engine)
    {
        std::vector<int> lengths;

        for (int s = 0; s < numSpreadSections; ++s)
            lengths.push_back (engine.getSpreadLength (s));

        return lengths;
    }

    // Gives the table the same type as the engine's lengths, so that one EXPECT_EQ compares and
    // prints all sixteen.
    std::vector<int> asVector (const Sixteen& values)    { return { values.begin(), values.end() }; }
}

TEST (SpreadAllpass, PrimesMatchTheTableAndDoNotDependOnTheRate)
{
    // Repeats are allowed: 541 appears twice in a row, and 2203 opens both rows.
    const Sixteen primesAtZero { 2203, 1487, 1237, 967, 373, 673, 541, 541,
                                 2203, 1777, 1223, 1009, 449, 431, 277, 127 };
    const Sixteen primesAtOne { 602197, 389047, 251567, 162671, 104827, 68141, 44111, 28687,
                                602197, 389357, 251561, 162703, 104891, 67891, 43867, 28277 };

    SquareFracRandom random;
    EXPECT_EQ (drawSpreadPrimes (0.0f, random), primesAtZero);
    EXPECT_EQ (drawSpreadPrimes (1.0f, random), primesAtOne);

    // Reseeded every time: the same amount gives the same primes after any other draw.
    random.next();
    EXPECT_EQ (drawSpreadPrimes (0.0f, random), primesAtZero);
}

TEST (SpreadAllpass, LengthsAt44kAnd48kMatchTheTable)
{
    struct Case
    {
        float rate;
        float amount;
        Sixteen lengths;
    };

    // Lengths are cut, not rounded: the prime 127 gives about 2.80 samples at 44100 Hz and 3.05 at
    // 48000 Hz, so the table has 2 and 3.
    const Case cases[] {
        { 44100.0f, 0.0f, { 48, 32, 27, 21, 8, 14, 11, 11, 48, 39, 26, 22, 9, 9, 6, 2 } },
        { 44100.0f, 1.0f, { 13278, 8578, 5547, 3586, 2311, 1502, 972, 632, 13278, 8585, 5546, 3587, 2312, 1496, 967, 623 } },
        { 48000.0f, 0.0f, { 52, 35, 29, 23, 8, 16, 12, 12, 52, 42, 29, 24, 10, 10, 6, 3 } },
        // The primes of v = 1 at 48000 Hz: n · 5.0000006e-7 · 48000, truncated.
        { 48000.0f, 1.0f, { 14452, 9337, 6037, 3904, 2515, 1635, 1058, 688, 14452, 9344, 6037, 3904, 2517, 1629, 1052, 678 } },
    };

    for (const auto& c : cases)
    {
        auto engine = test::makeEngine();
        engine->prepare (c.rate, c.rate);
        engine->applyGlobal (GlobalParameter::allpassSpread, c.amount);
        EXPECT_EQ (engineSpreadLengths (*engine), asVector (c.lengths)) << c.rate << " Hz, v = " << c.amount;
    }
}

TEST (SpreadAllpass, ImpulseResponseIsTheSchroederAllpassWithUnitEnergy)
{
    constexpr int length = 37;
    constexpr double g = SpreadAllpass::feedbackGain;

    SpreadAllpass section;
    section.setLength (length);

    // Oracle: y[n] = -g·x[n] + x[n-L] + g·y[n-L], straight from the difference equation.
    constexpr int numSamples = 40 * length;
    std::vector<double> x (numSamples, 0.0), y (numSamples, 0.0);
    x[0] = 1.0;
    double energy = 0.0;

    for (int n = 0; n < numSamples; ++n)
    {
        // Before the first full delay there is no past to read, and the condition keeps the
        // indices from going negative.
        y[(size_t) n] = -g * x[(size_t) n] + (n >= length ? x[(size_t) (n - length)] + g * y[(size_t) (n - length)] : 0.0);
        const float out = section.step ((float) x[(size_t) n]);
        ASSERT_NEAR (out, y[(size_t) n], 1.0e-6) << "sample " << n;
        energy += (double) out * out;
    }

    // The response is -g at sample 0 and (1 - g²)·g^(k-1) at sample k·L. Its squares sum to g² +
    // (1 - g²) = 1; for g = 0.63 that is 0.3969 + 0.6031. What the cut after 40 lengths leaves out
    // is far below the tolerance.
    EXPECT_NEAR (energy, 1.0, 1.0e-6);
}

TEST (SpreadAllpass, BufferIsReservedForTheLongestLengthAndEveryChangeClears)
{
    SpreadAllpass section;
    EXPECT_EQ (section.getLength(), 8192);
    EXPECT_EQ (section.getCapacity(), 8193);
    EXPECT_EQ (section.getPosition(), 1);

    // The longest section at Everyone Spread 1: 13278 samples at 44100 Hz, 14452 at 48000 Hz.
    EXPECT_EQ (longestSpreadLength (44100.0f), 13278);
    EXPECT_EQ (longestSpreadLength (48000.0f), 14452);
    // The capacity is one more than the longest length. Later length changes must fit into this
    // room.
    section.reserve (longestSpreadLength (44100.0f));
    EXPECT_EQ (section.getCapacity(), 13279);

    section.setLength (100);
    EXPECT_FLOAT_EQ (section.getGain(), 0.63f);
    EXPECT_EQ (section.getPosition(), 1);
    section.setLength (13278);
    EXPECT_EQ (section.getCapacity(), 13279);

    // A length beyond the reserved room is cut to fit instead of growing the buffer.
    section.setLength (20000);
    EXPECT_EQ (section.getLength(), 13278);
    EXPECT_EQ (section.getCapacity(), 13279);

    // More steps than the section is long, so the whole delay holds signal before it is cleared.
    for (int n = 0; n < 20000; ++n)
        section.step (1.0f);

    const int position = section.getPosition();
    section.clear();
    // Clearing leaves the position where it was, whereas setLength puts it back to 1.
    EXPECT_EQ (section.getPosition(), position);
    EXPECT_EQ (section.getLastOutput(), 0.0f);

    // Silence in, silence out: every position up to the length was cleared.
    for (int n = 0; n < 13279; ++n)
        ASSERT_EQ (section.step (0.0f), 0.0f) << "sample " << n;
}

TEST (SpreadAllpass, ShortestLengthsStayInsideTheBuffer)
{
    // With so short a delay the position has nowhere to advance to and must come back to 0 after
    // every step.
    for (const int length : { 0, 1 })
    {
        SpreadAllpass section;
        section.setLength (length);

        for (int n = 0; n < 10; ++n)
        {
            section.step (1.0f);
            EXPECT_EQ (section.getPosition(), 0);
        }
    }
}

TEST (SpreadAllpass, StageSmearsTheCrowdButKeepsItsLevel)
{
    auto renderLeft = [] (float spread)
    {
        auto engine = test::makeEngine();
        engine->applyGlobal (GlobalParameter::allpassSpread, spread);
        std::srand (1);  // the same start phases for both engines
        engine->prepare (44100.0f, 44100.0f);
        auto channels = test::Channels::fromSignal (test::makeNoise (5 * 44100), 2);
        test::renderInBlocks (*engine, channels);
        return channels.data[0];
    };

    const auto plain = renderLeft (0.0f);
    const auto spread = renderLeft (1.0f);
    // The first second is left out so that the start-up does not count; the other four are
    // compared.
    const int start = 44100, length = 4 * 44100;

    std::vector<float> difference (plain.size());

    for (size_t n = 0; n < plain.size(); ++n)
        difference[n] = spread[n] - plain[n];

    EXPECT_NEAR (test::rms (spread.data() + start, length) / test::rms (plain.data() + start, length), 1.0, 0.03);
    // Guards against a spread that does nothing, which would pass the level check with a
    // difference of zero. Two unrelated signals of equal level would differ by about 1.41 times
    // that level, so half of it is a modest demand.
    EXPECT_GT (test::rms (difference.data() + start, length), 0.5 * test::rms (plain.data() + start, length));
}
