#include "ParameterTable.h"

#include "FiniteParameters.h"

namespace velloran::ParameterTable
{

const std::array<Row, numGlobalParameters> globalRows {{
    { "parPopulation",     "Population",         RangeKind::population, 1.0f },
    { "parPersonSelected", "Person Selected",    RangeKind::population, 1.0f },
    { "parGlobalWet",      "Output Wet",         RangeKind::unit,       0.5f },
    { "parGlobalDry",      "Output Dry",         RangeKind::unit,       0.0f },
    { "parRandLower",      "Rand Lower",         RangeKind::unit,       0.0f },
    { "parRandUpper",      "Rand Upper",         RangeKind::unit,       1.0f },
    { "parSolo",           "Solo",               RangeKind::unit,       0.0f },
    { "parAxis",           "Axis type",          RangeKind::axis,       0.0f },
    { "parAllpassSpread",  "Everyone Spread",    RangeKind::unit,       0.0f },
    { "parPitchAll",       "Everyone Frequency", RangeKind::unit,       0.5f },
    { "parReverbWet",      "Reverb Wet",         RangeKind::unit,       0.0f },
    { "parReverbSize",     "Reverb Size",        RangeKind::unit,       0.0f },
    { "parReverbHighCut",  "Reverb High Cut",    RangeKind::unit,       0.0f },
    { "parReverbLowCut",   "Reverb Low Cut",     RangeKind::unit,       0.0f },
    { "parActive",         "Plug-in Active",     RangeKind::unit,       1.0f },
    { "parBassCut",        "Bass Cut",           RangeKind::toggle,     0.0f },
}};

const std::array<Row, numPersonParameters> personRows {{
    { "parPitchShift",    "Pitch Shift",     RangeKind::unit, 0.5f },
    { "parPitchModGain",  "Pitch Mod Gain",  RangeKind::unit, 0.0f },
    { "parPitchModSpeed", "Pitch Mod Speed", RangeKind::unit, 0.0f },
    { "parDelayTime",     "Delay Time",      RangeKind::unit, 0.0f },
    { "parDelayModGain",  "Delay Mod Gain",  RangeKind::unit, 0.0f },
    { "parDelayModSpeed", "Delay Mod Speed", RangeKind::unit, 0.0f },
    { "parPan",           "Pan",             RangeKind::unit, 0.5f },
    { "parGain",          "Gain",            RangeKind::unit, 0.5f },
}};

juce::String personParameterId (int person, const juce::String& baseId)
{
    return "P" + juce::String (person) + "_" + baseId;
}

static std::unique_ptr<juce::RangedAudioParameter> makeParameter (const juce::String& id,
                                                                  const juce::String& name,
                                                                  const Row& row,
                                                                  const ParameterRanges& ranges)
{
    const juce::ParameterID parameterId { id, 0 };

    switch (row.range)
    {
        case RangeKind::toggle:
            return std::make_unique<FiniteParameterBool> (parameterId, name, row.defaultValue >= 0.5f);
        case RangeKind::population:
            return std::make_unique<FiniteParameterFloat> (parameterId, name, ranges.populationRange, row.defaultValue);
        case RangeKind::axis:
            return std::make_unique<FiniteParameterFloat> (parameterId, name, ranges.axisRange, row.defaultValue);
        case RangeKind::unit:
            break;
    }

    return std::make_unique<FiniteParameterFloat> (parameterId, name, ranges.unitRange, row.defaultValue);
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout (const ParameterRanges& ranges)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& row : globalRows)
        layout.add (makeParameter (row.id, row.name, row, ranges));

    for (int person = 0; person < numPeople; ++person)
        for (const auto& row : personRows)
            layout.add (makeParameter (personParameterId (person, row.id),
                                       personParameterId (person, row.name),
                                       row, ranges));

    return layout;
}

} // namespace velloran::ParameterTable
