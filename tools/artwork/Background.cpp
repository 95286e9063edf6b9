/*
 * Paints the static backdrop of the plug-in window once into an image: the chassis, the panels
 * with their titles and captions, and the recesses that the controls sit in. paintBackground
 * creates the image and hands a Graphics on it to a short-lived BackgroundPainter, whose paint()
 * lays the chassis first and then each section over it. Control positions come from WindowLayout,
 * while the panel rectangles, title baselines and offsets are fixed numbers here, so moving a
 * control there may call for matching changes here. Low-level drawing of text, recesses, wells and
 * raised panels is left to ArtworkPainter.
 */
#include "Artwork.h"
#include "WindowLayout.h"

namespace velloran::artwork
{

namespace
{
    namespace L = WindowLayout;

    // Sizes of the painted parts, in base pixels.
    constexpr float panelRadius = 7.0f;
    // Besides sizing the well, the body value is added to the knob's centre to place its caption,
    // so changing it moves the caption too.
    constexpr float bigKnobBody = 24.0f;
    constexpr float smallKnobBody = 19.5f;
    constexpr float titleHeight = 17.0f;
    constexpr float titleTracking = 3.0f;
    constexpr float captionHeight = 14.0f;
    constexpr float captionTracking = 1.0f;
    constexpr float headerHeight = 12.5f;
    constexpr float headerTracking = 1.6f;

    // Panels of the window: the crowd display's bezel, then the raised panels around it.
    const juce::Rectangle<float> crowdBezel      { 4.0f, 4.0f, 560.0f, 443.0f };
    // Neighbouring panels are kept 8 pixels apart: the bezel ends at 4 + 560 = 564 and this panel
    // starts at 572. The one narrower gap is 7 pixels, between the crowd row, ending at 521, and
    // the randomise panel, starting at 528.
    const juce::Rectangle<float> individualPanel { 572.0f, 4.0f, 278.0f, 443.0f };
    const juce::Rectangle<float> reverbPanel     { 858.0f, 4.0f, 162.0f, 443.0f };
    const juce::Rectangle<float> crowdRowPanel   { 4.0f, 455.0f, 462.0f, 66.0f };
    const juce::Rectangle<float> randomisePanel  { 4.0f, 528.0f, 462.0f, 118.0f };
    const juce::Rectangle<float> presetPanel     { 4.0f, 654.0f, 462.0f, 54.0f };
    const juce::Rectangle<float> everybodyPanel  { 474.0f, 455.0f, 238.0f, 191.0f };
    const juce::Rectangle<float> outputPanel     { 720.0f, 455.0f, 300.0f, 191.0f };
    const juce::Rectangle<float> logoPanel       { 474.0f, 654.0f, 546.0f, 54.0f };

    class BackgroundPainter
    {
    public:
        // Both arguments are kept as references, so they must outlive the painter. paintBackground
        // meets this by using a temporary within a single statement.
        BackgroundPainter (juce::Graphics& graphics, const ArtworkPainter& artworkPainter)
            : g (graphics), painter (artworkPainter)
        {
        }

        void paint()
        {
            // The chassis fills the whole image, so it has to come first; painted later it would
            // wipe out the panels.
            paintChassis();
            paintCrowdDisplay();
            paintIndividualPanel();
            paintReverbPanel();
            paintCrowdRow();
            paintRandomisePanel();
            paintPresetBar();
            paintEverybodyPanel();
            paintOutputPanel();
            paintLogo();
        }

    private:
        void paintChassis()
        {
            g.setGradientFill (juce::ColourGradient::vertical (Palette::chassisTop, 0.0f, Palette::chassisBottom, (float) L::height));
            g.fillAll();
        }

        void paintCrowdDisplay()
        {
            ArtworkPainter::drawShadow (g, crowdBezel, panelRadius, 4.0f);
            ArtworkPainter::drawRecess (g, crowdBezel, panelRadius - 1.0f, Palette::field.darker (0.4f));
            // The plain field goes over the recess, leaving the recess visible only as a frame
            // where the bezel reaches beyond the display rectangle.
            g.setColour (Palette::field);
            g.fillRect (L::crowdDisplay);
        }

