/*
 * Renders sines, noise and silence through a prepared engine and measures what comes out: level,
 * frequency, delay, fades and the room's stored energy. Parameters set before prepare are in force
 * without a fade, while those set afterwards show how the engine moves between states. Tests that
 * compare two renders seed std::rand just before prepare, so both engines start alike. Rendering
 * works in place, so a buffer holds the input before the call and the output after it. The last
 * tests watch memory allocation, the clip level and changes made from another thread.
 */
#include "AllocationCounter.h"
#include "EngineTestSupport.h"
#include "RoomReverb.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <thread>

using namespace velloran;

namespace
{
    constexpr double rate = 44100.0;

    /** |H| of the 50 Hz bass cut, y = R·y1 + x - x1, at one frequency. */
    double bassCutMagnitude (double frequency, double r)
    {
        // One sample of delay as a rotation on the unit circle. At 0 Hz it is 1 and the numerator
        // vanishes, so a constant offset is removed completely.
        const auto z1 = std::polar (1.0, -2.0 * std::numbers::pi * frequency / rate);
        return std::abs ((1.0 - z1) / (1.0 - r * z1));
    }

    std::unique_ptr<CrowdEngine> preparedEngine (int randomSeed = 1)
    {
        auto engine = test::makeEngine();
        // Seeded right before prepare, so whatever prepare draws from std::rand is the same from
        // run to run.
        std::srand ((unsigned) randomSeed);
        engine->prepare ((float) rate, (float) rate);
        return engine;
    }
}

TEST (CrowdEngineRender, OneCentredPersonIsTheInputScaledBy1_03ThroughTheBassCut)
{
    // Defaults: one person, gain 0.3, pan 0.6875, no shift, Output Wet 0.5, bass cut at 50 Hz.
    constexpr double personGain = 5.0 * 1.0 * 0.3 * 0.6875;

    // 30 Hz lies below the 50 Hz corner and comes out at about half level, so this row tests the
    // filter; at 1000 and 5000 Hz the gain of 1.03125 shows almost alone.
    for (const double frequency : { 30.0, 100.0, 1000.0, 5000.0 })
    {
        auto engine = preparedEngine();
        auto channels = test::Channels::fromSignal (test::makeSine (frequency, rate, 66150, 0.5f), 2);
        test::renderInBlocks (*engine, channels);

        // For a sine of 0.5 this is 0.5156 times the filter's magnitude.
        const double expected = 0.5 * personGain * bassCutMagnitude (frequency, engine->getBassCutCoefficient (0));

        for (int c = 0; c < 2; ++c)
        {
            // The fit uses the last half second, after one second for the filters to settle.
            const auto fit = test::fitSine (channels.data[(size_t) c].data(), 44100, 22050, frequency, rate);
            EXPECT_NEAR (fit.amplitude / expected, 1.0, 0.005) << frequency << " Hz, channel " << c;
        }

        // Around sample 32768 the read goes through the ring's guard position: the sine must
        // run on without a glitch.
        const float* left = channels.data[0].data();
        const int start = 32768 - 2000, length = 4000;
        const auto fit = test::fitSine (left, start, length, frequency, rate);
        const double w = 2.0 * std::numbers::pi * frequency / rate;
        double worst = 0.0;

        // The fitted sine is extended over the stretch from sample 30768 to 34767. A single wrong
        // read would stand out as a peak here, while the fit itself, spread over 4000 samples,
        // would hardly change.
        for (int n = start; n < start + length; ++n)
            worst = std::max (worst, std::abs (left[n] - fit.amplitude * std::sin (w * n + fit.phase)));

        EXPECT_LT (worst, 1.0e-3 * fit.amplitude) << frequency << " Hz";
    }
}

