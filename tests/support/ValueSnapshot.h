#pragma once

#include "VelloranAudioProcessor.h"

#include <vector>

namespace velloran::test
{

/** Every parameter's normalised value, in the processor's order. */
inline std::vector<float> parameterValues (const juce::AudioProcessor& processor)
{
    std::vector<float> values;

    for (const auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());

    return values;
}

/** One parameter's normalised value. */
inline float normalisedValue (VelloranAudioProcessor& processor, const juce::String& id)
{
    return processor.getParameterById (id)->getValue();
}

/** What a host or a file can change in the processor: every parameter's value, the program's
    name and index, the window's height and the preset alert's setting. Two snapshots compare
    equal when an input was refused and left everything as it was. */
struct ValueSnapshot
{
    std::vector<float> values;
    juce::String name;
    int program = 0, height = 0, alert = 0;

    explicit ValueSnapshot (VelloranAudioProcessor& processor)
        : values (parameterValues (processor)),
          name (processor.getCurrentName()),
          program (processor.getCurrentProgram()),
          height (processor.uiHeight),
          alert (processor.disableAlert)
    {
    }

    bool operator== (const ValueSnapshot& other) const
    {
        return values == other.values && name == other.name && program == other.program
            && height == other.height && alert == other.alert;
    }
};

} // namespace velloran::test