        void title (const juce::Rectangle<float>& panel, const juce::String& text, float baseline)
        {
            // The title starts 13 pixels inside the panel and its rule stops 12 pixels short of
            // the right edge. For the individual panel that is from x = 585 to x = 838.
            const auto left = panel.getX() + 13.0f;
            g.setColour (Palette::goldenrod);
            painter.drawLeftText (g, text, titleHeight, titleTracking, left, baseline);

            // A fine rule from the title to the panel's right edge, as engraved on a front plate.
            const auto ink = painter.textInk (text, titleHeight, titleTracking);
            // Half the ink height above the baseline is the middle of the capitals. The half pixel
            // added here is taken off again for the rectangle's top, so the one-pixel rule starts
            // exactly at that middle.
            const auto ruleY = baseline - ink.getHeight() * 0.5f + 0.5f;
            g.setGradientFill (juce::ColourGradient::horizontal (Palette::goldenrod.withAlpha (0.45f), left + ink.getWidth() + 10.0f,
                                                                Palette::goldenrod.withAlpha (0.08f), panel.getRight() - 12.0f));
            // The rule's start and end repeat the gradient's two end points; change them together,
            // or the fade no longer spans the rule.
            g.fillRect (juce::Rectangle<float> (left + ink.getWidth() + 10.0f, ruleY - 0.5f,
                                                panel.getRight() - 12.0f - (left + ink.getWidth() + 10.0f), 1.0f));
        }

        void caption (const juce::String& text, float centreX, float baseline)
        {
            g.setColour (Palette::caption);
            painter.drawCentredText (g, text, captionHeight, captionTracking, centreX, baseline);
        }

        // A small heading over a group of controls, with a thin bracket line either side.
        void groupHeader (const juce::String& text, float left, float right, float baseline)
        {
            const auto centreX = (left + right) * 0.5f;
            const auto ink = painter.textInk (text, headerHeight, headerTracking);
            g.setColour (Palette::caption);
            painter.drawCentredText (g, text, headerHeight, headerTracking, centreX, baseline);

            const auto lineY = baseline - ink.getHeight() * 0.5f;
            // Half the text plus 7 pixels of air on each side of the centre. With left 0, right 68
            // and ink 40 wide, the centre is 34 and the gap 27, so the lines run from 0 to 7 and
            // from 61 to 68.
            const auto gap = ink.getWidth() * 0.5f + 7.0f;
            g.setColour (Palette::caption.withAlpha (0.35f));
            for (const auto& [from, to] : { std::pair { left, centreX - gap }, std::pair { centreX + gap, right } })
            {
                // A wide heading can leave a stub, or even a negative length when the text is
                // wider than the group. Such lines are skipped, while the end ticks below are
                // still drawn.
                if (to - from > 2.0f)
                    g.fillRect (juce::Rectangle<float> (from, lineY - 0.5f, to - from, 1.0f));
            }
            // The ticks start level with the line and reach 5 pixels down, turning the line ends
            // into a bracket around the controls underneath.
            g.fillRect (juce::Rectangle<float> (left, lineY - 0.5f, 1.0f, 5.0f));
            g.fillRect (juce::Rectangle<float> (right - 1.0f, lineY - 0.5f, 1.0f, 5.0f));
        }

        void knob (const juce::Rectangle<float>& bounds, const juce::String& text)
        {
            // The knob size follows from the control's width alone: above 50 pixels it is big, at
            // exactly 50 it is small. captionBaseline repeats this test, and the two must agree
            // for the caption to clear the well.
            const auto body = bounds.getWidth() > 50.0f ? bigKnobBody : smallKnobBody;
            ArtworkPainter::drawKnobWell (g, bounds.getCentre(), body);
            if (text.isNotEmpty())
                caption (text, bounds.getCentreX(), captionBaseline (bounds));
        }

        static float captionBaseline (const juce::Rectangle<float>& knobBounds)
        {
            const auto body = knobBounds.getWidth() > 50.0f ? bigKnobBody : smallKnobBody;
            // The baseline lies 46 pixels below the centre of a big knob and 41.5 below a small
            // one. It is also used to place the reverb grille and to align the captions of the
            // switches and the clip light.
            return knobBounds.getCentreY() + body + 22.0f;
        }

        // A display window or box slot: the control drawn by code fills the opening.
        void slot (const juce::Rectangle<float>& control)
        {
            ArtworkPainter::drawRecess (g, control.expanded (2.0f), 5.0f, Palette::box);
        }

        void buttonSocket (const juce::Rectangle<float>& control)
        {
            // Same geometry as slot(), 2 pixels of margin all round, but in the recess colour
            // rather than the box colour.
            ArtworkPainter::drawRecess (g, control.expanded (2.0f), 5.0f, Palette::recess);
        }