TEST (CrowdEngineRender, BlockGainIsFiveOverRootPopulationOrFiveForSolo)
{
    struct Case
    {
        float population;
        float solo;
        double blockGain;
    };

    // The square root keeps the loudness of a growing crowd about level, as unrelated voices add
    // up in power. Solo leaves one voice, so the population of 4 must not lower its gain.
    const Case cases[] { { 4.0f, 0.0f, 5.0 / 2.0 }, { 9.0f, 0.0f, 5.0 / 3.0 }, { 4.0f, 1.0f, 5.0 } };

    for (const auto& c : cases)
    {
        // Person 0 hard left, everyone else hard right: the left channel is person 0 alone.
        auto engine = test::makeEngine();
        engine->applyGlobal (GlobalParameter::population, c.population);
        engine->applyGlobal (GlobalParameter::solo, c.solo);
        engine->applyGlobal (GlobalParameter::personSelected, 0.0f);
        // Hard left has a pan gain of exactly 1, so the 0.6875 of the centre does not appear in
        // the expected level: population 4 gives 0.5 · 2.5 · 0.3 = 0.375 before the filter.
        engine->applyPerson (0, PersonParameter::pan, 0.0f);

        for (int p = 1; p < CrowdEngine::numPeople; ++p)
            engine->applyPerson (p, PersonParameter::pan, 1.0f);

        engine->prepare ((float) rate, (float) rate);

        auto channels = test::Channels::fromSignal (test::makeSine (1000.0, rate, 66150, 0.5f), 2);
        test::renderInBlocks (*engine, channels);

        const double expected = 0.5 * c.blockGain * 0.3 * bassCutMagnitude (1000.0, engine->getBassCutCoefficient (0));
        const auto fit = test::fitSine (channels.data[0].data(), 44100, 22050, 1000.0, rate);
        EXPECT_NEAR (fit.amplitude / expected, 1.0, 0.005) << "population " << c.population << ", solo " << c.solo;

        if (c.solo != 0.0f)
        {
            // Exactly 0 and not just small: the others are not rendered at all, and the soloed
            // person's right gain is 0.
            EXPECT_EQ (test::rms (channels.data[1].data(), 66150), 0.0) << "the soloed person is hard left";
        }
    }
}

TEST (CrowdEngineRender, WobblesSwingThePitchByTheirDepth)
{
    struct Case
    {
        const char* what;
        // This control is set to 1 for person 0, and deviationHz is the swing expected to each
        // side of 1000 Hz.
        PersonParameter depth;
        double deviationHz;
    };

    // Pitch Mod Gain 1 adds 0.01 to the shifter coefficient: 0.01·44100 / 2π Hz. Delay Mod
    // Gain 1 swings the delay by 550 samples at 0.1 Hz: a Doppler shift of
    // 1000 Hz · 550 · 2π · 0.1 / 44100.
    const Case cases[] {
        { "pitch wobble", PersonParameter::pitchModGain, 0.01 * rate / (2.0 * std::numbers::pi) },
        { "delay wobble", PersonParameter::delayModGain, 1000.0 * 550.0 * 2.0 * std::numbers::pi * 0.1 / rate },
    };

    for (const auto& c : cases)
    {
        auto engine = test::makeEngine();
        engine->applyPerson (0, c.depth, 1.0f);
        engine->applyPerson (0, PersonParameter::delayTime, 0.05f);  // 734 samples, so the wobble never reaches 0
        engine->prepare ((float) rate, (float) rate);

        // Twelve seconds: more than a whole turn of the slowest wobble (0.1 Hz).
        const int total = 12 * (int) rate;
        auto channels = test::Channels::fromSignal (test::makeSine (1000.0, rate, total, 0.5f), 2);
        test::renderInBlocks (*engine, channels);

        // Frequency every 50 ms from upward zero crossings, placed by linear interpolation.
        const auto& out = channels.data[0];
        const int window = 2205;
        double lowest = 1.0e9, highest = 0.0;

        // The first second is skipped, which leaves eleven for the ten-second turn. The strict
        // bound also keeps the look-ahead to sample n + 1 inside the buffer.
        for (int start = (int) rate; start + window < total; start += window)
        {
            double first = -1.0, last = -1.0;
            int crossings = 0;

            for (int n = start; n < start + window; ++n)
            {
                if (out[(size_t) n] <= 0.0f && out[(size_t) n + 1] > 0.0f)
                {
                    // Places the crossing between the two samples: values of -0.02 and 0.06 give
                    // -0.02 / -0.08 = 0.25, a quarter of a sample after n. Whole samples would be
                    // too coarse to resolve a swing of a few hertz within 50 ms.
                    const double t = n + out[(size_t) n] / (double) (out[(size_t) n] - out[(size_t) n + 1]);
                    first = first < 0.0 ? t : first;
                    last = t;
                    ++crossings;
                }
            }

            // A number of crossings encloses one period fewer, hence the minus one. Measuring from
            // the first crossing to the last keeps the cut periods at the window's edges out of
            // the result.
            const double frequency = (crossings - 1) * rate / (last - first);
            lowest = std::min (lowest, frequency);
            highest = std::max (highest, frequency);
        }

        EXPECT_NEAR (highest - 1000.0, c.deviationHz, 0.05 * c.deviationHz) << c.what;
        EXPECT_NEAR (1000.0 - lowest, c.deviationHz, 0.05 * c.deviationHz) << c.what;
        std::printf ("[ figures  ] %s: %.2f to %.2f Hz, expected 1000 +- %.2f Hz\n", c.what, lowest, highest, c.deviationHz);
    }
}

