#pragma once

#include "VelloranAudioProcessor.h"

#include <gtest/gtest.h>

namespace velloran::test
{

inline float normalisedValue (VelloranAudioProcessor& processor, const juce::String& id)
{
    return processor.getParameterById (id)->getValue();
}

inline void setNormalised (VelloranAudioProcessor& processor, const juce::String& id, float value)
{
    processor.getParameterById (id)->setValueNotifyingHost (value);
}

/** Every parameter's normalised value, in host order. */
inline std::vector<float> allValues (VelloranAudioProcessor& processor)
{
    std::vector<float> values;

    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());

    return values;
}

/** Sets every parameter to a distinct, reproducible value. */
inline void scrambleParameters (VelloranAudioProcessor& processor, int seed)
{
    juce::Random random (seed);

    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
}

inline void runMessageLoopFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

} // namespace velloran::test
