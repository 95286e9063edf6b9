#include "EngineTestSupport.h"
#include "TailEstimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace velloran;

namespace
{
    using Settings = std::vector<std::pair<test::Parameter, float>>;

    /** A short tail depends on where the people's shifters start (prepare draws their phases
        from rand): a reported tail must hold for all of them, so the measurement is the
        longest over several draws. */
    constexpr int startPhaseDraws = 8;

    /** How much longer than the real thing a reported tail may be. */
    constexpr double allowedRatio = 1.5;

    struct TailCase
    {
        const char* name;
        Settings settings;
        bool busyCrowd = false;
        float rate = 44100.0f;
        int numChannels = 2;
    };

    std::unique_ptr<CrowdEngine> makeEngine (const TailCase& c, unsigned startPhases)
    {
        auto engine = test::makeEngine();

        if (c.busyCrowd)
            test::applyBusyCrowd (*engine);

        for (const auto& [parameter, value] : c.settings)
            test::apply (*engine, parameter, value);

        std::srand (startPhases);
        engine->prepare (c.rate, c.rate);
        return engine;
    }

    /** Renders an impulse and silence; returns the time after which the output stays more than
        90 dB below the response's peak, and whether it is still above that after `reported`. */
    struct Measurement
    {
        double seconds = 0.0;
        bool loudAfterReported = false;
    };

    Measurement measureImpulseResponse (CrowdEngine& engine, const TailCase& c, double reported)
    {
        const auto numSamples = (int) ((reported * 1.6 + 0.25) * c.rate);
        test::Channels channels (c.numChannels, numSamples);

        for (auto& channel : channels.data)
            channel[0] = 1.0f;

        test::renderInBlocks (engine, channels);

        float peak = 0.0f;

        for (const auto& channel : channels.data)
            for (const auto x : channel)
                peak = std::max (peak, std::abs (x));

        const float quiet = peak * (float) std::pow (10.0, silenceDecibels / 20.0);
        int lastLoud = -1;

        for (const auto& channel : channels.data)
            for (int i = numSamples - 1; i > lastLoud; --i)
                if (std::abs (channel[(size_t) i]) >= quiet)
                    lastLoud = i;

        Measurement m;
        m.seconds = (lastLoud + 1) / (double) c.rate;
        m.loudAfterReported = lastLoud + 1 > (int) std::ceil (reported * c.rate);
        return m;
    }

    void expectTailReportedTruly (const TailCase& c, bool checkLength = true)
    {
        double longest = 0.0, reported = 0.0;

        for (unsigned draw = 1; draw <= (unsigned) startPhaseDraws; ++draw)
        {
            auto engine = makeEngine (c, draw);
            reported = engine->estimateTailSeconds();
            const auto measured = measureImpulseResponse (*engine, c, reported);
            EXPECT_FALSE (measured.loudAfterReported)
                << c.name << ": still above -90 dB at " << measured.seconds << " s, reported " << reported << " s (draw " << draw << ")";
            longest = std::max (longest, measured.seconds);
        }

        if (checkLength)
        {
            EXPECT_LE (reported, longest * allowedRatio)
                << c.name << ": reported " << reported << " s, the output takes " << longest << " s";
        }

        std::printf ("%-55s reported %7.3f s  measured %7.3f s  ratio %.2f\n", c.name, reported, longest, reported / longest);
    }
}

TEST (TailEstimate, CoversTheImpulseResponseAndIsNotMuchLonger)
{
    const std::vector<TailCase> cases {
        { "one centred person", {} },
        { "one person shifted up 80 Hz", { { { 0, PersonParameter::pitchShift }, 1.0f } } },
        { "one person with the longest delay and wobble", { { { 0, PersonParameter::delayTime }, 1.0f }, { { 0, PersonParameter::delayModGain }, 1.0f }, { { 0, PersonParameter::delayModSpeed }, 1.0f } } },
        { "one person, 400 Hz bass cut, small shift", { { GlobalParameter::bassCut, 1.0f }, { { 0, PersonParameter::pitchShift }, 0.52f } } },
        { "one person in a big room", { { GlobalParameter::reverbWet, 1.0f }, { GlobalParameter::reverbSize, 0.6f }, { GlobalParameter::reverbHighCut, 0.8f } } },
        { "one person, full spread", { { GlobalParameter::allpassSpread, 1.0f } } },
        { "busy crowd", {}, true },
        { "busy crowd, no room", { { GlobalParameter::reverbWet, 0.0f } }, true },
        { "busy crowd, full spread, no room", { { GlobalParameter::allpassSpread, 1.0f }, { GlobalParameter::reverbWet, 0.0f } }, true },
        { "busy crowd, largest room", { { GlobalParameter::reverbSize, 1.0f }, { GlobalParameter::reverbWet, 1.0f } }, true },
        { "busy crowd, smallest room", { { GlobalParameter::reverbSize, 0.0f }, { GlobalParameter::reverbWet, 1.0f } }, true },
        { "busy crowd, dry at full level", { { GlobalParameter::globalDry, 1.0f } }, true },
        { "busy crowd, no dry", { { GlobalParameter::globalDry, 0.0f } }, true },
        { "busy crowd, room dark and thin", { { GlobalParameter::reverbHighCut, 0.2f }, { GlobalParameter::reverbLowCut, 0.6f }, { GlobalParameter::bassCut, 1.0f } }, true },
        { "busy crowd, one person soloed", { { GlobalParameter::solo, 1.0f }, { GlobalParameter::personSelected, 7.0f } }, true },
        { "busy crowd at 48 kHz", {}, true, 48000.0f },
        { "busy crowd at 96 kHz", {}, true, 96000.0f },
        { "busy crowd in mono", {}, true, 44100.0f, 1 },
    };

    for (const auto& c : cases)
        expectTailReportedTruly (c);
}

