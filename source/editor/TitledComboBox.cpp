/*
 * Replaces the combo box's accessibility handler with one that keeps the base class's naming and
 * supplies the chosen text as a separate, read-only value. The press and show-menu actions both
 * open the popup, where the choice is then made.
 */
#include "TitledComboBox.h"

namespace velloran
{

namespace
{
    class TitledComboBoxHandler : public juce::AccessibilityHandler
    {
    public:
        explicit TitledComboBoxHandler (TitledComboBox& boxToWrap)
            : juce::AccessibilityHandler (boxToWrap, juce::AccessibilityRole::comboBox,
                                          juce::AccessibilityActions()
                                              .addAction (juce::AccessibilityActionType::press, [&boxToWrap] { boxToWrap.showPopup(); })
                                              .addAction (juce::AccessibilityActionType::showMenu, [&boxToWrap] { boxToWrap.showPopup(); }),
                                          { std::make_unique<ChoiceValue> (boxToWrap) }),
              box (boxToWrap)
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            // Asks the box about its popup on each call, so no open or closed flag has to be kept
            // in step.
            const auto state = juce::AccessibilityHandler::getCurrentState().withExpandable();
            return box.isPopupActive() ? state.withExpanded() : state.withCollapsed();
        }

    private:
        // Fetches the box's text whenever it is asked, so there is no copy to go stale. It reports
        // itself read-only, and setting a value does nothing.
        class ChoiceValue : public juce::AccessibilityTextValueInterface
        {
        public:
            explicit ChoiceValue (TitledComboBox& boxToRead) : box (boxToRead) {}

            bool isReadOnly() const override                      { return true; }
            juce::String getCurrentValueAsString() const override { return box.getText(); }
            void setValueAsString (const juce::String&) override  {}

        private:
            TitledComboBox& box;
        };

        TitledComboBox& box;
    };
}

std::unique_ptr<juce::AccessibilityHandler> TitledComboBox::createAccessibilityHandler()
{
    return std::make_unique<TitledComboBoxHandler> (*this);
}

} // namespace velloran
