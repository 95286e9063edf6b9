/*
 * Paints the logo plate: a large word set against the right edge, a small crowd picture to its
 * left and a second, small word at the far left. The large word is measured first, because the
 * crowd's place is counted back from that word's left edge. The crowd is built row by row from
 * simple shapes in an image of its own, has its ends faded there, and is then laid over the plate.
 */
#include "Artwork.h"

namespace velloran::artwork
{

namespace
{
    // One head and shoulders; the speaking one raises an arm.
    void addFigure (juce::Path& path, float cx, float top, float size, float spacing, bool raisedArm)
    {
        const auto headR = size * 0.36f;
        // Shoulders grow with the figure but stop at 1.15 times the spacing, which limits how far
        // neighbours overlap. In the front row, size 12.5 and about 18.67 apart, the size decides
        // and gives 18.75.
        const auto shoulders = juce::jmin (size * 1.5f, spacing * 1.15f);
        const auto shoulderTop = top + headR * 2.0f + size * 0.06f;
        path.addEllipse (cx - headR, top, headR * 2.0f, headR * 2.0f);
        path.addRoundedRectangle (cx - shoulders * 0.5f, shoulderTop, shoulders, size * 2.0f, shoulders * 0.45f);
        if (raisedArm)
        {
            // The arm is built around the origin, which lies near its lower end, so the rotation
            // turns it at the shoulder. The negative angle leans it to the left.
            juce::Path arm;
            arm.addRoundedRectangle (-size * 0.14f, -size * 1.15f, size * 0.28f, size * 1.3f, size * 0.14f);
            path.addPath (arm, juce::AffineTransform::rotation (-0.28f).translated (cx - shoulders * 0.3f, shoulderTop + size * 0.25f));
        }
    }

    void paintCrowd (juce::Graphics& g, juce::Rectangle<float> area)
    {
        struct Row { int count; float size; float alpha; float rise; float shift; };
        // Rows go from back to front, since later ones paint over earlier ones. The shift places a
        // row's first figure, in units of its spacing, and staggers the rows.
        const Row rows[] { { 11, 9.0f, 0.22f, 12.0f, 0.2f }, { 10, 10.5f, 0.45f, 6.5f, 0.7f }, { 9, 12.5f, 1.0f, 0.0f, 0.45f } };
        const auto bottom = area.getBottom() - 1.0f;

        for (const auto& row : rows)
        {
            const auto spacing = area.getWidth() / (float) row.count;
            const bool front = row.alpha >= 1.0f;
            for (int i = 0; i < row.count; ++i)
            {
                // Heights vary a little, the same way on every run.
                const auto lift = (float) ((i * 5 + row.count * 3) % 4) * 0.8f;
                const auto cx = area.getX() + spacing * ((float) i + row.shift);
                // A figure is 2.78 sizes tall but only 1.45 are allowed for here, so front row
                // bodies run past the ground line and are cut off by the image edge.
                const auto top = bottom - row.rise - row.size * 1.45f - lift;
                const bool speaking = front && i == row.count / 2;
                juce::Path figure;
                addFigure (figure, cx, top, row.size, spacing, speaking);

                // Each figure keeps a dark edge, so neighbours overlap instead of merging.
                g.setColour (juce::Colour (0xff111d2c).withAlpha (juce::jmin (1.0f, row.alpha + 0.35f)));
                // The outline goes down first, so the fill covers its inner half and only a thin
                // outer rim stays at full strength.
                g.strokePath (figure, juce::PathStrokeType (1.2f));
                if (speaking)
                    g.setGradientFill (juce::ColourGradient::vertical (Palette::orange.brighter (0.35f), top,
                                                                       Palette::orange.darker (0.6f), bottom));
                else if (front)
                    g.setGradientFill (juce::ColourGradient::vertical (Palette::goldenrod.brighter (0.15f), top,
                                                                       Palette::goldenrod.darker (0.9f), bottom));
                else
                    g.setColour (Palette::goldenrod.withAlpha (row.alpha));
                g.fillPath (figure);
            }
        }

        g.setColour (Palette::goldenrod.withAlpha (0.6f));
        g.fillRect (juce::Rectangle<float> (area.getX(), bottom, area.getWidth(), 1.0f));
    }

    void fadeEnds (juce::Image& image, int fadeWidth)
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
        for (int y = 0; y < image.getHeight(); ++y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto edge = juce::jmin (x, image.getWidth() - 1 - x);
                if (edge >= fadeWidth)
                    continue;
                // With a fade width of 30 the outermost column keeps 1/31 of its alpha, column 29
                // keeps 30/31, and column 30 is left as it was.
                const auto gain = (float) (edge + 1) / (float) (fadeWidth + 1);
                pixels.setPixelColour (x, y, pixels.getPixelColour (x, y).withMultipliedAlpha (gain));
            }
        }
    }

    // A crowd seen from the stage: heads and shoulders in three rows, the back rows fainter,
    // one voice in the front row lit in the speaking orange. The rows fade out at both ends.
    void paintCrowdMotif (juce::Graphics& g, juce::Rectangle<float> area)
    {
        // The separate transparent image lets the fade act on the crowd alone; fading on the plate
        // itself would take the background along.
        juce::Image motif (juce::Image::ARGB, (int) area.getWidth(), (int) area.getHeight(), true, juce::SoftwareImageType());
        {
            // The inner scope ends this drawing context before the pixels are read and changed.
            juce::Graphics motifGraphics (motif);
            paintCrowd (motifGraphics, motif.getBounds().toFloat());
        }
        fadeEnds (motif, 30);
        // Images are drawn with the opacity of the current fill, so a translucent colour set just
        // before this call would make the crowd fainter.
        g.drawImageAt (motif, (int) area.getX(), (int) area.getY());
    }
}

void paintLogo (juce::Graphics& g, const ArtworkPainter& painter, juce::Rectangle<float> plate)
{
    const auto baseline = plate.getCentreY() + 11.0f;
    const auto wordHeight = 42.0f;
    const auto wordTracking = 4.0f;
    // Height and tracking must be the same here and in the drawing calls, or the word no longer
    // ends 18 short of the plate's right edge.
    const auto ink = painter.textInk ("VELLORAN", wordHeight, wordTracking);
    const auto wordRight = plate.getRight() - 18.0f;
    const auto wordLeft = wordRight - ink.getWidth();

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    painter.drawLeftText (g, "VELLORAN", wordHeight, wordTracking, wordLeft, baseline + 1.5f);
    g.setGradientFill (juce::ColourGradient::vertical (Palette::text, baseline - ink.getHeight(), Palette::caption, baseline));
    painter.drawLeftText (g, "VELLORAN", wordHeight, wordTracking, wordLeft, baseline);

    // The crowd is 168 wide and starts 190 before the word, which leaves a gap of 22.
    paintCrowdMotif (g, { wordLeft - 190.0f, plate.getY() + 9.0f, 168.0f, plate.getHeight() - 18.0f });

    // The maker's name, small, at the other end of the plate.
    g.setColour (Palette::caption.withAlpha (0.7f));
    painter.drawLeftText (g, "TOLLVANE", 14.0f, 2.5f, plate.getX() + 16.0f, plate.getCentreY() + 4.5f);
}

}
