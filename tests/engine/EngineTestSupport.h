#pragma once

#include "CrowdEngine.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velloran::test
{

inline std::string personId (int person, const std::string& baseId)
{
    std::string id ("P");
    id += std::to_string (person);
    id += '_';
    id += baseId;
    return id;
}

/** The parameter defaults, delivered the way the processor does at construction. Works for the
    fast engine and for the scalar reference alike. */
template <typename Engine = CrowdEngine>
void applyDefaults (Engine& engine)
{
    const std::pair<const char*, float> globals[] {
        { "parPopulation", 1.0f }, { "parPersonSelected", 1.0f }, { "parGlobalWet", 0.5f }, { "parGlobalDry", 0.0f },
        { "parRandLower", 0.0f }, { "parRandUpper", 1.0f }, { "parSolo", 0.0f }, { "parAxis", 0.0f },
        { "parAllpassSpread", 0.0f }, { "parPitchAll", 0.5f }, { "parReverbWet", 0.0f }, { "parReverbSize", 0.0f },
        { "parReverbHighCut", 0.0f }, { "parReverbLowCut", 0.0f }, { "parActive", 1.0f }, { "parBassCut", 0.0f }
    };

    const std::pair<const char*, float> perPerson[] {
        { "parPitchShift", 0.5f }, { "parPitchModGain", 0.0f }, { "parPitchModSpeed", 0.0f }, { "parDelayTime", 0.0f },
        { "parDelayModGain", 0.0f }, { "parDelayModSpeed", 0.0f }, { "parPan", 0.5f }, { "parGain", 0.5f }
    };

    for (const auto& [id, value] : globals)
        engine.applyParameter (id, value);

    for (int p = 0; p < Engine::numPeople; ++p)
        for (const auto& [id, value] : perPerson)
            engine.applyParameter (personId (p, id), value);

    engine.allocateDryCopy (Engine::initialDryCapacity);
}

/** Sixty people spread over every control, with spread, reverb and some dry signal: a setting
    that exercises every part of the signal path. Deterministic. */
template <typename Engine = CrowdEngine>
void applyBusyCrowd (Engine& engine)
{
    const char* const baseIds[] { "parPitchShift", "parPitchModGain", "parPitchModSpeed", "parDelayTime",
                                  "parDelayModGain", "parDelayModSpeed", "parPan", "parGain" };
    unsigned seed = 12345;

    for (int p = 0; p < Engine::numPeople; ++p)
    {
        for (const auto* id : baseIds)
        {
            seed = seed * 1103515245u + 12345u;
            engine.applyParameter (personId (p, id), (float) ((seed >> 16) & 0x7fff) / 32767.0f);
        }
    }

    engine.applyParameter ("parPopulation", 60.0f);
    engine.applyParameter ("parGlobalDry", 0.3f);
    engine.applyParameter ("parAllpassSpread", 0.4f);
    engine.applyParameter ("parPitchAll", 0.55f);
    engine.applyParameter ("parReverbWet", 0.6f);
    engine.applyParameter ("parReverbSize", 0.5f);
    engine.applyParameter ("parReverbHighCut", 0.8f);
    engine.applyParameter ("parReverbLowCut", 0.1f);
}

/** A stereo (or mono) signal rendered through an engine in fixed-size blocks, in place. */
struct Channels
{
    explicit Channels (int numChannels, int numSamples)
        : data ((size_t) numChannels, std::vector<float> ((size_t) numSamples, 0.0f))
    {
    }

    static Channels fromSignal (const std::vector<float>& signal, int numChannels)
    {
        Channels c (numChannels, (int) signal.size());

        for (auto& channel : c.data)
            channel = signal;

        return c;
    }

    int numChannels() const    { return (int) data.size(); }
    int numSamples() const     { return data.empty() ? 0 : (int) data[0].size(); }

    std::vector<std::vector<float>> data;
};

template <typename Engine = CrowdEngine>
void renderInBlocks (Engine& engine, Channels& channels, int blockSize = 512)
{
    const int total = channels.numSamples();
    std::array<float*, 2> pointers {};

    for (int start = 0; start < total; start += blockSize)
    {
        const int length = std::min (blockSize, total - start);

        for (int c = 0; c < channels.numChannels(); ++c)
            pointers[(size_t) c] = channels.data[(size_t) c].data() + start;

        engine.render (pointers.data(), pointers.data(), channels.numChannels(), channels.numChannels(), length);
    }
}

/** An engine as a freshly constructed processor leaves it: defaults applied, not yet prepared. */
inline std::unique_ptr<CrowdEngine> makeEngine()
{
    auto engine = std::make_unique<CrowdEngine>();
    applyDefaults (*engine);
    return engine;
}

} // namespace velloran::test
