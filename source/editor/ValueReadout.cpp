/*
 * Decides when the value bubble appears, what it says and when it goes, by listening to the mouse
 * on the watched knobs and the crowd display. A knob's bubble comes after the pointer has rested
 * on it, or at once on a press, a wheel turn or a key; a figure's comes with a drag. The control
 * under the pointer and the control whose bubble is up are tracked separately, and a timer
 * compares them to show, refresh or hide. Text and position are worked out afresh on each refresh.
 */
#include "ValueReadout.h"

#include "Panel.h"
#include "ParameterKnob.h"
#include "ValueText.h"
#include "VelloranAudioProcessor.h"

namespace velloran
{

ValueReadout::ValueReadout (ValueBubble& bubbleToDrive, const VelloranAudioProcessor& processorToRead)
    : bubble (bubbleToDrive), processor (processorToRead)
{
}

ValueReadout::~ValueReadout()
{
    // The watched components hold a plain pointer to this listener, so it must be taken off those
    // that still exist before it goes.
    stopTimer();

    for (auto& component : watched)
        if (component != nullptr)
            component->removeMouseListener (this);
}

void ValueReadout::watchKnob (ParameterKnob& knob)
{
    // False leaves out events from child components, so the event's component is the knob itself,
    // which knobOf relies on.
    knob.addMouseListener (this, false);
    watched.add (&knob);
}

void ValueReadout::watchCrowd (Panel& crowdToWatch)
{
    crowd = &crowdToWatch;
    crowd->addMouseListener (this, false);
    watched.add (crowd);
}

//==============================================================================
ParameterKnob* ValueReadout::knobOf (const juce::MouseEvent& event) const
{
    return dynamic_cast<ParameterKnob*> (event.eventComponent);
}

juce::Component* ValueReadout::selectedFigure() const
{
    if (crowd == nullptr)
        return nullptr;

    const auto person = processor.getPersonSelected();

    // Figures exist for a fixed number of people, but only those below the population count: with
    // a population of 20, persons 0 to 19 pass and 20 gives null.
    if (person < 0 || person >= Panel::numFigures || person >= processor.getPopulation())
        return nullptr;

    return &crowd->getFigure (person);
}

void ValueReadout::mouseEnter (const juce::MouseEvent& event)
{
    if (auto* knob = knobOf (event))
    {
        resting = knob;
        restingSince = juce::Time::getMillisecondCounter();
        startTimer (tickMilliseconds);
    }
}

void ValueReadout::mouseMove (const juce::MouseEvent& event)
{
    // The bubble waits until the pointer stops; once shown, it stays while the pointer is on the knob.
    if (auto* knob = knobOf (event); knob != nullptr && shown.getComponent() != knob)
    {
        resting = knob;
        restingSince = juce::Time::getMillisecondCounter();
        startTimer (tickMilliseconds);
    }
}

void ValueReadout::mouseExit (const juce::MouseEvent& event)
{
    // During a drag the pointer may leave the knob while still turning it, so the bubble stays and
    // mouseUp decides whether it goes.
    if (knobOf (event) == nullptr || dragging)
        return;

    resting = nullptr;

    if (shown.getComponent() == event.eventComponent)
        hide();
}

void ValueReadout::mouseDown (const juce::MouseEvent& event)
{
    if (auto* knob = knobOf (event))
    {
        dragging = true;
        show (*knob);
    }
}

void ValueReadout::mouseDrag (const juce::MouseEvent& event)
{
    if (crowd != nullptr && event.eventComponent == crowd)
    {
        // The display handles the drag before its listeners are called, so the selection and
        // values read here are already the new ones.
        if (auto* figure = selectedFigure())
        {
            dragging = true;
            show (*figure);
        }

        return;
    }

    // The press has already made this knob the shown one, so only its text and place need
    // renewing.
    if (knobOf (event) != nullptr)
        refresh();
}

void ValueReadout::mouseUp (const juce::MouseEvent& event)
{
    dragging = false;

    if (crowd != nullptr && event.eventComponent == crowd)
    {
        hide();
        return;
    }

    // A knob let go under the pointer keeps its bubble, as if the pointer had rested there.
    if (auto* knob = knobOf (event); knob != nullptr && ! knob->isMouseOver (false))
        hide();
}

void ValueReadout::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails&)
{
    if (auto* knob = knobOf (event))
        show (*knob);
}

