/*
 * Draws a knob's pointer as a bar and a tip, shaped pointing up around the origin, then rotated
 * and moved to the middle of the knob's area. Shadows go first, then the bar, then the tip, so
 * that each lies over the last.
 */
#include "RotaryTick.h"

namespace velloran
{

juce::Rectangle<float> RotaryTick::getBarArea (float knobSize)
{
    // Y grows downward, so negative values lie above the pivot: for a size of 80 the bar spans x
    // -5 to 5 and y -40 to -12.
    return juce::Rectangle<float>::leftTopRightBottom (-knobSize / 16.0f, -0.5f * knobSize,
                                                       knobSize / 16.0f, -0.15f * knobSize);
}

juce::Rectangle<float> RotaryTick::getTipArea (float knobSize)
{
    return juce::Rectangle<float>::leftTopRightBottom (-0.0375f * knobSize, -0.475f * knobSize,
                                                       0.0375f * knobSize, -0.375f * knobSize);
}

void RotaryTick::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                   float sliderPosProportional, float rotaryStartAngle,
                                   float rotaryEndAngle, juce::Slider&)
{
    const auto size = (float) juce::jmin (width, height);
    const auto centreX = (float) (x + width) * 0.5f;
    const auto centreY = (float) (y + height) * 0.5f;
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    const auto rotation = juce::AffineTransform::rotation (angle);

    const auto bar = getBarArea (size);

    g.setColour (juce::Colour (0xff000000));

    // The shadow offsets are added after the rotation, so the light stays above and to the left
    // whatever the knob's angle.
    const auto drawShadow = [&] (float offset, float shadowOpacity)
    {
        // Undoes the transform when the lambda returns; without it the next draw would be rotated
        // and moved on top of this one.
        const juce::Graphics::ScopedSaveState state (g);
        g.addTransform (rotation.translated (centreX + offset * size, centreY + offset * size));
        g.setOpacity (shadowOpacity);
        g.fillRect (bar);
    };

    drawShadow (0.025f, 0.2f);
    drawShadow (0.05f, 0.15f);

    const juce::Graphics::ScopedSaveState state (g);
    g.setColour (juce::Colour (0xff000000));
    g.setOpacity (1.0f);
    g.addTransform (rotation.translated (centreX, centreY));
    g.fillRect (bar);

    // The colour is looked up in this look, not in the slider, so a thumb colour set on a single
    // slider has no effect here.
    g.setColour (findColour (juce::Slider::thumbColourId));
    g.fillRoundedRectangle (getTipArea (size), 1.0f);
}

} // namespace velloran
