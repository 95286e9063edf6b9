#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velloran
{

class VelloranAudioProcessor;

/** What a screen reader finds for one figure of the crowd display: an item named after its
    person and the two values it is plotted at ("Person 3: pan 30 % left, shift +4.0 Hz"),
    selected when its person is the selected one, and selectable. */
class CrowdMemberHandler : public juce::AccessibilityHandler
{
public:
    CrowdMemberHandler (juce::Component& figure, VelloranAudioProcessor& processor, int person);

    juce::String getTitle() const override;
    juce::AccessibleState getCurrentState() const override;

    /** "Person 3: pan 30 % left, shift +4.0 Hz" for person index 2. */
    static juce::String describe (const VelloranAudioProcessor& processor, int person);

private:
    VelloranAudioProcessor& processor;
    const int person;
};

} // namespace velloran
