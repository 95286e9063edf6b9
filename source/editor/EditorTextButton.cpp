/*
 * Draws the editor's text buttons, alert windows, popup menus, combo boxes and labels in place of
 * the framework's own look. The framework calls these methods whenever it lays out or paints such
 * a component. Menu items and labels share one font, made in the constructor from the embedded
 * typeface and resized on copies. Alerts take two steps: createAlertWindow enlarges the window and
 * moves its buttons, and drawAlertBox later paints into that enlarged area.
 */
#include "EditorTextButton.h"

#include "EditorResources.h"

namespace velloran
{

namespace
{
    // Falls back to the framework's default font when the embedded typeface could not be made, so
    // text still shows.
    juce::Font makeMenuFont()
    {
        if (auto typeface = EditorResources::getTypeface())
            return juce::Font (typeface);

        return {};
    }
}

EditorTextButton::EditorTextButton()
    : menuFont (makeMenuFont())
{
}

//==============================================================================
void EditorTextButton::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                             const juce::Colour& backgroundColour,
                                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Text buttons show only their text: the colour is prepared as usual, but nothing is filled.
    auto colour = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f);

    if (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown)
        colour = colour.contrasting (0.1f);

    g.setColour (colour);
}

juce::Font EditorTextButton::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The text takes nine tenths of the button's height up to a limit of 24: a height of 20 gives
    // 18, while a height of 30 would give 27 and is held at 24.
    return juce::Font (juce::jmin (24.0f, (float) buttonHeight * 0.9f));
}

//==============================================================================
juce::AlertWindow* EditorTextButton::createAlertWindow (const juce::String& title, const juce::String& message,
                                                        const juce::String& button1, const juce::String& button2,
                                                        const juce::String& button3, juce::MessageBoxIconType iconType,
                                                        int numButtons, juce::Component* associatedComponent)
{
    // The base class builds the window, its buttons and its layout; the steps after it only adjust
    // that result.
    auto* alert = LookAndFeel_V2::createAlertWindow (title, message, button1, button2, button3,
                                                     iconType, numButtons, associatedComponent);

    // The alert is a window of its own: it is drawn with this look, not the process default.
    alert->setLookAndFeel (this);
    // Grows the window by alertMargin on every side. Children keep their positions relative to the
    // top left corner, so the buttons have to be moved separately below.
    alert->setBounds (alert->getBounds().expanded (alertMargin));

    for (auto* child : alert->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            button->setBounds (button->getBounds() + juce::Point<int> (5, 40));

    return alert;
}

// Paints in a fixed order: outline, background, icon, then message text. The background would
// cover the icon and the text if it came later.
void EditorTextButton::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                     const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    // The outline is two pixels thick and lies inside the edge. The fill below starts one pixel
    // in, so an opaque background leaves one pixel of it showing.
    g.drawRect (alert.getLocalBounds().toFloat(), 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    g.reduceClipRegion (bounds);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRect (bounds);

    // The icon may be 20 pixels taller than the box, up to 110: an inner height of 78 gives 98.
    // The clip region set above cuts off what runs over the edge.
    auto iconSize = juce::jmin (110, bounds.getHeight() + 20);

    // With extra components or more than two buttons, the icon is also held to the text's height
    // plus 10, so a text area 40 high allows at most 50.
    if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
        iconSize = juce::jmin (iconSize, textArea.getHeight() + 10);

    const juce::Rectangle<int> iconArea (10, 10, iconSize, iconSize);
    // Stays 0 for an alert without an icon, and the message then starts at the left edge.
    auto iconSpaceUsed = 0;

    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        juce::Path icon;
        char character;
        juce::Colour colour;

        if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
        {
            character = '!';
            icon.addTriangle ((float) iconArea.getX() + (float) iconArea.getWidth() * 0.5f, (float) iconArea.getY(),
                              (float) iconArea.getRight(), (float) iconArea.getBottom(),
                              (float) iconArea.getX(), (float) iconArea.getBottom());
            icon = icon.createPathWithRoundedCorners (5.0f);
            colour = juce::Colour (0x40ffff00);
        }
        else
        {
            // Any type other than warning and info gets the question mark.
            character = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            icon.addEllipse (iconArea.toFloat());
            colour = juce::Colour (0xff00b0b9).withAlpha (0.4f);
        }

        // The character is cut out of the shape: with the even-odd rule it shows as a hole.
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (juce::Font ((float) iconSize * 0.9f, juce::Font::bold),
                              juce::String::charToString ((juce::juce_wchar) (juce::uint8) character),
                              10.0f, 16.0f, (float) iconSize, (float) iconSize,
                              juce::Justification::centred, 1);
        // Adds the character's outline to the same path as the shape, which the even-odd rule
        // below depends on.
        glyphs.createPath (icon);

        icon.setUsingNonZeroWinding (false);
        g.setColour (colour);
        g.fillPath (icon);

        iconSpaceUsed = alertIconWidth;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, juce::Rectangle<int> (1 + iconSpaceUsed, 30, bounds.getWidth(),
                                              bounds.getHeight() - getAlertWindowButtonHeight() - 20).toFloat());
}

