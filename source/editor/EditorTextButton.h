/*
 * Declares a JUCE look whose overrides replace the standard drawing of buttons, alerts, menu
 * items, combo boxes and labels. JUCE calls them for each component that uses the look, so the
 * object has to outlive those components or be detached from them first. The alert overrides
 * belong together: the fonts and the button height feed the layout, and the drawing assumes the
 * enlarged window.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velloran
{

/** The window's default look while an editor is open: labels and menu items in the embedded
    typeface, flat boxes without outlines, large alert windows, and text buttons that show only
    their text. */
class EditorTextButton : public juce::LookAndFeel_V4
{
public:
    EditorTextButton();

    //==============================================================================
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    // Follows the button's height up to a fixed limit.
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    //==============================================================================
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    // Used for the alert's layout and again in drawAlertBox, which keeps the text out of the
    // button row.
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    //==============================================================================
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                            bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    // The height is only a starting value: drawPopupMenuItem sets it from the item's own height.
    juce::Font getPopupMenuFont() override;

    //==============================================================================
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    // Places the text inside the box and gives it the combo box font.
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    //==============================================================================
    void drawLabel (juce::Graphics&, juce::Label&) override;

    //==============================================================================
    static constexpr int alertMargin = 25;
    static constexpr int alertButtonHeight = 25;
    // Shared by the title, message and general alert fonts; the title differs only in being bold.
    static constexpr float alertFontHeight = 25.0f;
    static constexpr float comboBoxFontHeight = 24.0f;
    // The text's shift to the right when an alert shows an icon; alerts without one do not use it.
    static constexpr int alertIconWidth = 90;

    // Set once in the constructor. Methods that need another height change a copy.
    juce::Font menuFont;
};

} // namespace velloran
