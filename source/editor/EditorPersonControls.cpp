// The crowd's controls: the selected person's knobs (one group per person, one group on show),
// the person and population fields with their arrows, and randomise.

#include "VelloranAudioProcessorEditor.h"

#include "WindowLayout.h"

namespace velloran
{

// Every knob is added as a child up front and then hidden, so changing the person only switches
// visibility.
void VelloranAudioProcessorEditor::createPersonKnobGroups()
{
    for (int person = 0; person < ParameterTable::numPeople; ++person)
    {
        auto* group = personKnobGroups.add (std::make_unique<PersonKnobGroup>());

        for (auto& knob : group->knobs)
        {
            styleKnob (knob);
            addAndMakeVisible (knob);
            knob.addListener (this);
        }
    }

    for (auto* group : personKnobGroups)
        for (auto& knob : group->knobs)
            knob.setVisible (false);
}

void VelloranAudioProcessorEditor::layOutPersonKnobs (float scale)
{
    // Hidden groups keep their old bounds until they are shown and laid out again.
    if (personKnobGroups.size() != ParameterTable::numPeople || shownPerson < 0 || shownPerson >= ParameterTable::numPeople)
        return;

    auto& knobs = personKnobGroups[shownPerson]->knobs;

    // Knob k takes rectangle k of the layout table, so both must keep the same order. Hidden knobs
    // are skipped, so updatePersonKnobVisibility has to run first after a change of person.
    for (size_t k = 0; k < knobs.size(); ++k)
        if (knobs[k].isVisible())
            setControlBounds (knobs[k], WindowLayout::personKnobs[k], scale);
}

void VelloranAudioProcessorEditor::updatePersonKnobVisibility()
{
    // If shownPerson matches no group, all knobs end up hidden.
    for (int person = 0; person < personKnobGroups.size(); ++person)
        for (auto& knob : personKnobGroups[person]->knobs)
            knob.setVisible (person == shownPerson);
}

//==============================================================================
void VelloranAudioProcessorEditor::stepPerson (int direction)
{
    // Steps from the person on show, so two clicks within one tick step only once.
    const auto population = velloranProcessor.getPopulation();

    // Without this, a population of 0 would divide by zero in the remainder below.
    if (population <= 0)
        return;

    if (direction > 0)
    {
        velloranProcessor.setPersonSelected ((shownPerson + 1) % population);
    }
    else
    {
        // Going back from person 0 gives -1, which wraps to the last one: with 10 people, index 9.
        const auto previous = shownPerson - 1;
        velloranProcessor.setPersonSelected (previous < 0 ? previous + population : previous);
    }
}

void VelloranAudioProcessorEditor::addPerson()
{
    const auto population = velloranProcessor.getPopulation();
    velloranProcessor.setPopulation (population < ParameterTable::numPeople ? population + 1 : population);
    resized();
    panel->resized();
}

void VelloranAudioProcessorEditor::removePerson()
{
    const auto population = velloranProcessor.getPopulation();
    const auto newPopulation = population > 1 ? population - 1 : population;
    const auto selected = velloranProcessor.getPersonSelected();

    // The selection moves before the crowd shrinks, so it never points past the end. With 5 people
    // and index 4 selected, the new population is 4 and the selection becomes 3.
    velloranProcessor.setPersonSelected (selected < newPopulation ? selected : newPopulation - 1);
    velloranProcessor.setPopulation (newPopulation);
    resized();
    panel->resized();
}

void VelloranAudioProcessorEditor::randomise()
{
    velloranProcessor.randomisePeople (scopeSwitch.getToggleState(), modeBox.getSelectedItemIndex());
    panel->resized();
}

void VelloranAudioProcessorEditor::populationTyped()
{
    // Text without a leading number reads as 0 and becomes 1; too large a number becomes the
    // maximum.
    const auto population = juce::jlimit (1, ParameterTable::numPeople, populationLabel.getText().getIntValue());
    // Shows the corrected number without a notification, so the label does not report this as
    // another edit.
    populationLabel.setText (juce::String (population), juce::dontSendNotification);
    velloranProcessor.setPopulation (population);
}

void VelloranAudioProcessorEditor::personTyped()
{
    auto person = personLabel.getText().getIntValue() - 1;
    const auto population = velloranProcessor.getPopulation();

    // The field counts from 1. With 10 people, typing 12 gives index 11, so the field shows 10 and
    // index 9 is selected. Empty text gives -1 and ends at person 1.
    if (person >= population)
    {
        personLabel.setText (juce::String (population), juce::dontSendNotification);
        person = population - 1;
    }
    else if (person < 0)
    {
        personLabel.setText ("1", juce::dontSendNotification);
        person = 0;
    }

    velloranProcessor.setPersonSelected (person);
}

} // namespace velloran
