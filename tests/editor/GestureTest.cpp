// What a host hears while the user works the window: every value the window sets for the user
// lies inside a change gesture of its parameter, and every gesture that begins also ends.

#include "EditorFixture.h"
#include "GestureRecorder.h"

#include <algorithm>
#include <map>
#include <optional>

namespace velloran::test
{
namespace
{

using Kind = GestureRecorder::Kind;

/** What a host would make of what it heard: values outside a gesture of their parameter, ends
    without a beginning, and gestures still open, each as parameter indices. */
struct GestureAudit
{
    std::vector<int> valuesOutsideGestures, endsWithoutBegin, stillOpen;
    // Gestures begun and not yet ended, by parameter. The map is sorted, so stillOpen comes out in
    // ascending order of index.
    std::map<int, int> openGestures;

    explicit GestureAudit (const std::vector<GestureRecorder::Event>& events)
    {
        for (const auto& event : events)
        {
            // A parameter met for the first time starts at depth 0. A begin, a value and an end
            // take it to 1, leave it there and return it to 0; a value at 0 is outside, and an end
            // at 0 has no beginning.
            auto& depth = openGestures[event.index];

            if (event.kind == Kind::begin)
                ++depth;
            else if (event.kind == Kind::end && --depth < 0)
                endsWithoutBegin.push_back (event.index);
            else if (event.kind == Kind::value && depth <= 0)
                valuesOutsideGestures.push_back (event.index);
        }

        for (const auto& [index, depth] : openGestures)
            if (depth > 0)
                stillOpen.push_back (index);
    }
};

int count (const GestureRecorder& host, Kind kind, int index)
{
    return (int) std::count_if (host.events.begin(), host.events.end(),
                                [&] (const GestureRecorder::Event& e) { return e.kind == kind && e.index == index; });
}

class Gestures : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        showAtFullSize();
        processor.setPopulation (8);
        processor.setPersonSelected (2);
        // The tick lets the window take over the eight people and the selection before a test
        // looks for figure 2 or its knobs.
        tick();
        // The recorder starts listening last, so the changes made to set the scene are not held
        // against the window.
        host.emplace (processor);
    }

    void TearDown() override
    {
        // Stops listening before the window closes. A test that wants to hear the closing has to
        // close the window itself.
        host.reset();
        EditorFixture::TearDown();
    }

    // The index under which the recorder notes a parameter's events.
    int indexOf (const juce::String& id) { return processor.getParameterById (id)->getParameterIndex(); }

    static void release (juce::Component& component, juce::Point<int> position)
    {
        component.mouseUp (mouseEventAt (component, position.toFloat(), position.toFloat()));
    }

    /** A knob turned with the mouse: pressed, dragged up in steps, released. */
    static void turn (juce::Slider& knob, int pixels)
    {
        const auto centre = knob.getLocalBounds().getCentre();
        knob.mouseDown (mouseEventAt (knob, centre.toFloat(), centre.toFloat()));

        // Positions are measured from the press, not from the previous step: 40 pixels give 10,
        // 20, 30 and 40. Up is a smaller y, hence the subtraction, and a negative distance turns
        // the knob down.
        for (int step = 1; step <= 4; ++step)
            knob.mouseDrag (mouseEventAt (knob, (centre - juce::Point<int> (0, pixels * step / 4)).toFloat(),
                                          centre.toFloat()));

        knob.mouseUp (mouseEventAt (knob, (centre - juce::Point<int> (0, pixels)).toFloat(), centre.toFloat()));
    }

    void expectEveryValueInsideAPairedGesture()
    {
        const GestureAudit audit (host->events);
        // The text after << is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE (audit.valuesOutsideGestures.empty())
            << "first value outside a gesture: parameter " << audit.valuesOutsideGestures.front();
        EXPECT_TRUE (audit.endsWithoutBegin.empty());
        EXPECT_TRUE (audit.stillOpen.empty()) << "a gesture never ended: parameter " << audit.stillOpen.front();
    }

    std::optional<GestureRecorder> host;
};

TEST_F (Gestures, EveryEditTheWindowMakesIsInsideAGestureOfItsParameter)
{
    // The local name hides the fixture's method from its own initialiser on, so the method needs
    // this-> to be reached.
    auto& panel = this->panel();
    const auto figure = panel.getFigure (2).getBounds().getCentre();

    // A figure dragged, the people stepped, added, removed and typed, the display type changed,
    // everyone randomised, knobs turned, and a bound pushed by the other.
    press (panel, figure);
    drag (panel, figure, figure + juce::Point<int> (12, -8));
    drag (panel, figure, figure + juce::Point<int> (30, -20));
    release (panel, figure + juce::Point<int> (30, -20));

    editor->buttonClicked (&editor->getButton (WindowButton::nextPerson));
    editor->buttonClicked (&editor->getButton (WindowButton::addPerson));
    editor->buttonClicked (&editor->getButton (WindowButton::removePerson));
    editor->getField (Field::population).setText ("12", juce::sendNotificationSync);
    editor->getField (Field::person).setText ("4", juce::sendNotificationSync);
    // Lets the window catch up with the typed population and person, since getShownPerson() below
    // picks the knob to turn.
    tick();

    editor->getBox (Box::displayType).setSelectedItemIndex (1, juce::sendNotificationSync);

    editor->getButton (WindowButton::scope).setToggleState (true, juce::sendNotificationSync);
    editor->buttonClicked (&editor->getButton (WindowButton::randomise));

    turn (editor->getKnob (Knob::wet), 40);
    turn (editor->getPersonKnob (editor->getShownPerson(), 0), 30);

    // The upper bound goes far down and the lower one then far up, so that they meet and one has
    // to push the other.
    turn (editor->getKnob (Knob::upperBound), -150);
    turn (editor->getKnob (Knob::lowerBound), 200);

    // Delivers notifications still waiting in the message queue, so that a late value or end is
    // part of the audit.
    dispatchPendingMessages();

    expectEveryValueInsideAPairedGesture();

    // And each of them reached the host at all.
    for (const auto& id : { juce::String ("parPopulation"), juce::String ("parPersonSelected"), juce::String ("parAxis"),
                            juce::String ("parGlobalWet"), juce::String ("parRandLower"), juce::String ("parRandUpper"),
                            ParameterTable::personParameterId (2, "parPan"),
                            ParameterTable::personParameterId (2, "parPitchShift") })
        EXPECT_GT (count (*host, Kind::value, indexOf (id)), 0) << id;
}

