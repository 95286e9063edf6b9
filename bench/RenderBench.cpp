// The engine's cost in real-time factors: the fast engine and the scalar reference side by side
// for 1, 10 and 60 people with Everyone Spread and the room on and off, the room alone, the
// inactive engine, and what a host waits for when it creates the plug-in or switches programs.

#include "CrowdEngine.h"
#include "CrowdKernel.h"
#include "EngineTestSupport.h"
#include "RoomReverb.h"
#include "VelloranAudioProcessor.h"
#include "reference/CrowdEngine.h"
#include "reference/RoomReverb.h"

#include "RealTimeReporting.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#if defined (__SSE__) || defined (_M_X64)
 #include <xmmintrin.h>
#endif

using namespace velloran;

namespace
{
    // The heading that Finalize prints spells out this rate, the block size and stereo as plain
    // text, so a change to these three constants needs the same change there.
    constexpr float sampleRate = 48000.0f;
    constexpr int blockSize = 512;
    constexpr int numChannels = 2;

    /** Flush-to-zero and denormals-are-zero, as the processor sets them around every block. */
    void disableDenormals()
    {
       #if defined (__SSE__) || defined (_M_X64)
        // Bit 15 (0x8000) is flush-to-zero and bit 6 (0x0040) is denormals-are-zero. They are ORed
        // in, so the rounding mode and exception masks stay as they were. The register belongs to
        // the calling thread, so this must run on the thread that renders. On other targets the
        // function does nothing.
        _mm_setcsr (_mm_getcsr() | 0x8040);
       #endif
    }

    // The same length and seed give the same signal, which is what lets two engines be compared on
    // identical input.
    std::vector<float> makeNoise (int numSamples, std::uint32_t seed)
    {
        std::vector<float> signal ((std::size_t) numSamples);

        for (auto& x : signal)
        {
            seed = seed * 1664525u + 1013904223u;
            // The shift keeps 24 bits, which a float holds exactly. Dividing by 2^23 gives 0 up to
            // just under 2, so the result lies from -0.25 to just under 0.25. A shifted value of
            // 12582912 gives 1.5, then 0.5, then 0.125.
            x = 0.25f * ((float) (seed >> 8) / 8388608.0f - 1.0f);
        }

        return signal;
    }

    /** A crowd with every person wobbling in pitch and delay, as the factory programs have. */
    template <typename Engine>
    std::unique_ptr<Engine> makeCrowd (int population, bool spread, bool reverb)
    {
        auto engine = std::make_unique<Engine>();
        // The fixed seed gives both engine types the same crowd, so their times differ by the
        // engine and not by the settings.
        std::uint32_t seed = 4321;

        // All people get values, not just the first `population` of them. Person 0 is therefore
        // the same in a run with 1 person and in one with 60, and a larger population only adds
        // people.
        for (int p = 0; p < Engine::numPeople; ++p)
        {
            for (int k = 0; k < ParameterSet::numPersonParameters; ++k)
            {
                seed = seed * 1103515245u + 12345u;
                // Bits 16 to 30 are used because the low bits of such a generator repeat after
                // short periods. They give 0 to 32767, so the value runs from 0 to 1 with both
                // ends included.
                test::apply (*engine, { p, ParameterSet::personAt (k) }, (float) ((seed >> 16) & 0x7fff) / 32767.0f);
            }
        }

        // The population goes in as a head count, such as 60.0f, while the settings after it are
        // fractions from 0 to 1.
        test::apply (*engine, GlobalParameter::population, (float) population);
        test::apply (*engine, GlobalParameter::globalWet, 0.5f);
        test::apply (*engine, GlobalParameter::globalDry, 0.3f);
        test::apply (*engine, GlobalParameter::pitchAll, 0.5f);
        test::apply (*engine, GlobalParameter::active, 1.0f);
        test::apply (*engine, GlobalParameter::allpassSpread, spread ? 0.4f : 0.0f);
        test::apply (*engine, GlobalParameter::reverbWet, reverb ? 0.6f : 0.0f);
        test::apply (*engine, GlobalParameter::reverbSize, 0.5f);
        test::apply (*engine, GlobalParameter::reverbHighCut, 0.8f);
        test::apply (*engine, GlobalParameter::reverbLowCut, 0.1f);
        engine->allocateDryCopy (Engine::initialDryCapacity);
        engine->prepare (sampleRate, sampleRate);
        return engine;
    }

