#include "ValueBubble.h"

#include "EditorResources.h"

namespace velloran
{

namespace
{
    // Sizes at full window scale.
    constexpr float valueHeight = 15.0f;
    constexpr float captionHeight = 11.0f;
    constexpr float lineHeight = 19.0f;
    constexpr float paddingX = 9.0f;
    constexpr float paddingY = 5.0f;
    constexpr float captionGap = 6.0f;
    constexpr float cornerRadius = 6.0f;
    constexpr float gapToAnchor = 6.0f;
    constexpr float shadowDepth = 3.0f;
    constexpr float captionLetterSpacing = 0.08f;
}

ValueBubble::ValueBubble()
    : typeface (EditorResources::createTypeface())
{
    setInterceptsMouseClicks (false, false);
    setAccessible (false);
    setVisible (false);
}

juce::Font ValueBubble::valueFont() const
{
    auto font = typeface != nullptr ? juce::Font (typeface) : juce::Font();
    return font.withHeight (valueHeight * scale);
}

juce::Font ValueBubble::captionFont() const
{
    auto font = typeface != nullptr ? juce::Font (typeface) : juce::Font();
    return font.withHeight (captionHeight * scale).withExtraKerningFactor (captionLetterSpacing);
}

void ValueBubble::showNear (const std::vector<Line>& newLines, juce::Rectangle<int> anchor, Placement where, float newScale)
{
    lines = newLines;
    scale = juce::jmax (0.5f, newScale);
    placement = where;
    anchorArea = anchor;

    auto width = 0.0f;

    for (const auto& line : lines)
    {
        auto lineWidth = valueFont().getStringWidthFloat (line.value);

        if (line.caption.isNotEmpty())
            lineWidth += captionFont().getStringWidthFloat (line.caption.toUpperCase()) + captionGap * scale;

        width = juce::jmax (width, lineWidth);
    }

    const juce::Point<int> size { juce::roundToInt (width + 2.0f * paddingX * scale),
                                  juce::roundToInt ((float) lines.size() * lineHeight * scale + 2.0f * paddingY * scale + shadowDepth * scale) };

    setBounds (placeNear (anchor, where, size));
    setVisible (! lines.empty());
    toFront (false);
    repaint();
}

juce::Rectangle<int> ValueBubble::placeNear (juce::Rectangle<int> anchor, Placement where, juce::Point<int> size) const
{
    const auto gap = juce::roundToInt (gapToAnchor * scale);
    juce::Rectangle<int> area (size.x, size.y);

    if (where == Placement::above)
    {
        area.setCentre (anchor.getCentreX(), 0);
        area.setY (anchor.getY() - gap - size.y);

        // No room above: below instead.
        if (area.getY() < 0)
            area.setY (anchor.getBottom() + gap);
    }
    else
    {
        area.setCentre (0, anchor.getCentreY());
        area.setX (anchor.getRight() + gap);

        // No room to the right: to the left instead.
        if (auto* parent = getParentComponent(); parent != nullptr && area.getRight() > parent->getWidth())
            area.setX (anchor.getX() - gap - size.x);
    }

    if (auto* parent = getParentComponent())
        area = area.constrainedWithin (parent->getLocalBounds());

    return area;
}

void ValueBubble::paint (juce::Graphics& g)
{
    const auto shadow = shadowDepth * scale;
    const auto body = getLocalBounds().toFloat().withTrimmedBottom (shadow).reduced (0.5f);
    const auto radius = cornerRadius * scale;

    // A soft shadow below, as every raised panel of the window has.
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRoundedRectangle (body.translated (0.0f, shadow * 0.6f), radius);
    g.setColour (juce::Colours::black.withAlpha (0.2f));
    g.fillRoundedRectangle (body.translated (0.0f, shadow), radius);

    g.setColour (juce::Colour (panelColour));
    g.fillRoundedRectangle (body, radius);

    // Light from the top: a lighter upper edge, and a dark outline that keeps the panel apart
    // from a panel of the same blue behind it.
    g.setColour (juce::Colour (outlineColour));
    g.drawRoundedRectangle (body, radius, 1.0f);
    g.setColour (juce::Colour (topEdgeColour));
    g.drawLine (body.getX() + radius, body.getY() + 1.0f, body.getRight() - radius, body.getY() + 1.0f, 1.0f);

    auto row = body.reduced (paddingX * scale, paddingY * scale);

    for (const auto& line : lines)
    {
        auto area = row.removeFromTop (lineHeight * scale);

        if (line.caption.isNotEmpty())
        {
            const auto caption = line.caption.toUpperCase();
            g.setFont (captionFont());
            g.setColour (juce::Colour (captionColour));
            const auto captionWidth = captionFont().getStringWidthFloat (caption);
            g.drawText (caption, area.removeFromLeft (captionWidth), juce::Justification::centredLeft, false);
            area.removeFromLeft (captionGap * scale);
        }

        g.setFont (valueFont());
        g.setColour (juce::Colour (valueColour));
        g.drawText (line.value, area, line.caption.isEmpty() ? juce::Justification::centred
                                                            : juce::Justification::centredRight, false);
    }
}

} // namespace velloran
