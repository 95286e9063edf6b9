#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velloran
{

/** The value ranges that the parameters share. */
struct ParameterRanges
{
    juce::NormalisableRange<float> unitRange { 0.0f, 1.0f, 0.0f, 1.0f, false };
    juce::NormalisableRange<float> populationRange { 0.0f, 60.0f, 0.0f, 1.0f, false };
    juce::NormalisableRange<float> axisRange { 0.0f, 2.0f, 0.0f, 1.0f, false };
};

namespace ParameterTable
{
    inline constexpr int numPeople = 60;
    inline constexpr int numGlobalParameters = 16;
    inline constexpr int numPersonParameters = 8;
    inline constexpr int numParameters = numGlobalParameters + numPeople * numPersonParameters;

    enum class RangeKind { unit, population, axis, toggle };

    struct Row
    {
        const char* id;
        const char* name;
        RangeKind range;
        float defaultValue; // plain
    };

    /** The sixteen global parameters, in host order. */
    extern const std::array<Row, numGlobalParameters> globalRows;

    /** The eight parameters every person has, in host order. */
    extern const std::array<Row, numPersonParameters> personRows;

    /** "P12_parPan" for person 12 and base ID "parPan". */
    juce::String personParameterId (int person, const juce::String& baseId);

    /** The whole parameter set, globals first, then person by person. */
    juce::AudioProcessorValueTreeState::ParameterLayout createLayout (const ParameterRanges& ranges);
}

} // namespace velloran
