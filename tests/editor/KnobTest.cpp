/*
 * Drives the editor's knobs and value bubble with hand-made mouse, wheel and key events, then
 * checks the parameter values, gestures and texts that result. The Knobs fixture selects person 2
 * and shows the editor at full size; its tests act on a knob and read the outcome back from the
 * processor. Bubble builds on it and passes each mouse event to the control first and the readout
 * second, so the readout sees what the control has just written. Tests of timed behaviour run the
 * message loop, which the timers need in order to fire.
 */
#include "EditorFixture.h"
#include "GestureRecorder.h"
#include "ValueText.h"

namespace velloran::test
{
namespace
{

// Makes the component both target and originator, and gives press and event one time stamp. The
// last argument marks the event as dragged when its position differs from the press point, so an
// event on that point counts as still.
juce::MouseEvent knobEvent (juce::Component& component, juce::Point<float> position, juce::Point<float> downPosition,
                            juce::ModifierKeys mods = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition, now,
             clicks, position != downPosition };
}

class Knobs : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        processor.setPersonSelected (2);
        showAtFullSize();
    }

    ParameterKnob& personKnob (int k) { return editor->getPersonKnob (2, k); }

    // The id must name an existing parameter, here and in the next two helpers, because the result
    // of the lookup is dereferenced at once.
    int indexOf (const juce::String& id) { return processor.getParameterById (id)->getParameterIndex(); }

    float normalised (const juce::String& id) { return processor.getParameterById (id)->getValue(); }

    void setNormalised (const juce::String& id, float value) { processor.getParameterById (id)->setValueNotifyingHost (value); }

    /** Presses at the knob's centre, drags through the given offsets (right and up are
        positive), each with its modifiers, and releases. */
    void dragKnob (ParameterKnob& knob, std::initializer_list<std::pair<juce::Point<float>, juce::ModifierKeys>> moves)
    {
        const auto centre = knob.getLocalBounds().getCentre().toFloat();
        knob.mouseDown (knobEvent (knob, centre, centre));
        auto position = centre;

        for (const auto& [offset, mods] : moves)
        {
            // Offsets count from the centre, not from the move before: { 0, 10 } then { 0, 20 } is
            // 20 pixels in all. Y is negated because screen y grows downward.
            position = centre + juce::Point<float> (offset.x, -offset.y);
            knob.mouseDrag (knobEvent (knob, position, centre, mods));
        }

        // With no moves the release lands on the press point, which makes a plain click.
        knob.mouseUp (knobEvent (knob, position, centre));
    }
};

TEST_F (Knobs, DragTurnsAndShiftOrCtrlTurnsTenTimesFinerWithoutAJump)
{
    const juce::ModifierKeys none, shift (juce::ModifierKeys::shiftModifier), ctrl (juce::ModifierKeys::ctrlModifier);
    // The drags build on each other: the value runs 0.5, 0.7, 0.72, 0.74, 0.52, 0.9, so changing
    // one step shifts those after it.
    setNormalised ("P2_parPan", 0.5f);

    // 50 pixels up is a fifth of the range; the next 50 with Shift held a fiftieth; with Ctrl too.
    dragKnob (personKnob (6), { { { 0.0f, 50.0f }, none } });
    EXPECT_NEAR (normalised ("P2_parPan"), 0.7f, 1.0e-5f);

    dragKnob (personKnob (6), { { { 0.0f, 50.0f }, shift } });
    EXPECT_NEAR (normalised ("P2_parPan"), 0.72f, 1.0e-5f);

    // Right and up add together: 25 + 25 pixels count as 50, and a tenth of 50 / 250 is 0.02.
    dragKnob (personKnob (6), { { { 25.0f, 25.0f }, ctrl } });
    EXPECT_NEAR (normalised ("P2_parPan"), 0.74f, 1.0e-5f);

    // Shift let go halfway: the coarse part counts from where the fine part left off.
    dragKnob (personKnob (6), { { { 0.0f, -50.0f }, shift }, { { 0.0f, -100.0f }, none } });
    // The fine 50 pixels take 0.02 and the coarse 50 after them 0.2, leaving 0.52. Counting all
    // 100 coarsely once Shift is up would jump to 0.34.
    EXPECT_NEAR (normalised ("P2_parPan"), 0.74f - 0.02f - 0.2f, 1.0e-5f);

    // Dragged past an end, a turn back answers at once.
    dragKnob (personKnob (6), { { { 0.0f, 500.0f }, none }, { { 0.0f, 475.0f }, none } });
    // 500 pixels are twice the range, so the value stops at 1, and the 25 back take 25 / 250 = 0.1
    // off that end. If the overshoot had to be unwound first, the knob would still stand at 1.
    EXPECT_NEAR (normalised ("P2_parPan"), 0.9f, 1.0e-5f);
}

