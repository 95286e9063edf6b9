#pragma once

#include "RenderHarness.h"
#include "SettingsXml.h"
#include "ValueSnapshot.h"
#include "VelloranAudioProcessor.h"

#include <cstdio>
#include <cstdlib>

/** What every fuzz target shares: one processor for the whole run (building one costs far
    more than a fuzz input), the checks that must hold after any input, and a short render
    that shows the engine still makes finite sound. */
namespace velloran::fuzz
{

inline void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

/** Everything a refused input must leave as it was. */
using Snapshot = test::ValueSnapshot;

class Harness
{
public:
    static Harness& get()
    {
        static Harness harness;
        return harness;
    }

    VelloranAudioProcessor& processor() { return *instance; }

    /** Every value finite and normalised, a name, a program index inside the list or -1. */
    void checkSettings()
    {
        for (auto* parameter : instance->getParameters())
        {
            const auto value = parameter->getValue();
            check (std::isfinite (value) && value >= 0.0f && value <= 1.0f, "parameter value finite and normalised");
        }

        check (instance->getCurrentName().isNotEmpty(), "settings keep a name");
        const auto program = instance->getCurrentProgram();
        check (program >= -1 && program < instance->getNumPrograms(), "program index inside the list");
    }

    /** A few short blocks of noise; every output sample must be finite. */
    void checkRenders()
    {
        const auto rendered = test::renderBlocks (*instance, { blockSize }, 4 * blockSize,
                                                  [this] (int, int) { return 0.2f * (random.nextFloat() * 2.0f - 1.0f); });
        check (rendered.finite, "finite output");
    }

    /** Puts the processor back to program 0 now and then, so that one bad input cannot make
        every later one look harmless. */
    void resetSometimes()
    {
        if (++inputs % 64 == 0)
        {
            instance->currentProgram = -1;
            instance->setCurrentProgram (0);
        }
    }

private:
    Harness()
    {
        instance = std::make_unique<VelloranAudioProcessor>();
        instance->prepareToPlay (48000.0, 64);
    }

    juce::ScopedJuceInitialiser_GUI runtime;
    std::unique_ptr<VelloranAudioProcessor> instance;
    static constexpr int blockSize = 64;
    juce::Random random { 1 };
    int inputs = 0;
};

} // namespace velloran::fuzz
