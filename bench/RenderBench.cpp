#include "CrowdEngine.h"
#include "RoomReverb.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#if defined (__SSE__) || defined (_M_X64)
 #include <xmmintrin.h>
#endif

using namespace velloran;

namespace
{
    constexpr float sampleRate = 48000.0f;
    constexpr int blockSize = 512;
    constexpr int numChannels = 2;

    /** Flush-to-zero and denormals-are-zero, as the processor sets them around every block. */
    void disableDenormals()
    {
       #if defined (__SSE__) || defined (_M_X64)
        _mm_setcsr (_mm_getcsr() | 0x8040);
       #endif
    }

    std::vector<float> makeNoise (int numSamples, std::uint32_t seed)
    {
        std::vector<float> signal ((std::size_t) numSamples);

        for (auto& x : signal)
        {
            seed = seed * 1664525u + 1013904223u;
            x = 0.25f * ((float) (seed >> 8) / 8388608.0f - 1.0f);
        }

        return signal;
    }

    /** A crowd with every person wobbling in pitch and delay, as the factory programs have. */
    std::unique_ptr<CrowdEngine> makeCrowd (int population, bool spread, bool reverb)
    {
        auto engine = std::make_unique<CrowdEngine>();
        const char* const baseIds[] { "parPitchShift", "parPitchModGain", "parPitchModSpeed", "parDelayTime",
                                      "parDelayModGain", "parDelayModSpeed", "parPan", "parGain" };
        std::uint32_t seed = 4321;

        for (int p = 0; p < CrowdEngine::numPeople; ++p)
        {
            for (const auto* id : baseIds)
            {
                seed = seed * 1103515245u + 12345u;
                std::string parameterId ("P");
                parameterId += std::to_string (p);
                parameterId += '_';
                parameterId += id;
                engine->applyParameter (parameterId, (float) ((seed >> 16) & 0x7fff) / 32767.0f);
            }
        }

        engine->applyParameter ("parPopulation", (float) population);
        engine->applyParameter ("parGlobalWet", 0.5f);
        engine->applyParameter ("parGlobalDry", 0.3f);
        engine->applyParameter ("parPitchAll", 0.5f);
        engine->applyParameter ("parActive", 1.0f);
        engine->applyParameter ("parAllpassSpread", spread ? 0.4f : 0.0f);
        engine->applyParameter ("parReverbWet", reverb ? 0.6f : 0.0f);
        engine->applyParameter ("parReverbSize", 0.5f);
        engine->applyParameter ("parReverbHighCut", 0.8f);
        engine->applyParameter ("parReverbLowCut", 0.1f);
        engine->allocateDryCopy (CrowdEngine::initialDryCapacity);
        engine->prepare (sampleRate, sampleRate);
        return engine;
    }

    void setRealTimeFactor (benchmark::State& state)
    {
        // The real-time factor: seconds of audio rendered per second of CPU time (kIsRate
        // divides by the CPU time, hence the "/s" it prints).
        const auto audioSeconds = (double) state.iterations() * blockSize / sampleRate;
        state.counters["audio_s"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
        state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                              benchmark::Counter::kIs1000);
    }
}

/** Arguments: population, spread on, reverb on. Render of one 512-sample stereo block at 48 kHz. */
static void renderBlock (benchmark::State& state)
{
    disableDenormals();

    auto engine = makeCrowd ((int) state.range (0), state.range (1) != 0, state.range (2) != 0);
    const auto input = makeNoise (blockSize * 64, 99);
    std::array<std::vector<float>, numChannels> buffers;
    std::array<float*, numChannels> pointers {};

    for (auto& b : buffers)
        b.resize (blockSize);

    std::size_t offset = 0;

    for (auto _ : state)
    {
        for (std::size_t c = 0; c < numChannels; ++c)
        {
            std::copy_n (input.begin() + (long) offset, blockSize, buffers[c].begin());
            pointers[c] = buffers[c].data();
        }

        engine->render (pointers.data(), pointers.data(), numChannels, numChannels, blockSize);
        benchmark::DoNotOptimize (buffers[0].data());
        offset = (offset + blockSize) % input.size();
    }

    setRealTimeFactor (state);
}

BENCHMARK (renderBlock)
    ->ArgNames ({ "people", "spread", "reverb" })
    ->ArgsProduct ({ { 1, 10, 60 }, { 0, 1 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);

/** The room on its own: its share of every block, whatever the crowd does. */
static void roomReverbBlock (benchmark::State& state)
{
    disableDenormals();

    RoomReverb reverb;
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

    setRealTimeFactor (state);
}

BENCHMARK (roomReverbBlock)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
