/*
 * Builds the JUCE parameter objects from the rows of the parameter set and collects them in the
 * layout. Global rows are used once, and person rows once for each person, with the person's
 * number put into both the ID and the name.
 */
#include "ParameterTable.h"

#include "FiniteParameters.h"

namespace velloran::ParameterTable
{

juce::String personParameterId (int person, const juce::String& baseId)
{
    return "P" + juce::String (person) + "_" + baseId;
}

static std::unique_ptr<juce::RangedAudioParameter> makeParameter (const juce::String& id,
                                                                  const juce::String& name,
                                                                  const Row& row)
{
    const juce::ParameterID parameterId { id, 0 };

    // A row stores its default as a float for both kinds, so a toggle starts on from 0.5 upwards.
    if (row.kind == ParameterSet::Kind::toggle)
        return std::make_unique<FiniteParameterBool> (parameterId, name, row.defaultValue >= 0.5f);

    return std::make_unique<FiniteParameterFloat> (parameterId, name, ParameterRanges::of (row.kind), row.defaultValue);
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& row : globalRows)
        layout.add (makeParameter (row.id, row.name, row));

    // The person is the outer loop, so P0_ parameters all come before the P1_ ones; swapping the
    // loops would change the host order.
    for (int person = 0; person < numPeople; ++person)
        for (const auto& row : personRows)
            layout.add (makeParameter (personParameterId (person, row.id),
                                       personParameterId (person, row.name),
                                       row));

    return layout;
}

} // namespace velloran::ParameterTable
