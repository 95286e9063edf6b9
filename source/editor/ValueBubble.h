#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velloran
{

/** A small raised panel that shows one or more values beside the control they belong to: a
    knob's value above the knob, a dragged figure's two plotted values beside the figure. Each
    line is a muted caption (may be empty) and a bright value. It takes no clicks and is not
    itself a control: screen readers get the same values from the controls. */
class ValueBubble : public juce::Component
{
public:
    struct Line
    {
        juce::String caption, value;

        bool operator== (const Line& other) const { return caption == other.caption && value == other.value; }
        bool operator!= (const Line& other) const { return ! operator== (other); }
    };

    enum class Placement { above, beside };

    ValueBubble();

    /** Shows the lines next to an area of the parent, kept within the given limits (the
        parent's bounds when they are empty). */
    void showNear (const std::vector<Line>& newLines, juce::Rectangle<int> anchor, Placement placement, float scale,
                   juce::Rectangle<int> limits = {});

    const std::vector<Line>& getLines() const noexcept { return lines; }

    void paint (juce::Graphics& g) override;

    static constexpr juce::uint32 panelColour = 0xff1c2f47;
    static constexpr juce::uint32 topEdgeColour = 0xff2e4766;
    static constexpr juce::uint32 outlineColour = 0xff0b1420;
    static constexpr juce::uint32 valueColour = 0xffe8eef5;
    static constexpr juce::uint32 captionColour = 0xff8fa6bf;
    static constexpr juce::uint32 accentColour = 0xffdaa520;

private:
    juce::Font valueFont() const;
    juce::Font captionFont() const;
    juce::Rectangle<int> placeNear (juce::Rectangle<int> anchor, Placement placement, juce::Point<int> size,
                                    juce::Rectangle<int> limits) const;
    float captionColumnWidth() const;

    std::vector<Line> lines;
    float scale = 1.0f;
    juce::Typeface::Ptr typeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueBubble)
};

} // namespace velloran