void ValueReadout::showAfterKey (ParameterKnob& knob)
{
    keyShowUntil = juce::Time::getMillisecondCounter() + (juce::uint32) afterKeyMilliseconds;
    show (knob);
}

//==============================================================================
void ValueReadout::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounter();

    // Unsigned subtraction gives the right elapsed time even when the millisecond counter wraps
    // round to 0.
    if (shown == nullptr && resting != nullptr && now - restingSince >= (juce::uint32) restMilliseconds)
        show (*resting);

    if (shown != nullptr)
    {
        // Zero means that no key display is pending. The signed difference survives a counter
        // wrap: a deadline of 0xfffffff0 and a time of 5 give 21, so the time is over.
        const auto keyTimeOver = keyShowUntil == 0 || (juce::int32) (now - keyShowUntil) >= 0;

        // Three things keep a bubble up: an unexpired key display, a drag, or the pointer resting
        // on the same control. It goes only when none of them holds.
        if (keyTimeOver && ! dragging && resting.getComponent() != shown.getComponent())
        {
            hide();
            return;
        }

        // Renewing on each tick lets the bubble follow a value or a position that changes without
        // a mouse event.
        refresh();
    }
    else if (resting == nullptr)
    {
        // With nothing shown and nothing waiting, the timer has no work until the next event
        // starts it.
        stopTimer();
    }
}

void ValueReadout::show (juce::Component& component)
{
    shown = &component;
    refresh();
    startTimer (tickMilliseconds);
}

void ValueReadout::hide()
{
    shown = nullptr;
    keyShowUntil = 0;
    bubble.setVisible (false);
}

void ValueReadout::refresh()
{
    auto* component = shown.getComponent();
    auto* parent = bubble.getParentComponent();

    // A knob of a person no longer shown, or a figure that left the population, shows nothing.
    if (component == nullptr || parent == nullptr || ! component->isVisible() || ! parent->isParentOf (component))
    {
        if (component != nullptr)
            hide();

        return;
    }

    // The bubble is placed in its parent's coordinates, and the control may be nested deeper, so
    // its area is converted first.
    const auto anchor = parent->getLocalArea (component, component->getLocalBounds());

    if (dynamic_cast<ParameterKnob*> (component) != nullptr)
    {
        bubble.showNear (linesFor (*component), anchor, ValueBubble::Placement::above, scale);
        return;
    }

    // A figure's values stay on the crowd field, beside the figure.
    const auto field = crowd != nullptr ? parent->getLocalArea (crowd, crowd->getLocalBounds()) : juce::Rectangle<int>();
    bubble.showNear (linesFor (*component), anchor, ValueBubble::Placement::beside, scale, field);
}

std::vector<ValueBubble::Line> ValueReadout::linesFor (juce::Component& component) const
{
    if (auto* knob = dynamic_cast<ParameterKnob*> (&component))
        return { { {}, knob->getTextFromValue (knob->getValue()) } };

    // A figure: its person's two plotted values, the horizontal one first.
    const auto person = processor.getPersonSelected();
    // The newline separates the two values, and each is then split at its first space: "Name 1.5
    // ms" becomes the caption "Name" and the value "1.5 ms". A text without a space would become a
    // caption with an empty value.
    const auto both = ValueText::plottedValues (processor, person, "\n");
    std::vector<ValueBubble::Line> lines;

    for (const auto& text : juce::StringArray::fromLines (both))
        lines.push_back ({ text.upToFirstOccurrenceOf (" ", false, false), text.fromFirstOccurrenceOf (" ", false, false) });

    return lines;
}

} // namespace velloran