TEST (CrowdEngineRender, ShiftOf100HzMoves1000HzTo1100Hz)
{
    auto engine = test::makeEngine();
    // The control spans 880 Hz around its centre, so 100 Hz is 100 / 880 above 0.5, about 0.6136.
    engine->applyGlobal (GlobalParameter::pitchAll, 0.5f + 100.0f / 880.0f);
    engine->prepare ((float) rate, (float) rate);

    auto channels = test::Channels::fromSignal (test::makeSine (1000.0, rate, 66150, 0.5f), 2);
    test::renderInBlocks (*engine, channels);

    // The window is exactly one second long, so 900, 1000 and 1100 Hz all fit in with whole
    // periods and do not leak into each other's measurement.
    const float* window = channels.data[0].data() + 22050;
    const double shifted = test::toneAmplitude (window, 44100, 1100.0, rate);
    const double original = test::toneAmplitude (window, 44100, 1000.0, rate);
    const double image = test::toneAmplitude (window, 44100, 900.0, rate);

    const double expected = 0.5 * 5.0 * 0.3 * 0.6875 * bassCutMagnitude (1100.0, engine->getBassCutCoefficient (0));
    EXPECT_NEAR (shifted / expected, 1.0, 0.01);
    // A shifter should leave only the moved tone. What remains at 1000 Hz is input that was not
    // shifted, and 900 Hz is the mirror tone on the other side, which is allowed to be stronger.
    EXPECT_LT (test::decibels (original / shifted), -80.0);
    EXPECT_LT (test::decibels (image / shifted), -40.0);

    std::printf ("[ figures  ] 1100 Hz at %.2f dB of the expected level; 1000 Hz residue %.1f dB, 900 Hz residue %.1f dB\n",
                 test::decibels (shifted / expected), test::decibels (original / shifted), test::decibels (image / shifted));
}

TEST (CrowdEngineRender, DelayTimePlacesThePersonTargetMinusOneSamplesBack)
{
    const auto input = test::makeNoise (20000);

    auto renderWithDelay = [&input] (float delayTime)
    {
        auto engine = test::makeEngine();
        engine->applyPerson (0, PersonParameter::delayTime, delayTime);
        // The same seed for every delay, so the renders differ in nothing but the delay time.
        std::srand (5);
        engine->prepare ((float) rate, (float) rate);
        auto channels = test::Channels::fromSignal (input, 2);
        test::renderInBlocks (*engine, channels);
        return std::make_pair (channels.data[1], engine->getPerson (0).targetDelay);
    };

    const auto [reference, zero] = renderWithDelay (0.0f);
    ASSERT_EQ (zero, 0);

    for (const float delayTime : { 0.05f, 0.3f })
    {
        const auto [delayed, target] = renderWithDelay (delayTime);
        // A target of 734 samples must equal the undelayed render moved by 733.
        const auto lag = (size_t) (target - 1);
        double worst = 0.0;

        // Starts at the lag, because earlier samples have no counterpart in the reference.
        for (size_t n = lag; n < delayed.size(); ++n)
            worst = std::max (worst, (double) std::abs (delayed[n] - reference[n - lag]));

        EXPECT_LT (worst, 1.0e-5) << "target " << target;
    }
}

