/*
 * Composes pictures for judging the artwork by eye. The window preview is built in layers on one
 * image: background, buttons, knob pointers, then boxes with their text and a grid over the crowd
 * field. Layout rectangles are turned into whole pixels by one shared helper, so all layers round
 * alike. The figure sheet is independent of this and draws four SVG files side by side in three
 * sizes.
 */
#include "Preview.h"
#include "WindowLayout.h"
#include <juce_gui_basics/juce_gui_basics.h>

namespace velloran::artwork
{

namespace
{
    namespace L = WindowLayout;

    // Returns a pointer into the caller's vector, valid only while that vector is unchanged, or
    // null when no file name matches exactly.
    const juce::Image* find (const std::vector<NamedImage>& buttons, const juce::String& name)
    {
        for (const auto& b : buttons)
            if (b.fileName == name)
                return &b.image;
        return nullptr;
    }

    // Position and size are rounded separately, so the right edge may differ from a rounded right
    // edge: x 10.4 and width 10.4 give 10 and 10, ending at 20 rather than 21.
    juce::Rectangle<int> scaled (const juce::Rectangle<float>& r, float scale)
    {
        return { juce::roundToInt (r.getX() * scale), juce::roundToInt (r.getY() * scale),
                 juce::roundToInt (r.getWidth() * scale), juce::roundToInt (r.getHeight() * scale) };
    }

