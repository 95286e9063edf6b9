/*
 * Operates the editor's buttons, fields, boxes and knobs from code and checks what arrives in the
 * processor and in the crowd panel. Changes made by a control must take effect within the call,
 * apart from the bound knobs, which need pending messages delivered first. Changes made straight
 * in the processor reach the window only with a tick or a new layout, so tests that depend on the
 * person on show call select(). Parameter values are normalised to 0 to 1, and person indices
 * count from 0 while the fields show them from 1.
 */
#include "EditorFixture.h"

namespace velloran::test
{
namespace
{

// Adds short helpers for user input to the shared fixture and gives each test the window at the
// same size, which the expected pixel positions need.
class CrowdControls : public EditorFixture
{
protected:
    void SetUp() override
    {
        // Must come first, as it prepares the editor that is then resized.
        EditorFixture::SetUp();
        showAtFullSize();
    }

    // Calls the editor's handler directly and not the button's own click, so a switch does not
    // change its state here. Tests set switches with setToggleState() instead.
    void click (juce::Button& button) { editor->buttonClicked (&button); }

    // The synchronous notification means that the editor has handled the text when this returns.
    void type (juce::Label& label, const juce::String& text) { label.setText (text, juce::sendNotificationSync); }

    // The id must exist, as the result of the lookup is used unchecked.
    float value (const juce::String& id) { return processor.getParameterById (id)->getValue(); }

