#pragma once

#include "Zombie.h"

namespace velloran
{

class VelloranAudioProcessor;

/** The crowd display: every person below the population as a figure placed by the two
    parameters that the axis type plots, x growing to the right and y upward. A press selects
    the nearest figure under the pointer and a drag moves the selected person, writing its two
    plotted parameters back through the processor. */
class Panel : public juce::Component
{
public:
    explicit Panel (VelloranAudioProcessor& processorToEdit);
    ~Panel() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** With the display focused, the arrow keys choose the previous or next person, Home and
        End the first and the last. */
    bool keyPressed (const juce::KeyPress& key) override;

    /** A group named "Crowd"; its items are the sounding people's figures. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Makes this person's figure the speaking one and quiets every other. */
    void selectPerson (int person);

    Zombie& getFigure (int person) { return *figures[person]; }

    static constexpr int numFigures = 60;
    static constexpr float baseFigureHeight = 45.0f;
    static constexpr float figureAspect = 1.3636364f; // 60 / 44, the pictures' view box
    static constexpr int fadeMargin = 20;
    static constexpr juce::uint32 backgroundColour = 0xff101b29;
    static constexpr juce::uint32 oddGridColour = 0xff152042;
    static constexpr juce::uint32 evenGridColour = 0xff243442;

    VelloranAudioProcessor& processor;
    float scale = 1.0f;
    juce::OwnedArray<Zombie> figures;
    juce::OwnedArray<juce::Drawable> pictures;
    FigureImages pictureImages { pictures };
    juce::Point<int> dragStart;
    int figureWidth = 0;
    int figureHeight = 0;

private:
    bool draggingPerson = false;

    void fadeAroundSelectedPerson();
    int findFigureAt (juce::Point<int> position) const;
    static void startSpeaking (Zombie& figure);
    void selectByKey (int person);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Panel)
};

} // namespace velloran