    /** Seconds of audio per second of CPU time, worked out by the summary below. */
    void countAudio (benchmark::State& state)
    {
        // The counter has no rate flag, so it holds the total audio rendered and the reporter does
        // the division. 1000 iterations give 1000 * 512 / 48000, about 10.67 seconds. Call this
        // after the timed loop, when the iteration count is final.
        state.counters["audio_s"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate);
    }

    template <typename Engine>
    void renderBlocks (benchmark::State& state, Engine& engine, const std::vector<float>& input, int size = blockSize)
    {
        std::array<std::vector<float>, numChannels> buffers;
        std::array<float*, numChannels> pointers {};

        for (auto& b : buffers)
            b.resize ((std::size_t) size);

        std::size_t offset = 0;

        for (auto _ : state)
        {
            for (std::size_t c = 0; c < numChannels; ++c)
            {
                std::copy_n (input.begin() + (long) offset, size, buffers[c].begin());
                pointers[c] = buffers[c].data();
            }

            engine.render (pointers.data(), pointers.data(), numChannels, numChannels, size);
            benchmark::DoNotOptimize (buffers[0].data());
            offset = (offset + (std::size_t) size) % input.size();
        }

        state.counters["audio_s"] = benchmark::Counter ((double) state.iterations() * size / sampleRate);
    }

    /** Arguments: population, spread on, reverb on. One 512-sample stereo block at 48 kHz. */
    template <typename Engine>
    void renderCrowd (benchmark::State& state)
    {
        disableDenormals();
        auto engine = makeCrowd<Engine> ((int) state.range (0), state.range (1) != 0, state.range (2) != 0);
        // 64 blocks are 32768 samples, about 0.68 seconds of noise before the input repeats. The
        // crowd and the noise are made before the timed loop starts.
        renderBlocks (state, *engine, makeNoise (blockSize * 64, 99));
    }

    // BENCHMARK uses the function's name as the start of the run's name, and Finalize looks the
    // results up by it. Renaming one of these two functions without changing Finalize would turn
    // its column into zeros.
    void fastEngine (benchmark::State& state)         { renderCrowd<CrowdEngine> (state); }
    void scalarReference (benchmark::State& state)    { renderCrowd<reference::CrowdEngine> (state); }

    /** The full crowd (60 people, spread and room) in blocks of state.range (0) samples: hosts at
        low latency deliver 32 to 128. */
    void smallBlocks (benchmark::State& state)
    {
        disableDenormals();
        auto engine = makeCrowd<CrowdEngine> (60, true, true);
        renderBlocks (state, *engine, makeNoise (512 * 64, 99), (int) state.range (0));
    }

    /** What an instance costs with nobody sounding: population 0, so the crowd and the room's
        input are silent, while the Hilbert pairs, the spread and the room keep running. */
    void nobodySounding (benchmark::State& state)
    {
        disableDenormals();
        auto engine = makeCrowd<CrowdEngine> (0, true, true);
        renderBlocks (state, *engine, makeNoise (blockSize * 64, 99));
    }

    /** Sixty people with solo on: one person sounds (state.range (0) = 1), or the selected
        person is beyond the population and nobody does (0). */
    void soloCrowd (benchmark::State& state)
    {
        disableDenormals();
        auto engine = makeCrowd<CrowdEngine> (60, true, true);
        engine->applyGlobal (GlobalParameter::solo, 1.0f);
        engine->applyGlobal (GlobalParameter::personSelected, state.range (0) != 0 ? 37.0f : 60.0f);
        renderBlocks (state, *engine, makeNoise (blockSize * 64, 99));
    }

    /** Plug-in Active off, silence in: what an instance costs while it is switched off. */
    void inactiveSilence (benchmark::State& state)
    {
        disableDenormals();
        auto engine = makeCrowd<CrowdEngine> (60, true, true);
        // Active is switched off after makeCrowd has prepared the engine with it on, so there is a
        // fade to get past first.
        engine->applyGlobal (GlobalParameter::active, 0.0f);
        std::vector<float> silence ((std::size_t) blockSize * 64, 0.0f);

        // Past the quarter-second fade and a whole ring of silence before measuring.
        std::array<std::vector<float>, numChannels> buffers { std::vector<float> (blockSize), std::vector<float> (blockSize) };
        std::array<float*, numChannels> pointers { buffers[0].data(), buffers[1].data() };

        // 200 blocks of 512 samples are 102400 samples, about 2.1 seconds at 48 kHz.
        for (int i = 0; i < 200; ++i)
            engine->render (pointers.data(), pointers.data(), numChannels, numChannels, blockSize);

        renderBlocks (state, *engine, silence);
    }