TEST (CrowdEngineRender, DelayChangeFadesLinearlyOutJumpsAndFadesBackIn)
{
    auto engine = preparedEngine();
    constexpr int window = 441;  // ten periods of 1 kHz
    constexpr int settle = 50 * window;
    constexpr int changeWindows = 30;

    // One continuous sine is cut into two parts, so the input has no jump at the moment the delay
    // changes and any dip in level comes from the fade.
    auto channels = test::Channels::fromSignal (test::makeSine (1000.0, rate, settle + changeWindows * window, 0.5f), 2);
    test::Channels before (2, settle), after (2, changeWindows * window);

    for (int c = 0; c < 2; ++c)
    {
        std::copy_n (channels.data[(size_t) c].begin(), settle, before.data[(size_t) c].begin());
        std::copy (channels.data[(size_t) c].begin() + settle, channels.data[(size_t) c].end(), after.data[(size_t) c].begin());
    }

    test::renderInBlocks (*engine, before, window);
    // The last window before the change is the measure for full level, which saves working out the
    // gains again.
    const double fullLevel = test::rms (before.data[0].data() + settle - window, window);

    engine->applyPerson (0, PersonParameter::delayTime, 0.1f);
    test::renderInBlocks (*engine, after, window);

    for (int w = 0; w < changeWindows; ++w)
    {
        // The person's level at rendered sample k after the change is |1 - 0.0002·k| up to
        // 10000 samples, then 1.
        double meanSquare = 0.0;

        for (int k = w * window; k < (w + 1) * window; ++k)
        {
            // At k = 2500 the level is 0.5, at 5000 it is 0, where the delay jumps unheard, and at
            // 7500 it is 0.5 again. Window 22 contains the end of the fade, so the windows from 23
            // on must be back at full level.
            const double level = k < 10000 ? std::abs (1.0 - 0.0002 * k) : 1.0;
            meanSquare += level * level / window;
        }

        // Each window holds whole periods, so its level does not depend on the sine's phase, which
        // the jump in delay changes.
        const double measured = test::rms (after.data[0].data() + w * window, window);
        EXPECT_NEAR (measured, fullLevel * std::sqrt (meanSquare), 0.01 * fullLevel) << "window " << w;
    }

    EXPECT_EQ (engine->getPerson (0).currentDelay, 1469);
    EXPECT_EQ (engine->getPerson (0).fadeLevel, 1.0f);
}

TEST (CrowdEngineRender, NobodyRenderedLeavesOnlyTheDryPath)
{
    struct Case
    {
        const char* what;
        float population;
        float solo;
        float selected;
    };

    // In the first two rows the soloed index is not below the population. The third also covers
    // the block gain of 5 over √0, which is infinite and must not reach the output.
    const Case cases[] {
        { "solo on a person outside the population", 1.0f, 1.0f, 5.0f },
        { "solo on person 60, who does not exist", 60.0f, 1.0f, 60.0f },
        { "population 0", 0.0f, 0.0f, 0.0f },
    };

    // The room still runs, but with nothing going in it only gives back its anti-denormal
    // offsets, far below the tolerance.
    for (const auto& c : cases)
    {
        auto engine = test::makeEngine();
        // The room is turned fully up as well, so anything that leaked from the crowd would show
        // in the output.
        engine->applyGlobal (GlobalParameter::globalDry, 0.4f);
        engine->applyGlobal (GlobalParameter::reverbWet, 1.0f);
        engine->applyGlobal (GlobalParameter::reverbHighCut, 1.0f);
        engine->applyGlobal (GlobalParameter::population, c.population);
        engine->applyGlobal (GlobalParameter::solo, c.solo);
        engine->applyGlobal (GlobalParameter::personSelected, c.selected);
        engine->prepare ((float) rate, (float) rate);

        const auto input = test::makeNoise (8192);
        auto channels = test::Channels::fromSignal (input, 2);
        test::renderInBlocks (*engine, channels);

        for (int ch = 0; ch < 2; ++ch)
            for (size_t n = 0; n < input.size(); ++n)
                ASSERT_NEAR (channels.data[(size_t) ch][n], input[n] * engine->getDryGain(), 1.0e-7) << c.what << ", sample " << n;
    }
}

