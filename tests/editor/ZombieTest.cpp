/*
 * Drives a figure by hand through its timer callback, speaking flag and opacity, then checks which
 * picture is current or how opaque the painted result is. Figures get four opaque rectangles, or
 * an empty set for the case without pictures; the last test loads the embedded artwork instead.
 * Where a figure is built, its picture array is declared first and so outlives it.
 */
#include "EditorFixture.h"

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
        // fromRGB gives full alpha, which the alpha checks rely on. Red runs 0, 60, 120, 180 and
        // so fits in eight bits.
        picture->setFill (juce::Colour::fromRGB ((juce::uint8) (60 * index), 200, 90));
        pictures.add (std::move (picture));
    }

    return pictures;
}

int maxAlpha (const juce::Image& image)
{
    // Starting at 0 makes an image without pixels count as fully transparent.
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

    for (int step = 0; step < 32; ++step)
    {
        figure.timerCallback();
        ++counts[(size_t) figure.getCurrentPictureIndex()];
    }

    // The counts add up to 32 and the step is back at 0: one full pass, in which the resting
    // picture 0 never appears.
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

    // A tick at rest must leave the step at 3, so that speaking picks up the pose there without
    // another tick.
    figure.speaking = false;
    figure.timerCallback();
    EXPECT_EQ (figure.frameStep, 3);
    EXPECT_EQ (figure.getCurrentPictureIndex(), 0);

    figure.speaking = true;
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
    // Half of 255 is 127.5, so 127 to 129 pass.
    EXPECT_NEAR (maxAlpha (render (figure)), 128, 1);

    figure.speaking = true;
    EXPECT_EQ (maxAlpha (render (figure)), 255);
}

TEST (Zombie, StretchesThePictureOverItsWholeBounds)
{
    auto pictures = makeTestPictures();
    Zombie figure (pictures);
    figure.setBounds (0, 0, 30, 22);
    const auto image = render (figure);

    EXPECT_GE (image.getPixelAt (0, 0).getAlpha(), 250);
    EXPECT_GE (image.getPixelAt (29, 21).getAlpha(), 250);
}

TEST (Zombie, DrawsNothingWithoutTheRestingPicture)
{
    juce::OwnedArray<juce::Drawable> none;
    Zombie figure (none);
    figure.setBounds (0, 0, 61, 45);
    figure.speaking = true;

    EXPECT_EQ (maxAlpha (render (figure)), 0);
}

TEST (Zombie, EmbeddedPicturesCoverTheFullViewBox)
{
    for (int index = 0; index < EditorResources::numFigurePictures; ++index)
    {
        SCOPED_TRACE (index);
        auto picture = EditorResources::createFigurePicture (index);
        // Stops on null, since the next line dereferences the picture.
        ASSERT_NE (picture, nullptr);
        EXPECT_EQ (picture->getDrawableBounds(), juce::Rectangle<float> (0.0f, 0.0f, 60.0f, 44.0f));
    }
}

} // namespace
} // namespace velloran::test