    /** The crowd kernel alone (analytic signal, people, bass cut), for a population of
        state.range (0): how its cost follows the number of people (0: the analytic signal and
        the bass cut alone). */
    void crowdKernel (benchmark::State& state)
    {
        disableDenormals();

        auto people = std::make_unique<PeopleLanes>();
        auto ring = std::make_unique<AnalyticDelayLine>();
        auto hilbert = std::make_unique<HilbertLanes>();
        auto scratch = std::make_unique<CrowdScratch>();
        std::array<BassCutFilter, 2> bassCut;
        std::uint32_t seed = 77;

        // Returns 24 bits divided by 2^24, so from 0 to just under 1. Each call moves the seed on,
        // so an extra call in the loop below would change every value drawn after it.
        const auto next = [&seed]
        {
            seed = seed * 1664525u + 1013904223u;
            return (float) (seed >> 8) / 16777216.0f;
        };

        // Every lane is filled whatever the population argument is, so runs with 1, 10 and 60
        // people share the same first people.
        for (std::size_t p = 0; p < (std::size_t) PeopleLanes::capacity; ++p)
        {
            // Subtracting 0.5 centres the range, giving coefficients of both signs between -0.01
            // and 0.01.
            people->shiftCoefficient[p] = 0.02f * (next() - 0.5f);
            people->pitchModCoefficient[p] = 0.0005f * next();
            people->pitchModDepth[p] = 0.005f * next();
            people->delayModCoefficient[p] = 0.0002f * next();
            people->delayModDepth[p] = 550.0f * next();
            // One draw sets both delays, so each person starts at the target. The cast to int
            // makes it a whole number from 600 to 16599; a draw of 0.5 gives 8600.
            people->currentDelay[p] = people->targetDelay[p] = (float) (int) (16000.0f * next()) + 600.0f;
            people->panLeft[p] = next();
            people->panRight[p] = next();
            people->gain[p] = 0.1f + 0.4f * next();
            // The three X and Y pairs start at (0, 1) for everyone, so people differ only in the
            // coefficients, depths, delays and gains drawn above.
            people->shifterX[p] = people->pitchModX[p] = people->delayModX[p] = 0.0f;
            people->shifterY[p] = people->pitchModY[p] = people->delayModY[p] = 1.0f;
            people->fadeLevel[p] = 1.0f;
        }

        for (auto& stage : hilbert->coefficients)
            stage = { -0.99f, -0.97f, -0.99f, -0.97f };

        const auto input = makeNoise (CrowdScratch::maxRun, 5);
        std::array<std::vector<float>, numChannels> buffers { input, input };
        std::array<float*, numChannels> pointers { buffers[0].data(), buffers[1].data() };
        // Lives outside the timed loop and is passed by address, so the position in the ring
        // carries over from one call to the next.
        int writeIndex = 0;

        // Filled once and reused by every iteration. It holds plain pointers to the objects above,
        // which keep the ownership and must outlive the loop.
        CrowdSegment segment;
        segment.channels = pointers.data();
        segment.numChannels = numChannels;
        segment.start = 0;
        segment.end = CrowdScratch::maxRun;
        segment.population = (int) state.range (0);
        segment.blockGain = 1.0f;
        segment.writeIndex = &writeIndex;
        segment.people = people.get();
        segment.ring = ring.get();
        segment.hilbert = hilbert.get();
        segment.bassCut = bassCut.data();
        segment.scratch = scratch.get();

        for (auto _ : state)
        {
            // The segment has a single set of channel pointers, so the kernel works in place and
            // the input has to be restored before each call.
            std::copy (input.begin(), input.end(), buffers[0].begin());
            std::copy (input.begin(), input.end(), buffers[1].begin());
            renderCrowdSegment (segment);
            benchmark::DoNotOptimize (buffers[0].data());
        }

        // countAudio does not fit here, because one iteration covers maxRun samples instead of
        // blockSize.
        state.counters["audio_s"] = benchmark::Counter ((double) state.iterations() * CrowdScratch::maxRun / sampleRate);
    }

