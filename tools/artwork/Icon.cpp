#include "Artwork.h"

namespace velloran::artwork
{

namespace
{
    // Icons are drawn on a 256-unit square and scaled to the size asked for, so every size is a
    // fresh vector rendering rather than a shrunken picture.
    constexpr float iconUnits = 256.0f;

    // A head and shoulders standing on the baseline; the speaking one raises an arm.
    juce::Path figure (float cx, float baseline, float size, bool raisedArm)
    {
        const auto headR = size * 0.24f;
        const auto shoulders = size * 0.78f;
        const auto bodyTop = baseline - size * 0.62f;
        juce::Path path;
        path.addEllipse (cx - headR, bodyTop - headR * 2.0f - size * 0.05f, headR * 2.0f, headR * 2.0f);
        path.addRoundedRectangle (cx - shoulders * 0.5f, bodyTop, shoulders, size * 0.9f, shoulders * 0.4f);

        if (raisedArm)
        {
            juce::Path arm;
            arm.addRoundedRectangle (-size * 0.09f, -size * 0.62f, size * 0.18f, size * 0.7f, size * 0.09f);
            path.addPath (arm, juce::AffineTransform::rotation (-0.3f).translated (cx - shoulders * 0.32f, bodyTop + size * 0.12f));
        }

        return path;
    }

    void paintIconUnits (juce::Graphics& g)
    {
        // The plate: the logo's blue, rounded, lit from the top.
        const juce::Rectangle<float> plate (8.0f, 8.0f, iconUnits - 16.0f, iconUnits - 16.0f);
        const auto radius = 44.0f;
        g.setGradientFill (juce::ColourGradient::vertical (Palette::plateTop.brighter (0.15f), plate.getY(),
                                                           Palette::chassisBottom, plate.getBottom()));
        g.fillRoundedRectangle (plate, radius);
        g.setColour (Palette::goldenrod.withAlpha (0.85f));
        g.drawRoundedRectangle (plate.reduced (3.0f), radius - 3.0f, 6.0f);

        // Two rows of the crowd; the back row fainter, one voice in front lit in the speaking
        // orange. Few, large shapes, so that the crowd still reads at 16 pixels.
        const auto baseline = plate.getBottom() - 10.0f;
        g.saveState();
        g.reduceClipRegion (plate.reduced (6.0f).toNearestInt());

        for (const auto cx : { 64.0f, 128.0f, 192.0f })
        {
            g.setColour (Palette::goldenrod.withAlpha (0.45f));
            g.fillPath (figure (cx, baseline - 52.0f, 92.0f, false));
        }

        for (const auto cx : { 40.0f, 216.0f })
        {
            g.setGradientFill (juce::ColourGradient::vertical (Palette::goldenrod.brighter (0.2f), baseline - 110.0f,
                                                               Palette::goldenrod.darker (0.7f), baseline));
            g.fillPath (figure (cx, baseline + 8.0f, 110.0f, false));
        }

        const auto speaker = figure (128.0f, baseline + 8.0f, 132.0f, true);
        g.setColour (Palette::chassisBottom);
        g.strokePath (speaker, juce::PathStrokeType (8.0f));
        g.setGradientFill (juce::ColourGradient::vertical (Palette::orange.brighter (0.35f), baseline - 140.0f,
                                                           Palette::orange.darker (0.5f), baseline));
        g.fillPath (speaker);
        g.restoreState();
    }
}

juce::Image paintInstallerSide()
{
    // The picture beside the installer's first and last pages, 164 x 314: the icon's crowd on a
    // tall field of the window's blues.
    juce::Image side (juce::Image::RGB, 164, 314, true, juce::SoftwareImageType());
    juce::Graphics g (side);
    g.setGradientFill (juce::ColourGradient::vertical (Palette::plateTop, 0.0f, Palette::chassisBottom, 314.0f));
    g.fillAll();
    g.setColour (Palette::goldenrod.withAlpha (0.6f));
    g.fillRect (juce::Rectangle<float> (161.0f, 0.0f, 3.0f, 314.0f));
    g.addTransform (juce::AffineTransform::scale (132.0f / iconUnits).translated (14.0f, 150.0f));
    paintIconUnits (g);
    return side;
}

juce::Image paintIcon (int size)
{
    juce::Image icon (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    juce::Graphics g (icon);
    g.addTransform (juce::AffineTransform::scale ((float) size / iconUnits));
    paintIconUnits (g);
    return icon;
}

}