TEST_F (Knobs, EveryKindOfChangeIsOneGestureOfItsParameter)
{
    auto& knob = personKnob (0);
    const auto index = indexOf ("P2_parPitchShift");
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);

    struct Case
    {
        const char* what;
        std::function<void()> act;
        // One letter for each event: b begins the gesture, v writes a value, e ends it. A click
        // that changes nothing still begins and ends one.
        std::string expected;
    };

    const Case cases[] {
        { "a drag of three moves",   [&] { dragKnob (knob, { { { 0.0f, 10.0f }, {} }, { { 0.0f, 20.0f }, {} }, { { 0.0f, 30.0f }, {} } }); }, "bvvve" },
        { "a click without a move",  [&] { dragKnob (knob, {}); }, "be" },
        { "an arrow key",            [&] { knob.keyPressed (juce::KeyPress (juce::KeyPress::upKey)); }, "bve" },
        { "a wheel notch",           [&] { knob.mouseWheelMove (knobEvent (knob, centre, centre), { 0.0f, 0.47f, false, false, false }); }, "bve" },
        { "a double-click",          [&] { knob.mouseDoubleClick (knobEvent (knob, centre, centre, {}, 2)); }, "bve" },
        { "an Alt-click",            [&] { knob.mouseDown (knobEvent (knob, centre, centre, juce::ModifierKeys::altModifier));
                                           knob.mouseUp (knobEvent (knob, centre, centre, juce::ModifierKeys::altModifier)); }, "bve" },
        { "Shift and Home",          [&] { knob.keyPressed (juce::KeyPress (juce::KeyPress::homeKey, shift, 0)); }, "bve" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // 0.7 lies off the default of 0.5 and off both ends, so each case that should write has
        // something to change; the drag goes to 0.74, 0.78 and 0.82 without meeting the end.
        setNormalised ("P2_parPitchShift", 0.7f);
        // Made after the start value is set, and anew for each case, to keep that write and
        // earlier events out of the pattern.
        GestureRecorder host (processor);
        c.act();
        EXPECT_EQ (host.pattern (index), c.expected);

        // Nothing else moved.
        for (const auto& event : host.events)
            EXPECT_EQ (event.index, index);
    }
}

TEST_F (Knobs, DoubleClickReturnsToTheParametersDefault)
{
    // Defaults from the parameter table: shift 0.5, delay 0, pan 0.5, gain 0.5; wet 0.5.
    const std::pair<ParameterKnob*, const char*> knobs[] {
        { &personKnob (0), "P2_parPitchShift" }, { &personKnob (3), "P2_parDelayTime" },
        { &personKnob (6), "P2_parPan" }, { &personKnob (7), "P2_parGain" }, { &editor->getKnob (Knob::wet), "parGlobalWet" },
    };

    for (const auto& [knob, id] : knobs)
    {
        SCOPED_TRACE (id);
        auto* parameter = processor.getParameterById (id);
        // 0.93 is none of the defaults, so a double-click that did nothing would fail.
        parameter->setValueNotifyingHost (0.93f);
        const auto centre = knob->getLocalBounds().getCentre().toFloat();
        knob->mouseDoubleClick (knobEvent (*knob, centre, centre, {}, 2));
        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue());
    }
}

