/*
 * Frames the control that has the keyboard focus, but only while the keyboard is in use.
 * keyboardUsed() turns the ring on, a mouse press anywhere in the window turns it off, and focus
 * changes move it; all of them end in follow(), which places, shows or hides it.
 */
#include "FocusRing.h"

#include "ParameterKnob.h"

#include <utility>

namespace velloran
{

namespace
{
    // At full window scale.
    constexpr float margin = 4.0f;
    constexpr float thickness = 2.0f;
    constexpr float glowThickness = 5.0f;
    constexpr float frameCorner = 5.0f;
}

FocusRing::FocusRing (juce::Component& windowToWatch)
    : window (windowToWatch)
{
    // The ring lies over its control, so clicks have to pass through it.
    setInterceptsMouseClicks (false, false);
    setAccessible (false);
    setVisible (false);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    // The true asks for events from nested children as well, so a press on any control counts.
    window.addMouseListener (this, true);
}

// Both registrations hold a pointer to this object and must end with it. The window is still used
// here, so it has to outlive the ring.
FocusRing::~FocusRing()
{
    window.removeMouseListener (this);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void FocusRing::keyboardUsed()
{
    keyboardInUse = true;
    update();
}

void FocusRing::mouseDown (const juce::MouseEvent&)
{
    keyboardInUse = false;
    update();
}

void FocusRing::globalFocusChanged (juce::Component* focusedComponent)
{
    follow (focusedComponent);
}

// Climbs to the window's direct child. Focus outside the window, or on the window itself, runs out
// of parents and gives null.
juce::Component* FocusRing::windowControlOf (juce::Component* component) const
{
    // A label's text field, say, is framed as its label.
    while (component != nullptr && component->getParentComponent() != &window)
        component = component->getParentComponent();

    return component;
}

void FocusRing::update()
{
    follow (juce::Component::getCurrentlyFocusedComponent());
}

void FocusRing::follow (juce::Component* focusedComponent)
{
    auto* control = windowControlOf (focusedComponent);
    target = control;

    if (! keyboardInUse || control == nullptr || control == this || ! control->isVisible())
    {
        setVisible (false);
        return;
    }

    // A move or a resize repaints both places, and showing it paints it whole; only a change of
    // shape or thickness in the same place needs a repaint of its own.
    const auto wasRound = std::exchange (round, dynamic_cast<ParameterKnob*> (control) != nullptr);
    const auto lookChanged = round != wasRound || ! juce::approximatelyEqual (std::exchange (paintedScale, scale), scale);
    const auto grow = juce::roundToInt ((margin + glowThickness) * scale);
    setBounds (control->getBounds().expanded (grow));
    setVisible (true);
    // False leaves the keyboard focus with the control.
    toFront (false);

    if (lookChanged)
        repaint();
}

void FocusRing::paint (juce::Graphics& g)
{
    const auto inner = getLocalBounds().toFloat().reduced (glowThickness * scale);
    const auto colour = juce::Colour (ringColour);

    const auto outline = [&] (juce::Rectangle<float> area, float lineThickness)
    {
        if (round)
            g.drawEllipse (area.withSizeKeepingCentre (juce::jmin (area.getWidth(), area.getHeight()),
                                                       juce::jmin (area.getWidth(), area.getHeight())),
                           lineThickness);
        else
            g.drawRoundedRectangle (area, frameCorner * scale, lineThickness);
    };

    // A soft glow outside, then the crisp ring.
    g.setColour (colour.withAlpha (0.18f));
    outline (inner, glowThickness * scale);
    g.setColour (colour);
    // The ring stays at least one pixel thick when the scale falls below one half.
    outline (inner, juce::jmax (1.0f, thickness * scale));
}

} // namespace velloran
