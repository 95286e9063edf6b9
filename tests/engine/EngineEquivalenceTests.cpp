#include "EngineTestSupport.h"
#include "TestSignals.h"
#include "RoomReverb.h"
#include "reference/CrowdEngine.h"
#include "reference/RoomReverb.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace velloran;

static_assert (reference::CrowdEngine::numPeople == CrowdEngine::numPeople);

// The fast engine against the literal scalar one, on the same input, settings and changes.
// The people are summed in a different order (lanes, then across them), so the two differ by
// rounding; with the modulation oscillators turning, nothing else may differ either, but the
// limit leaves room for oscillators that round differently.

namespace
{
    struct Change
    {
        int block;
        test::Parameter parameter;
        float value;
    };

    struct Scenario
    {
        const char* name;
        float rate;
        bool modulation;
        double seconds;
        double limitDb;
        std::vector<Change> changes;
        float delayTimeForEveryone = -1.0f;   // when set, every person sits at this Delay Time
        int numInputs = 2;
        int numOutputs = 2;
    };

    /** Delay changes (one landing inside a running fade), solo, population changes, Plug-in
        Active off and on (its end falls inside a block), spread changes and the bass cut. */
    std::vector<Change> everyKindOfChange()
    {
        return {
            { 10, { 5, PersonParameter::delayTime }, 0.9f },
            { 14, { 5, PersonParameter::delayTime }, 0.2f },
            { 16, { 40, PersonParameter::delayTime }, 0.05f },
            { 30, GlobalParameter::solo, 1.0f },
            { 30, GlobalParameter::personSelected, 5.0f },
            { 45, { 5, PersonParameter::delayTime }, 0.6f },
            { 60, GlobalParameter::solo, 0.0f },
            { 70, GlobalParameter::population, 17.0f },
            { 90, GlobalParameter::population, 60.0f },
            { 100, GlobalParameter::allpassSpread, 0.9f },
            { 120, GlobalParameter::active, 0.0f },
            { 160, GlobalParameter::active, 1.0f },
            { 180, GlobalParameter::allpassSpread, 0.0f },
            { 200, GlobalParameter::allpassSpread, 0.15f },
            { 200, GlobalParameter::bassCut, 1.0f },
            { 230, { 0, PersonParameter::delayTime }, 1.0f },
            { 250, GlobalParameter::population, 1.0f },
            { 270, GlobalParameter::population, 33.0f },
            { 280, GlobalParameter::pitchAll, 0.3f },
            // A person's other settings between blocks, with nothing else changing.
            { 40, { 7, PersonParameter::pan }, 0.05f },
            { 50, { 12, PersonParameter::gain }, 1.0f },
            { 75, { 3, PersonParameter::pitchShift }, 0.9f },
            { 95, { 20, PersonParameter::delayModGain }, 0.9f },
            { 96, { 21, PersonParameter::pitchModSpeed }, 1.0f },
            // Solo again, first on someone beyond the population (nobody sounds, the room rings
            // on), then on someone in another group of lanes than person 5.
            { 285, GlobalParameter::solo, 1.0f },
            { 285, GlobalParameter::personSelected, 45.0f },
            { 295, GlobalParameter::personSelected, 20.0f },
        };
    }

    std::vector<Change> nobodyThenACrowd()
    {
        return {
            { 0, GlobalParameter::population, 0.0f },
            { 80, GlobalParameter::population, 60.0f },
            { 120, GlobalParameter::population, 0.0f },
            { 140, GlobalParameter::population, 23.0f },
        };
    }

