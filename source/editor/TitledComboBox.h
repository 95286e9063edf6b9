#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velloran
{

/** A box that screen readers name by its title ("Display Type") and read its choice as its
    value; the framework's box would give its current text for both. */
class TitledComboBox : public juce::ComboBox
{
public:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};

} // namespace velloran