TEST (CrowdEngineRender, ReverbTailDecaysAfterSoloSilencesTheCrowd)
{
    // A small room size makes the tail fall quickly enough to be measured within one second.
    auto engine = test::makeEngine();
    engine->applyGlobal (GlobalParameter::reverbWet, 1.0f);
    engine->applyGlobal (GlobalParameter::reverbSize, 0.2f);  // about -30 dB per second
    engine->applyGlobal (GlobalParameter::reverbHighCut, 1.0f);
    engine->prepare ((float) rate, (float) rate);

    auto warm = test::Channels::fromSignal (test::makeNoise (22050), 2);
    test::renderInBlocks (*engine, warm);

    // Person 5 is outside the default population of 1, so from here on nobody feeds the room, but
    // its output must still be heard.
    engine->applyGlobal (GlobalParameter::solo, 1.0f);
    engine->applyGlobal (GlobalParameter::personSelected, 5.0f);

    // Output Dry is 0, so all that is left is the room.
    test::Channels tail (2, 44100);
    test::renderInBlocks (*engine, tail);

    // Compares the first and the last tenth of the second. At about -30 dB per second the 0.9 s
    // between them should cost some 27 dB, and the test asks for 20. The check on the start makes
    // sure there was a tail to decay.
    const double start = test::rms (tail.data[0].data(), 4410);
    const double end = test::rms (tail.data[0].data() + 39690, 4410);
    EXPECT_GT (start, 1.0e-3);
    EXPECT_LT (end, 0.1 * start);
}

TEST (CrowdEngineRender, MonoIsTheLeftChannelOfStereo)
{
    auto setUp = []
    {
        auto engine = test::makeEngine();
        test::applyBusyCrowd (*engine);
        engine->applyGlobal (GlobalParameter::reverbWet, 0.0f);  // the room couples the channels in stereo
        std::srand (9);
        engine->prepare ((float) rate, (float) rate);
        return engine;
    };

    const auto left = test::makeNoise (10000, 0.5f, 1);
    auto stereo = test::Channels::fromSignal (left, 2);
    // The right side gets other noise than the left, so a leak between the channels would change
    // the left one and break the match.
    stereo.data[1] = test::makeNoise (10000, 0.5f, 2);
    auto mono = test::Channels::fromSignal (left, 1);

    auto stereoEngine = setUp();
    auto monoEngine = setUp();
    test::renderInBlocks (*stereoEngine, stereo);
    test::renderInBlocks (*monoEngine, mono);

    // Compared bit for bit: both engines start from the same seed and should do the same
    // arithmetic on the left channel.
    EXPECT_EQ (mono.data[0], stereo.data[0]);
}

TEST (CrowdEngineRender, OutputDoesNotDependOnTheBlockSize)
{
    auto render = [] (int blockSize)
    {
        auto engine = test::makeEngine();
        test::applyBusyCrowd (*engine);
        std::srand (11);
        engine->prepare ((float) rate, (float) rate);
        auto channels = test::Channels::fromSignal (test::makeNoise (20000), 2);
        test::renderInBlocks (*engine, channels, blockSize);
        return channels.data;
    };

    // Equality must be exact, so fades, wobbles and filters may depend only on how many samples
    // have passed and never on where a block ends.
    const auto small = render (64);
    const auto large = render (4096);  // longer than the dry copy: it grows on the way
    ASSERT_TRUE (test::allFinite (small[0]));
    EXPECT_EQ (small[0], large[0]);
    EXPECT_EQ (small[1], large[1]);
}

TEST (CrowdEngineRender, PluginActiveZeroEndsInTheInputSampleForSampleAndResets)
{
    auto engine = test::makeEngine();
    test::applyBusyCrowd (*engine);
    engine->prepare ((float) rate, (float) rate);

    auto warm = test::Channels::fromSignal (test::makeNoise (22050), 2);
    test::renderInBlocks (*engine, warm);
    ASSERT_GT (engine->getReverb().getStoredEnergy(), 0.0);

    engine->applyGlobal (GlobalParameter::active, 0.0f);
    // 5512 of the 11025 samples of the fade, so the level stands at about 0.5.
    auto halfway = test::Channels::fromSignal (test::makeNoise (5512, 0.5f, 3), 2);
    test::renderInBlocks (*engine, halfway);
    EXPECT_NEAR (engine->getActiveLevel(), 0.5f, 0.001f);

    // Together with the first part this makes 11112 samples, 87 more than the fade needs. The
    // level must then stop at exactly 0, and reaching it is what empties the room.
    auto fadeOut = test::Channels::fromSignal (test::makeNoise (5600, 0.5f, 4), 2);
    test::renderInBlocks (*engine, fadeOut);
    EXPECT_EQ (engine->getActiveLevel(), 0.0f);
    EXPECT_EQ (engine->getActiveStep(), 0.0f);
    EXPECT_EQ (engine->getReverb().getStoredEnergy(), 0.0);

    const auto input = test::makeNoise (4096, 0.8f, 5);
    auto off = test::Channels::fromSignal (input, 2);
    test::renderInBlocks (*engine, off);
    // Exact equality: once the fade has ended, the input must pass through untouched, without even
    // a multiplication that could round it.
    EXPECT_EQ (off.data[0], input);
    EXPECT_EQ (off.data[1], input);
}