    template <typename Engine>
    std::vector<std::vector<float>> render (const Scenario& scenario, const std::vector<float>& input, bool sameOnBothChannels = false)
    {
        Engine engine;
        test::applyDefaults (engine);
        test::applyBusyCrowd (engine);

        if (! scenario.modulation)
        {
            for (int p = 0; p < Engine::numPeople; ++p)
            {
                test::apply (engine, { p, PersonParameter::pitchModGain }, 0.0f);
                test::apply (engine, { p, PersonParameter::delayModGain }, 0.0f);
            }
        }

        if (scenario.delayTimeForEveryone >= 0.0f)
        {
            for (int p = 0; p < Engine::numPeople; ++p)
            {
                test::apply (engine, { p, PersonParameter::delayTime }, scenario.delayTimeForEveryone);
                test::apply (engine, { p, PersonParameter::delayModGain }, 1.0f);
            }
        }

        engine.allocateDryCopy (1024);
        std::srand (2024);
        engine.prepare (scenario.rate, scenario.rate);

        // Block sizes that do not divide anything evenly, as hosts sometimes deliver.
        const int blockSizes[] { 512, 512, 97, 512, 1024, 33, 256 };
        auto channels = test::Channels::fromSignal (input, 2);

        if (! sameOnBothChannels)
            channels.data[1] = std::vector<float> (input.rbegin(), input.rend());

        const int total = channels.numSamples();
        int block = 0;

        for (int start = 0; start < total; ++block)
        {
            for (const auto& change : scenario.changes)
                if (change.block == block)
                    test::apply (engine, change.parameter, change.value);

            const int length = std::min (blockSizes[(size_t) block % std::size (blockSizes)], total - start);
            float* pointers[2] { channels.data[0].data() + start, channels.data[1].data() + start };
            engine.render (pointers, pointers, scenario.numInputs, scenario.numOutputs, length);
            start += length;
        }

        return channels.data;
    }
}

TEST (EngineEquivalence, FastEngineMatchesTheScalarReference)
{
    const Scenario scenarios[] {
        { "modulation off, 44100 Hz", 44100.0f, false, 3.0, -100.0, everyKindOfChange() },
        { "modulation off, 48000 Hz", 48000.0f, false, 3.0, -100.0, everyKindOfChange() },
        { "modulation on, 44100 Hz", 44100.0f, true, 3.0, -60.0, everyKindOfChange() },
        { "modulation on, 48000 Hz", 48000.0f, true, 3.0, -60.0, everyKindOfChange() },
        // Everyone a third of a second back at 97 kHz, wobbling by 550 samples: the reads swing
        // from well inside the ring to past its end, through the last block before the write
        // position.
        { "ring nearly full, 97000 Hz", 97000.0f, true, 1.0, -60.0, everyKindOfChange(), 1.0f },
        // Beyond the ring: reads wrap to more recent samples, in both engines alike.
        { "ring overrun, 192000 Hz", 192000.0f, true, 0.5, -60.0, everyKindOfChange(), 0.9f },
        // Nobody in the crowd from the start: the room's input and output are silent, so it
        // only keeps time, until people come in; then nobody again while the room still rings.
        { "nobody, then a crowd, modulation off, 48000 Hz", 48000.0f, false, 2.0, -100.0, nobodyThenACrowd() },
        { "nobody, then a crowd, modulation on, 44100 Hz", 44100.0f, true, 2.0, -60.0, nobodyThenACrowd() },
        // One channel through, and one channel in to two out.
        { "mono, modulation off, 48000 Hz", 48000.0f, false, 3.0, -100.0, everyKindOfChange(), -1.0f, 1, 1 },
        { "mono to stereo, modulation on, 44100 Hz", 44100.0f, true, 3.0, -60.0, everyKindOfChange(), -1.0f, 1, 2 },
    };

    for (const auto& scenario : scenarios)
    {
        const auto input = test::makeSpeechLike (scenario.rate, (int) (scenario.seconds * scenario.rate));
        const auto fast = render<CrowdEngine> (scenario, input);
        const auto slow = render<reference::CrowdEngine> (scenario, input);

        for (size_t c = 0; c < (size_t) scenario.numOutputs; ++c)
        {
            ASSERT_TRUE (test::allFinite (fast[c])) << scenario.name;

            const int length = (int) slow[c].size();
            const double level = test::rms (slow[c].data(), length);
            double worst = 0.0;

            for (size_t n = 0; n < slow[c].size(); ++n)
                worst = std::max (worst, (double) std::abs (fast[c][n] - slow[c][n]));

            const double db = test::decibels (worst / level);
            EXPECT_LT (db, scenario.limitDb) << scenario.name << ", channel " << c;
            std::printf ("[ figures  ] %s, channel %zu: largest difference %.1f dB below the reference level\n",
                         scenario.name, c, -db);
        }
    }
}