        void paintIndividualPanel()
        {
            const auto& p = individualPanel;
            ArtworkPainter::drawRaisedPanel (g, p, panelRadius);
            title (p, "INDIVIDUAL", 30.0f);

            // Centred over the whole run from the label's left edge to the next button's right
            // edge, so it relies on those two being the outermost controls of the row.
            caption ("PERSON", (L::personLabel.getX() + L::nextPerson.getRight()) * 0.5f, 58.0f);
            buttonSocket (L::soloButton);
            slot (L::personLabel);
            buttonSocket (L::previousPerson);
            buttonSocket (L::nextPerson);

            // The knobs are addressed by position: 0 to 2 form the pitch row, 3 to 5 the delay
            // row, and 6 and 7 the pair below. The array needs at least eight entries, and
            // reordering it would put captions under the wrong knobs.
            const auto* k = L::personKnobs;
            // Group edges lie 34 pixels outside the outer knob centres. They are taken from the
            // first row and reused for the delay row, which therefore has to share its columns.
            const auto colLeft = k[0].getCentreX() - 34.0f;
            const auto col0Right = k[0].getCentreX() + 34.0f;
            const auto modLeft = k[1].getCentreX() - 34.0f;
            const auto modRight = k[2].getCentreX() + 34.0f;

            const auto header1 = k[0].getCentreY() - 44.0f;
            groupHeader ("PITCH", colLeft, col0Right, header1);
            groupHeader ("MODULATION", modLeft, modRight, header1);
            knob (k[0], "SHIFT");
            knob (k[1], "GAIN");
            knob (k[2], "SPEED");

            const auto header2 = k[3].getCentreY() - 44.0f;
            groupHeader ("DELAY", colLeft, col0Right, header2);
            groupHeader ("MODULATION", modLeft, modRight, header2);
            knob (k[3], "TIME");
            knob (k[4], "GAIN");
            knob (k[5], "SPEED");

            knob (k[6], "PAN L TO R");
            knob (k[7], "GAIN dB");
        }

        void paintReverbPanel()
        {
            const auto& p = reverbPanel;
            ArtworkPainter::drawRaisedPanel (g, p, panelRadius);
            title (p, "REVERB", 30.0f);

            const auto left = L::reverbGain.getCentreX() - 34.0f;
            const auto right = L::reverbSize.getCentreX() + 34.0f;
            groupHeader ("EFFECT", left, right, L::reverbGain.getCentreY() - 44.0f);
            knob (L::reverbGain, "GAIN");
            knob (L::reverbSize, "SIZE");

            groupHeader ("FILTER", left, right, L::lowCut.getCentreY() - 44.0f);
            knob (L::lowCut, "LOW CUT");
            knob (L::highCut, "HIGH CUT");

            // The area is passed with zero height because only its top is known from the captions;
            // paintGrille stretches it down to the given bottom. Only the low cut knob is
            // measured, so both filter knobs should sit on one row.
            paintGrille ({ p.getX() + 14.0f, captionBaseline (L::lowCut) + 22.0f, p.getWidth() - 28.0f, 0.0f }, p.getBottom() - 14.0f);
        }

        // Perforations below the reverb controls: the panel is the room's speaker.
        void paintGrille (juce::Rectangle<float> area, float bottom)
        {
            area.setBottom (bottom);
            constexpr float pitch = 9.0f;
            constexpr float holeRadius = 2.2f;
            // Rows are 0.866 of the pitch apart, the height of an equilateral triangle, so a hole
            // is 9 pixels from its neighbours diagonally as well as sideways. An area lower than
            // one hole gives floor of a small negative number plus 1, which is 0 rows.
            const auto rows = (int) std::floor ((area.getHeight() - holeRadius * 2.0f) / (pitch * 0.866f)) + 1;
            // The reverb panel leaves 162 - 28 = 134 pixels, so (134 - 4.4) / 9 is 14.4, which
            // gives 15 columns.
            const auto cols = (int) std::floor ((area.getWidth() - holeRadius * 2.0f) / pitch) + 1;
            const auto usedHeight = (float) (rows - 1) * pitch * 0.866f;
            // Whatever height the whole rows don't use is split evenly above and below.
            const auto top = area.getCentreY() - usedHeight * 0.5f;

            for (int row = 0; row < rows; ++row)
            {
                // Odd rows move half a pitch to the right and have one hole fewer, 14 against 15,
                // which keeps them centred and inside the even rows' ends.
                const auto shift = (row % 2) * pitch * 0.5f;
                const auto rowCols = cols - (row % 2);
                const auto usedWidth = (float) (cols - 1) * pitch;
                const auto left = area.getCentreX() - usedWidth * 0.5f + shift;
                for (int col = 0; col < rowCols; ++col)
                {
                    const juce::Point<float> c { left + (float) col * pitch, top + (float) row * pitch * 0.866f };
                    const auto hole = juce::Rectangle<float> (holeRadius * 2.0f, holeRadius * 2.0f).withCentre (c);
                    // The faint white disc goes down first, 0.8 pixels lower; the dark hole then
                    // covers all but a thin crescent, which reads as a lit lower lip.
                    g.setColour (juce::Colours::white.withAlpha (0.09f));
                    g.fillEllipse (hole.translated (0.0f, 0.8f));
                    g.setColour (juce::Colour (0xff050a11));
                    g.fillEllipse (hole);
                }
            }
        }