TEST (CrowdEngineRender, PluginActiveBackOnClearsTheRoomAtOnceAndFadesIn)
{
    auto engine = test::makeEngine();
    test::applyBusyCrowd (*engine);
    engine->prepare ((float) rate, (float) rate);

    auto warm = test::Channels::fromSignal (test::makeNoise (22050), 2);
    test::renderInBlocks (*engine, warm);
    ASSERT_GT (engine->getReverb().getStoredEnergy(), 1.0);

    // Any non-zero value clears the room before the next block, even while already active.
    engine->applyGlobal (GlobalParameter::active, 1.0f);
    // With the crowd level at 0 the single sample adds nothing to the room, so what is measured is
    // the clearing alone.
    engine->applyGlobal (GlobalParameter::globalWet, 0.0f);
    test::Channels one (2, 1);
    test::renderInBlocks (*engine, one);
    EXPECT_LT (engine->getReverb().getStoredEnergy(), 1.0e-12);

    engine->applyGlobal (GlobalParameter::globalWet, 0.5f);
    engine->applyGlobal (GlobalParameter::active, 0.0f);
    // 12000 samples are more than the 11025 of the fade, so the engine is fully off before it is
    // switched on again.
    test::Channels silence (2, 12000);
    test::renderInBlocks (*engine, silence);
    ASSERT_EQ (engine->getActiveLevel(), 0.0f);

    engine->applyGlobal (GlobalParameter::active, 1.0f);
    test::Channels quarter (2, 5512);
    test::renderInBlocks (*engine, quarter);
    EXPECT_NEAR (engine->getActiveLevel(), 0.5f, 0.001f);

    // 5512 + 5513 = 11025, exactly the length of the fade in. The level has to arrive at exactly 1
    // and the step at exactly 0, or the engine would go on fading.
    test::Channels rest (2, 5513);
    test::renderInBlocks (*engine, rest);
    EXPECT_EQ (engine->getActiveLevel(), 1.0f);
    EXPECT_EQ (engine->getActiveStep(), 0.0f);
}

TEST (CrowdEngineRender, NonFiniteInputDoesNotSilenceTheCrowdForGood)
{
    auto render = [] (bool withBurst)
    {
        auto engine = test::makeEngine();
        test::applyBusyCrowd (*engine);
        std::srand (13);
        engine->prepare ((float) rate, (float) rate);

        // Three seconds: the burst comes at 0.1 s and the levels are compared in the last second,
        // well after the disturbance.
        auto signal = test::makeSine (440.0, rate, 3 * 44100, 0.5f);

        if (withBurst)
        {
            constexpr float inf = std::numeric_limits<float>::infinity();
            const float bad[] { std::numeric_limits<float>::quiet_NaN(), inf, -inf };

            // Takes turns between NaN, infinity and minus infinity, so sums of opposite
            // infinities, which give NaN, can arise inside the engine as well.
            for (int n = 4410; n < 4410 + 512; ++n)
                signal[(size_t) n] = bad[n % 3];
        }

        auto channels = test::Channels::fromSignal (signal, 2);
        test::renderInBlocks (*engine, channels);
        return channels.data;
    };

    const auto clean = render (false);
    const auto burst = render (true);

    // Everything after the burst's own block is finite again, and the crowd is there.
    const size_t after = 4410 + 1024;

    for (int c = 0; c < 2; ++c)
    {
        const std::vector<float> tail (burst[(size_t) c].begin() + (long) after, burst[(size_t) c].end());
        ASSERT_TRUE (test::allFinite (tail)) << "channel " << c;

        const int start = 2 * 44100, length = 44100;
        const double ratio = test::rms (burst[(size_t) c].data() + start, length) / test::rms (clean[(size_t) c].data() + start, length);
        // Only the level is compared: the burst may have cost some filter or delay contents, so
        // the waveforms need not match.
        EXPECT_NEAR (ratio, 1.0, 0.2) << "channel " << c;
    }
}

