#pragma once

#include <juce_graphics/juce_graphics.h>

#include "EditorResources.h"

namespace velloran
{

// Where the window puts its controls, in pixels of the full-size artwork. The window scales these
// rectangles to its size, and the artwork tool paints everything under a control (a knob well, a
// socket, a display window) from the same ones, so the control drawn by code sits on it exactly
// at every scale.
namespace WindowLayout
{
    constexpr int width = EditorResources::baseWidth;
    constexpr int height = EditorResources::baseHeight;

    const juce::Rectangle<float> crowdDisplay   { 6.0f, 6.0f, 556.0f, 439.0f };

    const juce::Rectangle<float> soloButton     { 649.0f, 66.0f, 48.0f, 28.0f };
    const juce::Rectangle<float> personLabel    { 706.0f, 66.0f, 48.0f, 28.0f };
    const juce::Rectangle<float> previousPerson { 761.0f, 66.0f, 28.0f, 28.0f };
    const juce::Rectangle<float> nextPerson     { 793.0f, 66.0f, 28.0f, 28.0f };

    const juce::Rectangle<float> reverbGain     { 871.5f, 80.5f, 53.0f, 53.0f };
    const juce::Rectangle<float> reverbSize     { 942.5f, 80.5f, 53.0f, 53.0f };
    const juce::Rectangle<float> lowCut         { 871.5f, 224.5f, 53.0f, 53.0f };
    const juce::Rectangle<float> highCut        { 942.5f, 224.5f, 53.0f, 53.0f };

    const juce::Rectangle<float> populationLabel { 17.0f, 488.0f, 48.0f, 28.0f };
    const juce::Rectangle<float> removePerson    { 73.0f, 488.0f, 28.0f, 28.0f };
    const juce::Rectangle<float> addPerson       { 104.0f, 488.0f, 28.0f, 28.0f };
    const juce::Rectangle<float> displayTypeBox  { 156.0f, 487.0f, 298.0f, 28.0f };

    const juce::Rectangle<float> spread         { 512.5f, 526.5f, 53.0f, 53.0f };
    const juce::Rectangle<float> frequency      { 621.5f, 526.5f, 53.0f, 53.0f };
    const juce::Rectangle<float> activeSwitch   { 738.0f, 545.0f, 32.0f, 16.0f };
    const juce::Rectangle<float> boomCutSwitch  { 786.0f, 545.0f, 32.0f, 16.0f };
    const juce::Rectangle<float> dry            { 839.5f, 526.5f, 53.0f, 53.0f };
    const juce::Rectangle<float> clipLight      { 909.0f, 543.0f, 20.0f, 20.0f };
    const juce::Rectangle<float> wet            { 942.5f, 526.5f, 53.0f, 53.0f };

    const juce::Rectangle<float> scopeSwitch    { 25.0f, 560.0f, 120.0f, 28.0f };
    const juce::Rectangle<float> randomise      { 161.0f, 560.0f, 104.0f, 28.0f };
    const juce::Rectangle<float> modeBox        { 25.0f, 592.0f, 240.0f, 28.0f };
    const juce::Rectangle<float> lowerBound     { 322.5f, 565.5f, 43.0f, 43.0f };
    const juce::Rectangle<float> upperBound     { 394.5f, 565.5f, 43.0f, 43.0f };

    const juce::Rectangle<float> presets         { 13.0f, 666.0f, 70.0f, 28.0f };
    const juce::Rectangle<float> previousProgram { 90.0f, 666.0f, 28.0f, 28.0f };
    const juce::Rectangle<float> nextProgram     { 122.0f, 666.0f, 28.0f, 28.0f };
    const juce::Rectangle<float> programName     { 160.0f, 666.0f, 300.0f, 28.0f };

    // The selected person's eight knobs: pitch shift, its wobble depth and speed; delay time, its
    // wobble depth and speed; pan and gain.
    const juce::Rectangle<float> personKnobs[8] {
        { 604.5f, 139.5f, 53.0f, 53.0f }, { 692.5f, 139.5f, 53.0f, 53.0f }, { 764.5f, 139.5f, 53.0f, 53.0f },
        { 604.5f, 251.5f, 53.0f, 53.0f }, { 692.5f, 251.5f, 53.0f, 53.0f }, { 764.5f, 251.5f, 53.0f, 53.0f },
        { 604.5f, 361.5f, 53.0f, 53.0f }, { 708.5f, 361.5f, 53.0f, 53.0f }
    };
}

}