        void paintCrowdRow()
        {
            const auto& p = crowdRowPanel;
            ArtworkPainter::drawRaisedPanel (g, p, panelRadius);

            caption ("POPULATION", (L::populationLabel.getX() + L::addPerson.getRight()) * 0.5f, 479.0f);
            caption ("AXIS TYPE", L::displayTypeBox.getCentreX(), 479.0f);
            slot (L::populationLabel);
            buttonSocket (L::removePerson);
            buttonSocket (L::addPerson);
            slot (L::displayTypeBox);
        }

        void paintRandomisePanel()
        {
            const auto& p = randomisePanel;
            ArtworkPainter::drawRaisedPanel (g, p, panelRadius);
            // The title gets a narrowed copy of the panel whose right edge is 12 pixels past the
            // randomise button. As title() stops its rule 12 pixels short, the rule ends at the
            // button's edge and leaves room for the VALUE BOUNDS heading on the same baseline.
            title ({ p.getX(), p.getY(), L::randomise.getRight() - p.getX() + 12.0f, p.getHeight() }, "RANDOMISE", 548.0f);

            buttonSocket (L::scopeSwitch);
            buttonSocket (L::randomise);
            slot (L::modeBox);

            groupHeader ("VALUE BOUNDS", L::lowerBound.getCentreX() - 30.0f, L::upperBound.getCentreX() + 30.0f, 548.0f);
            knob (L::lowerBound, "LOWER");
            knob (L::upperBound, "UPPER");
        }

        void paintPresetBar()
        {
            const auto& p = presetPanel;
            ArtworkPainter::drawRaisedPanel (g, p, panelRadius);
            buttonSocket (L::presets);
            buttonSocket (L::previousProgram);
            buttonSocket (L::nextProgram);
            slot (L::programName);
        }

        void paintEverybodyPanel()
        {
            const auto& p = everybodyPanel;
            ArtworkPainter::drawRaisedPanel (g, p, panelRadius);
            title (p, "EVERYBODY", 481.0f);
            knob (L::spread, "SPREAD WIDTH");
            knob (L::frequency, "FREQ SHIFT");
        }

        void paintOutputPanel()
        {
            const auto& p = outputPanel;
            ArtworkPainter::drawRaisedPanel (g, p, panelRadius);
            title (p, "OUTPUT", 481.0f);
            groupHeader ("MIXER", L::activeSwitch.getX() - 4.0f, L::wet.getCentreX() + 34.0f, 507.0f);

            // Growing the switch by 2.5 pixels on each side and its corner radius by the same
            // amount keeps the radius at half the height, so the ends stay fully round.
            for (const auto& sw : { L::activeSwitch, L::boomCutSwitch })
                ArtworkPainter::drawRecess (g, sw.expanded (2.5f), sw.getHeight() * 0.5f + 2.5f, Palette::recess);

            // The clip light sits in a round bezel between the two knobs.
            const auto lamp = L::clipLight.expanded (3.0f);
            ArtworkPainter::drawRecess (g, lamp, lamp.getWidth() * 0.5f, Palette::recess);

            // The two switches stand closer together than their captions are wide: the longer
            // caption takes two lines, ending on the knobs' caption line.
            const auto captionLine = captionBaseline (L::dry);
            caption ("ACTIVE", L::activeSwitch.getCentreX(), captionLine);
            caption ("BOOM", L::boomCutSwitch.getCentreX(), captionLine - 14.0f);
            caption ("CUT", L::boomCutSwitch.getCentreX(), captionLine);
            caption ("CLIP", L::clipLight.getCentreX(), captionLine);
            knob (L::dry, "DRY");
            knob (L::wet, "WET");
        }

        void paintLogo()
        {
            ArtworkPainter::drawRaisedPanel (g, logoPanel, panelRadius);
            // The namespace has to be spelled out: inside the class the plain name finds this
            // member, which takes no arguments and hides the free function.
            velloran::artwork::paintLogo (g, painter, logoPanel);
        }

        juce::Graphics& g;
        const ArtworkPainter& painter;
    };
}

juce::Image paintBackground (const ArtworkPainter& painter)
{
    // The image has no alpha channel, as the chassis covers every pixel. The software image type
    // keeps the pixels in ordinary memory rather than in a platform-specific image.
    juce::Image image (juce::Image::RGB, WindowLayout::width, WindowLayout::height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    BackgroundPainter (g, painter).paint();
    return image;
}

}
