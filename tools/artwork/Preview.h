#pragma once

#include "Artwork.h"

namespace velloran::artwork
{

// The window as the editor would show it at the given scale: the background with the buttons
// (all normal, or all down) at their places, knob pointers, and stand-ins for labels and boxes.
juce::Image paintPreview (const juce::Image& background,
                          const std::vector<NamedImage>& buttons, float scale, bool down);

// The four figure pictures on the crowd field, at the sizes the crowd display gives them at full
// and half scale, and enlarged.
juce::Image paintFigureSheet (const juce::File& figuresFolder);

}
