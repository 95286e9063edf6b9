#include "Zombie.h"

namespace velloran
{

namespace
{
    /** The stretch of a picture's bounds over (0, 0, w, h). */
    juce::AffineTransform stretchOf (const juce::Drawable& picture, float w, float h)
    {
        // The pictures' bounds always cover their whole view box, so all poses line up.
        const auto bounds = picture.getDrawableBounds();

        if (bounds.getWidth() <= 0.0f || bounds.getHeight() <= 0.0f)
            return {};

        const auto sx = w / bounds.getWidth();
        const auto sy = h / bounds.getHeight();
        return juce::AffineTransform::scale (sx, sy).translated (-bounds.getX() * sx, -bounds.getY() * sy);
    }
}

FigureImages::FigureImages (const juce::OwnedArray<juce::Drawable>& sharedPictures)
    : pictures (sharedPictures)
{
}

juce::Image FigureImages::get (int index, int width, int height)
{
    auto* picture = pictures[index];

    if (picture == nullptr || width <= 0 || height <= 0)
        return {};

    if (width != imageWidth || height != imageHeight || (int) images.size() != pictures.size())
    {
        images.assign ((size_t) pictures.size(), {});
        imageWidth = width;
        imageHeight = height;
    }

    auto& image = images[(size_t) index];

    if (image.isNull())
    {
        image = juce::Image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        picture->setTransform (stretchOf (*picture, (float) width, (float) height));
        picture->draw (g, 1.0f);
    }

    return image;
}

Zombie::Zombie (const juce::OwnedArray<juce::Drawable>& sharedPictures)
    : pictures (&sharedPictures)
{
}

Zombie::~Zombie()
{
    stopTimer();
}

int Zombie::getCurrentPictureIndex() const noexcept
{
    return speaking ? frameSequence[(size_t) frameStep] : 0;
}

void Zombie::timerCallback()
{
    // The step carries on from where it stopped, so a figure that speaks again does not restart.
    if (speaking)
        frameStep = (frameStep + 1) % numSteps;

    repaint();
}

void Zombie::paint (juce::Graphics& g)
{
    auto* resting = pictures->getFirst();

    if (resting == nullptr)
        return;

    auto* picture = pictures->operator[] (getCurrentPictureIndex());

    if (picture == nullptr)
        picture = resting;

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto drawnOpacity = speaking ? 1.0f : opacity;

    // With one device pixel per figure pixel the kept image of the picture is what the shapes
    // would fill; scaled, the shapes are filled at the scaled size.
    if (images != nullptr && juce::approximatelyEqual (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f))
    {
        if (drawnOpacity <= 0.0f)
            return;

        const auto index = pictures->indexOf (picture);

        if (auto image = images->get (index, getWidth(), getHeight()); image.isValid())
        {
            g.setOpacity (juce::jmin (1.0f, drawnOpacity));
            g.drawImageAt (image, 0, 0);
            return;
        }
    }

    // Every figure shares the pictures, so each sets the stretch for its own size just before drawing.
    if (w > 0.0f && h > 0.0f)
        picture->setTransform (stretchOf (*picture, w, h));

    picture->draw (g, drawnOpacity);
}

std::unique_ptr<juce::AccessibilityHandler> Zombie::createAccessibilityHandler()
{
    if (makeAccessibilityHandler != nullptr)
        return makeAccessibilityHandler (*this);

    return createIgnoredAccessibilityHandler (*this);
}

} // namespace velloran
