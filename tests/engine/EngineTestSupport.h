#pragma once

#include "CrowdEngine.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace velloran::test
{

/** One engine parameter: a global one, or one person's. */
struct Parameter
{
    constexpr Parameter (GlobalParameter which) noexcept : global (which) {}
    constexpr Parameter (int personIndex, PersonParameter which) noexcept : person (personIndex), personParameter (which) {}

    int person = -1; // -1 for a global parameter
    GlobalParameter global {};
    PersonParameter personParameter {};
};

/** The ID hosts know the parameter by. */
inline std::string idOf (Parameter parameter)
{
    return parameter.person < 0 ? std::string (ParameterSet::id (parameter.global))
                                : ParameterSet::personId (parameter.person, parameter.personParameter);
}

/** Hands a plain value to an engine: to the fast one by its enums, to the scalar reference
    (which still reads the IDs hosts know) by the parameter's ID. */
template <typename Engine>
void apply (Engine& engine, Parameter parameter, float value)
{
    if constexpr (std::is_same_v<Engine, CrowdEngine>)
    {
        if (parameter.person < 0)
            engine.applyGlobal (parameter.global, value);
        else
            engine.applyPerson (parameter.person, parameter.personParameter, value);
    }
    else
    {
        engine.applyParameter (idOf (parameter), value);
    }
}

/** The parameter defaults, delivered the way the processor does at construction. Works for the
    fast engine and for the scalar reference alike. */
template <typename Engine = CrowdEngine>
void applyDefaults (Engine& engine)
{
    for (int g = 0; g < ParameterSet::numGlobalParameters; ++g)
        apply (engine, ParameterSet::globalAt (g), ParameterSet::globalRows[(size_t) g].defaultValue);

    for (int p = 0; p < Engine::numPeople; ++p)
        for (int k = 0; k < ParameterSet::numPersonParameters; ++k)
            apply (engine, { p, ParameterSet::personAt (k) }, ParameterSet::personRows[(size_t) k].defaultValue);

    engine.allocateDryCopy (Engine::initialDryCapacity);
}

/** Sixty people spread over every control, with spread, reverb and some dry signal: a setting
    that exercises every part of the signal path. Deterministic. */
template <typename Engine = CrowdEngine>
void applyBusyCrowd (Engine& engine)
{
    unsigned seed = 12345;

    for (int p = 0; p < Engine::numPeople; ++p)
    {
        for (int k = 0; k < ParameterSet::numPersonParameters; ++k)
        {
            seed = seed * 1103515245u + 12345u;
            apply (engine, { p, ParameterSet::personAt (k) }, (float) ((seed >> 16) & 0x7fff) / 32767.0f);
        }
    }

    apply (engine, GlobalParameter::population, 60.0f);
    apply (engine, GlobalParameter::globalDry, 0.3f);
    apply (engine, GlobalParameter::allpassSpread, 0.4f);
    apply (engine, GlobalParameter::pitchAll, 0.55f);
    apply (engine, GlobalParameter::reverbWet, 0.6f);
    apply (engine, GlobalParameter::reverbSize, 0.5f);
    apply (engine, GlobalParameter::reverbHighCut, 0.8f);
    apply (engine, GlobalParameter::reverbLowCut, 0.1f);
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
