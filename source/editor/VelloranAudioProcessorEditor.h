#pragma once

#include "EditableLabel.h"
#include "EditorTextButton.h"
#include "FocusRing.h"
#include "Panel.h"
#include "ParameterKnob.h"
#include "RotaryTick.h"
#include "TitledComboBox.h"
#include "ValueBubble.h"
#include "ValueReadout.h"
#include "VelloranAudioProcessor.h"

#include <array>
#include <functional>

namespace velloran
{

/** The plug-in window: one piece of artwork scaled as a whole, between half and full size, with
    the controls at fixed places in it. Almost every control is bound to its parameter through an
    attachment; the editor itself lays out, shows the selected person's knobs, polls the processor
    ten times a second and reacts to the buttons, labels and boxes that act on the crowd and the
    programs. */
class VelloranAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::Slider::Listener,
                                     public juce::Button::Listener,
                                     public juce::Label::Listener,
                                     public juce::ComboBox::Listener,
                                     public juce::Timer,
                                     public EditorHeightTarget
{
public:
    explicit VelloranAudioProcessorEditor (VelloranAudioProcessor& processorToEdit);
    ~VelloranAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Tab and Shift-Tab move through the controls in the order of the window's layout, and
        Space presses a focused button or opens a focused box or label, as Return does. */
    bool keyPressed (const juce::KeyPress& key) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void labelTextChanged (juce::Label* label) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void timerCallback() override;

    void setHeightKeepingAspect (int height) override;

    //==============================================================================
    // Program menu and files.
    enum MenuItem { loadProgramItem = 1, saveProgramItem = 2, firstPresetItem = 10 };

    /** Answers of the preset confirmation, as the alert's buttons return them. */
    enum AlertAnswer { answerNo = 0, answerYes = 1, answerYesDontAskAgain = 2 };

    /** Whether a program may replace the current settings; asks the user when they were edited. */
    bool confirmPresetChange();

    /** Rebuilds the program menu and its presets submenu. */
    void buildProgramMenu();

    /** What the program menu does with the item the user chose (0 when dismissed). */
    void programMenuItemChosen (int result);

    /** What happens when a program-file dialog completes; an empty file means it was cancelled. */
    void loadProgramFileChosen (const juce::File& file);
    void saveProgramFileChosen (const juce::File& file);

    /** Shows the preset alert and returns the answer. Tests and tools replace it, so that no
        modal loop has to run; by default it is the real alert. */
    std::function<int ()> askToDiscardEdits;

    /** Opens a program-file dialog; tests and tools replace it. The default is the native,
        asynchronous chooser. */
    std::function<void (bool forSaving)> openProgramFileChooser;

    static inline const juce::String alertTitle { "Selecting a preset cancels any edits!" };
    static inline const juce::String alertMessage { "Do you want to proceed?" };
    static inline const juce::String alertYes { "YES" };
    static inline const juce::String alertYesDontAskAgain { "YES - Don't ask again" };
    static inline const juce::String alertNo { "NO" };

    //==============================================================================
    static constexpr int timerMilliseconds = 100;
    static constexpr int numPersonKnobs = ParameterTable::numPersonParameters;
    static constexpr juce::uint32 thumbColour = 0xffdaa520;
    static constexpr juce::uint32 alertBackgroundColour = 0xff1e334c;
    static constexpr juce::uint32 boxBackgroundColour = 0xff001b36;

    //==============================================================================
    // The controls, for the tests and tools that drive the window as a user would.
    enum class Knob { wet, dry, lowerBound, upperBound, spread, frequency, reverbGain, reverbSize, highCut, lowCut };
    enum class Button { solo, active, randomise, scope, boomCut, presets, nextPerson, previousPerson,
                        removePerson, addPerson, clipLight, previousProgram, nextProgram };
    enum class Field { population, person, programName };
    enum class Box { displayType, mode };

    ParameterKnob& getKnob (Knob knob);
    juce::ImageButton& getButton (Button button);
    EditableLabel& getField (Field field);
    TitledComboBox& getBox (Box box);

    /** The knob of one person's parameter (ParameterTable's per-person order). */
    ParameterKnob& getPersonKnob (int person, int kind);
    int getNumPersonKnobGroups() const noexcept           { return personKnobGroups.size(); }

    /** How many knobs, boxes and buttons are bound to a parameter. */
    struct AttachmentCounts { int sliders, comboBoxes, buttons; };
    AttachmentCounts getAttachmentCounts() const noexcept
    {
        return { sliderAttachments.size(), comboBoxAttachments.size(), buttonAttachments.size() };
    }

    /** The person whose knobs are shown, or -1 when the crowd is empty. */
    int getShownPerson() const noexcept                   { return shownPerson; }

    juce::PopupMenu& getProgramMenu() noexcept            { return programMenu; }
    juce::PopupMenu& getPresetsMenu() noexcept            { return presetsMenu; }
    Panel& getPanel() noexcept                            { return *panel; }
    FocusRing& getFocusRing() noexcept                    { return *focusRing; }
    ValueReadout& getValueReadout() noexcept              { return *valueReadout; }
    ValueBubble& getValueBubble() noexcept                { return valueBubble; }

    /** The look of the window's text buttons, menus and alerts; each window has its own. */
    EditorTextButton& getTextLook() noexcept              { return *textLook; }

    /** The controls in the order Tab visits them, which is also the order screen readers list
        them: the crowd, the selected person, the reverb, then the bottom row from left to right. */
    std::vector<juce::Component*> getControlsInLayoutOrder();

private:
    struct PersonKnobGroup
    {
        std::array<ParameterKnob, numPersonKnobs> knobs;
    };

    struct ButtonImages
    {
        juce::Image normal, down;
    };

    // Members in the order they are built; the attachments come after every control they attach to.
    EditableLabel populationLabel, personLabel, programNameLabel;
    ParameterKnob wetKnob, dryKnob, lowerBoundKnob, upperBoundKnob;
    juce::ImageButton soloButton, activeSwitch, randomiseButton, scopeSwitch, boomCutSwitch;
    TitledComboBox displayTypeBox, modeBox;
    juce::ImageButton presetsButton;
    juce::PopupMenu programMenu, presetsMenu;
    ParameterKnob spreadKnob, frequencyKnob, reverbGainKnob, reverbSizeKnob, highCutKnob, lowCutKnob;
    juce::ImageButton nextPersonButton, previousPersonButton, removePersonButton, addPersonButton,
                      clipLight, previousProgramButton, nextProgramButton;
    std::unique_ptr<Panel> panel;
    juce::OwnedArray<PersonKnobGroup> personKnobGroups;
    int shownPerson = -1;

    // The bound the user's turn of the other bound knob is pushing, while its gesture is open.
    juce::RangedAudioParameter* pushedBound = nullptr;
    juce::Slider* heldKnob = nullptr;
    int shownPopulation = -1;
    std::uint32_t heightsRestoredSeen = 0;
    std::unique_ptr<RotaryTick> rotaryLook;
    std::unique_ptr<EditorTextButton> textLook;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachments;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ComboBoxAttachment> comboBoxAttachments;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> buttonAttachments;
    VelloranAudioProcessor& velloranProcessor;
    juce::Image background;
    ButtonImages upArrowImages, downArrowImages, soloImages, switchLightImages, randomiseImages,
                 scopeImages, clipLightImages, rightArrowImages, leftArrowImages, presetImages;
    juce::Font labelFont;

    // The value bubble and the focus ring lie above every control; they go before the controls.
    ValueBubble valueBubble;
    std::unique_ptr<ValueReadout> valueReadout;
    std::unique_ptr<FocusRing> focusRing;

    void loadArtwork();
    void styleKnob (juce::Slider& knob);
    void setButtonImages (juce::ImageButton& button, const ButtonImages& images, bool preserveProportions);
    void createPersonKnobGroups();
    void addControls();
    void createAttachments();
    void giveKnobsTheirValueTexts();
    void nameControls();
    void setUpKeyboardAndReadouts();
    void updateRandomiseTitle();
    void moveFocus (bool forwards);
    std::vector<juce::Component*> controlsBeforePersonKnobs();
    std::vector<juce::Component*> controlsAfterPersonKnobs();
    void updatePersonKnobVisibility();
    void layOutPersonKnobs (float scale);
    void setControlBounds (juce::Component& control, juce::Rectangle<float> area, float scale);

    void stepPerson (int direction);
    void addPerson();
    void removePerson();
    void randomise();
    void keepBoundsInOrder (juce::Slider* changedKnob);
    void endBoundPush();
    bool plotsOnDisplay (juce::Slider* knob) const;
    void populationTyped();
    void personTyped();
    void stepProgram (int direction);
    void showProgramMenu();
    int showPresetAlert();
    void launchProgramFileChooser (bool forSaving);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelloranAudioProcessorEditor)
};

} // namespace velloran
