/*
 * Paints the button and lamp pictures, each in an unlit and a lit state, and returns them with
 * their file names. paintButtons is the entry point; it calls one small painter per kind of
 * control, and each of these creates its own transparent image, draws a face on it and then the
 * emblem or caption. Most faces share paintPlate, while the lit solo button and the two lamps
 * bring their own colours. No state is kept between pictures, so each can be changed or reordered
 * on its own.
 */
#include "Artwork.h"

namespace velloran::artwork
{

namespace
{
    constexpr float plateRadius = 5.0f;
    constexpr float buttonTextHeight = 13.0f;
    constexpr float buttonTextTracking = 1.4f;

    juce::Image blankImage (int width, int height)
    {
        // The image is cleared to transparent, so whatever shows behind the button remains visible
        // around its rounded corners.
        return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    }

    juce::Rectangle<float> boundsOf (const juce::Image& image)
    {
        return image.getBounds().toFloat();
    }

    // The dark blue face every plain button shares. A lit face glows faintly from its middle, as if
    // the lamp behind the caption shone through it.
    void paintPlate (juce::Graphics& g, juce::Rectangle<float> area, bool lit)
    {
        ArtworkPainter::drawPlate (g, area, plateRadius, Palette::plateTop, Palette::plateBottom);
        if (lit)
        {
            // The clip must not outlast the glow, or it would also cut the caption or arrow the
            // caller draws next; the saved state is restored at the end of this block.
            juce::Graphics::ScopedSaveState state (g);
            juce::Path face;
            // Inset by one pixel, with the radius reduced to match, so the glow leaves the plate's
            // rim untouched.
            face.addRoundedRectangle (area.reduced (1.0f), plateRadius - 1.0f);
            g.reduceClipRegion (face);
            // The second point only sets the radius of the radial gradient: half the height plus
            // 0.4 of it, or 25.2 pixels on a 28-pixel button. That covers a square arrow button to
            // its corners but fades out well before the ends of a wide one.
            g.setGradientFill (juce::ColourGradient (Palette::orange.withAlpha (0.12f), area.getCentreX(), area.getCentreY(),
                                                     Palette::orange.withAlpha (0.0f), area.getCentreX(), area.getY() - area.getHeight() * 0.4f, true));
            g.fillRect (area);
        }
    }

    juce::Path chevron (juce::Point<float> centre, float angle)
    {
        // Pointing up before rotation: 10 pixels wide, 5 high, its box centred on the centre.
        juce::Path path;
        // An open path, meant to be stroked rather than filled.
        path.startNewSubPath (-5.0f, 2.5f);
        path.lineTo (0.0f, -2.5f);
        path.lineTo (5.0f, 2.5f);
        // Rotation comes before translation so that the arrow turns about its own centre. With y
        // pointing down, positive angles turn clockwise: a quarter turn carries the tip from (0,
        // -2.5) to (2.5, 0), pointing right.
        path.applyTransform (juce::AffineTransform::rotation (angle).translated (centre));
        return path;
    }

    juce::Image arrowButton (float angle, bool lit)
    {
        auto image = blankImage (28, 28);
        juce::Graphics g (image);
        const auto area = boundsOf (image);
        paintPlate (g, area, lit);
        // The last argument is the glow strength; at 0 the unlit arrow goes through the same call
        // as the lit one and keeps the same shape and position.
        ArtworkPainter::strokeGlow (g, chevron (area.getCentre(), angle), 2.4f,
                                    lit ? Palette::orange : Palette::text, lit ? 1.0f : 0.0f);
        return image;
    }

    juce::Image captionButton (const ArtworkPainter& painter, int width, int height, const juce::String& text, bool lit)
    {
        auto image = blankImage (width, height);
        juce::Graphics g (image);
        const auto area = boundsOf (image);
        paintPlate (g, area, lit);
        // The baseline is rounded to a whole pixel. A 28-pixel button gives 14 + 4.5 = 18.5,
        // rounded to 19, and the 29-pixel randomise button gives 19 exactly, so captions share one
        // baseline across both heights.
        painter.drawGlowingCentredText (g, text, buttonTextHeight, buttonTextTracking, area.getCentreX(),
                                        std::round (area.getCentreY() + 4.5f),
                                        lit ? Palette::orange : Palette::text, lit ? 1.0f : 0.0f);
        return image;
    }

