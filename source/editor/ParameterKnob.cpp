#include "ParameterKnob.h"

namespace velloran
{

namespace
{
    /** A trackpad scrolls in small, smooth amounts: this much of the range for a whole unit. */
    constexpr double smoothWheelScale = 0.1;
}

ParameterKnob::ParameterKnob()
    // Built rotary and without a text box from the start: the framework's default slider makes a
    // text box at once, which the window would only throw away, 490 times an opening.
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox)
{
    setWantsKeyboardFocus (true);
}

bool ParameterKnob::isFineAdjustment (const juce::ModifierKeys& modifiers)
{
    return modifiers.isShiftDown() || modifiers.isCtrlDown();
}

//==============================================================================
void ParameterKnob::mouseDown (const juce::MouseEvent& event)
{
    // Alt-click (the framework's return to default) and the pop-up button stay the framework's.
    if (! isEnabled() || event.mods.isPopupMenu() || event.mods.isAltDown())
    {
        juce::Slider::mouseDown (event);
        return;
    }

    dragGesture = std::make_unique<ScopedDragNotification> (*this);
    lastDragPosition = event.position;
    dragProportion = valueToProportionOfLength (getValue());
}

void ParameterKnob::mouseDrag (const juce::MouseEvent& event)
{
    if (dragGesture == nullptr)
    {
        juce::Slider::mouseDrag (event);
        return;
    }

    // Relative to the last position, so that pressing or releasing Shift mid-drag changes the
    // speed from there on without a jump.
    const auto movement = (double) (event.position.x - lastDragPosition.x)
                        + (double) (lastDragPosition.y - event.position.y);
    lastDragPosition = event.position;

    moveProportionBy (movement / pixelsForFullRange * (isFineAdjustment (event.mods) ? fineFactor : 1.0));
}

void ParameterKnob::mouseUp (const juce::MouseEvent& event)
{
    if (dragGesture == nullptr)
    {
        juce::Slider::mouseUp (event);
        return;
    }

    dragGesture.reset();
}

void ParameterKnob::moveProportionBy (double delta)
{
    // The proportion is held within the range, so turning back from an end answers at once.
    dragProportion = juce::jlimit (0.0, 1.0, dragProportion + delta);
    setValue (proportionOfLengthToValue (dragProportion), juce::sendNotificationSync);
}

void ParameterKnob::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (! isEnabled() || event.mods.isAnyMouseButtonDown())
        return;

    auto amount = (double) (std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY);

    if (wheel.isReversed)
        amount = -amount;

    if (amount == 0.0)
        return;

    // A wheel with notches moves one step a notch, however far the system says a notch is.
    auto delta = wheel.isSmooth ? amount * smoothWheelScale : (amount > 0.0 ? wheelStep : -wheelStep);

    if (isFineAdjustment (event.mods))
        delta *= fineFactor;

    stepAsOneGesture (valueToProportionOfLength (getValue()) + delta);
}

bool ParameterKnob::keyPressed (const juce::KeyPress& key)
{
    if (! isEnabled())
        return false;

    const auto mods = key.getModifiers();

    // Keys with Alt or Command are the host's and the system's.
    if (mods.isAltDown() || mods.isCommandDown() != mods.isCtrlDown())
        return false;

    const auto step = isFineAdjustment (mods) ? keyStep * fineFactor : keyStep;
    const auto current = valueToProportionOfLength (getValue());
    auto target = current;
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)        target = current + step;
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)  target = current - step;
    else if (code == juce::KeyPress::pageUpKey)                                     target = current + pageStep;
    else if (code == juce::KeyPress::pageDownKey)                                   target = current - pageStep;
    else if (code == juce::KeyPress::homeKey)                                       target = 0.0;
    else if (code == juce::KeyPress::endKey)                                        target = 1.0;
    else return false;

    stepAsOneGesture (target);

    if (onKeyboardChange != nullptr)
        onKeyboardChange (*this);

    return true;
}

void ParameterKnob::stepAsOneGesture (double proportion)
{
    const ScopedDragNotification gesture (*this);
    setValue (proportionOfLengthToValue (juce::jlimit (0.0, 1.0, proportion)), juce::sendNotificationSync);
}

} // namespace velloran
