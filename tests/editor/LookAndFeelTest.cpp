#include "EditorFixture.h"

namespace velloran::test
{
namespace
{

TEST (RotaryTick, PointerSizesFollowTheKnob)
{
    // A 53-pixel knob: the bar runs 7.95 … 26.5 out and is 6.625 wide, the tip 19.875 … 25.175
    // out and 3.975 wide.
    const auto bar = RotaryTick::getBarArea (53.0f);
    const auto tip = RotaryTick::getTipArea (53.0f);

    EXPECT_FLOAT_EQ (-bar.getBottom(), 7.95f);
    EXPECT_FLOAT_EQ (-bar.getY(), 26.5f);
    EXPECT_FLOAT_EQ (bar.getWidth(), 6.625f);
    EXPECT_FLOAT_EQ (-tip.getBottom(), 19.875f);
    EXPECT_FLOAT_EQ (-tip.getY(), 25.175f);
    EXPECT_FLOAT_EQ (tip.getWidth(), 3.975f);
}

TEST (RotaryTick, PointerTurnsAboutTheKnobsCentreWithShadowsBelowRight)
{
    RotaryTick look;
    look.setColour (juce::Slider::thumbColourId, juce::Colour (0xffdaa520));

    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel (&look);
    knob.setBounds (0, 0, 53, 53);

    const auto pointerAt = [&] (double value)
    {
        knob.setValue (value, juce::dontSendNotification);
        const auto image = render (knob);
        knob.setLookAndFeel (nullptr);
        knob.setLookAndFeel (&look);
        return image;
    };

    knob.setRange (0.0, 1.0);
    knob.setRotaryParameters (0.0f, juce::MathConstants<float>::twoPi, false);

    // Straight up: tip above the centre in the thumb colour, nothing below the centre.
    const auto up = pointerAt (0.0);
    EXPECT_EQ (up.getPixelAt (26, 5).getARGB(), 0xffdaa520u);
    EXPECT_EQ (up.getPixelAt (26, 45).getAlpha(), 0);

    // A half turn: the tip is below the centre.
    const auto down = pointerAt (0.5);
    EXPECT_EQ (down.getPixelAt (26, 47).getARGB(), 0xffdaa520u);

    // The shadow lies to the right of the bar, whatever the angle.
    EXPECT_GT (up.getPixelAt (30, 15).getAlpha(), 0);
    EXPECT_EQ (up.getPixelAt (21, 15).getAlpha(), 0);

    knob.setLookAndFeel (nullptr);
}

TEST (EditorTextButton, SizesItsFontsAndTheBoxText)
{
    EditorTextButton look;
    juce::ComboBox box;
    juce::Label text;
    box.setBounds (0, 0, 298, 28);

    look.positionComboBoxText (box, text);
    EXPECT_EQ (text.getBounds(), juce::Rectangle<int> (1, 1, 288, 25));
    EXPECT_FLOAT_EQ (text.getFont().getHeight(), 24.0f);

    juce::TextButton button;
    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 20).getHeight(), 18.0f);
    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 40).getHeight(), 24.0f);
    EXPECT_EQ (look.getAlertWindowButtonHeight(), 25);
    EXPECT_TRUE (look.getAlertWindowTitleFont().isBold());
    EXPECT_FLOAT_EQ (look.getAlertWindowMessageFont().getHeight(), 25.0f);
    EXPECT_EQ (look.getPopupMenuFont().getTypefaceName(), "Russo One");
}

TEST (EditorTextButton, AlertWindowIsGrownWithItsButtonsMoved)
{
    EditorTextButton look;
    juce::LookAndFeel_V4 plain;

    // The framework's alert, laid out in the same look: the alert is drawn with the look that
    // made it, never the process default.
    std::unique_ptr<juce::AlertWindow> reference (plain.LookAndFeel_V2::createAlertWindow (
        "Title", "Message", "YES", "YES - Don't ask again", "NO", juce::MessageBoxIconType::WarningIcon, 3, nullptr));
    reference->setLookAndFeel (&look);
    std::unique_ptr<juce::AlertWindow> alert (look.createAlertWindow (
        "Title", "Message", "YES", "YES - Don't ask again", "NO", juce::MessageBoxIconType::WarningIcon, 3, nullptr));

    EXPECT_EQ (&alert->getLookAndFeel(), &look);
    EXPECT_EQ (alert->getBounds(), reference->getBounds().expanded (25));
    ASSERT_EQ (alert->getNumButtons(), 3);

    const auto moved = alertButtons (*alert);
    const auto original = alertButtons (*reference);
    ASSERT_EQ (moved.size(), 3u);

    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (moved[i]->getBounds(), original[i]->getBounds() + juce::Point<int> (5, 40));
}

TEST (EditorTextButton, LabelTextFillsTheLabelsHeight)
{
    // The text is sized to the label, not to the label's font: twice the label, twice the text.
    EditorTextButton look;

    const auto inkHeight = [&look] (int labelHeight)
    {
        juce::Label label ({}, "W");
        label.setLookAndFeel (&look);
        label.setBorderSize ({});
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        label.setJustificationType (juce::Justification::centred);
        label.setBounds (0, 0, 4 * labelHeight, labelHeight);

        const auto image = render (label);
        label.setLookAndFeel (nullptr);
        int top = image.getHeight(), bottom = -1;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 128)
                {
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                }

        return bottom - top + 1;
    };

    EXPECT_NEAR (inkHeight (28), 2 * inkHeight (14), 2);
    EXPECT_NEAR (inkHeight (56), 2 * inkHeight (28), 2);
}

} // namespace
} // namespace velloran::test
