#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velloran
{

/** The look of every knob. The knob bodies belong to the window artwork, so this draws only
    the pointer: a black bar with two soft shadows and a tip in the look's thumb colour. */
class RotaryTick : public juce::LookAndFeel_V4
{
public:
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider& slider) override;

    /** The bar and the tip in pointer coordinates (pointing up, before rotation) for a knob
        whose smaller side is the given size. */
    static juce::Rectangle<float> getBarArea (float knobSize);
    static juce::Rectangle<float> getTipArea (float knobSize);
};

} // namespace velloran
