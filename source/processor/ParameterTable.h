#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ParameterSet.h"

namespace velloran
{

/** The value ranges that the parameters share, as JUCE ranges. */
struct ParameterRanges
{
    static juce::NormalisableRange<float> of (ParameterSet::Kind kind)
    {
        const auto range = ParameterSet::rangeOf (kind);
        return { range.minimum, range.maximum, 0.0f, 1.0f, false };
    }
};

/** The JUCE side of the parameter set (see ParameterSet): IDs as JUCE strings and the layout
    that the value tree state is built from. */
namespace ParameterTable
{
    inline constexpr int numPeople = ParameterSet::numPeople;
    inline constexpr int numGlobalParameters = ParameterSet::numGlobalParameters;
    inline constexpr int numPersonParameters = ParameterSet::numPersonParameters;
    inline constexpr int numParameters = ParameterSet::numParameters;

    using Row = ParameterSet::Row;

    /** The sixteen global parameters, in host order. */
    inline constexpr const auto& globalRows = ParameterSet::globalRows;

    /** The eight parameters every person has, in host order. */
    inline constexpr const auto& personRows = ParameterSet::personRows;

    /** The ID of a global parameter, as hosts and saved states know it. */
    inline juce::String parameterId (GlobalParameter which)   { return ParameterSet::row (which).id; }

    /** A person parameter's ID without the person ("parPan"). */
    inline juce::String baseId (PersonParameter which)        { return ParameterSet::row (which).id; }

    /** "P12_parPan" for person 12 and base ID "parPan". */
    juce::String personParameterId (int person, const juce::String& baseId);

    /** "P12_parPan" for person 12's Pan. */
    inline juce::String personParameterId (int person, PersonParameter which)
    {
        return personParameterId (person, baseId (which));
    }

    /** The whole parameter set, globals first, then person by person. */
    juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
}

} // namespace velloran