    // The knob pointer as the editor's rotary look draws it, so that the wells can be checked
    // against pointers placed the way the editor places them.
    void drawPointer (juce::Graphics& g, juce::Rectangle<int> bounds, float position)
    {
        const auto m = (float) juce::jmin (bounds.getWidth(), bounds.getHeight());
        // Doubling before halving keeps the half pixel: x 10 and width 25 give 22.5.
        const auto cx = (float) (bounds.getX() * 2 + bounds.getWidth()) * 0.5f;
        const auto cy = (float) (bounds.getY() * 2 + bounds.getHeight()) * 0.5f;
        const auto angle = knobStartAngle + position * (knobEndAngle - knobStartAngle);
        // Both shapes are laid out around the origin, pointing up, in fractions of the knob's
        // shorter side. For a side of 64 the bar is 8 wide and runs from 32 to 9.6 above the
        // centre.
        const juce::Rectangle<float> bar { -m / 16.0f, -0.5f * m, m / 8.0f, 0.35f * m };
        const juce::Rectangle<float> tip { -0.0375f * m, -0.475f * m, 0.075f * m, 0.1f * m };

        juce::Path barPath;
        barPath.addRectangle (bar);
        for (const auto& [offset, opacity] : { std::pair { 0.025f, 0.2f }, std::pair { 0.05f, 0.15f } })
        {
            // The offset is applied after the rotation, so the shadow falls to the lower right
            // whatever way the pointer turns.
            g.setColour (juce::Colours::black.withAlpha (opacity));
            g.fillPath (barPath, juce::AffineTransform::rotation (angle).translated (cx + offset * m, cy + offset * m));
        }
        g.setColour (juce::Colours::black);
        g.fillPath (barPath, juce::AffineTransform::rotation (angle).translated (cx, cy));
        juce::Path tipPath;
        tipPath.addRoundedRectangle (tip, 1.0f);
        g.setColour (Palette::goldenrod);
        g.fillPath (tipPath, juce::AffineTransform::rotation (angle).translated (cx, cy));
    }
}

juce::Image paintPreview (const juce::Image& background,
                          const std::vector<NamedImage>& buttons, float scale, bool down)
{
    juce::Image image (juce::Image::RGB, juce::roundToInt (L::width * scale), juce::roundToInt (L::height * scale),
                       true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (background, image.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

    // The suffix must match the file names the buttons were given, since the lookup is by full
    // name.
    const auto state = juce::String (down ? "_down.png" : "_normal.png");
    const std::pair<juce::Rectangle<float>, const char*> placed[] {
        { L::soloButton, "solo" }, { L::previousPerson, "down_arrow" }, { L::nextPerson, "up_arrow" },
        { L::removePerson, "down_arrow" }, { L::addPerson, "up_arrow" }, { L::activeSwitch, "switch_light" },
        { L::boomCutSwitch, "switch_light" }, { L::clipLight, "clip_light" }, { L::scopeSwitch, "scope" },
        { L::randomise, "randomise" }, { L::presets, "preset" }, { L::previousProgram, "left_arrow" },
        { L::nextProgram, "right_arrow" }
    };
    // A picture that is not found is skipped, leaving the background visible at that place.
    for (const auto& [bounds, name] : placed)
        if (const auto* picture = find (buttons, name + state))
            g.drawImage (*picture, scaled (bounds, scale).toFloat(), juce::RectanglePlacement::stretchToFit);

    float position = 0.0f;
    for (const auto& knob : { L::reverbGain, L::reverbSize, L::lowCut, L::highCut, L::spread, L::frequency, L::dry, L::wet,
                              L::lowerBound, L::upperBound, L::personKnobs[0], L::personKnobs[1], L::personKnobs[2],
                              L::personKnobs[3], L::personKnobs[4], L::personKnobs[5], L::personKnobs[6], L::personKnobs[7] })
    {
        drawPointer (g, scaled (knob, scale), position);
        // The step of 0.37 wraps at 1, giving 0, 0.37, 0.74, 0.11 and so on. The pointers show
        // many angles, the same ones on every run.
        position = std::fmod (position + 0.37f, 1.0f);
    }

    // Stand-ins for the labels and boxes the editor draws, to judge the spacing around them.
    g.setColour (Palette::box);
    // The boxes are filled before the text loop, which writes on these same two rectangles.
    for (const auto& box : { L::displayTypeBox, L::modeBox })
        g.fillRoundedRectangle (scaled (box, scale).toFloat(), 3.0f);
    g.setColour (Palette::text);
    const std::pair<juce::Rectangle<float>, const char*> texts[] {
        { L::personLabel, "12" }, { L::populationLabel, "24" }, { L::programName, "Many Monks" },
        { L::displayTypeBox, "Pan / Pitch Shift" }, { L::modeBox, "pan" }
    };
    for (const auto& [bounds, text] : texts)
        g.drawFittedText (text, scaled (bounds, scale), juce::Justification::centred, 1);

    g.setColour (juce::Colour (0xff152042));
    const auto field = scaled (L::crowdDisplay, scale);
    for (int i = 1; i < 8; ++i)
    {
        // Multiplying before dividing keeps each line within a pixel of its true place: for a
        // width of 683 the seventh line is at 597, where repeated steps of 85 would end at 595.
        g.fillRect (field.getX() + field.getWidth() * i / 8, field.getY(), 1, field.getHeight());
        g.fillRect (field.getX(), field.getY() + field.getHeight() * i / 8, field.getWidth(), 1);
    }
    return image;
}

juce::Image paintFigureSheet (const juce::File& figuresFolder)
{
    const char* names[] { "figure_rest.svg", "figure_pose1.svg", "figure_pose2.svg", "figure_pose3.svg" };
    juce::Image image (juce::Image::RGB, 4 * 250, 300, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff101b29));

    for (int i = 0; i < 4; ++i)
    {
        // A missing file loads as an empty string, which yields no drawable; its column stays
        // blank and the sheet is still returned.
        const auto text = figuresFolder.getChildFile (names[i]).loadFileAsString();
        auto picture = juce::Drawable::createFromImageData (text.toRawUTF8(), text.getNumBytesAsUTF8());
        if (picture == nullptr)
            continue;
        const auto left = (float) (i * 250 + 5);
        // Stretching ignores the picture's own proportions, but the three areas are all close to
        // 1.36 to 1, so the figure keeps the same shape in each.
        for (const auto& area : { juce::Rectangle<float> (left, 5.0f, 240.0f, 176.0f),
                                  juce::Rectangle<float> (left + 20.0f, 220.0f, 61.0f, 45.0f),
                                  juce::Rectangle<float> (left + 120.0f, 230.0f, 30.0f, 22.0f) })
            picture->drawWithin (g, area, juce::RectanglePlacement::stretchToFit, 1.0f);
    }
    return image;
}

}