    juce::Image soloButton (const ArtworkPainter& painter, bool lit)
    {
        auto image = blankImage (48, 28);
        juce::Graphics g (image);
        const auto area = boundsOf (image);
        if (lit)
        {
            // When lit, the whole face turns yellow instead of glowing through the dark plate,
            // which is why the caption switches to a near-black colour and is drawn without glow.
            ArtworkPainter::drawPlate (g, area, plateRadius, juce::Colour (0xffffe27a), juce::Colour (0xffe9b517));
            juce::Graphics::ScopedSaveState state (g);
            // The highlight fades from the middle to nothing at the left and right edges, 24
            // pixels out on this 48-pixel button.
            g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.35f), area.getCentreX(), area.getCentreY(),
                                                     juce::Colours::white.withAlpha (0.0f), area.getX(), area.getCentreY(), true));
            g.fillRoundedRectangle (area.reduced (2.0f), plateRadius - 2.0f);
        }
        else
        {
            paintPlate (g, area, false);
        }
        g.setColour (lit ? juce::Colour (0xff1c1606) : Palette::text);
        painter.drawCentredText (g, "SOLO", buttonTextHeight, buttonTextTracking, area.getCentreX(), std::round (area.getCentreY() + 4.5f));
        return image;
    }

    // A pill-shaped lamp behind a lens: brown and dull when off, orange and glowing when on.
    juce::Image switchLight (bool lit)
    {
        auto image = blankImage (32, 16);
        juce::Graphics g (image);
        const auto area = boundsOf (image);
        const auto radius = area.getHeight() * 0.5f;

        // The outline is a full pill filled first; the lens laid over it leaves a 1.5-pixel ring.
        g.setColour (Palette::outline);
        g.fillRoundedRectangle (area, radius);
        const auto lens = area.reduced (1.5f);
        // Reducing the radius by the same 1.5 pixels as the area keeps both pills concentric: 8
        // outside and 6.5 for a lens 13 pixels high.
        const auto lensRadius = radius - 1.5f;
        if (lit)
        {
            // Radial, from a pale centre to full orange 14.5 pixels away at the lens' left and
            // right ends. Unlit, a plain vertical shade takes its place.
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffc27a), lens.getCentreX(), lens.getCentreY(),
                                                     Palette::orange, lens.getX(), lens.getCentreY(), true));
        }
        else
        {
            g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff5a3418), lens.getY(), juce::Colour (0xff2a170b), lens.getBottom()));
        }
        g.fillRoundedRectangle (lens, lensRadius);

        // The lens' reflection of the light from above.
        const auto shine = juce::Rectangle<float> (lens.getX() + 4.0f, lens.getY() + 1.0f, lens.getWidth() - 8.0f, lens.getHeight() * 0.4f);
        // The reflection is there in both states, only weaker when off, so the dark lamp still
        // looks like glass.
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha (lit ? 0.55f : 0.22f), shine.getY(),
                                                          juce::Colours::white.withAlpha (0.0f), shine.getBottom()));
        g.fillRoundedRectangle (shine, shine.getHeight() * 0.5f);
        return image;
    }

    juce::Image clipLight (bool lit)
    {
        auto image = blankImage (22, 22);
        juce::Graphics g (image);
        const auto area = boundsOf (image);
        // One transparent pixel is left around the lamp, so the 22-pixel image holds a 20-pixel
        // disc and a 17-pixel lens.
        const auto lamp = area.reduced (1.0f);

        g.setColour (Palette::outline);
        g.fillEllipse (lamp);
        const auto lens = lamp.reduced (1.5f);
        if (lit)
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffb0a0), lens.getCentreX(), lens.getCentreY(),
                                                     juce::Colour (0xffe8140a), lens.getRight(), lens.getCentreY(), true));
        else
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5a1010), lens.getCentreX(), lens.getCentreY() + 2.0f,
                                                     juce::Colour (0xff260606), lens.getRight(), lens.getCentreY(), true));
        // Fills with the gradient chosen above. The unlit one has its centre 2 pixels low, so the
        // dull lens is lightest below the middle, away from the reflection on top.
        g.fillEllipse (lens);

        // The highlight lies in the upper part of the lens, centred about a quarter of the way
        // down: 2.5 + 17 * 0.26 = 6.92 pixels from the top of the image.
        const auto shine = juce::Rectangle<float> (lens.getWidth() * 0.55f, lens.getHeight() * 0.35f)
                               .withCentre ({ lens.getCentreX(), lens.getY() + lens.getHeight() * 0.26f });
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha (lit ? 0.6f : 0.25f), shine.getY(),
                                                          juce::Colours::white.withAlpha (0.0f), shine.getBottom()));
        g.fillEllipse (shine);
        return image;
    }

    // A die face showing five, the randomise button's emblem.
    void paintDie (juce::Graphics& g, juce::Rectangle<float> die, juce::Colour colour, bool lit)
    {
        juce::Path outline;
        outline.addRoundedRectangle (die.reduced (0.7f), 2.5f);
        ArtworkPainter::strokeGlow (g, outline, 1.4f, colour, lit ? 0.8f : 0.0f);

        const auto pip = 2.2f;
        // The pips' distance from the centre is half the width minus this inset. For a 13-pixel
        // die that is 6.5 - 3.9 = 2.6 pixels along each axis.
        const auto inset = die.getWidth() * 0.3f;
        // Each pair is a direction from the centre, scaled by that distance. No colour is set
        // here, so the pips take the fill that strokeGlow leaves in the graphics context.
        for (const auto& [fx, fy] : { std::pair { -1.0f, -1.0f }, std::pair { 1.0f, -1.0f }, std::pair { 0.0f, 0.0f },
                                      std::pair { -1.0f, 1.0f }, std::pair { 1.0f, 1.0f } })
            g.fillEllipse (juce::Rectangle<float> (pip, pip).withCentre (die.getCentre() + juce::Point<float> (fx, fy) * (die.getWidth() * 0.5f - inset)));
    }

    juce::Image randomiseButton (const ArtworkPainter& painter, bool lit)
    {
        auto image = blankImage (104, 29);
        juce::Graphics g (image);
        const auto area = boundsOf (image);
        paintPlate (g, area, lit);

        const auto colour = lit ? Palette::orange : Palette::text;
        const auto ink = painter.textInk ("RANDOMISE", buttonTextHeight, buttonTextTracking);
        constexpr float dieSize = 13.0f;
        constexpr float gap = 7.0f;
        // Die, gap and caption are centred as one block. With ink 60 wide the total is 80, so the
        // block starts at 52 - 40 = 12 and the caption is centred at 12 + 20 + 30 = 62.
        const auto total = dieSize + gap + ink.getWidth();
        const auto left = std::round (area.getCentreX() - total * 0.5f);
        // The die is placed on whole pixels to keep its thin outline even; its top comes to 14.5 -
        // 6.5 = 8.
        paintDie (g, { left, std::round (area.getCentreY() - dieSize * 0.5f), dieSize, dieSize }, colour, lit);
        painter.drawGlowingCentredText (g, "RANDOMISE", buttonTextHeight, buttonTextTracking,
                                        left + dieSize + gap + ink.getWidth() * 0.5f, std::round (area.getCentreY() + 4.5f),
                                        colour, lit ? 1.0f : 0.0f);
        return image;
    }

    // Heads and shoulders, as in the logo's crowd: one for a single person, three for everybody.
    void paintPeople (juce::Graphics& g, juce::Rectangle<float> area, int count, juce::Colour colour, juce::Colour edge)
    {
        const auto size = area.getHeight();
        const auto spacing = size * 0.55f;
        // Centres the group on the area. In the scope icon, 16 high and centred at 17, the spacing
        // is 8.8, so three figures stand at 8.2, 17 and 25.8.
        const auto first = area.getCentreX() - spacing * (float) (count - 1) * 0.5f;

        // Back figures first, so the middle one stands in front.
        for (const int i : { 0, 2, 1 })
        {
            // A single person is drawn by index 0 alone. The loop knows only three indices, so a
            // count above three would shift the group without adding figures.
            if (i >= count)
                continue;
            const auto cx = count == 1 ? area.getCentreX() : first + spacing * (float) i;
            const auto front = count == 1 || i == 1;
            const auto scale = front ? 1.0f : 0.84f;
            const auto headR = size * 0.2f * scale;
            const auto shoulders = size * 0.78f * scale;
            // Heads are measured up from the common bottom edge, so the smaller back figures stand
            // on the same line with lower heads: at y = 8.56 against 6 in the scope icon.
            const auto headTop = area.getBottom() - size * scale;
            juce::Path person;
            person.addEllipse (cx - headR, headTop, headR * 2.0f, headR * 2.0f);
            // The body is deliberately taller than the space left and runs past the area's bottom,
            // hiding its lower rounded corners. The caller has to clip it there.
            person.addRoundedRectangle (cx - shoulders * 0.5f, headTop + headR * 2.0f + 1.0f, shoulders,
                                        size * 0.9f, shoulders * 0.42f);
            g.setColour (edge);
            // Stroked before filling: the fill covers the inner half of the line, and the
            // remaining 0.75 pixels separate the figure from those behind it.
            g.strokePath (person, juce::PathStrokeType (1.5f));
            g.setColour (front ? colour : colour.withMultipliedBrightness (0.75f));
            g.fillPath (person);
        }
    }

    juce::Image scopeButton (const ArtworkPainter& painter, bool everybody)
    {
        auto image = blankImage (120, 28);
        juce::Graphics g (image);
        const auto area = boundsOf (image);
        paintPlate (g, area, everybody);

        const auto colour = everybody ? Palette::orange : Palette::text;
        const auto text = everybody ? juce::String ("EVERYBODY") : juce::String ("INDIVIDUAL");
        const juce::Rectangle<float> icon { 6.0f, 6.0f, 22.0f, 16.0f };
        {
            // Busts: the shoulders end on a line, like the crowd in the logo.
            juce::Graphics::ScopedSaveState state (g);
            // The clip ends at 22, the icon's bottom edge (6 + 16), and its width is the button's;
            // keep these numbers in step. The enclosing block lifts the clip before the caption is
            // drawn, whose glow may reach lower.
            g.reduceClipRegion (juce::Rectangle<int> (0, 0, 120, 22));
            paintPeople (g, icon, everybody ? 3 : 1, colour, Palette::plateBottom);
        }
        // Centred in the space right of the icon, from 28 + 4 = 32 to 120 - 6 = 114, which gives x
        // = 73. Text height and tracking are slightly smaller than on the other buttons, as the
        // icon takes up part of the width.
        painter.drawGlowingCentredText (g, text, buttonTextHeight - 0.5f, 1.0f, (icon.getRight() + 4.0f + area.getRight() - 6.0f) * 0.5f,
                                        std::round (area.getCentreY() + 4.5f), colour, everybody ? 1.0f : 0.0f);
        return image;
    }
}

