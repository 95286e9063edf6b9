/*
 * Checks the bass cut's feedback coefficient, 1 - 2π·corner / rate, through the engine, then
 * compares the filter's output with a one-pole high-pass worked out in double. The corner comes
 * from the switch and the rate from prepare, so a change of either must give a new coefficient.
 */
#include "BassCutFilter.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace velloran;

TEST (BassCutFilter, CoefficientFollowsTheSwitchAndTheRate)
{
    struct Case
    {
        float rate;
        float bassCut;
        float expected;
    };

    // 314.15927 is 2π·50 and 2513.2742 is 2π·400; at 44100 Hz the first gives 1 - 0.00712 =
    // 0.99288.
    const Case cases[] {
        { 44100.0f, 0.0f, 0.99288f },
        { 44100.0f, 1.0f, 0.94301f },
        { 48000.0f, 0.0f, 1.0f - 314.15927f / 48000.0f },
        { 48000.0f, 1.0f, 1.0f - 2513.2742f / 48000.0f },
    };

    for (const auto& c : cases)
    {
        auto engine = test::makeEngine();
        engine->applyGlobal (GlobalParameter::bassCut, c.bassCut);
        engine->prepare (c.rate, c.rate);

        for (int channel = 0; channel < 2; ++channel)
            EXPECT_NEAR (engine->getBassCutCoefficient (channel), c.expected, 1.0e-5) << c.rate << " Hz, bass cut " << c.bassCut;
    }
}

TEST (BassCutFilter, ComputesWithItsOwnRateUntilPrepared)
{
    // Before the first prepare the filters keep the rate they were built with, 48000 Hz.
    CrowdEngine engine;
    engine.applyGlobal (GlobalParameter::bassCut, 1.0f);
    EXPECT_FLOAT_EQ (engine.getBassCutCoefficient (0), 1.0f - 2513.2742f / 48000.0f);

    engine.prepare (44100.0f, 44100.0f);
    EXPECT_FLOAT_EQ (engine.getBassCutCoefficient (1), 1.0f - 2513.2742f / 44100.0f);
}

TEST (BassCutFilter, MatchesTheOnePoleHighPassAndKeepsItsStateAcrossACornerChange)
{
    BassCutFilter filter;
    filter.setSampleRate (44100.0f);

    double x1 = 0.0, y1 = 0.0;

    for (int n = 0; n < 2000; ++n)
    {
        // Switching the corner halfway must not clear the state: the oracle never does.
        if (n == 1000)
            filter.setCorner (BassCutFilter::highCorner);

        // Read afresh for each sample, so the oracle takes the new corner at sample 1000 too, just
        // as the input jumps from -0.25 to 0.5.
        const double r = filter.getCoefficient();
        const double x = (n % 100) < 50 ? 0.5 : -0.25;
        const double y = r * y1 + (x - x1);
        x1 = x;
        y1 = y;

        ASSERT_NEAR (filter.process ((float) x), y, 1.0e-5) << "sample " << n;
    }
}
