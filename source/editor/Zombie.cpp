#include "Zombie.h"

namespace velloran
{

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

    if (w > 0.0f && h > 0.0f)
    {
        // Every figure shares the pictures, so each sets the stretch for its own size just before
        // drawing. The pictures' bounds always cover their whole view box, so all poses line up.
        const auto bounds = picture->getDrawableBounds();
        juce::AffineTransform fit;

        if (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
        {
            const auto sx = w / bounds.getWidth();
            const auto sy = h / bounds.getHeight();
            fit = juce::AffineTransform::scale (sx, sy).translated (-bounds.getX() * sx, -bounds.getY() * sy);
        }

        picture->setTransform (fit);
    }

    picture->draw (g, speaking ? 1.0f : opacity);
}

std::unique_ptr<juce::AccessibilityHandler> Zombie::createAccessibilityHandler()
{
    if (makeAccessibilityHandler != nullptr)
        return makeAccessibilityHandler (*this);

    return createIgnoredAccessibilityHandler (*this);
}

} // namespace velloran