TEST_F (Gestures, AFigureDragIsOneGesturePerPlottedParameterFromPressToRelease)
{
    auto& panel = this->panel();
    const auto figure = panel.getFigure (2).getBounds().getCentre();
    const auto x = indexOf (ParameterTable::personParameterId (2, "parPan"));
    const auto y = indexOf (ParameterTable::personParameterId (2, "parPitchShift"));

    press (panel, figure);

    for (int step = 1; step <= 5; ++step)
        drag (panel, figure, figure + juce::Point<int> (6 * step, -4 * step));

    // Held down: both gestures are open.
    const GestureAudit held (host->events);
    // The audit lists open gestures by ascending index, so the expected pair is sorted too,
    // whichever of the two parameters comes first.
    EXPECT_EQ (held.stillOpen, (std::vector<int> { std::min (x, y), std::max (x, y) }));

    release (panel, figure + juce::Point<int> (30, -20));

    for (auto index : { x, y })
    {
        EXPECT_EQ (count (*host, Kind::begin, index), 1) << index;
        EXPECT_EQ (count (*host, Kind::end, index), 1) << index;
        // Five drags give five values: neither the press nor the release adds one. The release is
        // at (30, -20), where the fifth drag already left the figure.
        EXPECT_EQ (count (*host, Kind::value, index), 5) << index;
    }

    expectEveryValueInsideAPairedGesture();
}

TEST_F (Gestures, AWindowClosedInTheMiddleOfADragEndsItsGestures)
{
    auto& panel = this->panel();
    const auto figure = panel.getFigure (2).getBounds().getCentre();

    press (panel, figure);
    drag (panel, figure, figure + juce::Point<int> (10, 10));
    // No release is sent, so the closing window has to end both gestures itself. The recorder is
    // still attached and hears it, and the fixture's own close later finds nothing left to do.
    closeEditor();

    expectEveryValueInsideAPairedGesture();
    EXPECT_FALSE (processor.isDraggingPerson());
}

TEST_F (Gestures, RandomiseBeginsEveryParameterBeforeItsFirstValueAndEndsThemAfterItsLast)
{
    editor->getButton (WindowButton::scope).setToggleState (true, juce::sendNotificationSync);
    editor->getBox (Box::mode).setSelectedItemIndex (0, juce::sendNotificationSync);
    // Setting the scope and the mode may itself reach the host, so the record is emptied just
    // before the click.
    host->clear();

    editor->buttonClicked (&editor->getButton (WindowButton::randomise));

    // Eight people, eight parameters each: one run of beginnings, the values, one run of ends.
    std::vector<GestureRecorder::Kind> runs;

    // Neighbouring events of one kind collapse into one run: b b v v e e becomes b v e. Handling
    // the parameters one after another would give b v e b v e and fail.
    for (const auto& event : host->events)
        if (runs.empty() || runs.back() != event.kind)
            runs.push_back (event.kind);

    EXPECT_EQ (runs, (std::vector<Kind> { Kind::begin, Kind::value, Kind::end }));
    EXPECT_EQ (std::count_if (host->events.begin(), host->events.end(), [] (auto& e) { return e.kind == Kind::begin; }),
               8 * 8);
    expectEveryValueInsideAPairedGesture();
}

TEST_F (Gestures, ABoundPushedByTheOtherKnobStaysInOneGestureWhileThatKnobIsHeld)
{
    editor->getKnob (Knob::upperBound).setValue (0.3, juce::sendNotificationSync);
    editor->getKnob (Knob::lowerBound).setValue (0.1, juce::sendNotificationSync);
    // Replacing the recorder drops the events of the two lines above and starts an empty record.
    host.emplace (processor);

    // The lower bound climbs from 0.1 in four steps of 40 pixels and passes the upper one at 0.3
    // on the way.
    turn (editor->getKnob (Knob::lowerBound), 160);

    const auto upper = indexOf ("parRandUpper");
    // More than one pushed value is needed for the test to mean anything: with a single one, a
    // gesture opened and closed per value would also count one beginning.
    EXPECT_GT (count (*host, Kind::value, upper), 1);
    EXPECT_EQ (count (*host, Kind::begin, upper), 1);
    EXPECT_EQ (count (*host, Kind::end, upper), 1);
    EXPECT_GE (editor->getKnob (Knob::upperBound).getValue(), editor->getKnob (Knob::lowerBound).getValue());
    expectEveryValueInsideAPairedGesture();
}

TEST_F (Gestures, StatesAndProgramsAreNotTheUsersGestures)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.setCurrentProgram (5);
    processor.setStateInformation (state.getData(), (int) state.getSize());

    // Value events are allowed here, but not required; a beginning or an end of any parameter
    // fails.
    EXPECT_TRUE (std::none_of (host->events.begin(), host->events.end(),
                               [] (auto& e) { return e.kind != Kind::value; }));
}

} // namespace
} // namespace velloran::test