    // The tick brings the window to this person. The step buttons start from the person on show,
    // so without it they would step from the previous one.
    void select (int person)
    {
        processor.setPersonSelected (person);
        tick();
    }
};

TEST_F (CrowdControls, TypedPersonIsKeptInsideThePopulation)
{
    // Twelve people make 0 to 11 the valid indices.
    processor.setPopulation (12);
    tick();

    // The index is zero-based and the text is one-based, so typing "7" selects 6 and shows "7".
    struct Case { const char* typed; int selected; const char* shown; };

    // "99" is cut to the last person, 12, at index 11. Text without a number ends at the first
    // person, just like 0 and negatives; it follows "7", so the selection really has to move back.
    const Case cases[] {
        { "0", 0, "1" }, { "-4", 0, "1" }, { "99", 11, "12" }, { "7", 6, "7" }, { "crowd", 0, "1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // Cleared for each case, so every entry has to raise the flag itself. That includes "-4",
        // which leaves the selection at 0, where "0" had put it.
        processor.settingsEdited = false;
        type (editor->getField (Field::person), c.typed);

        EXPECT_EQ (processor.getPersonSelected(), c.selected);
        // The field must show the corrected number, not what was typed.
        EXPECT_EQ (editor->getField (Field::person).getText(), c.shown);
        EXPECT_TRUE (processor.settingsEdited.load());
    }
}

TEST_F (CrowdControls, TypedPopulationIsKeptBetweenOneAndSixty)
{
    struct Case { const char* typed; int population; };

    // Too large gives 60, too small or not a number gives 1, and 33 passes unchanged.
    const Case cases[] { { "75", 60 }, { "0", 1 }, { "-3", 1 }, { "people", 1 }, { "33", 33 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        type (editor->getField (Field::population), c.typed);

        EXPECT_EQ (processor.getPopulation(), c.population);
        // Read back without a tick: the field corrects itself while handling the text.
        EXPECT_EQ (editor->getField (Field::population).getText(), juce::String (c.population));
    }
}

TEST_F (CrowdControls, AddAndRemovePersonStayWithinOneToSixty)
{
    // One below the limit, so the first click is the last one allowed and the second must change
    // nothing.
    processor.setPopulation (59);
    click (editor->getButton (WindowButton::addPerson));
    EXPECT_EQ (processor.getPopulation(), 60);
    click (editor->getButton (WindowButton::addPerson));
    EXPECT_EQ (processor.getPopulation(), 60);

    // The same at the lower end: 2 goes to 1, then stays there.
    processor.setPopulation (2);
    processor.setPersonSelected (0);
    click (editor->getButton (WindowButton::removePerson));
    EXPECT_EQ (processor.getPopulation(), 1);
    click (editor->getButton (WindowButton::removePerson));
    EXPECT_EQ (processor.getPopulation(), 1);
    // The last remaining person stays selected.
    EXPECT_EQ (processor.getPersonSelected(), 0);
}

TEST_F (CrowdControls, RemovingTheLastPersonSelectsTheOneBefore)
{
    processor.setPopulation (5);
    // Index 4 is the last of five and is no longer valid once four remain, so the selection has to
    // move to 3.
    select (4);

    click (editor->getButton (WindowButton::removePerson));

    EXPECT_EQ (processor.getPersonSelected(), 3);
    EXPECT_EQ (processor.getPopulation(), 4);
    // The click itself must hide the figure, as neither a tick nor a new layout follows.
    EXPECT_FALSE (panel().getFigure (4).isVisible());
}

TEST_F (CrowdControls, NextAndPreviousPersonWrapAroundThePopulation)
{
    processor.setPopulation (6);

    // The last of six: one step forward would be 6, which wraps to 0. One step back from 0 wraps
    // to 5.
    select (5);
    click (editor->getButton (WindowButton::nextPerson));
    EXPECT_EQ (processor.getPersonSelected(), 0);

    select (0);
    click (editor->getButton (WindowButton::previousPerson));
    EXPECT_EQ (processor.getPersonSelected(), 5);

    // Both clicks step from the person on show, so two within one tick step once.
    select (2);
    click (editor->getButton (WindowButton::nextPerson));
    click (editor->getButton (WindowButton::nextPerson));
    EXPECT_EQ (processor.getPersonSelected(), 3);
}

TEST_F (CrowdControls, PersonStepsDoNothingWithoutPeople)
{
    // Set directly in the processor, below the 1 that the field and buttons keep to. With nobody
    // to wrap around, both clicks must leave the selection at 0.
    processor.setPopulation (0);
    select (0);

    click (editor->getButton (WindowButton::nextPerson));
    click (editor->getButton (WindowButton::previousPerson));
    EXPECT_EQ (processor.getPersonSelected(), 0);
}

TEST_F (CrowdControls, RandomiseFollowsTheScopeSwitchAndTheMode)
{
    processor.setPopulation (4);
    select (2);
    editor->getBox (Box::mode).setSelectedItemIndex (8);   // "pan"

    // Takes the value of every parameter, in the processor's own order, so that an unwanted change
    // anywhere is noticed.
    const auto snapshot = [this]
    {
        std::vector<float> values;
        for (auto* parameter : processor.getParameters())
            values.push_back (parameter->getValue());
        return values;
    };

    // Compares by index, which works because the order of the parameters is the same in both
    // snapshots. The ids come out in that order too, so the expected lists must follow it.
    const auto changedIds = [&] (const std::vector<float>& before)
    {
        juce::StringArray ids;
        const auto after = snapshot();

        for (size_t i = 0; i < after.size(); ++i)
            if (! juce::approximatelyEqual (after[i], before[i]))
                ids.add (dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[(int) i])->paramID);

        return ids;
    };

    // Equal bounds leave a single possible result, 0.25, so the random draw becomes predictable.
    processor.getParameterById ("parRandLower")->setValueNotifyingHost (0.25f);
    processor.getParameterById ("parRandUpper")->setValueNotifyingHost (0.25f);

    // All sixty people start away from 0.25, including those outside the population, so a change
    // to any of them would show.
    for (int person = 0; person < 60; ++person)
        processor.getParameterById ("P" + juce::String (person) + "_parPan")->setValueNotifyingHost (0.9f);

    editor->getButton (WindowButton::scope).setToggleState (false, juce::dontSendNotification);
    // Taken after the setup, so only the click can account for a difference.
    auto before = snapshot();
    click (editor->getButton (WindowButton::randomise));
    EXPECT_EQ (changedIds (before), juce::StringArray ({ "P2_parPan" }));

    editor->getButton (WindowButton::scope).setToggleState (true, juce::dontSendNotification);
    before = snapshot();
    click (editor->getButton (WindowButton::randomise));
    // Person index 2 is missing because the first click already left it at 0.25 and drawing 0.25
    // again is no change. P4 lies outside the population of four and keeps its 0.9.
    EXPECT_EQ (changedIds (before), juce::StringArray ({ "P0_parPan", "P1_parPan", "P3_parPan" }));
    EXPECT_FLOAT_EQ (value ("P3_parPan"), 0.25f);
    EXPECT_FLOAT_EQ (value ("P4_parPan"), 0.9f);
}

TEST_F (CrowdControls, RandomiseChangesWhatTheChosenModeNames)
{
    processor.setPopulation (3);
    select (1);
    // Limits the draw to the selected person, index 1, whose parameters are the ones read below.
    editor->getButton (WindowButton::scope).setToggleState (false, juce::dontSendNotification);
    processor.getParameterById ("parRandLower")->setValueNotifyingHost (0.0f);
    processor.getParameterById ("parRandUpper")->setValueNotifyingHost (1.0f);

    // The order matters: gain comes last, so the first seven are "everything - not gain", and from
    // mode 2 on each mode names the entry at mode minus 2. Mode 5 is entry 3, the delay time.
    const juce::StringArray baseIds { "parPitchShift", "parPitchModGain", "parPitchModSpeed", "parDelayTime",
                                      "parDelayModGain", "parDelayModSpeed", "parPan", "parGain" };

    struct Case { int mode; juce::StringArray changed; };

    const Case cases[] {
        { 0, baseIds },
        { 1, juce::StringArray (baseIds.begin(), 7) },
        { 2, { "parPitchShift" } },
        { 5, { "parDelayTime" } },
        { 9, { "parGain" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        // No notification is needed, as the mode is read when the button is clicked.
        editor->getBox (Box::mode).setSelectedItemIndex (c.mode, juce::dontSendNotification);

        // A value that no draw from [0, 1) can give, so every change shows.
        for (const auto& id : baseIds)
            processor.getParameterById ("P1_" + id)->setValueNotifyingHost (1.0f);

        click (editor->getButton (WindowButton::randomise));

        juce::StringArray changed;

        // Still at 1.0 means untouched. Walking the ids in their listed order keeps the result
        // comparable with the expected array.
        for (const auto& id : baseIds)
            if (value ("P1_" + id) < 1.0f)
                changed.add (id);

        EXPECT_EQ (changed, c.changed);
    }
}

TEST_F (CrowdControls, ModeBoxOffersTheTenModesAndStartsAtEverything)
{
    ASSERT_EQ (editor->getBox (Box::mode).getNumItems(), 10);
    EXPECT_EQ (editor->getBox (Box::mode).getSelectedItemIndex(), 0);
    EXPECT_EQ (editor->getBox (Box::mode).getItemText (0), "everything");
    EXPECT_EQ (editor->getBox (Box::mode).getItemText (1), "everything - not gain");
    EXPECT_EQ (editor->getBox (Box::mode).getItemText (9), "gain");
    // Item ids count from 1, since a combo box keeps 0 for no selection.
    EXPECT_EQ (editor->getBox (Box::mode).getItemId (9), 10);
    EXPECT_TRUE (editor->getButton (WindowButton::scope).getToggleState());

    // The order is that of the axis types: index 0, 1 and 2 match the parameter values 0, 0.5 and
    // 1.
    ASSERT_EQ (editor->getBox (Box::displayType).getNumItems(), 3);
    EXPECT_EQ (editor->getBox (Box::displayType).getItemText (0), "display  X: pan    Y: shift");
    EXPECT_EQ (editor->getBox (Box::displayType).getItemText (1), "display  X: pan    Y: delay");
    EXPECT_EQ (editor->getBox (Box::displayType).getItemText (2), "display  X: delay   Y: shift");
}

TEST_F (CrowdControls, BoundKnobsDragEachOtherToKeepLowerBelowUpper)
{
    // Gives both bounds a known start, 0.2 and 0.4, independent of their defaults.
    editor->getKnob (Knob::upperBound).setValue (0.4, juce::sendNotificationSync);
    editor->getKnob (Knob::lowerBound).setValue (0.2, juce::sendNotificationSync);

    // 0.7 passes the upper bound at 0.4, which has to follow up to 0.7. Later 0.1 pulls the lower
    // bound down in the same way.
    editor->getKnob (Knob::lowerBound).setValue (0.7, juce::sendNotificationSync);
    // The other knob may follow through a queued message, so the queue is emptied before it is
    // read.
    dispatchPendingMessages();
    // The value passes through a float parameter, where 0.7 is not exact, hence the small
    // tolerance.
    EXPECT_NEAR (editor->getKnob (Knob::upperBound).getValue(), 0.7, 1.0e-6);
    EXPECT_FLOAT_EQ (value ("parRandUpper"), 0.7f);

    editor->getKnob (Knob::upperBound).setValue (0.1, juce::sendNotificationSync);
    dispatchPendingMessages();
    EXPECT_NEAR (editor->getKnob (Knob::lowerBound).getValue(), 0.1, 1.0e-6);
    EXPECT_FLOAT_EQ (value ("parRandLower"), 0.1f);

    // Moving a bound within order leaves the other alone.
    editor->getKnob (Knob::upperBound).setValue (0.5, juce::sendNotificationSync);
    dispatchPendingMessages();
    EXPECT_NEAR (editor->getKnob (Knob::lowerBound).getValue(), 0.1, 1.0e-6);
}

TEST_F (CrowdControls, OnlyKnobsOnAPlottedAxisMoveTheFigure)
{
    processor.setPopulation (3);
    select (1);
    auto& figure = panel().getFigure (1);

    // The axis is the normalised parameter, the knob an index into the person's eight.
    struct Case { float axis; int knob; bool moves; };

    // Knobs: 0 shift, 3 delay, 6 pan, 7 gain.
    const Case cases[] {
        { 0.0f, 6, true }, { 0.0f, 0, true }, { 0.0f, 3, false }, { 0.0f, 7, false },
        { 0.5f, 6, true }, { 0.5f, 3, true }, { 0.5f, 0, false },
        { 1.0f, 3, true }, { 1.0f, 0, true }, { 1.0f, 6, false },
    };

    // Ten steps of 0.09 run from 0.14 to 0.95, so each value is new and stays within the knob's
    // range.
    auto nextValue = 0.05;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.axis) + " knob " + juce::String (c.knob));
        processor.getParameterById ("parAxis")->setValueNotifyingHost (c.axis);
        // Places the figure for the new axes first; otherwise the change of display type could be
        // taken for a move caused by the knob.
        panel().resized();
        const auto before = figure.getBounds();

        nextValue += 0.09;   // a value no knob has had yet
        editor->getPersonKnob (1, c.knob).setValue (nextValue, juce::sendNotificationSync);

        EXPECT_EQ (figure.getBounds() != before, c.moves);
    }
}

TEST_F (CrowdControls, ChoosingADisplayTypeReplacesEveryone)
{
    processor.setPopulation (3);
    panel().resized();

    for (int person = 0; person < 3; ++person)
    {
        // Shift and delay are set far apart, so a figure still placed by its shift would be at a
        // clearly different height.
        processor.getParameterById ("P" + juce::String (person) + "_parPitchShift")->setValueNotifyingHost (0.2f);
        processor.getParameterById ("P" + juce::String (person) + "_parDelayTime")->setValueNotifyingHost (0.9f);
    }

    panel().resized();
    // No layout call follows, so choosing the type must move the figures by itself.
    editor->getBox (Box::displayType).setSelectedItemIndex (1, juce::sendNotificationSync);

    EXPECT_EQ (processor.getAxisType(), 1);

    // y now plots the delay: 0.9 of the way up.
    for (int person = 0; person < 3; ++person)
    {
        const auto bounds = panel().getFigure (person).getBounds();
        // y grows downwards, so 0.9 of the way up leaves 0.1 from the top: 0.1 * 439 is 43.9, less
        // 22 is 21.9, cut to 21, and adding 22 gives a centre of 43. The cut must come before the
        // 22 is added back.
        EXPECT_EQ (bounds.getY() + bounds.getHeight() / 2, (int) (0.1f * 439.0f - 22.0f) + 22) << person;
    }
}

TEST_F (CrowdControls, EveryChangeReachesTheHost)
{
    // Stands in for the host and notes the index of each parameter reported as changed. An index
    // may appear several times, so the test asks only whether it is there.
    struct Recorder : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.add (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        juce::Array<int> changed;
    };

    Recorder host;
    processor.addListener (&host);

    processor.setPopulation (5);
    processor.setPersonSelected (0);
    click (editor->getButton (WindowButton::addPerson));
    type (editor->getField (Field::person), "3");
    editor->getKnob (Knob::wet).setValue (0.3, juce::sendNotificationSync);

    // The listener is a local object, so it is removed before it goes out of scope and the
    // processor could call a dead pointer.
    processor.removeListener (&host);

    EXPECT_TRUE (host.changed.contains (0));   // population
    EXPECT_TRUE (host.changed.contains (1));   // person selected
    EXPECT_TRUE (host.changed.contains (2));   // wet
}

} // namespace
} // namespace velloran::test
