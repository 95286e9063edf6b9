/*
 * Gives the processor tests shared ways to set parameters through the host-notifying path, by ID
 * or at random from a seed, and to run the message loop so that timers can fire.
 */
#pragma once

#include "ValueSnapshot.h"
#include "VelloranAudioProcessor.h"

#include <gtest/gtest.h>

namespace velloran::test
{

// The ID must name an existing parameter.
inline void setNormalised (VelloranAudioProcessor& processor, const juce::String& id, float value)
{
    processor.getParameterById (id)->setValueNotifyingHost (value);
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
