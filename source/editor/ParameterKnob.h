#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velloran
{

/** A knob of the window. It turns by dragging up or right; Shift (or Ctrl) held while dragging
    or pressing a key turns it ten times finer. The wheel and the arrow keys step it, Page Up and
    Page Down step it further, Home and End take it to its ends, and a double-click (or Alt-click)
    returns it to its parameter's default.

    Every change it makes for the user, a whole drag or a single step, lies between the drag
    notifications that its parameter attachment turns into a host gesture. */
class ParameterKnob : public juce::Slider
{
public:
    ParameterKnob();

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** Whether a drag that the mouse started is under way. */
    bool isBeingDragged() const noexcept { return dragGesture != nullptr; }

    /** Called after the keyboard changed the value (the window shows it, as for a drag). */
    std::function<void (ParameterKnob&)> onKeyboardChange;

    static bool isFineAdjustment (const juce::ModifierKeys& modifiers);

    /** Pixels of drag, up plus right, that take the knob across its whole range. */
    static constexpr double pixelsForFullRange = 250.0;
    static constexpr double fineFactor = 0.1;
    static constexpr double keyStep = 0.01;
    static constexpr double pageStep = 0.1;
    /** One notch of a common mouse wheel moves this much of the range. */
    static constexpr double wheelStep = 0.02;

private:
    void moveProportionBy (double delta);
    void stepAsOneGesture (double proportion);

    std::unique_ptr<ScopedDragNotification> dragGesture;
    juce::Point<float> lastDragPosition;
    double dragProportion = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterKnob)
};

} // namespace velloran