TEST (CrowdEngineRender, SteadyStateRenderingNeverAllocates)
{
    auto engine = test::makeEngine();
    test::applyBusyCrowd (*engine);
    engine->prepare ((float) rate, (float) rate);

    auto block = test::Channels::fromSignal (test::makeNoise (512), 2);
    // One block before counting starts, so anything set up on first use is not charged to the
    // steady state.
    test::renderInBlocks (*engine, block);

    const auto before = test::allocationCount();

    // A fade-out that ends in a reset, a requested room reset and a fade back in, all inside.
    for (int i = 0; i < 200; ++i)
    {
        // At 512 samples a block the fade out takes about 22 blocks. It is over by block 32,
        // before block 50 starts the fade in, which ends near block 72, so both run to their end
        // within the 200 blocks.
        if (i == 10)
            engine->applyGlobal (GlobalParameter::active, 0.0f);

        if (i == 50)
            engine->applyGlobal (GlobalParameter::active, 1.0f);

        // The same buffer is used again each time, so the output of one block becomes the input of
        // the next.
        test::renderInBlocks (*engine, block);
    }

    EXPECT_EQ (test::allocationCount() - before, 0u);

    // The counter does see the one allowed growth: a block longer than any before.
    auto longBlock = test::Channels::fromSignal (test::makeNoise (4096), 2);
    const auto beforeGrowth = test::allocationCount();
    test::renderInBlocks (*engine, longBlock, 4096);
    EXPECT_GT (test::allocationCount() - beforeGrowth, 0u);
    // The dry copy starts with room for 2048 samples and must grow to hold the block; in a host,
    // that first longer block is the one that pays for the allocation.
    EXPECT_EQ (engine->getDryCapacity(), 4096);
}

TEST (CrowdEngineRender, FullScaleOutputRaisesTheClipLevel)
{
    auto engine = preparedEngine();
    test::Channels quiet (2, 512);
    test::renderInBlocks (*engine, quiet);
    // Rendering a silent block must not raise the level, so the check below sees the effect of the
    // loud block alone.
    EXPECT_EQ (engine->clipLevel.load(), 0.0f);

    engine->applyGlobal (GlobalParameter::globalDry, 1.0f);
    // 512 samples hold 1.16 periods of 100 Hz, so the input's upper and lower peaks both fall
    // inside this one block.
    auto loud = test::Channels::fromSignal (test::makeSine (100.0, rate, 512, 0.5f), 2);
    test::renderInBlocks (*engine, loud);
    EXPECT_EQ (engine->clipLevel.load(), 1.0f);
}

TEST (CrowdEngineRender, ParameterChangesFromAnotherThreadKeepTheOutputFinite)
{
    auto engine = test::makeEngine();
    test::applyBusyCrowd (*engine);
    engine->prepare ((float) rate, (float) rate);

    std::atomic<bool> running { true };

    // Captures by reference, so the engine and the flag must outlive the thread; the join below
    // makes sure of that.
    std::thread changer ([&]
    {
        for (int i = 0; running.load(); ++i)
        {
            // Runs from 0 to 1 in ninths, so both ends of each range are reached.
            const float v = (float) (i % 10) / 9.0f;
            engine->applyGlobal (GlobalParameter::allpassSpread, v);
            engine->applyPerson (i % 60, PersonParameter::delayTime, v);
            // Covers 0 to 60 people, the empty and the full crowd included, while every seventh
            // turn switches the engine off.
            engine->applyGlobal (GlobalParameter::population, (float) (i % 61));
            engine->applyGlobal (GlobalParameter::active, i % 7 == 0 ? 0.0f : 1.0f);
            engine->applyGlobal (GlobalParameter::reverbSize, v);
        }
    });

    auto channels = test::Channels::fromSignal (test::makeNoise (2 * 44100), 2);
    test::renderInBlocks (*engine, channels, 256);

    // Must come before the join, because the thread's loop ends only when it sees the flag go
    // down.
    running = false;
    changer.join();

    // How the two threads interleave differs from run to run, so no exact output can be expected,
    // only that it stays finite.
    EXPECT_TRUE (test::allFinite (channels.data[0]));
    EXPECT_TRUE (test::allFinite (channels.data[1]));
}
