/*
 * Makes one figure of the crowd display readable and selectable for a screen reader. Title and
 * selected state are worked out from the processor on each request, so nothing here has to be
 * updated when a value or the selection changes.
 */
#include "CrowdMemberHandler.h"

#include "ValueText.h"
#include "VelloranAudioProcessor.h"

namespace velloran
{

CrowdMemberHandler::CrowdMemberHandler (juce::Component& figure, VelloranAudioProcessor& processorToUse, int personIndex)
    : juce::AccessibilityHandler (figure, juce::AccessibilityRole::listItem,
                                  // Choosing an item selects its person. There is no toggle: one
                                  // person is always the selected one.
                                  juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                                          [&processorToUse, personIndex]
                                                                          {
                                                                              // The population is read at the moment of the press,
                                                                              // since it can have changed after this handler was
                                                                              // made. With 4 people, index 3 is accepted and index
                                                                              // 4 does nothing.
                                                                              if (personIndex < processorToUse.getPopulation())
                                                                                  processorToUse.setPersonSelected (personIndex);
                                                                          })),
      processor (processorToUse),
      person (personIndex)
{
}

juce::String CrowdMemberHandler::describe (const VelloranAudioProcessor& processor, int person)
{
    // Indices start at 0 and spoken numbers at 1.
    return "Person " + juce::String (person + 1) + ": " + ValueText::plottedValues (processor, person, ", ");
}

juce::String CrowdMemberHandler::getTitle() const
{
    return describe (processor, person);
}

juce::AccessibleState CrowdMemberHandler::getCurrentState() const
{
    auto state = juce::AccessibilityHandler::getCurrentState().withSelectable();
    return processor.getPersonSelected() == person ? state.withSelected() : state;
}

} // namespace velloran
