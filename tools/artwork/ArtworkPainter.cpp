/*
 * Draws text and bevelled shapes by laying fills and strokes over each other from back to front,
 * so the order of the calls within each method decides what stays visible. Text first becomes an
 * outline with its baseline at zero, which is measured and then shifted so that the visible ink,
 * not the nominal letter width, lands where the caller asked. Shapes get their depth from
 * translucent layers and vertical gradients, light above and dark below. The typeface is the only
 * state; the shape methods are static and leave their last colour or gradient set on the graphics
 * context.
 */
#include "ArtworkPainter.h"

namespace velloran::artwork
{

ArtworkPainter::ArtworkPainter (juce::Typeface::Ptr typefaceToUse)
    : typeface (std::move (typefaceToUse))
{
}

juce::Font ArtworkPainter::font (float height) const
{
    return juce::Font (typeface).withHeight (height);
}

// Returns the outline with its origin at the left end of the baseline. The nth letter moves by n
// times the tracking, counting from 0, so with a tracking of 2 the third letter moves 4 pixels and
// no space is added after the last. Every text method goes through here, so measured and drawn
// text agree.
juce::Path ArtworkPainter::textPath (const juce::String& text, float height, float tracking) const
{
    // Letters are placed one by one so that the tracking is an exact number of pixels at any height.
    const auto f = font (height);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (f, text, 0.0f, 0.0f);

    juce::Path path;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        // A copy, so moving it leaves the arrangement as it was.
        auto glyph = glyphs.getGlyph (i);
        glyph.moveBy ((float) i * tracking, 0.0f);
        juce::Path glyphShape;
        glyph.createPath (glyphShape);
        path.addPath (glyphShape);
    }
    return path;
}

// The rectangle is relative to the baseline origin, so ink above the baseline has negative y.
juce::Rectangle<float> ArtworkPainter::textInk (const juce::String& text, float height, float tracking) const
{
    return textPath (text, height, tracking).getBounds();
}

// Fills with whatever colour the caller has set. If the ink runs from x = 1 to 21, its centre is
// 11, and a centreX of 100 shifts it by 89 to cover 90 to 110.
void ArtworkPainter::drawCentredText (juce::Graphics& g, const juce::String& text, float height, float tracking,
                                      float centreX, float baselineY) const
{
    auto path = textPath (text, height, tracking);
    const auto ink = path.getBounds();
    g.fillPath (path, juce::AffineTransform::translation (centreX - ink.getCentreX(), baselineY));
}

void ArtworkPainter::drawLeftText (juce::Graphics& g, const juce::String& text, float height, float tracking,
                                   float left, float baselineY) const
{
    auto path = textPath (text, height, tracking);
    // Subtracting the ink's own left edge removes the blank margin before the first letter, so
    // lines starting with different letters align.
    g.fillPath (path, juce::AffineTransform::translation (left - path.getBounds().getX(), baselineY));
}

void ArtworkPainter::drawGlowingCentredText (juce::Graphics& g, const juce::String& text, float height, float tracking,
                                             float centreX, float baselineY, juce::Colour colour, float glow) const
{
    auto path = textPath (text, height, tracking);
    const auto ink = path.getBounds();
    // The path itself is moved, not just its drawing, because the strokes and the final fill all
    // use it.
    path.applyTransform (juce::AffineTransform::translation (centreX - ink.getCentreX(), baselineY));

    if (glow > 0.0f)
    {
        // Widths run 5.6, 4.2, 2.8 and 1.4, half of each lying outside the letter. Pixels next to
        // the edge are covered by all four strokes and those farthest out by one, which makes the
        // fade although every stroke has the same alpha.
        for (int ring = 4; ring >= 1; --ring)
        {
            g.setColour (colour.withAlpha (glow * 0.09f));
            g.strokePath (path, juce::PathStrokeType ((float) ring * 1.4f, juce::PathStrokeType::curved,
                                                      juce::PathStrokeType::rounded));
        }
    }
    g.setColour (colour);
    g.fillPath (path);
}

void ArtworkPainter::drawShadow (juce::Graphics& g, juce::Rectangle<float> area, float radius, float depth)
{
    // A soft shadow falling downward: stacked, widening, faint copies of the shape.
    for (int step = 6; step >= 1; --step)
    {
        // With a depth of 7 the largest copy grows by 4.2 and drops by 3.85, so it shows only 0.35
        // above the shape but 8.05 below it. Where all six copies overlap the darkness adds up to
        // about 37 percent.
        const auto spread = (float) step * depth / 6.0f;
        g.setColour (juce::Colours::black.withAlpha (0.075f));
        g.fillRoundedRectangle (area.expanded (spread * 0.6f).translated (0.0f, spread * 0.55f), radius + spread * 0.6f);
    }
}

