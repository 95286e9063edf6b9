/*
 * Works the window with keys and checks where the keyboard goes and what a key changes in the
 * processor. A test puts the focus on a control with focusOn(), presses keys through the desktop
 * fixture and then reads the processor, the window or the focused component. Menus and focus
 * changes are given time with settle() before they are checked.
 */
#include "DesktopEditorFixture.h"
#include "GestureRecorder.h"

namespace velloran::test
{
namespace
{

class Keyboard : public DesktopEditorFixture
{
protected:
    void SetUp() override
    {
        DesktopEditorFixture::SetUp();
        // The tests count on this scene: five people, 0 to 4, with person 1 selected and, after
        // the tick, that person's knobs on show.
        processor.setPopulation (5);
        processor.setPersonSelected (1);
        tick();
    }

    float normalised (const juce::String& id) { return processor.getParameterById (id)->getValue(); }

    // The expected Tab order, built from the window's own layout order without the controls that
    // refuse the keyboard. It depends on the person shown, so it is taken after the tick.
    std::vector<juce::Component*> tabStops()
    {
        std::vector<juce::Component*> stops;

        for (auto* control : editor->getControlsInLayoutOrder())
            if (control->getWantsKeyboardFocus())
                stops.push_back (control);

        return stops;
    }

    void focusOn (juce::Component& control)
    {
        control.grabKeyboardFocus();
        settle (20);
        // A failed ASSERT leaves this helper but not the test that called it, so the key presses
        // after it still run and may fail as well.
        ASSERT_EQ (focused(), &control) << (focused() != nullptr ? focused()->getTitle() + " " + typeid (*focused()).name() : juce::String ("nothing"));
    }
};

TEST_F (Keyboard, TabAndShiftTabFollowTheLayoutAndGoRound)
{
    // The window itself holds the keyboard at first, so the first Tab leads to the first stop and
    // not past it.
    ASSERT_EQ (focused(), editor.get());
    const auto stops = tabStops();

    // From the crowd through the selected person, the reverb, the bottom row and the preset bar.
    ASSERT_GT (stops.size(), 30u);
    EXPECT_EQ (stops.front(), &panel());
    EXPECT_EQ (stops[5], &editor->getPersonKnob (1, 0));
    EXPECT_EQ (stops.back(), &editor->getField (Field::programName));
    // The clip light only shows a state, so Tab passes it by.
    EXPECT_EQ (std::find (stops.begin(), stops.end(), &editor->getButton (WindowButton::clipLight)), stops.end());

    for (auto* expected : stops)
    {
        pressKey (juce::KeyPress::tabKey);
        EXPECT_EQ (focused(), expected) << expected->getTitle() << " but " << (focused() != nullptr ? focused()->getTitle() + " " + typeid (*focused()).name() : juce::String ("nothing"));
    }

    pressKey (juce::KeyPress::tabKey);
    EXPECT_EQ (focused(), stops.front());

    // The focus is back on the first stop, so the first Shift+Tab wraps to the last, and walking
    // the list backwards ends on the first again.
    for (auto stop = stops.rbegin(); stop != stops.rend(); ++stop)
    {
        pressKey (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier);
        EXPECT_EQ (focused(), *stop) << (*stop)->getTitle();
    }

    // The ring shows where the keyboard is.
    EXPECT_EQ (editor->getFocusRing().getTarget(), stops.front());
}

TEST_F (Keyboard, ArrowsTurnAFocusedKnobAndShiftArrowsFinelyEachAGesture)
{
    auto& knob = editor->getPersonKnob (1, 3);
    focusOn (knob);
    processor.getParameterById ("P1_parDelayTime")->setValueNotifyingHost (0.5f);
    // Attached after the value was set to 0.5, so that the pattern below holds the key presses
    // alone.
    GestureRecorder host (processor);

    pressKey (juce::KeyPress::upKey);
    EXPECT_NEAR (normalised ("P1_parDelayTime"), 0.51f, 1.0e-5f);

    // An arrow moves the value by 0.01 and Shift makes that 0.001: 0.5 goes to 0.51 and then back
    // to 0.509.
    pressKey (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR (normalised ("P1_parDelayTime"), 0.509f, 1.0e-5f);

    // Two key presses are two complete gestures, not one that stays open between them.
    EXPECT_EQ (host.pattern (processor.getParameterById ("P1_parDelayTime")->getParameterIndex()), "bvebve");
    EXPECT_EQ (editor->getValueReadout().getShownComponent(), &knob);
    EXPECT_EQ (editor->getFocusRing().getTarget(), &knob);
}

TEST_F (Keyboard, SpaceOrReturnPressesAFocusedButton)
{
    focusOn (editor->getButton (WindowButton::addPerson));
    pressKey (juce::KeyPress::spaceKey);
    EXPECT_EQ (processor.getPopulation(), 6);

    // The button keeps the keyboard after a press, so Return needs no new focus: 5 people become
    // 6, then 7.
    pressKey (juce::KeyPress::returnKey);
    EXPECT_EQ (processor.getPopulation(), 7);

    focusOn (editor->getButton (WindowButton::solo));
    pressKey (juce::KeyPress::spaceKey);
    EXPECT_EQ (normalised ("parSolo"), 1.0f);
}

TEST_F (Keyboard, ArrowsChooseThePersonOnTheFocusedCrowd)
{
    focusOn (panel());

    pressKey (juce::KeyPress::rightKey);
    EXPECT_EQ (processor.getPersonSelected(), 2);

    pressKey (juce::KeyPress::endKey);
    EXPECT_EQ (processor.getPersonSelected(), 4);

    // The selection goes round at both ends: right from 4, the last of five, gives 0, and left
    // from 0 gives 4.
    pressKey (juce::KeyPress::rightKey);
    EXPECT_EQ (processor.getPersonSelected(), 0);

    pressKey (juce::KeyPress::leftKey);
    EXPECT_EQ (processor.getPersonSelected(), 4);
}

TEST_F (Keyboard, TheProgramNameIsTypedAndLeftWithTheKeyboard)
{
    focusOn (editor->getField (Field::programName));

    pressKey (juce::KeyPress::returnKey);
    ASSERT_TRUE (editor->getField (Field::programName).isBeingEdited());

    // One Backspace has to clear the whole old name, or the result would not be exactly "Choir".
    pressKey (juce::KeyPress::backspaceKey);
    type ("Choir");
    pressKey (juce::KeyPress::returnKey);

    EXPECT_FALSE (editor->getField (Field::programName).isBeingEdited());
    EXPECT_EQ (processor.getCurrentName(), "Choir");
    EXPECT_EQ (focused(), &editor->getField (Field::programName));

    // Typed and left with Tab: the text is kept, and the keyboard goes on round to the crowd.
    focusOn (editor->getField (Field::population));
    pressKey (juce::KeyPress::spaceKey);
    ASSERT_TRUE (editor->getField (Field::population).isBeingEdited());
    pressKey (juce::KeyPress::backspaceKey);
    type ("9");
    pressKey (juce::KeyPress::tabKey);

    EXPECT_FALSE (editor->getField (Field::population).isBeingEdited());
    EXPECT_EQ (processor.getPopulation(), 9);
    EXPECT_EQ (focused(), &editor->getButton (WindowButton::removePerson));

    // Escape drops what was typed.
    focusOn (editor->getField (Field::person));
    pressKey (juce::KeyPress::returnKey);
    type ("4");
    pressKey (juce::KeyPress::escapeKey);
    // Had the 4 been kept, the selection would have moved, as the field counts from 1 and person 1
    // reads "2".
    EXPECT_EQ (processor.getPersonSelected(), 1);
    EXPECT_EQ (focused(), &editor->getField (Field::person));
}

TEST_F (Keyboard, TheProgramMenuOpensAndChoosesFromTheKeyboard)
{
    // Keeps the question about dropped edits from opening, since it would stand between the menu
    // choice and the program change.
    processor.disableAlert = 1;
    focusOn (editor->getButton (WindowButton::presets));
    pressKey (juce::KeyPress::returnKey);
    settle (100);

    auto* menu = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (menu, nullptr);

    // Load, Save, then the Presets submenu: open it (its first program lights up) and take the
    // second. The keys reach the menus through the window, which they hold modal.
    for (int i = 0; i < 3; ++i)
        pressKey (juce::KeyPress::downKey);

    pressKey (juce::KeyPress::rightKey);
    settle (100);
    // The submenu has taken over as the modal component, so the next keys go to it.
    EXPECT_NE (juce::Component::getCurrentlyModalComponent(), menu);

    // Moves from the first program, number 0, to the second, which is why program 1 is expected
    // below.
    pressKey (juce::KeyPress::downKey);
    pressKey (juce::KeyPress::returnKey);
    settle (200);

    EXPECT_EQ (processor.getCurrentProgram(), 1);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

} // namespace
} // namespace velloran::test
