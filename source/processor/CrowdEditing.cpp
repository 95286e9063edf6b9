// Crowd editing: the processor's side of the window's crowd controls (population, the selected
// person, the figures' positions and drags, randomise). Each change made here is the user's, so
// every parameter it sets changes inside a gesture the host can record and undo as one step.

#include "VelloranAudioProcessor.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace velloran
{

int VelloranAudioProcessor::readInteger (GlobalParameter which) const
{
    auto* parameter = getGlobalParameter (which);
    const auto value = parameter->getValue();
    const auto normalised = std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.0f;
    return (int) parameter->convertFrom0to1 (normalised);
}

void VelloranAudioProcessor::setInteger (GlobalParameter which, int n)
{
    auto* parameter = getGlobalParameter (which);
    const auto& range = parameter->getNormalisableRange();
    setNormalisedAsGesture (parameter, juce::jlimit (0.0f, 1.0f, ((float) n - range.start) / (range.end - range.start)));
}

void VelloranAudioProcessor::setNormalised (const juce::String& id, float normalised)
{
    if (auto* parameter = getParameterById (id))
        parameter->setValueNotifyingHost (normalised);
}

void VelloranAudioProcessor::setNormalisedAsGesture (juce::RangedAudioParameter* parameter, float normalised)
{
    if (parameter != nullptr)
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalised);
        parameter->endChangeGesture();
    }
}

int VelloranAudioProcessor::getPopulation() const { return readInteger (GlobalParameter::population); }
void VelloranAudioProcessor::setPopulation (int n) { setInteger (GlobalParameter::population, n); }
int VelloranAudioProcessor::getPersonSelected() const { return readInteger (GlobalParameter::personSelected); }
void VelloranAudioProcessor::setPersonSelected (int n) { setInteger (GlobalParameter::personSelected, n); }
int VelloranAudioProcessor::getAxisType() const { return readInteger (GlobalParameter::axis); }

void VelloranAudioProcessor::getAxisParameters (PersonParameter& x, PersonParameter& y) const
{
    switch (getAxisType())
    {
        case 1:  x = PersonParameter::pan;       y = PersonParameter::delayTime;  break;
        case 2:  x = PersonParameter::delayTime; y = PersonParameter::pitchShift; break;
        default: x = PersonParameter::pan;       y = PersonParameter::pitchShift; break;
    }
}

void VelloranAudioProcessor::getAxisParameterIds (juce::String& xId, juce::String& yId) const
{
    PersonParameter x {}, y {};
    getAxisParameters (x, y);
    xId = ParameterTable::baseId (x);
    yId = ParameterTable::baseId (y);
}

juce::Point<float> VelloranAudioProcessor::getPersonPosition (int person) const
{
    if (person < 0 || person >= ParameterTable::numPeople)
        return {};

    PersonParameter x {}, y {};
    getAxisParameters (x, y);
    return { getPersonParameter (person, x)->getValue(), getPersonParameter (person, y)->getValue() };
}

void VelloranAudioProcessor::setPersonPosition (int person, juce::Point<float> position)
{
    if (person < 0 || person >= ParameterTable::numPeople)
        return;

    PersonParameter xParameter {}, yParameter {};
    getAxisParameters (xParameter, yParameter);
    auto* x = getPersonParameter (person, xParameter);
    auto* y = getPersonParameter (person, yParameter);

    // Inside a drag of this person the gestures are open already; otherwise this move is one.
    const auto inDrag = person == draggedPerson && draggedParameters == std::vector<juce::RangedAudioParameter*> { x, y };

    if (! inDrag)
    {
        x->beginChangeGesture();
        y->beginChangeGesture();
    }

    x->setValueNotifyingHost (position.x);
    y->setValueNotifyingHost (position.y);

    if (! inDrag)
    {
        y->endChangeGesture();
        x->endChangeGesture();
    }
}

void VelloranAudioProcessor::beginPersonDrag (int person)
{
    endPersonDrag();

    if (person < 0 || person >= ParameterTable::numPeople)
        return;

    PersonParameter x {}, y {};
    getAxisParameters (x, y);
    draggedPerson = person;
    draggedParameters = { getPersonParameter (person, x), getPersonParameter (person, y) };

    for (auto* parameter : draggedParameters)
        parameter->beginChangeGesture();
}

void VelloranAudioProcessor::endPersonDrag()
{
    // Ended in the reverse order of their beginnings, and forgotten first, so that a host that
    // reacts to the end by starting another drag finds none open.
    const auto held = std::exchange (draggedParameters, {});
    draggedPerson = -1;

    for (auto it = held.rbegin(); it != held.rend(); ++it)
        (*it)->endChangeGesture();
}

float VelloranAudioProcessor::randomValueInRandRange() const
{
    auto plainValue = [this] (GlobalParameter which)
    {
        auto* parameter = getGlobalParameter (which);
        return parameter->convertFrom0to1 (parameter->getValue());
    };

    const auto lower = plainValue (GlobalParameter::randLower);
    const auto upper = plainValue (GlobalParameter::randUpper);

    // The run-time library's generator, limited to 15 bits; it is never seeded here.
    const auto r = std::rand() & 0x7fff;
    return (float) r / 32768.0f * std::abs (upper - lower) + lower;
}

void VelloranAudioProcessor::randomisePeople (bool everyone, int mode)
{
    static const std::array<std::vector<int>, 10> parametersOfMode {{
        { 0, 1, 2, 3, 4, 5, 6, 7 },
        { 0, 1, 2, 3, 4, 5, 6 },
        { 0 }, { 1 }, { 2 }, { 3 }, { 4 }, { 5 }, { 6 }, { 7 },
    }};

    if (mode < 0 || mode >= (int) parametersOfMode.size())
        return;

    std::vector<int> people;

    if (everyone)
    {
        for (int person = 0, population = getPopulation(); person < population; ++person)
            people.push_back (person);
    }
    else if (const auto selected = getPersonSelected(); selected < ParameterTable::numPeople)
    {
        people.push_back (selected);
    }

    // One gesture around the whole change: every parameter begins before the first value is set
    // and ends after the last, so that a host can undo the randomise as one step.
    std::vector<juce::RangedAudioParameter*> changed;

    for (auto person : people)
        for (auto k : parametersOfMode[(size_t) mode])
            changed.push_back (getPersonParameter (person, ParameterSet::personAt (k)));

    for (auto* parameter : changed)
        parameter->beginChangeGesture();

    for (auto* parameter : changed)
        parameter->setValueNotifyingHost (randomValueInRandRange());

    for (auto* parameter : changed)
        parameter->endChangeGesture();
}

} // namespace velloran
