/*
 * Tests one figure of the crowd: which picture it shows as its timer steps, how opacity and size
 * affect the drawing, and whether images kept for speed match the shapes they stand for. Most
 * tests use four plain rectangles in place of the artwork and call the timer callback directly, so
 * no real time passes. The last two load the embedded pictures. Picture arrays are declared before
 * the figures that use them and so outlive them.
 */
#include "EditorFixture.h"

#include "Panel.h"
#include "Zombie.h"

namespace velloran::test
{
namespace
{

/** Four plain pictures with the figures' view box, so a figure can be tested without artwork. */
juce::OwnedArray<juce::Drawable> makeTestPictures()
{
    juce::OwnedArray<juce::Drawable> pictures;

    for (int index = 0; index < 4; ++index)
    {
        auto picture = std::make_unique<juce::DrawableRectangle>();
        picture->setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 60.0f, 44.0f)));
        // The red channel is 0, 60, 120 and 180, so the pictures differ in colour while all are
        // opaque. A figure drawn at full strength therefore reaches alpha 255.
        picture->setFill (juce::Colour::fromRGB ((juce::uint8) (60 * index), 200, 90));
        pictures.add (std::move (picture));
    }

    return pictures;
}

int maxAlpha (const juce::Image& image)
{
    // Stays 0 for an empty image or one where nothing was drawn.
    int alpha = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            alpha = juce::jmax (alpha, (int) image.getPixelAt (x, y).getAlpha());

    return alpha;
}

TEST (Zombie, SpeakingFigureShowsEachPoseAsOftenAsTheSequenceSays)
{
    auto pictures = makeTestPictures();
    Zombie figure (pictures);
    figure.speaking = true;

    std::array<int, 4> counts {};

    // The expected counts 9, 13 and 10 add up to these 32 steps, after which the step is back at
    // 0. The resting picture 0 must not turn up while the figure speaks.
    for (int step = 0; step < 32; ++step)
    {
        figure.timerCallback();
        ++counts[(size_t) figure.getCurrentPictureIndex()];
    }

    EXPECT_EQ (counts, (std::array<int, 4> { 0, 9, 13, 10 }));
    EXPECT_EQ (figure.frameStep, 0);
}

TEST (Zombie, RestingFigureKeepsItsStepAndSpeakingResumesIt)
{
    auto pictures = makeTestPictures();
    Zombie figure (pictures);

    figure.speaking = true;
    figure.timerCallback();
    figure.timerCallback();
    figure.timerCallback();

    figure.speaking = false;
    // A callback at rest must leave the step at 3, where the three speaking callbacks put it. The
    // figure shows picture 0 meanwhile.
    figure.timerCallback();
    EXPECT_EQ (figure.frameStep, 3);
    EXPECT_EQ (figure.getCurrentPictureIndex(), 0);

    figure.speaking = true;
    // No callback comes between, so the switch back to speaking alone must bring up the picture
    // for step 3.
    EXPECT_EQ (figure.getCurrentPictureIndex(), Zombie::frameSequence[3]);
}

TEST (Zombie, OpacityAppliesAtRestButNotWhileSpeaking)
{
    auto pictures = makeTestPictures();
    Zombie figure (pictures);
    figure.setBounds (0, 0, 61, 45);

    figure.opacity = 0.0f;
    EXPECT_EQ (maxAlpha (render (figure)), 0);

    figure.opacity = 0.5f;
    // Half of 255 is 127.5, so either rounding passes.
    EXPECT_NEAR (maxAlpha (render (figure)), 128, 1);

    figure.speaking = true;
    // The opacity is still 0.5 here, yet the speaking figure is drawn in full.
    EXPECT_EQ (maxAlpha (render (figure)), 255);
}

TEST (Zombie, StretchesThePictureOverItsWholeBounds)
{
    auto pictures = makeTestPictures();
    Zombie figure (pictures);
    figure.setBounds (0, 0, 30, 22);
    const auto image = render (figure);

    EXPECT_GE (image.getPixelAt (0, 0).getAlpha(), 250);
    // The last pixel of a 30 by 22 figure. Together with the first one it shows that the picture
    // reaches both corners; 250 leaves room for smoothed edges.
    EXPECT_GE (image.getPixelAt (29, 21).getAlpha(), 250);
}