void ArtworkPainter::drawRaisedPanel (juce::Graphics& g, juce::Rectangle<float> area, float radius)
{
    drawShadow (g, area, radius, 7.0f);

    g.setColour (Palette::outline);
    // Only a one-pixel ring of this fill stays visible once the face covers it. It lies outside
    // the given area, and the larger radius keeps the corners parallel.
    g.fillRoundedRectangle (area.expanded (1.0f), radius + 1.0f);

    g.setGradientFill (juce::ColourGradient::vertical (Palette::panelTop, area.getY(), Palette::panelBottom, area.getBottom()));
    g.fillRoundedRectangle (area, radius);

    // The lit top edge: one lighter pixel along the top, fading down the rounded corners.
    g.setGradientFill (juce::ColourGradient::vertical (Palette::panelEdge, area.getY(),
                                                      Palette::panelEdge.withAlpha (0.0f), area.getY() + radius * 2.5f));
    // Moving the outline in by half a pixel keeps the one-pixel stroke wholly inside the face.
    g.drawRoundedRectangle (area.reduced (0.5f), radius - 0.5f, 1.0f);

    // And a faint darker lower edge, where the light does not reach.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::black.withAlpha (0.0f), area.getBottom() - radius * 2.0f,
                                                      juce::Colours::black.withAlpha (0.35f), area.getBottom()));
    g.drawRoundedRectangle (area.reduced (0.5f), radius - 0.5f, 1.0f);
}

void ArtworkPainter::drawRecess (juce::Graphics& g, juce::Rectangle<float> area, float radius, juce::Colour fill)
{
    // The lighter lower rim first, one pixel below the opening.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha (0.0f), area.getCentreY(),
                                                      juce::Colours::white.withAlpha (0.16f), area.getBottom() + 1.0f));
    // The gradient is clear down to the middle, so the enlarged shape shows as a rim only around
    // the lower half.
    g.fillRoundedRectangle (area.expanded (1.0f), radius + 1.0f);

    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.fillRoundedRectangle (area, radius);

    g.setColour (fill);
    // Leaving out the top pixel row lets the dark fill beneath show as a thin line under the upper
    // lip.
    g.fillRoundedRectangle (area.withTrimmedTop (1.0f), radius);

    // Shadow cast by the upper lip into the opening.
    juce::Graphics::ScopedSaveState state (g);
    juce::Path opening;
    opening.addRoundedRectangle (area, radius);
    // The clip keeps the rectangle filled below out of the rounded corners. The saved state lifts
    // it again when the method returns.
    g.reduceClipRegion (opening);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::black.withAlpha (0.55f), area.getY(),
                                                      juce::Colours::black.withAlpha (0.0f), area.getY() + 5.0f));
    g.fillRect (area);
}

void ArtworkPainter::drawScrew (juce::Graphics& g, juce::Point<float> centre)
{
    const auto head = juce::Rectangle<float> (7.0f, 7.0f).withCentre (centre);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillEllipse (head.expanded (1.0f).translated (0.0f, 0.5f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff50657e), centre.x - 2.0f, centre.y - 3.0f,
                                             juce::Colour (0xff1a2636), centre.x + 2.0f, centre.y + 3.5f, false));
    g.fillEllipse (head);

    juce::Path slot;
    // The slot is built around the origin so that it turns about its own middle, by about 34
    // degrees; moving it to the screw's centre has to come after the rotation.
    slot.addRectangle (-2.6f, -0.55f, 5.2f, 1.1f);
    g.setColour (juce::Colour (0xff0a121b));
    g.fillPath (slot, juce::AffineTransform::rotation (0.6f).translated (centre));
}