TEST (TailEstimate, CoversARoomThatBarelyRisesAboveTheThreshold)
{
    // A crowd at a tenth of its level under a loud dry signal: the room's tail starts a few dB
    // above -90 dB and then takes a long time to cross it, so the moment it crosses hangs on a
    // few dB either way and the estimate (which errs on the long side) can be far longer. It
    // must still never be short.
    expectTailReportedTruly ({ "quiet crowd, loud dry, room near the threshold", { { GlobalParameter::globalWet, 0.1f }, { GlobalParameter::globalDry, 0.4f } }, true }, false);
}

TEST (TailEstimate, NothingButTheDryPathHasNoTail)
{
    // Nobody heard (population 0, Output Wet 0) or the engine switched off: the output of an
    // impulse is the dry impulse and nothing after it.
    const std::vector<TailCase> cases {
        { "population 0", { { GlobalParameter::population, 0.0f }, { GlobalParameter::globalDry, 0.5f } }, true },
        { "output wet 0", { { GlobalParameter::globalWet, 0.0f }, { GlobalParameter::globalDry, 0.5f } }, true },
        { "solo on someone outside the crowd", { { GlobalParameter::solo, 1.0f }, { GlobalParameter::personSelected, 60.0f }, { GlobalParameter::globalDry, 0.5f } }, true },
    };

    for (const auto& c : cases)
    {
        auto engine = makeEngine (c, 1);
        EXPECT_EQ (engine->estimateTailSeconds(), 0.0) << c.name;

        const auto measured = measureImpulseResponse (*engine, c, 0.0);
        EXPECT_LE (measured.seconds, 1.0 / c.rate) << c.name;
    }
}

TEST (TailEstimate, PluginActiveOffReportsNoTailOnceFadedOut)
{
    TailCase c { "switched off", { { GlobalParameter::active, 0.0f } }, true };
    auto engine = makeEngine (c, 1);
    EXPECT_EQ (engine->estimateTailSeconds(), 0.0);

    // A quarter of a second of fade, then the engine passes the dry input alone.
    test::Channels fade (2, (int) (0.3 * c.rate));
    test::renderInBlocks (*engine, fade);

    const auto measured = measureImpulseResponse (*engine, c, 0.0);
    EXPECT_LE (measured.seconds, 1.0 / c.rate);
}

TEST (TailEstimate, FollowsTheSettingsAsTheyChange)
{
    // No new prepare: the estimate reads what the mapping derived most recently.
    auto engine = test::makeEngine();
    test::applyBusyCrowd (*engine);
    engine->prepare (44100.0f, 44100.0f);

    engine->applyGlobal (GlobalParameter::reverbWet, 0.0f);
    engine->applyGlobal (GlobalParameter::allpassSpread, 0.0f);
    const double dryRoom = engine->estimateTailSeconds();

    engine->applyGlobal (GlobalParameter::reverbWet, 0.6f);
    const double withRoom = engine->estimateTailSeconds();

    engine->applyGlobal (GlobalParameter::reverbSize, 1.0f);
    const double biggerRoom = engine->estimateTailSeconds();

    engine->applyGlobal (GlobalParameter::allpassSpread, 1.0f);
    const double spreadToo = engine->estimateTailSeconds();

    EXPECT_GT (dryRoom, 0.0);
    EXPECT_GT (withRoom, 2.0 * dryRoom);
    EXPECT_GT (biggerRoom, 2.0 * withRoom);
    EXPECT_GT (spreadToo, biggerRoom);

    // The rate comes in through prepare: a tail is about as many seconds at any rate.
    engine->prepare (96000.0f, 96000.0f);
    EXPECT_NEAR (engine->estimateTailSeconds() / spreadToo, 1.0, 0.2);
}