TEST (Zombie, DrawsNothingWithoutTheRestingPicture)
{
    juce::OwnedArray<juce::Drawable> none;
    Zombie figure (none);
    figure.setBounds (0, 0, 61, 45);
    // Speaking rules out opacity as the reason for an empty drawing.
    figure.speaking = true;

    EXPECT_EQ (maxAlpha (render (figure)), 0);
}

TEST (Zombie, EmbeddedPicturesCoverTheFullViewBox)
{
    for (int index = 0; index < EditorResources::numFigurePictures; ++index)
    {
        SCOPED_TRACE (index);
        auto picture = EditorResources::createFigurePicture (index);
        ASSERT_NE (picture, nullptr);
        // A picture with smaller or shifted bounds would be stretched wrongly when fitted to the
        // figure.
        EXPECT_EQ (picture->getDrawableBounds(), juce::Rectangle<float> (0.0f, 0.0f, 60.0f, 44.0f));
    }
}

/** The largest difference of any channel between two pictures of one size. */
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    int largest = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);

            // The channels are bytes but their differences are ints, so negative values survive
            // until the absolute value is taken. Both images must have the same size, as the loop
            // follows the first.
            for (const auto d : { p.getAlpha() - q.getAlpha(), p.getRed() - q.getRed(),
                                  p.getGreen() - q.getGreen(), p.getBlue() - q.getBlue() })
                largest = juce::jmax (largest, std::abs (d));
        }

    return largest;
}

TEST (Zombie, KeptImagesDrawWhatThePicturesShapesDraw)
{
    juce::OwnedArray<juce::Drawable> pictures;

    for (int index = 0; index < EditorResources::numFigurePictures; ++index)
        pictures.add (EditorResources::createFigurePicture (index));

    FigureImages images (pictures);
    Zombie kept (pictures), filled (pictures);
    // The other figure gets no kept images and draws from the shapes, which makes it the
    // reference.
    kept.images = &images;

    // Each on a patch of the crowd field, as the display shows them.
    struct Field : juce::Component
    {
        explicit Field (Zombie& figure) { setOpaque (true); addAndMakeVisible (figure); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (Panel::backgroundColour)); }
    };

    Field keptField (kept), filledField (filled);

    // The crowd's figure sizes at full, default and half scale, then full again: a kept image
    // of an old size must never be drawn at a new one.
    for (const auto size : { juce::Point<int> (61, 45), juce::Point<int> (40, 29), juce::Point<int> (30, 22), juce::Point<int> (61, 45) })
    {
        for (auto* field : { &keptField, &filledField })
        {
            // Leaves a margin of three pixels on every side, so a 61 by 45 figure sits in a field
            // of 67 by 51 and drawing that spills over its edge is compared too.
            field->setSize (size.x + 6, size.y + 6);
            field->getChildComponent (0)->setBounds (3, 3, size.x, size.y);
        }

        for (const auto opacity : { 1.0f, 0.5f, 0.0f })
        {
            for (int step = 0; step < 4; ++step)
            {
                SCOPED_TRACE (size.toString() + " opacity " + juce::String (opacity) + " step " + juce::String (step));
                // Step 0 tests the figure at rest, where opacity counts; steps 1 to 3 test it
                // speaking. Both figures get the same state, so only the way of drawing differs.
                kept.speaking = filled.speaking = step > 0;
                kept.frameStep = filled.frameStep = step;
                kept.opacity = filled.opacity = opacity;

                // The two can differ only by rounding where an edge is smoothed over the field.
                const auto a = render (keptField);
                const auto b = render (filledField);
                EXPECT_LE (largestDifference (a, b), 3);

                // At twice the pixels (a scaled window) the shapes are filled at that size, not
                // an image of the smaller one enlarged.
                const auto a2 = keptField.createComponentSnapshot (keptField.getLocalBounds(), true, 2.0f);
                const auto b2 = filledField.createComponentSnapshot (filledField.getLocalBounds(), true, 2.0f);
                // A 61 by 45 figure covers 122 by 90 pixels here. Both figures must fill the
                // shapes at that size, so not even a rounding difference is allowed.
                EXPECT_EQ (largestDifference (a2, b2), 0);
            }
        }
    }
}

} // namespace
} // namespace velloran::test
