#include "EditableLabel.h"

namespace velloran
{

namespace
{
    /** Title from the label's own title (what it is), value from its text (what it holds). A
        screen reader may also set the text, which then counts as typed. */
    class EditableLabelHandler : public juce::AccessibilityHandler
    {
    public:
        explicit EditableLabelHandler (EditableLabel& labelToWrap)
            : juce::AccessibilityHandler (labelToWrap, juce::AccessibilityRole::editableText,
                                          juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                                                  [&labelToWrap] { labelToWrap.showEditor(); }),
                                          { std::make_unique<TextValue> (labelToWrap) }),
              label (labelToWrap)
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            // While the text field is open it takes the screen reader's focus.
            if (label.isBeingEdited())
                return {};

            return juce::AccessibilityHandler::getCurrentState();
        }

    private:
        class TextValue : public juce::AccessibilityTextValueInterface
        {
        public:
            explicit TextValue (EditableLabel& labelToRead) : label (labelToRead) {}

            bool isReadOnly() const override                 { return false; }
            juce::String getCurrentValueAsString() const override { return label.getText(); }
            void setValueAsString (const juce::String& newValue) override { label.setText (newValue, juce::sendNotificationSync); }

        private:
            EditableLabel& label;
        };

        EditableLabel& label;
    };
}

EditableLabel::EditableLabel()
{
    setEditable (true, false, false);
}

void EditableLabel::focusGained (FocusChangeType)
{
    // The framework's label opens its text field as soon as Tab reaches it, and Tab then cannot
    // leave it; here Tab stops on the label, and the field opens when asked for.
    repaint();
}

bool EditableLabel::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();

    if (isEnabled() && ! isBeingEdited()
        && (code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey || code == juce::KeyPress::F2Key))
    {
        showEditor();
        return true;
    }

    return juce::Label::keyPressed (key);
}

void EditableLabel::editorShown (juce::TextEditor* textEditor)
{
    juce::Label::editorShown (textEditor);
    textEditor->addKeyListener (this);
}

bool EditableLabel::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key.getKeyCode() != juce::KeyPress::tabKey)
        return false;

    const juce::Component::SafePointer<EditableLabel> safeThis (this);
    finishEditing();

    if (safeThis != nullptr)
        moveKeyboardFocusToSibling (! key.getModifiers().isShiftDown());

    return true;
}

void EditableLabel::finishEditing()
{
    if (auto* textEditor = getCurrentTextEditor())
        juce::Label::textEditorReturnKeyPressed (*textEditor);
}

void EditableLabel::textEditorReturnKeyPressed (juce::TextEditor& textEditor)
{
    const auto hadFocus = textEditor.hasKeyboardFocus (false);
    juce::Label::textEditorReturnKeyPressed (textEditor);
    takeKeyboardBackFrom (hadFocus);
}

void EditableLabel::textEditorEscapeKeyPressed (juce::TextEditor& textEditor)
{
    const auto hadFocus = textEditor.hasKeyboardFocus (false);
    juce::Label::textEditorEscapeKeyPressed (textEditor);
    takeKeyboardBackFrom (hadFocus);
}

void EditableLabel::takeKeyboardBackFrom (bool editorHadFocus)
{
    // The text field is gone; a keyboard user stays where they were instead of nowhere.
    if (editorHadFocus && isShowing())
        grabKeyboardFocus();
}

std::unique_ptr<juce::AccessibilityHandler> EditableLabel::createAccessibilityHandler()
{
    return std::make_unique<EditableLabelHandler> (*this);
}

} // namespace velloran
