#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

namespace velloran
{

/** The crowd's pictures drawn once at the figures' size and kept. A picture drawn at less than
    full opacity is drawn whole and then laid over what is behind it at that opacity, so the kept
    image, laid over at the same opacity, looks the same; a figure that draws it copies pixels
    instead of filling the picture's shapes again every paint. */
class FigureImages
{
public:
    explicit FigureImages (const juce::OwnedArray<juce::Drawable>& sharedPictures);

    /** Picture index drawn at width × height pixels; invalid when there is no such picture.
        A change of size lets go of the images of the old size. */
    juce::Image get (int index, int width, int height);

private:
    const juce::OwnedArray<juce::Drawable>& pictures;
    std::vector<juce::Image> images;
    int imageWidth = 0, imageHeight = 0;
};

/** One figure of the crowd display. At rest it draws the resting picture at the opacity the
    display gives it; while speaking it steps through the three speaking poses, one step every
    timer tick, at full opacity. The pictures belong to the display and are shared by all figures. */
class Zombie : public juce::Component,
               public juce::Timer
{
public:
    explicit Zombie (const juce::OwnedArray<juce::Drawable>& sharedPictures);
    ~Zombie() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    /** The figure as screen readers find it. The crowd display supplies it, since only the
        display knows whom a figure stands for; without it the figure is left out. */
    std::function<std::unique_ptr<juce::AccessibilityHandler> (Zombie&)> makeAccessibilityHandler;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** The picture a paint would draw now: 0 at rest, 1 to 3 for the speaking poses. */
    int getCurrentPictureIndex() const noexcept;

    static constexpr int numSteps = 32;
    static constexpr int stepMilliseconds = 100;

    const juce::OwnedArray<juce::Drawable>* pictures;
    int frameStep = 0;
    static constexpr std::array<int, numSteps> frameSequence {
        1, 1, 2, 2, 3, 3, 2, 2, 1, 1, 2, 3, 2, 1, 2, 3,
        3, 2, 2, 3, 3, 3, 2, 1, 1, 1, 2, 2, 3, 3, 2, 1
    };
    bool speaking = false;
    float opacity = 1.0f;

    /** The pictures drawn at the figure's size, shared by the crowd's figures; without them the
        figure fills the picture's shapes itself. */
    FigureImages* images = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Zombie)
};

} // namespace velloran
