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
    : typeface (EditorResources::getTypeface())
{
    setInterceptsMouseClicks (false, false);
    setAccessible (false);
    setVisible (false);
}

juce::Font ValueBubble::valueFont() const
{
    // Without a typeface the default font is used, and measuring and drawing both follow it.
    auto font = typeface != nullptr ? juce::Font (typeface) : juce::Font();
    return font.withHeight (valueHeight * scale);
}

juce::Font ValueBubble::captionFont() const
{
    auto font = typeface != nullptr ? juce::Font (typeface) : juce::Font();
    return font.withHeight (captionHeight * scale).withExtraKerningFactor (captionLetterSpacing);
}

// Gives the widest caption plus its gap, or 0 when no line has a caption; paint takes that 0 as
// the sign to centre the values. Captions are measured in upper case because they are drawn that
// way.
float ValueBubble::captionColumnWidth() const
{
    auto width = 0.0f;

    for (const auto& line : lines)
        if (line.caption.isNotEmpty())
            width = juce::jmax (width, captionFont().getStringWidthFloat (line.caption.toUpperCase()) + captionGap * scale);

    return width;
}

void ValueBubble::showNear (const std::vector<Line>& newLines, juce::Rectangle<int> anchor, Placement where, float newScale,
                            juce::Rectangle<int> limits)
{
    // Shown again with the same values at the same place (the readout refreshes it while it
    // shows), the bubble paints nothing new.
    const auto newContent = newLines != lines || ! juce::approximatelyEqual (juce::jmax (0.5f, newScale), scale);
    lines = newLines;
    scale = juce::jmax (0.5f, newScale);

    auto valueWidth = 0.0f;

    for (const auto& line : lines)
        valueWidth = juce::jmax (valueWidth, valueFont().getStringWidthFloat (line.value));

    // The measured width and the drawn text can differ by a pixel or two; the slack keeps the
    // last letter in.
    const auto slack = 4.0f * scale;
    const juce::Point<int> size { juce::roundToInt (captionColumnWidth() + valueWidth + slack + 2.0f * paddingX * scale + 1.0f),
                                  juce::roundToInt ((float) lines.size() * lineHeight * scale + 2.0f * paddingY * scale + shadowDepth * scale) };

    if (limits.isEmpty())
        if (auto* parent = getParentComponent())
            limits = parent->getLocalBounds();

    // A move or a resize repaints both places, and showing it paints it whole.
    setBounds (placeNear (anchor, where, size, limits));
    setVisible (! lines.empty());
    toFront (false);

    if (newContent)
        repaint();
}

juce::Rectangle<int> ValueBubble::placeNear (juce::Rectangle<int> anchor, Placement where, juce::Point<int> size,
                                             juce::Rectangle<int> limits) const
{
    const auto gap = juce::roundToInt (gapToAnchor * scale);
    juce::Rectangle<int> area (size.x, size.y);

    if (where == Placement::above)
    {
        area.setCentre (anchor.getCentreX(), 0);
        // With an anchor top of 100, a gap of 6 and a height of 32, the bubble starts at 62 and
        // ends at 94, just clear of the anchor.
        area.setY (anchor.getY() - gap - size.y);

        // No room above: below instead.
        if (area.getY() < limits.getY())
            area.setY (anchor.getBottom() + gap);
    }
    else
    {
        area.setCentre (0, anchor.getCentreY());
        area.setX (anchor.getRight() + gap);

        // No room to the right: to the left instead.
        if (area.getRight() > limits.getRight())
            area.setX (anchor.getX() - gap - size.x);
    }

    // The other side may lack room too, so the result is finally pushed inside the limits, even if
    // it then overlaps the anchor.
    return limits.isEmpty() ? area : area.constrainedWithin (limits);
}

void ValueBubble::paint (juce::Graphics& g)
{
    const auto shadow = shadowDepth * scale;
    // The strip trimmed from the bottom is the room that showNear added for the shadow. The half
    // pixel keeps the one-pixel outline within the component's bounds.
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
    const auto captionColumn = captionColumnWidth();

    // Captions in one column, values lined up after it; a single value is centred.
    for (const auto& line : lines)
    {
        auto area = row.removeFromTop (lineHeight * scale);
        // A line without a caption still gives up this column when another line has one, so the
        // values stay aligned.
        auto captionArea = area.removeFromLeft (captionColumn);

        if (line.caption.isNotEmpty())
        {
            g.setFont (captionFont());
            g.setColour (juce::Colour (captionColour));
            g.drawText (line.caption.toUpperCase(), captionArea, juce::Justification::centredLeft, false);
        }

        g.setFont (valueFont());
        g.setColour (juce::Colour (valueColour));
        g.drawText (line.value, area, captionColumn > 0.0f ? juce::Justification::centredLeft
                                                           : juce::Justification::centred, false);
    }
}

} // namespace velloran
