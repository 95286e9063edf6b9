/*
 * Reads the tree of accessibility handlers that the editor gives to screen readers and compares
 * names, roles, values and actions with what the window shows. Each test first puts the processor
 * into a known state through parameters normalised to 0 to 1, then calls tick() so that the window
 * follows before any handler is read. Handlers are found through the component they belong to, and
 * changes are made through their actions and value interfaces, then checked in the processor.
 * Person indices and parameter ids count from 0, spoken and displayed names from 1, so "P2_" is
 * "Person 3".
 */
#include "CrowdMemberHandler.h"
#include "DesktopEditorFixture.h"
#include "ValueText.h"

namespace velloran::test
{
namespace
{

using Accessibility = DesktopEditorFixture;
using Role = juce::AccessibilityRole;

/** Every handler below this one, depth first, as a screen reader walks the window. */
void collect (juce::AccessibilityHandler& handler, std::vector<juce::AccessibilityHandler*>& found)
{
    // The starting handler itself is not added, only what lies below it.
    for (auto* child : handler.getChildren())
    {
        // Added before its own children, so the list keeps the order of the tree. The pointers are
        // borrowed from the components and must not be deleted.
        found.push_back (child);
        collect (*child, found);
    }
}

// Roles that a user can operate, and that therefore need a name. Other roles, such as groups, pass
// without the title check.
bool isInteractive (Role role)
{
    return role == Role::button || role == Role::toggleButton || role == Role::slider || role == Role::comboBox
        || role == Role::editableText || role == Role::listItem || role == Role::radioButton;
}

// A handler without a value interface gives a text that matches no expected value, so the
// comparison fails with a readable message instead of a null dereference. The handler itself must
// exist.
juce::String valueOf (juce::AccessibilityHandler& handler)
{
    auto* value = handler.getValueInterface();
    return value != nullptr ? value->getCurrentValueAsString() : juce::String ("<no value>");
}

TEST_F (Accessibility, EveryVisibleControlHasItsTitleRoleValueAndActionsAtTwoPeople)
{
    // Four people cover both indices visited below and give the "4" expected in the Population
    // field.
    processor.setPopulation (4);
    // 0.5 is no shift, and 0.025 above it must read "+4.0 Hz" for this person further down.
    processor.getParameterById ("P2_parPitchShift")->setValueNotifyingHost (0.525f);
    processor.getParameterById ("P2_parPan")->setValueNotifyingHost (0.35f);

    // Two people, so that a title or value still held from the first one would show up in the
    // second pass.
    for (const auto person : { 0, 2 })
    {
        SCOPED_TRACE ("person " + juce::String (person + 1));
        // The knobs on screen change only once the window has taken over the selection, hence the
        // tick before the tree is read.
        processor.setPersonSelected (person);
        tick();

        auto* window = editor->getAccessibilityHandler();
        // Stops the test here, since everything after this dereferences the window's handler.
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getTitle(), "Velloran");

        // Gathered afresh for each person, because the selection decides which knobs are in the
        // tree.
        std::vector<juce::AccessibilityHandler*> all;
        collect (*window, all);

        // No interactive control without a name.
        for (auto* handler : all)
        {
            if (isInteractive (handler->getRole()))
            {
                // The title is what is missing when this fails, so the message names the
                // component's class instead.
                EXPECT_TRUE (handler->getTitle().isNotEmpty()) << typeid (handler->getComponent()).name();
            }
        }

        // Matches by the component's address and gives null when it has no handler in the tree.
        // Null is the expected answer for hidden knobs and a failure for visible ones.
        const auto handlerOf = [&] (juce::Component& component) -> juce::AccessibilityHandler*
        {
            for (auto* handler : all)
                if (&handler->getComponent() == &component)
                    return handler;

            return nullptr;
        };

        // The shown person's eight knobs, named with their person, with values in units;
        // every other person's knobs are not on the screen and not in the tree.
        for (int group = 0; group < editor->getNumPersonKnobGroups(); ++group)
        {
            for (size_t k = 0; k < VelloranAudioProcessorEditor::numPersonKnobs; ++k)
            {
                auto& knob = editor->getPersonKnob (group, k);
                auto* handler = handlerOf (knob);

                // Knob groups are indexed by person, so just one group may be found in the tree.
                if (group != person)
                {
                    EXPECT_EQ (handler, nullptr);
                    continue;
                }

                ASSERT_NE (handler, nullptr);
                // The table's id carries no "P2_" prefix; the value text depends on the kind of
                // parameter, not on the person.
                const juce::String baseId = ParameterTable::personRows[k].id;
                EXPECT_EQ (handler->getTitle(), "Person " + juce::String (person + 1) + " " + ParameterTable::personRows[k].name);
                EXPECT_EQ (handler->getRole(), Role::slider);
                // The expected text is made from the knob's own value, so this proves that handler
                // and formatter agree, whatever the value is. The fixed texts below check the
                // formatter itself.
                EXPECT_EQ (valueOf (*handler), ValueText::forParameter (baseId, (float) knob.getValue(), processor.sampleRate));
            }
        }

        // Only this person was given known values above. Both handlers can be dereferenced, as the
        // loop has already asserted that each knob of the shown person has one.
        if (person == 2)
        {
            EXPECT_EQ (valueOf (*handlerOf (editor->getPersonKnob (2, 0))), "+4.0 Hz");
            // Knob 6 is pan: 0.35 lies 0.15 below the centre at 0.5, and 0.15 of the 0.5 on that
            // side is 30 %.
            EXPECT_EQ (valueOf (*handlerOf (editor->getPersonKnob (2, 6))), "30 % left");
        }

        struct Expected
        {
            // Borrowed from the editor, which outlives the table.
            juce::Component* control;
            juce::String title;
            Role role;
            juce::String value;   // "" when the control has none to speak of
        };

        // Built inside the loop because some texts depend on the moment: the Person field reads
        // "1" in the first pass and "3" in the second. Knob rows format the current value, so they
        // hold for any default, while texts such as "Off" and "everything" pin the state the
        // window starts in. Switches count as plain buttons here; their on and off state is
        // checked separately below.
        const Expected controls[] {
            { &editor->getButton (WindowButton::solo),            "Solo",                  Role::button,       "Off" },
            { &editor->getField (Field::person),           "Person",                Role::editableText, juce::String (person + 1) },
            { &editor->getButton (WindowButton::previousPerson),  "Previous Person",       Role::button,       "" },
            { &editor->getButton (WindowButton::nextPerson),      "Next Person",           Role::button,       "" },
            { &editor->getKnob (Knob::reverbGain),        "Reverb Wet",            Role::slider,       ValueText::reverbLevel ((float) editor->getKnob (Knob::reverbGain).getValue()) },
            { &editor->getKnob (Knob::reverbSize),        "Reverb Size",           Role::slider,       ValueText::reverbDecay ((float) editor->getKnob (Knob::reverbSize).getValue()) },
            { &editor->getKnob (Knob::lowCut),            "Reverb Low Cut",        Role::slider,       ValueText::reverbLowCut ((float) editor->getKnob (Knob::lowCut).getValue()) },
            { &editor->getKnob (Knob::highCut),           "Reverb High Cut",       Role::slider,       ValueText::reverbHighCut ((float) editor->getKnob (Knob::highCut).getValue()) },
            { &editor->getField (Field::population),       "Population",            Role::editableText, "4" },
            { &editor->getButton (WindowButton::removePerson),    "Remove Person",         Role::button,       "" },
            { &editor->getButton (WindowButton::addPerson),       "Add Person",            Role::button,       "" },
            { &editor->getBox (Box::displayType),        "Display Type",          Role::comboBox,     "display  X: pan    Y: shift" },
            { &editor->getButton (WindowButton::scope),           "Everybody",             Role::button,       "On" },
            { &editor->getButton (WindowButton::randomise),       "Randomise everybody",   Role::button,       "" },
            { &editor->getBox (Box::mode),               "Randomise Mode",        Role::comboBox,     "everything" },
            { &editor->getKnob (Knob::lowerBound),        "Randomise Lower Bound", Role::slider,       ValueText::percent ((float) editor->getKnob (Knob::lowerBound).getValue()) },
            { &editor->getKnob (Knob::upperBound),        "Randomise Upper Bound", Role::slider,       ValueText::percent ((float) editor->getKnob (Knob::upperBound).getValue()) },
            { &editor->getKnob (Knob::spread),            "Everyone Spread",       Role::slider,       ValueText::everyoneSpread ((float) editor->getKnob (Knob::spread).getValue()) },
            { &editor->getKnob (Knob::frequency),         "Everyone Frequency",    Role::slider,       ValueText::everyoneFrequency ((float) editor->getKnob (Knob::frequency).getValue()) },
            { &editor->getButton (WindowButton::active),          "Plug-in Active",        Role::button,       "On" },
            { &editor->getButton (WindowButton::boomCut),         "Bass Cut",              Role::button,       editor->getButton (WindowButton::boomCut).getToggleState() ? "On" : "Off" },
            { &editor->getKnob (Knob::dry),               "Output Dry",            Role::slider,       ValueText::outputLevel ((float) editor->getKnob (Knob::dry).getValue()) },
            { &editor->getButton (WindowButton::clipLight),             "Clip Light",            Role::button,       "Off" },
            { &editor->getKnob (Knob::wet),               "Output Wet",            Role::slider,       ValueText::outputLevel ((float) editor->getKnob (Knob::wet).getValue()) },
            { &editor->getButton (WindowButton::presets),         "Presets",               Role::button,       "" },
            { &editor->getButton (WindowButton::previousProgram), "Previous Program",      Role::button,       "" },
            { &editor->getButton (WindowButton::nextProgram),     "Next Program",          Role::button,       "" },
            { &editor->getField (Field::programName),      "Program Name",          Role::editableText, processor.getCurrentName() },
        };

        for (const auto& c : controls)
        {
            // Names the control in each failure, since all rows share the same checks.
            SCOPED_TRACE (c.title);
            auto* handler = handlerOf (*c.control);
            ASSERT_NE (handler, nullptr);
            EXPECT_EQ (handler->getTitle(), c.title);
            EXPECT_EQ (handler->getRole(), c.role);

            // An empty text means that the value is not checked, not that it must be empty.
            if (c.value.isNotEmpty())
            {
                EXPECT_EQ (valueOf (*handler), c.value);
            }

            const auto& actions = handler->getActions();

            // Sliders are left out: a screen reader changes them through their value interface,
            // not by a press.
            if (c.role == Role::button || c.role == Role::comboBox || c.role == Role::editableText)
            {
                EXPECT_TRUE (actions.contains (juce::AccessibilityActionType::press));
            }

            // The cast gives null for knobs, boxes and fields, so only buttons that keep a state
            // must offer toggling and report themselves as checkable.
            if (auto* button = dynamic_cast<juce::Button*> (c.control); button != nullptr && button->getClickingTogglesState())
            {
                EXPECT_TRUE (actions.contains (juce::AccessibilityActionType::toggle));
                EXPECT_TRUE (handler->getCurrentState().isCheckable());
            }
        }

        // The window lists its controls in the order Tab visits them.
        std::vector<juce::Component*> listed;

        // The corner resizer is the host window's, not a control of ours.
        for (auto* handler : window->getChildren())
            if (dynamic_cast<juce::ResizableCornerComponent*> (&handler->getComponent()) == nullptr)
                listed.push_back (&handler->getComponent());

        // Titles are compared rather than pointers, so a failure prints both orders in readable
        // form.
        const auto titlesOf = [] (const std::vector<juce::Component*>& components)
        {
            juce::StringArray titles;

            for (auto* component : components)
                titles.add (component->getTitle());

            return titles.joinIntoString (", ");
        };

        // One comparison of the joined titles catches a missing control, an extra one and a wrong
        // order.
        EXPECT_EQ (titlesOf (listed), titlesOf (editor->getControlsInLayoutOrder()));
    }
}

TEST_F (Accessibility, TheCrowdIsAGroupOfSelectablePeople)
{
    // Persons 1 and 3 get known positions; the second keeps its own, so only its role, state and
    // actions are checked.
    processor.setPopulation (3);
    processor.getParameterById ("P0_parPitchShift")->setValueNotifyingHost (0.5f);
    processor.getParameterById ("P0_parPan")->setValueNotifyingHost (0.5f);
    processor.getParameterById ("P2_parDelayTime")->setValueNotifyingHost (0.0f);
    processor.getParameterById ("P2_parPitchShift")->setValueNotifyingHost (0.525f);
    processor.getParameterById ("P2_parPan")->setValueNotifyingHost (0.35f);
    processor.setPersonSelected (0);
    tick();

    auto* crowd = panel().getAccessibilityHandler();
    ASSERT_NE (crowd, nullptr);
    EXPECT_EQ (crowd->getRole(), Role::group);
    EXPECT_EQ (crowd->getTitle(), "Crowd");

    // Only the people who sound.
    const auto people = crowd->getChildren();
    // An assertion on the exact count: all three people sound, and none beyond the population may
    // be listed.
    ASSERT_EQ (people.size(), 3u);

    std::vector<juce::String> titles;

    for (auto* person : people)
    {
        EXPECT_EQ (person->getRole(), Role::listItem);
        EXPECT_TRUE (person->getCurrentState().isSelectable());
        EXPECT_TRUE (person->getActions().contains (juce::AccessibilityActionType::press));
        titles.push_back (person->getTitle());
    }

    // Searched for rather than read at an index, so the order of the items does not matter here.
    EXPECT_NE (std::find (titles.begin(), titles.end(), "Person 3: pan 30 % left, shift +4.0 Hz"), titles.end());
    EXPECT_NE (std::find (titles.begin(), titles.end(), "Person 1: pan centre, shift 0.0 Hz"), titles.end());

    auto* third = panel().getFigure (2).getAccessibilityHandler();
    ASSERT_NE (third, nullptr);
    // Checked before the press, so that being selected afterwards can only come from it.
    EXPECT_FALSE (third->getCurrentState().isSelected());

    // A screen reader selects the third person.
    third->getActions().invoke (juce::AccessibilityActionType::press);
    // No tick in between: the press must reach the processor and the items' states at once.
    EXPECT_EQ (processor.getPersonSelected(), 2);
    EXPECT_TRUE (third->getCurrentState().isSelected());
    EXPECT_FALSE (panel().getFigure (0).getAccessibilityHandler()->getCurrentState().isSelected());

    // The display type changes what the items say.
    processor.getParameterById ("parAxis")->setValueNotifyingHost (1.0f);
    // 1.0 picks the last of the three display types, delay against shift. The delay was set to 0
    // above, hence "0.0 ms", and the same handler must give the new title without being fetched
    // again.
    EXPECT_EQ (third->getTitle(), "Person 3: delay 0.0 ms, shift +4.0 Hz");

    // A person outside the population is no item.
    processor.setPopulation (2);
    // Lays the figures out for two people right away, so that the third has left the tree before
    // the count.
    panel().resized();
    EXPECT_EQ (crowd->getChildren().size(), 2u);
}

TEST_F (Accessibility, ScreenReadersSetKnobsAndLabelsAsOneGestureOrTypedText)
{
    // Person index 1 must be on show, or its knob would have no place on the screen.
    processor.setPersonSelected (1);
    tick();

    auto* knob = editor->getPersonKnob (1, 6).getAccessibilityHandler();
    ASSERT_NE (knob, nullptr);
    ASSERT_NE (knob->getValueInterface(), nullptr);
    knob->getValueInterface()->setValue (0.25);
    // The knob uses the parameter's own 0 to 1 scale, so 0.25 arrives unchanged. It is halfway
    // between full left and the centre, which reads "50 % left".
    EXPECT_FLOAT_EQ (processor.getParameterById ("P1_parPan")->getValue(), 0.25f);
    EXPECT_EQ (knob->getValueInterface()->getCurrentValueAsString(), "50 % left");

    auto* population = editor->getField (Field::population).getAccessibilityHandler();
    ASSERT_NE (population, nullptr);
    // Takes the path of typed text, so the field has to turn "7" into a number and pass it on to
    // the processor.
    population->getValueInterface()->setValueAsString ("7");
    EXPECT_EQ (processor.getPopulation(), 7);

    // The randomise button says whom it will change.
    editor->getButton (WindowButton::scope).setToggleState (false, juce::sendNotificationSync);
    // With the scope switched off the title names the selected person, index 1 counted from 1. The
    // synchronous notification above lets it change before this line.
    EXPECT_EQ (editor->getButton (WindowButton::randomise).getAccessibilityHandler()->getTitle(), "Randomise Person 2");
}

} // namespace
} // namespace velloran::test