TEST_F (Knobs, KeysAndTheWheelStepCoarselyOrFinely)
{
    auto& knob = personKnob (3);
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);

    struct Case
    {
        const char* what;
        float from, to;
        std::function<bool()> act;
    };

    // The returned lambda outlives this call, so code and mods are copied into it; the knob lives
    // as long as the test and is captured by reference.
    const auto key = [&knob] (int code, juce::ModifierKeys mods = {}) { return [&knob, code, mods] { return knob.keyPressed (juce::KeyPress (code, mods, 0)); }; };
    const auto wheel = [&] (float deltaY, bool smooth, juce::ModifierKeys mods = {})
    {
        // mouseWheelMove returns nothing, so true takes the place of the answer a key press gives.
        return [&, deltaY, smooth, mods] { knob.mouseWheelMove (knobEvent (knob, centre, centre, mods), { 0.0f, deltaY, false, smooth, false }); return true; };
    };

    // An arrow moves 0.01, a page key 0.1, and page down from 0.05 stops at 0. A stepped wheel
    // moves 0.02 in the direction of its delta whatever the size, so 0.47 and 0.05 end alike; a
    // smooth one scales with it, 0.05 giving 0.005. Shift makes an arrow or a notch ten times
    // finer.
    const Case cases[] {
        { "up",                0.5f,  0.51f,  key (juce::KeyPress::upKey) },
        { "right",             0.5f,  0.51f,  key (juce::KeyPress::rightKey) },
        { "down",              0.5f,  0.49f,  key (juce::KeyPress::downKey) },
        { "Shift-up",          0.5f,  0.501f, key (juce::KeyPress::upKey, shift) },
        { "Ctrl-left",         0.5f,  0.499f, key (juce::KeyPress::leftKey, juce::ModifierKeys::ctrlModifier) },
        { "page up",           0.5f,  0.6f,   key (juce::KeyPress::pageUpKey) },
        { "page down",         0.05f, 0.0f,   key (juce::KeyPress::pageDownKey) },
        { "end",               0.2f,  1.0f,   key (juce::KeyPress::endKey) },
        { "home",              0.2f,  0.0f,   key (juce::KeyPress::homeKey) },
        { "a wheel notch",     0.5f,  0.52f,  wheel (0.47f, false) },
        { "a small notch",     0.5f,  0.52f,  wheel (0.05f, false) },
        { "a notch back",      0.5f,  0.48f,  wheel (-0.47f, false) },
        { "Shift and a notch", 0.5f,  0.502f, wheel (0.47f, false, shift) },
        { "a trackpad",        0.5f,  0.505f, wheel (0.05f, true) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setNormalised ("P2_parDelayTime", c.from);
        EXPECT_TRUE (c.act());
        EXPECT_NEAR (normalised ("P2_parDelayTime"), c.to, 1.0e-5f);
    }

    // Letters and Alt- or Command-keys are not the knob's.
    setNormalised ("P2_parDelayTime", 0.5f);
    EXPECT_FALSE (knob.keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (knob.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::altModifier, 0)));
    // JUCE moves the keyboard focus with a Tab that no component takes, so the knob has to refuse
    // it.
    EXPECT_FALSE (knob.keyPressed (juce::KeyPress (juce::KeyPress::tabKey)));
    EXPECT_FLOAT_EQ (normalised ("P2_parDelayTime"), 0.5f);
}