void ArtworkPainter::drawKnobWell (juce::Graphics& g, juce::Point<float> centre, float bodyRadius)
{
    // For a body radius of 20 the well reaches 23 and its rim 24, while the innermost tick starts
    // at 25.5. The gap keeps the well, drawn after the ticks, from covering them.
    const auto wellRadius = bodyRadius + 3.0f;
    const auto tickInner = bodyRadius + 6.0f;
    const auto tickOuter = bodyRadius + 9.5f;

    // Ticks over the travel: eleven steps, the ends and the middle longer and lighter.
    constexpr int ticks = 11;
    for (int i = 0; i < ticks; ++i)
    {
        // Dividing by one less than the number of ticks puts the last one exactly on the end
        // angle. The travel runs from -144 to 144 degrees, so the step is 28.8 degrees and tick 5
        // points straight up.
        const auto angle = knobStartAngle + (knobEndAngle - knobStartAngle) * (float) i / (float) (ticks - 1);
        const bool major = i == 0 || i == ticks - 1 || i == ticks / 2;
        const auto inner = major ? tickInner - 0.5f : tickInner + 0.5f;
        const auto outer = major ? tickOuter + 1.0f : tickOuter;
        // Angles run clockwise from the top and y grows downward, hence sine for x and negative
        // cosine for y.
        const auto dir = juce::Point<float> (std::sin (angle), -std::cos (angle));
        g.setColour (major ? Palette::caption : Palette::tick);
        g.drawLine (juce::Line<float> (centre + dir * inner, centre + dir * outer), major ? 1.6f : 1.2f);
    }

    // The well: an opening into the panel, dark, with its lower rim catching the light.
    const auto well = juce::Rectangle<float> (wellRadius * 2.0f, wellRadius * 2.0f).withCentre (centre);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha (0.0f), centre.y,
                                                      juce::Colours::white.withAlpha (0.2f), well.getBottom() + 1.0f));
    g.fillEllipse (well.expanded (1.0f));
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff03070c), well.getY(), juce::Colour (0xff0b1522), well.getBottom()));
    g.fillEllipse (well);

    // The knob body's shadow on the floor of the well.
    const auto body = juce::Rectangle<float> (bodyRadius * 2.0f, bodyRadius * 2.0f).withCentre (centre);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillEllipse (body.expanded (1.0f).translated (0.0f, 1.5f));

    // The body: dark metal lit from above.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff3b4e68), body.getY(), juce::Colour (0xff1a2637), body.getBottom()));
    g.fillEllipse (body);

    // Brushing: concentric rings of slightly varying light, the same pattern on every knob.
    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path disc;
        disc.addEllipse (body);
        // Holds the rings and wedges inside the body. The enclosing block ends the clip before the
        // bevel is drawn.
        g.reduceClipRegion (disc);

        // Starting from a fixed seed gives the same sequence on each call; unsigned arithmetic
        // wraps by definition, so the overflow in the loop is harmless.
        std::uint32_t seed = 0x9e3779b9u;
        for (float r = 1.5f; r < bodyRadius; r += 1.0f)
        {
            seed = seed * 1664525u + 1013904223u;
            const auto shade = (float) ((seed >> 8) & 0xffff) / 65535.0f;
            // Values above one half lighten the ring and the rest darken it, more strongly the
            // farther they are from the middle: 0.75 gives white at alpha 0.01, and 0.25 gives
            // black at 0.0175.
            g.setColour (shade > 0.5f ? juce::Colours::white.withAlpha ((shade - 0.5f) * 0.04f)
                                      : juce::Colours::black.withAlpha ((0.5f - shade) * 0.07f));
            g.drawEllipse (juce::Rectangle<float> (r * 2.0f, r * 2.0f).withCentre (centre), 1.0f);
        }

        // Light caught by the brushing on the upper left and lower right, as on turned metal.
        for (const auto side : { -1.0f, 1.0f })
        {
            juce::Path wedge;
            wedge.startNewSubPath (centre);
            // The arc continues from the centre point instead of starting a new sub-path, which
            // makes a pie slice once closed. The angles are about -60 to -30 degrees for the upper
            // left and 120 to 150 for the lower right.
            wedge.addCentredArc (centre.x, centre.y, bodyRadius, bodyRadius, 0.0f,
                                 side < 0 ? -1.05f : 2.09f, side < 0 ? -0.52f : 2.62f, false);
            wedge.closeSubPath();
            g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.0f), centre.x, centre.y,
                                                     juce::Colours::white.withAlpha (side < 0 ? 0.07f : 0.035f),
                                                     centre.x + side * bodyRadius * 0.6f, centre.y + side * bodyRadius * 0.6f, true));
            g.fillPath (wedge);
        }
    }

    // Bevel: a light upper edge and a dark lower one.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff7d93ad), body.getY(),
                                                      juce::Colour (0x007d93ad), centre.y));
    // The gradient ends in the same colour at zero alpha, so the edge fades out by mid-height
    // without drifting toward another hue. The dark stroke below follows the same outline and
    // starts where this one ends.
    g.drawEllipse (body.reduced (0.5f), 1.0f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0x00000000), centre.y,
                                                      juce::Colour (0xa0000000), body.getBottom()));
    g.drawEllipse (body.reduced (0.5f), 1.0f);
}

// Unlike the raised panel, the outline lies inside the area, so nothing is painted beyond it. The
// radius should be more than 1.5, because the innermost stroke uses that much less.
void ArtworkPainter::drawPlate (juce::Graphics& g, juce::Rectangle<float> area, float radius, juce::Colour top, juce::Colour bottom)
{
    g.setColour (Palette::outline);
    g.fillRoundedRectangle (area, radius);
    const auto face = area.reduced (1.0f);
    g.setGradientFill (juce::ColourGradient::vertical (top, face.getY(), bottom, face.getBottom()));
    g.fillRoundedRectangle (face, radius - 1.0f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha (0.28f), face.getY(),
                                                      juce::Colours::white.withAlpha (0.0f), face.getY() + radius * 2.0f));
    g.drawRoundedRectangle (face.reduced (0.5f), radius - 1.5f, 1.0f);
}

// The glow strokes are drawn widest first: a thickness of 2 gives 8.4, 6.8, 5.2 and 3.6, then the
// solid line on top. A glow of zero or less skips them and leaves the plain line.
void ArtworkPainter::strokeGlow (juce::Graphics& g, const juce::Path& path, float thickness, juce::Colour colour, float glow)
{
    const juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::curved;
    for (int ring = 4; ring >= 1 && glow > 0.0f; --ring)
    {
        g.setColour (colour.withAlpha (glow * 0.1f));
        g.strokePath (path, juce::PathStrokeType (thickness + (float) ring * 1.6f, joint, juce::PathStrokeType::rounded));
    }
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (thickness, joint, juce::PathStrokeType::rounded));
}

}
