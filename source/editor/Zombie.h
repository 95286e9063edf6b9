#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace velloran
{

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

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Zombie)
};

} // namespace velloran