TEST_F (Knobs, ShowTheirValuesInTheEnginesUnitsWhileParametersKeepTheirTexts)
{
    // The shift spans 160 Hz about 0.5: (0.525 - 0.5) × 160 = 4.0 Hz.
    setNormalised ("P2_parPitchShift", 0.525f);
    setNormalised ("parGlobalWet", 1.0f);

    EXPECT_EQ (personKnob (0).getTextFromValue (personKnob (0).getValue()), "+4.0 Hz");
    EXPECT_EQ (editor->getKnob (Knob::wet).getTextFromValue (editor->getKnob (Knob::wet).getValue()), "+12.0 dB");
    EXPECT_EQ (processor.getParameterById ("P2_parPitchShift")->getCurrentValueAsText(), "0.5250000");

    // Every person's every knob reads its own parameter's kind.
    for (int person : { 0, 59 })
        for (size_t k = 0; k < VelloranAudioProcessorEditor::numPersonKnobs; ++k)
        {
            // Persons 0 and 59 are the first and last of the 60. Knob k has to match row k of the
            // table, so reordering one means reordering the other.
            auto& knob = editor->getPersonKnob (person, k);
            EXPECT_EQ (knob.getTextFromValue (0.25), ValueText::forParameter (ParameterTable::personRows[k].id, 0.25f, processor.sampleRate));
        }
}

//==============================================================================
class Bubble : public Knobs
{
protected:
    ValueReadout& readout() { return editor->getValueReadout(); }
    ValueBubble& bubble() { return editor->getValueBubble(); }

    // Reads empty while the bubble is hidden, even if lines are still in it. Trimming lets a line
    // without a caption start at its value, as in "0.0 Hz".
    juce::String shownText()
    {
        juce::StringArray texts;

        for (const auto& line : bubble().getLines())
            texts.add ((line.caption + " " + line.value).trim());

        return bubble().isVisible() ? texts.joinIntoString (" / ") : juce::String();
    }

    /** A mouse event on a control, delivered as the framework does: to the control, then to
        its listeners (the readout). */
    void deliver (juce::Component& component, void (juce::MouseListener::*callback) (const juce::MouseEvent&),
                  juce::Point<float> at, juce::Point<float> down)
    {
        // The control goes first: a readout called before it would show the value from before the
        // move. A pointer to a MouseListener method still dispatches virtually, so each object
        // runs its own override.
        const auto event = knobEvent (component, at, down);
        (component.*callback) (event);
        (readout().*callback) (event);
    }
};

TEST_F (Bubble, ShowsAKnobsValueAboveItWhileItIsDragged)
{
    auto& knob = personKnob (0);
    setNormalised ("P2_parPitchShift", 0.5f);
    const auto centre = knob.getLocalBounds().getCentre().toFloat();

    deliver (knob, &juce::MouseListener::mouseDown, centre, centre);
    EXPECT_EQ (shownText(), "0.0 Hz");
    // Y grows downward, so a bottom edge no greater than the knob's top keeps the bubble off the
    // knob.
    EXPECT_LE (bubble().getBottom(), knob.getY());
    EXPECT_EQ (bubble().getBounds().getCentreX(), knob.getBounds().getCentreX());

    // 6.25 pixels up turn the shift by 2.5 % of its 160 Hz.
    deliver (knob, &juce::MouseListener::mouseDrag, centre.translated (0.0f, -6.25f), centre);
    EXPECT_EQ (shownText(), "+4.0 Hz");

    // Let go away from the knob: the bubble goes.
    deliver (knob, &juce::MouseListener::mouseUp, centre.translated (0.0f, -6.25f), centre);
    EXPECT_FALSE (bubble().isVisible());
    EXPECT_EQ (readout().getShownComponent(), nullptr);
}