// Also read by drawAlertBox, which keeps this height free of message text, so the two stay in
// step.
int EditorTextButton::getAlertWindowButtonHeight() { return alertButtonHeight; }
juce::Font EditorTextButton::getAlertWindowTitleFont() { return juce::Font (alertFontHeight, juce::Font::bold); }
juce::Font EditorTextButton::getAlertWindowMessageFont() { return juce::Font (alertFontHeight); }
juce::Font EditorTextButton::getAlertWindowFont() { return juce::Font (alertFontHeight); }

//==============================================================================
void EditorTextButton::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                          bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                          bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                                          const juce::Drawable* icon, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        // Leaves two one-pixel lines, dark above light, around the middle: an area 10 high loses 4
        // rows, and the lines fall on rows 4 and 5.
        r.removeFromTop (r.getHeight() / 2 - 1);

        g.setColour (juce::Colour (0x33000000));
        g.fillRect (r.removeFromTop (1));
        g.setColour (juce::Colour (0x66ffffff));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    // An item's own colour applies only while it is not highlighted; the highlight brings its own
    // text colour.
    const auto colour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);
    auto r = area.reduced (1);

    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (colour);
    }

    // Has to follow the colour choice above, because setting a colour would replace this opacity.
    if (! isActive)
        g.setOpacity (0.3f);

    const auto itemHeight = (float) area.getHeight();
    auto font = getPopupMenuFont();
    // Changes only the local copy; menuFont keeps its height for the other items. An item 20 high
    // gets text 18 high.
    font.setHeight (itemHeight * 0.9f);
    g.setFont (font);

    // This column is taken off even when there is neither icon nor tick, so ticked and plain items
    // line up. At a height of 20 it is 18 wide, and an icon moves the text another 9 to the right.
    const auto iconArea = r.removeFromLeft (juce::roundToInt (itemHeight * 0.9f)).toFloat();

    // An icon takes precedence: a ticked item that has one shows no tick.
    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        r.removeFromLeft (juce::roundToInt (itemHeight * 0.45f));
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 5.0f, 0.0f), true));
    }

    if (hasSubMenu)
    {
        // Measured from the unscaled menu font, so the arrow stays the same size whatever the
        // item's height. Taking its width off the right of r keeps the text clear of it.
        const auto arrowHeight = 0.6f * getPopupMenuFont().getAscent();
        const auto x = (float) r.removeFromRight ((int) arrowHeight).getX();
        const auto y = (float) r.getCentreY();

        juce::Path arrow;
        arrow.startNewSubPath (x, y - arrowHeight * 0.5f);
        arrow.lineTo (x + arrowHeight * 0.6f, y);
        arrow.lineTo (x, y + arrowHeight * 0.5f);
        g.strokePath (arrow, juce::PathStrokeType (2.0f));
    }

    r.removeFromRight (3);
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        // The shortcut shares the rectangle with the item's text, set from the right at three
        // quarters of its height: 13.5 beside 18.
        auto shortcutFont = font;
        shortcutFont.setHeight (font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

juce::Font EditorTextButton::getPopupMenuFont()
{
    return menuFont;
}

//==============================================================================
void EditorTextButton::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                     juce::ComboBox& box)
{
    // Corners are square inside a property panel's choice row and rounded elsewhere.
    const auto cornerSize = box.findParentComponentOfClass<juce::ChoicePropertyComponent>() != nullptr ? 0.0f : 3.0f;

    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (juce::Rectangle<int> (0, 0, width, height).toFloat(), cornerSize);

    const auto centreY = (float) (height / 2);
    const auto right = (float) width;

    juce::Path arrow;
    // The arrow is placed from the right edge: in a box 100 wide its points lie at 83, 90 and 97.
    arrow.startNewSubPath (right - 17.0f, centreY - 2.0f);
    arrow.lineTo (right - 10.0f, centreY + 3.0f);
    arrow.lineTo (right - 3.0f, centreY - 2.0f);

    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (arrow, juce::PathStrokeType (2.0f));
}

juce::Font EditorTextButton::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (comboBoxFontHeight);
}

void EditorTextButton::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // A box of 100 by 24 gives a label of 90 by 21, one pixel in from the top left.
    label.setBounds (1, 1, box.getWidth() - 10, box.getHeight() - 3);
    label.setFont (getComboBoxFont (box));
}

//==============================================================================
void EditorTextButton::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // While the label is being edited its text field shows the text, so only the background and
    // the outline are painted here.
    if (! label.isBeingEdited())
    {
        const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
        const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());

        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (menuFont.withHeight ((float) textArea.getHeight()));
        // The text is drawn at the text area's full height and fitted into it. The label's own
        // font decides only the number of lines: an area 40 high with a font height of 15 allows
        // two, and there is always at least one.
        g.drawFittedText (label.getText(), textArea, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) textArea.getHeight() / getLabelFont (label).getHeight())),
                          label.getMinimumHorizontalScale());

        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds());
}

} // namespace velloran