    /** The room on its own: its share of every block, whatever the crowd does. */
    void roomReverb (benchmark::State& state)
    {
        disableDenormals();

        RoomReverb reverb;
        reverb.setSampleRate (sampleRate);
        reverb.reset();
        // These are the room settings that makeCrowd uses with the reverb on, so this cost can be
        // set against the whole engine's.
        reverb.setSize (0.5f);
        reverb.setWet (0.6f);
        reverb.setHighCut (0.8f);
        reverb.setLowCut (0.1f);

        const auto input = makeNoise (blockSize, 7);
        std::array<std::vector<float>, numChannels> buffers { input, input };
        std::array<float*, numChannels> pointers { buffers[0].data(), buffers[1].data() };

        for (auto _ : state)
        {
            reverb.process (pointers.data(), pointers.data(), blockSize, 1.0f, numChannels);
            benchmark::DoNotOptimize (buffers[0].data());
        }

        countAudio (state);
    }

    /** The same room in the scalar reference. */
    void roomReverbReference (benchmark::State& state)
    {
        disableDenormals();

        // Settings, seed and block size must stay equal to those in roomReverb, because the
        // summary divides one result by the other.
        reference::RoomReverb reverb;
        reverb.setSampleRate (sampleRate);
        reverb.reset();
        reverb.setSize (0.5f);
        reverb.setWet (0.6f);
        reverb.setHighCut (0.8f);
        reverb.setLowCut (0.1f);

        const auto input = makeNoise (blockSize, 7);
        std::array<std::vector<float>, numChannels> buffers { input, input };
        std::array<float*, numChannels> pointers { buffers[0].data(), buffers[1].data() };

        for (auto _ : state)
        {
            reverb.process (pointers.data(), pointers.data(), blockSize, 1.0f, numChannels);
            benchmark::DoNotOptimize (buffers[0].data());
        }

        countAudio (state);
    }

    /** A host creating an instance: 496 parameters, the program document, program 0. */
    void processorConstruction (benchmark::State& state)
    {
        // The processor is destroyed at the end of each iteration, so the time covers its
        // destruction as well. No audio_s counter is set, which makes the reporter file the run as
        // a cost.
        for (auto _ : state)
        {
            auto processor = std::make_unique<VelloranAudioProcessor>();
            benchmark::DoNotOptimize (processor.get());
        }
    }

    /** A host stepping through the factory programs on an instance that plays. */
    void programChange (benchmark::State& state)
    {
        VelloranAudioProcessor processor;
        processor.prepareToPlay (sampleRate, blockSize);
        int program = 0;

        for (auto _ : state)
        {
            // Stepping before the call makes the first switch go to program 1, and the last
            // program wraps round to 0. With two or more programs, each call asks for a different
            // one than the call before.
            program = (program + 1) % processor.getNumPrograms();
            processor.setCurrentProgram (program);
        }
    }

    /** Working out the tail on the message thread after a change: sixty people and the room,
        with the spread off or at its longest, at a usual and at the highest rate. */
    void tailEstimate (benchmark::State& state)
    {
        auto engine = makeCrowd<CrowdEngine> (60, false, true);
        // Set here because makeCrowd's spread, when on, is 0.4 and not the full 1.0. The engine is
        // then prepared again at the rate under test, replacing the 48 kHz from makeCrowd.
        engine->applyGlobal (GlobalParameter::allpassSpread, state.range (1) != 0 ? 1.0f : 0.0f);
        engine->prepare ((float) state.range (0), (float) state.range (0));

        for (auto _ : state)
            benchmark::DoNotOptimize (engine->estimateTailSeconds());
    }