TEST_F (Bubble, ShowsAfterThePointerRestsAndGoesWhenItLeaves)
{
    auto& knob = editor->getKnob (Knob::reverbSize);
    setNormalised ("parReverbSize", 0.5f);
    const auto centre = knob.getLocalBounds().getCentre().toFloat();

    deliver (knob, &juce::MouseListener::mouseEnter, centre, centre);
    EXPECT_FALSE (bubble().isVisible());

    // The wait has to run the message loop, or no timer would fire; the extra 300 ms allow for
    // late ticks.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ValueReadout::restMilliseconds + 300);
    EXPECT_EQ (shownText(), "8.2 s");

    // Automation moves the value under the resting pointer: the bubble follows.
    setNormalised ("parReverbSize", 1.0f);
    // No mouse event comes with this change, so the readout has to notice it by itself within
    // three ticks.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (3 * ValueReadout::tickMilliseconds);
    EXPECT_EQ (shownText(), "23.8 s");

    deliver (knob, &juce::MouseListener::mouseExit, centre.translated (40.0f, 0.0f), centre);
    EXPECT_FALSE (bubble().isVisible());
}

TEST_F (Bubble, NeverATooltip)
{
    for (auto* child : editor->getChildren())
    {
        if (auto* client = dynamic_cast<juce::TooltipClient*> (child))
        {
            EXPECT_TRUE (client->getTooltip().isEmpty()) << child->getTitle();
        }
    }

    EXPECT_FALSE (bubble().isAccessible());
}

TEST_F (Bubble, ADraggedFigureShowsItsTwoPlottedValuesBesideIt)
{
    processor.setPopulation (4);
    setNormalised ("P2_parPan", 0.35f);
    setNormalised ("P2_parPitchShift", 0.525f);
    tick();
    // Lays the figures out from the values just set, so that the press below meets figure 2 where
    // they put it.
    panel().resized();

    auto& figure = panel().getFigure (2);
    const auto start = figure.getBounds().getCentre();

    deliver (panel(), &juce::MouseListener::mouseDown, start.toFloat(), start.toFloat());
    // Unlike on a knob, a press alone shows nothing here; the bubble waits for the first drag.
    EXPECT_FALSE (bubble().isVisible());

    // Drag by nothing first: the values as they stand, beside the figure.
    deliver (panel(), &juce::MouseListener::mouseDrag, start.toFloat(), start.toFloat());
    EXPECT_EQ (shownText(), ValueText::plottedValues (processor, 2, " / "));
    // Pan 0.35 lies 0.15 below the middle, and 0.15 / 0.5 is 30 % left. The check stops at "+4."
    // because a place on whole pixels can give a shift slightly off 4.0 Hz.
    EXPECT_TRUE (shownText().startsWith ("pan 30 % left / shift +4.")) << shownText();

    // The bubble is compared in the editor's coordinates, so the figure's bounds are converted
    // from the panel's first.
    const auto figureInWindow = editor->getLocalArea (&panel(), figure.getBounds());
    EXPECT_TRUE (bubble().getX() >= figureInWindow.getRight() || bubble().getRight() <= figureInWindow.getX());

    // Across to the middle and up: the texts follow the parameters the drag writes.
    const auto centre = panel().getLocalBounds().getCentre();
    // Y stays at the start, so it is the pan that the drag takes to the centre.
    const auto to = juce::Point<int> (centre.x, start.y);
    deliver (panel(), &juce::MouseListener::mouseDrag, to.toFloat(), start.toFloat());
    EXPECT_TRUE (shownText().startsWith ("pan centre / shift")) << shownText();

    deliver (panel(), &juce::MouseListener::mouseUp, to.toFloat(), start.toFloat());
    EXPECT_FALSE (bubble().isVisible());
}

TEST_F (Bubble, FollowsAKeyForAWhile)
{
    auto& knob = personKnob (7);
    setNormalised ("P2_parGain", 0.5f);
    // The readout is passed no event here, so the key press itself has to bring up the bubble. End
    // sets the gain to 1, which reads -6.0 dB.
    knob.keyPressed (juce::KeyPress (juce::KeyPress::endKey));
    EXPECT_EQ (shownText(), "-6.0 dB");

    // No release or exit follows to hide the bubble; its own time limit has to.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ValueReadout::afterKeyMilliseconds + 300);
    EXPECT_FALSE (bubble().isVisible());
}

} // namespace
} // namespace velloran::test