TEST (EngineEquivalence, SwitchedOffThroughLongSilenceAndBackOnMatchesTheReference)
{
    // Plug-in Active off during speech, then seconds of silence (long enough for the fast
    // engine to stop reading the ring), then on again just before the speech returns.
    const float rate = 48000.0f;
    auto input = test::makeSpeechLike (rate, (int) rate);
    input.resize ((size_t) (3 * rate), 0.0f);
    const auto more = test::makeSpeechLike (rate, (int) rate, 99);
    input.insert (input.end(), more.begin(), more.end());

    for (const bool modulation : { false, true })
    {
        const Scenario scenario { modulation ? "modulation on" : "modulation off", rate, modulation, 4.0,
                                  modulation ? -60.0 : -100.0,
                                  { { 20, GlobalParameter::active, 0.0f }, { 60, { 3, PersonParameter::delayTime }, 0.7f }, { 320, GlobalParameter::active, 1.0f } } };

        const auto fast = render<CrowdEngine> (scenario, input, true);
        const auto slow = render<reference::CrowdEngine> (scenario, input, true);

        for (size_t c = 0; c < 2; ++c)
        {
            const double level = test::rms (slow[c].data(), (int) slow[c].size());
            double worst = 0.0;

            for (size_t n = 0; n < slow[c].size(); ++n)
                worst = std::max (worst, (double) std::abs (fast[c][n] - slow[c][n]));

            const double db = test::decibels (worst / level);
            EXPECT_LT (db, scenario.limitDb) << scenario.name << ", channel " << c;
            std::printf ("[ figures  ] off through silence, %s, channel %zu: largest difference %.1f dB below the reference level\n",
                         scenario.name, c, -db);
        }
    }
}

TEST (EngineEquivalence, RoomIsBitExactAgainstTheScalarRoom)
{
    // Runs of samples in lanes against the per-sample room: same operations, same order.
    for (const int numChannels : { 1, 2 })
    {
        for (const float rate : { 44100.0f, 48000.0f })
        {
            RoomReverb fast;
            reference::RoomReverb slow;

            auto configure = [rate] (auto& room)
            {
                room.setSampleRate (rate);
                room.reset();
                room.setSize (0.8f);
                room.setWet (0.7f);
                room.setHighCut (0.9f);
                room.setLowCut (0.05f);
            };

            configure (fast);
            configure (slow);

            const auto input = test::makeSpeechLike (rate, (int) rate);
            auto a = test::Channels::fromSignal (input, numChannels);
            auto b = test::Channels::fromSignal (input, numChannels);
            const int blockSizes[] { 512, 97, 1024, 33, 256, 1 };
            int block = 0;

            for (int start = 0; start < a.numSamples(); ++block)
            {
                const int length = std::min (blockSizes[(size_t) block % std::size (blockSizes)], a.numSamples() - start);
                float* pa[2] { a.data[0].data() + start, a.data.back().data() + start };
                float* pb[2] { b.data[0].data() + start, b.data.back().data() + start };
                fast.process (pa, pa, length, 1.3f, numChannels);
                slow.process (pb, pb, length, 1.3f, numChannels);
                start += length;
            }

            EXPECT_EQ (a.data, b.data) << numChannels << " channels, " << rate << " Hz";
            EXPECT_GT (test::rms (a.data[0].data(), a.numSamples()), 0.01);
        }
    }
}
