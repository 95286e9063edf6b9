#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace velloran
{

/** The command line of velloran-render, parsed and checked, nothing applied yet. */
struct RenderOptions
{
    juce::String program;                                   // index or name; empty for none
    juce::File stateFile;                                   // program file or state chunk
    std::vector<std::pair<juce::String, float>> settings;   // --set ID=VALUE, in order
    std::optional<double> rate;
    int blockSize = 512;
    int bits = 32;
    juce::String inputSignal;                               // e.g. "sine:1000"; empty: read IN.wav
    double signalSeconds = 2.0;
    int signalChannels = 2;
    double tailSeconds = 0.0;
    juce::File input, output;
    juce::File saveProgram;
    bool listParameters = false;
    bool listPrograms = false;
    bool timing = false;                                    // report real-time factors on stderr
    bool help = false;
    bool version = false;

    bool wantsRender() const { return output != juce::File(); }

    /** Parses the arguments; on failure returns the one-line reason. */
    static std::optional<juce::String> parse (const juce::StringArray& args, RenderOptions& result);

    static juce::String usage();

    static constexpr double minRate = 8000.0, maxRate = 192000.0;
    static constexpr int minBlock = 1, maxBlock = 65536;
};

} // namespace velloran
