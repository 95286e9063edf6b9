#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velloran
{

/** A mouse event on a component, as the framework would deliver it to the component and its
    listeners: the press happened at downPosition and the pointer is now at position. */
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                                      juce::Point<float> downPosition)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, {},
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition, now,
             1, position != downPosition };
}

} // namespace velloran
