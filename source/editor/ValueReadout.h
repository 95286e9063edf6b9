#pragma once

#include "ValueBubble.h"

namespace velloran
{

class Panel;
class ParameterKnob;
class VelloranAudioProcessor;

/** Decides when the value bubble shows and what it says. A knob's value shows while the knob is
    dragged or its wheel turned, after the pointer has rested on it for a moment, and for a while
    after a key turned it; the selected person's two plotted values show beside its figure while
    the figure is dragged. It only listens to the controls' mouse events, so the controls' own
    handling is untouched. */
class ValueReadout : public juce::MouseListener,
                     private juce::Timer
{
public:
    ValueReadout (ValueBubble& bubbleToDrive, const VelloranAudioProcessor& processorToRead);
    ~ValueReadout() override;

    void watchKnob (ParameterKnob& knob);
    void watchCrowd (Panel& crowd);

    /** Shows a knob's value for a while after the keyboard turned it. */
    void showAfterKey (ParameterKnob& knob);

    /** The window's scale, for the bubble's size. */
    void setScale (float newScale) noexcept { scale = newScale; }

    /** Re-reads the shown value and follows its control; the timer does this while it shows. */
    void refresh();
    void hide();

    /** The knob or figure whose value is on show, or nullptr. */
    juce::Component* getShownComponent() const noexcept { return shown.getComponent(); }

    static constexpr int restMilliseconds = 400;
    static constexpr int afterKeyMilliseconds = 1500;
    static constexpr int tickMilliseconds = 50;

    // The watched controls' mouse events, which the framework hands on after the control's own.
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

private:
    void timerCallback() override;

    ParameterKnob* knobOf (const juce::MouseEvent& event) const;
    void show (juce::Component& component);
    std::vector<ValueBubble::Line> linesFor (juce::Component& component) const;
    juce::Component* selectedFigure() const;

    ValueBubble& bubble;
    const VelloranAudioProcessor& processor;
    Panel* crowd = nullptr;
    juce::Array<juce::Component::SafePointer<juce::Component>> watched;

    juce::Component::SafePointer<juce::Component> shown;
    juce::Component::SafePointer<juce::Component> resting;
    juce::uint32 restingSince = 0;
    juce::uint32 keyShowUntil = 0;
    bool dragging = false;
    float scale = 1.0f;
};

} // namespace velloran
