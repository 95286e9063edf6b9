#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velloran
{

/** A label the user types into (population, person, program name), usable from the keyboard
    and named for screen readers by its title rather than by the number it shows.

    Tab stops on the label itself; Return, Space or F2 opens the text field, Return keeps what
    was typed and Escape drops it, and either way the keyboard is back on the label. */
class EditableLabel : public juce::Label,
                      private juce::KeyListener
{
public:
    EditableLabel();

    bool keyPressed (const juce::KeyPress& key) override;

    /** Keeps what was typed and closes the text field, as Return does. */
    void finishEditing();

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

protected:
    void focusGained (FocusChangeType cause) override;
    void editorShown (juce::TextEditor* textEditor) override;
    void textEditorReturnKeyPressed (juce::TextEditor& textEditor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& textEditor) override;

private:
    void takeKeyboardBackFrom (bool editorHadFocus);

    /** Tab in the text field: while it is open the label holds the window modal, so the key
        never reaches the window, and the framework would keep the focus inside the label. */
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditableLabel)
};

} // namespace velloran