std::vector<NamedImage> paintButtons (const ArtworkPainter& painter)
{
    constexpr auto pi = juce::MathConstants<float>::pi;
    std::vector<NamedImage> images;
    // Adds the two states under one base name, the unlit picture first. For the switch, scope and
    // clip light, "down" stands for the on state rather than a press.
    const auto pair = [&images] (const juce::String& name, juce::Image normal, juce::Image down)
    {
        images.push_back ({ name + "_normal.png", std::move (normal) });
        images.push_back ({ name + "_down.png", std::move (down) });
    };

    pair ("up_arrow", arrowButton (0.0f, false), arrowButton (0.0f, true));
    pair ("down_arrow", arrowButton (pi, false), arrowButton (pi, true));
    pair ("solo", soloButton (painter, false), soloButton (painter, true));
    pair ("switch_light", switchLight (false), switchLight (true));
    pair ("randomise", randomiseButton (painter, false), randomiseButton (painter, true));
    pair ("scope", scopeButton (painter, false), scopeButton (painter, true));
    pair ("clip_light", clipLight (false), clipLight (true));
    // The arrows are one drawing at four angles: 0 is up, pi is down, and a quarter turn either
    // way gives right or left.
    pair ("right_arrow", arrowButton (pi * 0.5f, false), arrowButton (pi * 0.5f, true));
    pair ("left_arrow", arrowButton (-pi * 0.5f, false), arrowButton (-pi * 0.5f, true));
    pair ("preset", captionButton (painter, 70, 28, "PRESET", false), captionButton (painter, 70, 28, "PRESET", true));
    return images;
}

}