    //==============================================================================
    /** Prints Google Benchmark's usual lines, then one table with the real-time factors of both
        engines and their ratio. */
    class RealTimeReporter : public bench::RealTimeReporting
    {
    public:
        void Finalize() override
        {
            ConsoleReporter::Finalize();

            std::printf ("\nReal-time factors at 48 kHz, stereo, 512-sample blocks, one core (kernel: %s)\n", crowdKernelTarget());
            std::printf ("%-8s %-8s %-8s %14s %14s %8s\n", "people", "spread", "reverb", "fast", "reference", "ratio");

            for (const int people : { 1, 10, 60 })
            {
                for (const int spread : { 0, 1 })
                {
                    for (const int reverb : { 0, 1 })
                    {
                        const auto suffix = "/people:" + std::to_string (people) + "/spread:" + std::to_string (spread)
                                          + "/reverb:" + std::to_string (reverb);
                        const double f = factor ("fastEngine" + suffix);
                        const double r = factor ("scalarReference" + suffix);
                        std::printf ("%-8d %-8s %-8s %13.1fx %13.1fx %7.2fx\n", people, spread ? "on" : "off", reverb ? "on" : "off",
                                     f, r, r > 0.0 ? f / r : 0.0);
                    }
                }
            }

            const double room = factor ("roomReverb"), roomReference = factor ("roomReverbReference");
            std::printf ("room alone: fast %.1fx, reference %.1fx, ratio %.2fx\n", room, roomReference,
                         roomReference > 0.0 ? room / roomReference : 0.0);
            std::printf ("crowd kernel alone (analytic signal, people, bass cut): nobody %.1fx, 1 person %.1fx, 10 people %.1fx, 60 people %.1fx\n",
                         factor ("crowdKernel/0"), factor ("crowdKernel/1"), factor ("crowdKernel/10"), factor ("crowdKernel/60"));
            std::printf ("Plug-in Active off, silence in, 60 people: %.1fx\n", factor ("inactiveSilence"));
            std::printf ("nobody sounding (population 0, spread and room on): %.1fx, %.5f of a core\n",
                         factor ("nobodySounding"), factor ("nobodySounding") > 0.0 ? 1.0 / factor ("nobodySounding") : 0.0);

            std::printf ("solo on, 60 people, spread and room: one person sounding %.1fx, nobody (selected beyond the population) %.1fx\n",
                         factor ("soloCrowd/1"), factor ("soloCrowd/0"));

            const double full = factor ("smallBlocks/512");
            std::printf ("60 people, spread and room, by block size:");

            for (const int size : { 32, 64, 128, 512 })
            {
                const double f = factor ("smallBlocks/" + std::to_string (size));
                std::printf (" %d: %.1fx (%.0f %%)", size, f, full > 0.0 ? 100.0 * f / full : 0.0);
            }

            std::printf ("\n");
            std::printf ("processor construction: %.2f ms; program change: %.3f ms\n",
                         1000.0 * cost ("processorConstruction"), 1000.0 * cost ("programChange"));
            std::printf ("tail estimate, 60 people and the room: %.2f ms at 48 kHz, %.2f ms with the full spread; "
                         "%.2f ms and %.2f ms at 192 kHz\n",
                         1000.0 * cost ("tailEstimate/rate:48000/spread:0/real_time"), 1000.0 * cost ("tailEstimate/rate:48000/spread:1/real_time"),
                         1000.0 * cost ("tailEstimate/rate:192000/spread:0/real_time"), 1000.0 * cost ("tailEstimate/rate:192000/spread:1/real_time"));
        }

    };
}

BENCHMARK (fastEngine)
    ->ArgNames ({ "people", "spread", "reverb" })
    ->ArgsProduct ({ { 1, 10, 60 }, { 0, 1 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);

// Keep these arguments equal to fastEngine's: each of the 12 combinations needs a partner for its
// ratio.
BENCHMARK (scalarReference)
    ->ArgNames ({ "people", "spread", "reverb" })
    ->ArgsProduct ({ { 1, 10, 60 }, { 0, 1 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (crowdKernel)->Arg (0)->Arg (1)->Arg (10)->Arg (60)->Unit (benchmark::kMicrosecond);
BENCHMARK (roomReverb)->Unit (benchmark::kMicrosecond);
BENCHMARK (roomReverbReference)->Unit (benchmark::kMicrosecond);
BENCHMARK (inactiveSilence)->Unit (benchmark::kMicrosecond);
BENCHMARK (nobodySounding)->Unit (benchmark::kMicrosecond);
BENCHMARK (soloCrowd)->Arg (1)->Arg (0)->Unit (benchmark::kMicrosecond);
BENCHMARK (smallBlocks)->Arg (32)->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (processorConstruction)->Unit (benchmark::kMillisecond);
BENCHMARK (programChange)->Unit (benchmark::kMillisecond);
BENCHMARK (tailEstimate)
    ->ArgNames ({ "rate", "spread" })
    ->ArgsProduct ({ { 48000, 192000 }, { 0, 1 } })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

int main (int argc, char** argv)
{
    // Timers and parameter notifications need JUCE's runtime, as in a host.
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    benchmark::Initialize (&argc, argv);

    // A mistyped option ends the program here, before any time is spent measuring.
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    RealTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
