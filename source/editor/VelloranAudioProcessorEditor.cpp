/*
 * Builds the plug-in's window and keeps it in step with the processor. Attachments carry values
 * between most controls and the parameter tree; what has no attachment (selected person,
 * population, program name, clip light, restored height) is polled by timerCallback, which
 * compares it with what the window last showed. User actions arrive through the slider, button,
 * label and combo box callbacks and go to the processor, and the timer then brings the result back
 * to the controls. The constructor's order matters, since later steps use the artwork, looks,
 * panel and person knobs made by earlier ones.
 */
#include "VelloranAudioProcessorEditor.h"

#include "WindowLayout.h"

#include "EditorResources.h"
#include "ValueText.h"

#include <utility>

namespace velloran
{

namespace
{
    using EditorResources::baseWidth;
    using EditorResources::baseHeight;

    // Colours here are ARGB with the alpha byte first, so this one is fully transparent: drawn as
    // an overlay it leaves a button's picture unchanged.
    const juce::Colour clearColour (0x00000000);
    // White at alpha 16 of 255, roughly 6 per cent, laid over a button's picture while the pointer
    // is on it. The arrow version below has twice the alpha.
    constexpr juce::uint32 lightOverlay = 0x10ffffff;
    constexpr juce::uint32 arrowOverlay = 0x20ffffff;

    // The order is the axis type's numbering and has to match the rows of plottedKnobs below:
    // index 1 reads "X: pan Y: delay", and row 1 there holds panKnob and delayKnob.
    constexpr const char* displayTypeTexts[] {
        "display  X: pan    Y: shift",
        "display  X: pan    Y: delay",
        "display  X: delay   Y: shift"
    };

    // The position in this list becomes the box's item index, with item IDs one higher: "shift" is
    // index 2 and ID 3. Reordering the texts changes which index each mode has.
    constexpr const char* randomiseModeTexts[] {
        "everything", "everything - not gain", "shift", "shift mod gain", "shift mod speed",
        "delay", "delay mod gain", "delay mod speed", "pan", "gain"
    };

    // Which of a person's knobs the crowd display plots for each axis type: x first, then y.
    constexpr int panKnob = 6, shiftKnob = 0, delayKnob = 3;
    // Indexed by axis type, then by axis. The numbers are positions in a person's knob array, so
    // they have to follow the order of ParameterTable::personRows, by which those knobs are
    // attached and named.
    constexpr std::array<std::array<int, 2>, 3> plottedKnobs {{
        { panKnob, shiftKnob }, { panKnob, delayKnob }, { delayKnob, shiftKnob }
    }};
}

//==============================================================================
VelloranAudioProcessorEditor::VelloranAudioProcessorEditor (VelloranAudioProcessor& processorToEdit)
    : AudioProcessorEditor (processorToEdit),
      velloranProcessor (processorToEdit)
{
    // Comes first because setButtonImages and the labels' setFont below hand over the images and
    // the font as they are at that moment; loading them later would leave the controls without
    // them.
    loadArtwork();

    // Has to exist before addControls, nameControls and setUpKeyboardAndReadouts, which all use
    // the panel without checking for null.
    panel = std::make_unique<Panel> (velloranProcessor);

    // The fixed ratio lets resized() work out one scale from the width alone. The limits let the
    // user size the window between half and full artwork size.
    getConstrainer()->setFixedAspectRatio ((double) ((float) baseWidth / (float) baseHeight));
    setResizeLimits (baseWidth / 2, baseHeight / 2, baseWidth, baseHeight);

    // Made before the styleKnob calls below, since styleKnob passes on the bare pointer. The
    // editor owns both looks, and the destructor takes them off the controls again.
    rotaryLook = std::make_unique<RotaryTick>();
    rotaryLook->setColour (juce::Slider::thumbColourId, juce::Colour (thumbColour));
    textLook = std::make_unique<EditorTextButton>();
    textLook->setColour (juce::AlertWindow::textColourId, juce::Colours::white);
    textLook->setColour (juce::AlertWindow::backgroundColourId, juce::Colour (alertBackgroundColour));

    for (auto* knob : { &wetKnob, &dryKnob, &lowerBoundKnob, &upperBoundKnob, &spreadKnob, &frequencyKnob,
                        &reverbGainKnob, &reverbSizeKnob, &highCutKnob, &lowCutKnob })
        styleKnob (*knob);

    // The last argument is false for pictures that may stretch to fill their control, and true for
    // those that keep their proportions. It also picks the strength of the hover tint.
    setButtonImages (soloButton, soloImages, false);
    setButtonImages (activeSwitch, switchLightImages, false);
    setButtonImages (boomCutSwitch, switchLightImages, false);
    setButtonImages (randomiseButton, randomiseImages, false);
    setButtonImages (clipLight, clipLightImages, false);
    setButtonImages (presetsButton, presetImages, false);
    setButtonImages (nextPersonButton, upArrowImages, true);
    setButtonImages (previousPersonButton, downArrowImages, true);
    setButtonImages (addPersonButton, upArrowImages, true);
    setButtonImages (removePersonButton, downArrowImages, true);
    setButtonImages (scopeSwitch, scopeImages, true);
    setButtonImages (previousProgramButton, leftArrowImages, true);
    setButtonImages (nextProgramButton, rightArrowImages, true);

    for (auto* label : { &populationLabel, &personLabel, &programNameLabel })
    {
        label->setColour (juce::Label::textColourId, juce::Colours::white);
        label->setJustificationType (juce::Justification::centred);
        // One click opens the text field. The last false means that losing the focus keeps what
        // was typed instead of discarding it.
        label->setEditable (true, false, false);
        label->setFont (labelFont);
    }

    programNameLabel.setText (velloranProcessor.getCurrentName(), juce::dontSendNotification);

    // Item IDs start at 1 because a ComboBox uses 0 for "nothing selected". The items have to be
    // in place before createAttachments, because the box's attachment works out the item from the
    // number of items.
    for (int item = 0; item < (int) std::size (displayTypeTexts); ++item)
        displayTypeBox.addItem (displayTypeTexts[item], item + 1);

    for (int item = 0; item < (int) std::size (randomiseModeTexts); ++item)
        modeBox.addItem (randomiseModeTexts[item], item + 1);

    for (auto* box : { &displayTypeBox, &modeBox })
    {
        box->setJustificationType (juce::Justification::centred);
        box->setColour (juce::ComboBox::backgroundColourId, juce::Colour (boxBackgroundColour));
        box->setColour (juce::PopupMenu::backgroundColourId, juce::Colour (boxBackgroundColour));
    }

    // createAttachments gives this box no parameter, so its starting choice is set here: the first
    // mode, "everything".
    modeBox.setSelectedItemIndex (0, juce::dontSendNotification);
    presetsButton.setButtonText ("presets");

    for (auto* toggle : { &soloButton, &activeSwitch, &boomCutSwitch, &scopeSwitch })
        toggle->setClickingTogglesState (true);

    // The randomise button starts out aimed at everybody. This has to be set before nameControls,
    // which words the button's title from this switch.
    scopeSwitch.setToggleState (true, juce::dontSendNotification);
    randomiseButton.setClickingTogglesState (false);
    presetsButton.setClickingTogglesState (false);

    for (auto* label : { &populationLabel, &personLabel, &programNameLabel })
        label->addListener (this);

    // Both bounds are listened to for value changes and for the start and end of a drag:
    // keepBoundsInOrder needs the first, and heldKnob and endBoundPush need the other two.
    lowerBoundKnob.addListener (this);
    upperBoundKnob.addListener (this);

    for (auto* button : { &nextPersonButton, &previousPersonButton, &addPersonButton, &removePersonButton,
                          &randomiseButton, &previousProgramButton, &nextProgramButton, &presetsButton,
                          &activeSwitch, &boomCutSwitch, &scopeSwitch })
        button->addListener (this);

    displayTypeBox.addListener (this);
    modeBox.addListener (this);

    // The order of these six calls counts. The attachments loop over the person knob groups, so
    // the groups come first; the value texts follow the attachments, which would otherwise
    // overwrite them; and the focus places are dealt out once all the knobs exist.
    createPersonKnobGroups();
    addControls();
    createAttachments();
    giveKnobsTheirValueTexts();
    nameControls();
    setUpKeyboardAndReadouts();

    // -1 stands for "nobody shown yet". The first timer tick therefore finds the selected person
    // different from the shown one, and shows that person's knobs and number.
    shownPerson = -1;
    updatePersonKnobVisibility();

    // The counter is read before the height. If a state is restored between the two reads, the
    // counter no longer matches the value kept here, and the next tick takes the restored height.
    heightsRestoredSeen = velloranProcessor.heightsRestored.load();
    const auto storedHeight = velloranProcessor.uiHeight.load();
    // Zero or less means that no height was stored, and the window then opens at two thirds of the
    // artwork's height.
    setHeightKeepingAspect (storedHeight > 0 ? storedHeight : 2 * baseHeight / 3);
    setResizable (true, true);
    startTimer (timerMilliseconds);

    // Labels, boxes and their menus have no look of their own and take the window's; the
    // program menu and the alert are given it. The process-wide default stays as it is, since
    // another window (or the Standalone's frame) may share the process.
    setLookAndFeel (textLook.get());
    programMenu.setLookAndFeel (textLook.get());

    // setBounds calls resized() when the size changes, and that was before the look was set. This
    // last call lays everything out with all the parts in place.
    resized();
}

VelloranAudioProcessorEditor::~VelloranAudioProcessorEditor()
{
    // No tick may reach a half-destroyed window. Closing a pushed bound's gesture here keeps the
    // host from being left with a gesture that never ends if the window is closed in the middle of
    // a drag.
    stopTimer();
    endBoundPush();

    // A look must not be destroyed while something still uses it, so the menu, the window and its
    // children let go of theirs here, before the members holding the looks are destroyed.
    programMenu.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
    juce::PopupMenu::dismissAllActiveMenus();

    // Covers the knobs that styleKnob gave the rotary look. It reaches direct children, so a
    // control nested deeper with a look of its own would have to be cleared separately.
    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);
}

//==============================================================================
void VelloranAudioProcessorEditor::loadArtwork()
{
    using EditorResources::loadImage;

    // Builds two resource names from one stem: "solo" loads "solo_normal_png" and "solo_down_png".
    // The raw text pointers stay valid during the loading because the joined strings live until
    // the full expression ends.
    const auto pair = [] (const juce::String& name, int width, int height) -> ButtonImages
    {
        return { loadImage ((name + "_normal_png").toRawUTF8(), width, height),
                 loadImage ((name + "_down_png").toRawUTF8(), width, height) };
    };

    background = loadImage ("background_png", baseWidth, baseHeight);
    upArrowImages = pair ("up_arrow", 28, 28);
    downArrowImages = pair ("down_arrow", 28, 28);
    soloImages = pair ("solo", 48, 28);
    switchLightImages = pair ("switch_light", 32, 16);
    randomiseImages = pair ("randomise", 104, 29);
    scopeImages = pair ("scope", 120, 28);
    clipLightImages = pair ("clip_light", 22, 22);
    rightArrowImages = pair ("right_arrow", 28, 28);
    leftArrowImages = pair ("left_arrow", 28, 28);
    presetImages = pair ("preset", 70, 28);

    // Without a typeface the labels keep the font that labelFont already holds.
    if (auto typeface = EditorResources::getTypeface())
        labelFont = juce::Font (typeface);
}

// The knob has no text box, so its value is seen in the value bubble instead. The knob does not
// own the look it is given.
void VelloranAudioProcessorEditor::styleKnob (juce::Slider& knob)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    knob.setLookAndFeel (rotaryLook.get());
}

void VelloranAudioProcessorEditor::setButtonImages (juce::ImageButton& button, const ButtonImages& images,
                                                    bool preserveProportions)
{
    // One flag serves two purposes: pictures that keep their proportions also get the stronger
    // hover tint.
    const auto overlay = juce::Colour (preserveProportions ? arrowOverlay : lightOverlay);

    // The hover state reuses the normal picture with a tint. ImageButton draws the down picture
    // while pressed and also while toggled on, which is how the switches and the clip light show
    // that they are lit. The final 0.0f makes the whole rectangle clickable, transparent pixels
    // included.
    button.setImages (true, true, preserveProportions,
                      images.normal, 1.0f, clearColour,
                      images.normal, 1.0f, overlay,
                      images.down, 1.0f, clearColour,
                      0.0f);
}


// The editor does not take ownership of these children. The value bubble and the focus ring are
// added later, in setUpKeyboardAndReadouts, so that they lie above these controls.
void VelloranAudioProcessorEditor::addControls()
{
    // Later children lie above earlier ones.
    for (auto* control : std::initializer_list<juce::Component*> {
             &wetKnob, &dryKnob, &lowerBoundKnob, &upperBoundKnob, &soloButton, &spreadKnob, &frequencyKnob,
             &reverbGainKnob, &reverbSizeKnob, &lowCutKnob, &highCutKnob, &populationLabel, &personLabel,
             &displayTypeBox, &nextPersonButton, &previousPersonButton, &addPersonButton, &removePersonButton,
             panel.get(), &activeSwitch, &boomCutSwitch, &randomiseButton, &modeBox, &scopeSwitch, &clipLight,
             &previousProgramButton, &nextProgramButton, &programNameLabel, &presetsButton })
        addAndMakeVisible (control);
}

// Each attachment sets its control to the parameter's current value as it is made and keeps the
// two in step from then on. The controls therefore need no starting values of their own.
void VelloranAudioProcessorEditor::createAttachments()
{
    auto& state = velloranProcessor.parameters;

    // A parameter that the tree does not hold leaves its control unattached.
    const auto attachSlider = [this, &state] (const juce::String& id, juce::Slider& knob)
    {
        if (state.getParameter (id) != nullptr)
            sliderAttachments.add (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, id, knob));
    };

    const auto attachButton = [this, &state] (const juce::String& id, juce::Button& button)
    {
        if (state.getParameter (id) != nullptr)
            buttonAttachments.add (std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, id, button));
    };

    using G = GlobalParameter;
    const auto id = [] (GlobalParameter which) { return ParameterTable::parameterId (which); };

    attachSlider (id (G::globalWet), wetKnob);
    attachSlider (id (G::globalDry), dryKnob);
    attachSlider (id (G::randLower), lowerBoundKnob);
    attachSlider (id (G::randUpper), upperBoundKnob);
    attachButton (id (G::solo), soloButton);
    attachButton (id (G::active), activeSwitch);
    attachButton (id (G::bassCut), boomCutSwitch);
    attachSlider (id (G::allpassSpread), spreadKnob);
    attachSlider (id (G::pitchAll), frequencyKnob);
    attachSlider (id (G::reverbWet), reverbGainKnob);
    attachSlider (id (G::reverbSize), reverbSizeKnob);
    attachSlider (id (G::reverbLowCut), lowCutKnob);
    attachSlider (id (G::reverbHighCut), highCutKnob);

    // The attachment spreads the parameter's 0 to 1 range over the box's items. With three items,
    // 0.5 becomes round (0.5 * 2) = 1, the "X: pan Y: delay" entry.
    if (state.getParameter (id (G::axis)) != nullptr)
        comboBoxAttachments.add (std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, id (G::axis), displayTypeBox));

    // Knobs of all the groups are attached, not just those of the shown person. Switching to
    // another person is then a matter of visibility, and no attachment has to be rebuilt.
    for (int person = 0; person < personKnobGroups.size(); ++person)
        for (int k = 0; k < numPersonKnobs; ++k)
            attachSlider (ParameterTable::personParameterId (person, ParameterSet::personAt (k)),
                          personKnobGroups[person]->knobs[(size_t) k]);
}

void VelloranAudioProcessorEditor::giveKnobsTheirValueTexts()
{
    // The attachments gave the knobs their parameters' texts, plain numbers for hosts; the
    // window shows and speaks the values in their units instead.
    const auto giveText = [this] (ParameterKnob& knob, const juce::String& baseId)
    {
        // The base ID is captured by value because the function outlives this call. The sample
        // rate is read each time a text is made, so the wobble depths follow a change of rate.
        knob.textFromValueFunction = [this, baseId] (double value)
        {
            return ValueText::forParameter (baseId, (float) value, velloranProcessor.sampleRate);
        };
    };

    using G = GlobalParameter;
    const auto id = [] (GlobalParameter which) { return ParameterTable::parameterId (which); };

    giveText (wetKnob, id (G::globalWet));
    giveText (dryKnob, id (G::globalDry));
    giveText (lowerBoundKnob, id (G::randLower));
    giveText (upperBoundKnob, id (G::randUpper));
    giveText (spreadKnob, id (G::allpassSpread));
    giveText (frequencyKnob, id (G::pitchAll));
    giveText (reverbGainKnob, id (G::reverbWet));
    giveText (reverbSizeKnob, id (G::reverbSize));
    giveText (lowCutKnob, id (G::reverbLowCut));
    giveText (highCutKnob, id (G::reverbHighCut));

    // personRows holds the IDs without a person prefix, which is the form ValueText::forParameter
    // expects, so one row serves the same knob of each person.
    for (auto* group : personKnobGroups)
        for (size_t k = 0; k < group->knobs.size(); ++k)
            giveText (group->knobs[k], ParameterTable::personRows[k].id);
}

// Titles are what screen readers speak. People are counted from 1 for the listener: the knobs of
// index 0 are titled "Person 1" and so on.
void VelloranAudioProcessorEditor::nameControls()
{
    setTitle ("Velloran");
    panel->setTitle ("Crowd");

    for (int person = 0; person < personKnobGroups.size(); ++person)
        for (size_t k = 0; k < numPersonKnobs; ++k)
            personKnobGroups[person]->knobs[k].setTitle ("Person " + juce::String (person + 1) + " "
                                                         + ParameterTable::personRows[k].name);

    const std::pair<juce::Component*, const char*> titles[] {
        { &soloButton, "Solo" },
        { &personLabel, "Person" },
        { &previousPersonButton, "Previous Person" },
        { &nextPersonButton, "Next Person" },
        { &reverbGainKnob, "Reverb Wet" },
        { &reverbSizeKnob, "Reverb Size" },
        { &lowCutKnob, "Reverb Low Cut" },
        { &highCutKnob, "Reverb High Cut" },
        { &populationLabel, "Population" },
        { &removePersonButton, "Remove Person" },
        { &addPersonButton, "Add Person" },
        { &displayTypeBox, "Display Type" },
        { &scopeSwitch, "Everybody" },
        { &modeBox, "Randomise Mode" },
        { &lowerBoundKnob, "Randomise Lower Bound" },
        { &upperBoundKnob, "Randomise Upper Bound" },
        { &spreadKnob, "Everyone Spread" },
        { &frequencyKnob, "Everyone Frequency" },
        { &activeSwitch, "Plug-in Active" },
        { &boomCutSwitch, "Bass Cut" },
        { &dryKnob, "Output Dry" },
        { &clipLight, "Clip Light" },
        { &wetKnob, "Output Wet" },
        { &presetsButton, "Presets" },
        { &previousProgramButton, "Previous Program" },
        { &nextProgramButton, "Next Program" },
        { &programNameLabel, "Program Name" },
    };

    for (const auto& [control, title] : titles)
        control->setTitle (title);

    // The randomise button is missing from the table because its title depends on the scope switch
    // and the selected person.
    updateRandomiseTitle();
}

// The title goes stale when either of its sources changes, so this is called when the scope switch
// is clicked and when the timer notices another selected person.
void VelloranAudioProcessorEditor::updateRandomiseTitle()
{
    // The button says whom a press will change: everybody, or the one selected person.
    const auto person = velloranProcessor.getPersonSelected();
    randomiseButton.setTitle (scopeSwitch.getToggleState() ? juce::String ("Randomise everybody")
                                                           : "Randomise Person " + juce::String (person + 1));
}

// Gives the same sequence as the Tab order, with the shown person's knobs in the middle. Before
// the first tick shownPerson is -1 and the list has no person knobs. The pointers belong to the
// editor.
std::vector<juce::Component*> VelloranAudioProcessorEditor::getControlsInLayoutOrder()
{
    auto order = controlsBeforePersonKnobs();

    if (shownPerson >= 0 && shownPerson < personKnobGroups.size())
        for (auto& knob : personKnobGroups[shownPerson]->knobs)
            order.push_back (&knob);

    for (auto* control : controlsAfterPersonKnobs())
        order.push_back (control);

    return order;
}

// The switch has no default, so a compiler can warn about an enumerator that was added without a
// case. A value outside the enum asserts in debug builds and falls back to a real knob, since a
// reference has to be returned.
ParameterKnob& VelloranAudioProcessorEditor::getKnob (Knob knob)
{
    switch (knob)
    {
        case Knob::wet:         return wetKnob;
        case Knob::dry:         return dryKnob;
        case Knob::lowerBound:  return lowerBoundKnob;
        case Knob::upperBound:  return upperBoundKnob;
        case Knob::spread:      return spreadKnob;
        case Knob::frequency:   return frequencyKnob;
        case Knob::reverbGain:  return reverbGainKnob;
        case Knob::reverbSize:  return reverbSizeKnob;
        case Knob::highCut:     return highCutKnob;
        case Knob::lowCut:      return lowCutKnob;
    }

    jassertfalse;
    return wetKnob;
}

juce::ImageButton& VelloranAudioProcessorEditor::getButton (Button button)
{
    switch (button)
    {
        case Button::solo:            return soloButton;
        case Button::active:          return activeSwitch;
        case Button::randomise:       return randomiseButton;
        case Button::scope:           return scopeSwitch;
        case Button::boomCut:         return boomCutSwitch;
        case Button::presets:         return presetsButton;
        case Button::nextPerson:      return nextPersonButton;
        case Button::previousPerson:  return previousPersonButton;
        case Button::removePerson:    return removePersonButton;
        case Button::addPerson:       return addPersonButton;
        case Button::clipLight:       return clipLight;
        case Button::previousProgram: return previousProgramButton;
        case Button::nextProgram:     return nextProgramButton;
    }

    jassertfalse;
    return soloButton;
}

EditableLabel& VelloranAudioProcessorEditor::getField (Field field)
{
    switch (field)
    {
        case Field::population:  return populationLabel;
        case Field::person:      return personLabel;
        case Field::programName: return programNameLabel;
    }

    jassertfalse;
    return programNameLabel;
}

// Any value other than Box::mode gives the display type box, so a third box would need a case of
// its own here.
TitledComboBox& VelloranAudioProcessorEditor::getBox (Box box)
{
    return box == Box::mode ? modeBox : displayTypeBox;
}

// Callers have to pass indexes in range, person counted from 0 and kind in the order of
// personRows. The check is an assertion and exists in debug builds alone.
ParameterKnob& VelloranAudioProcessorEditor::getPersonKnob (int person, int kind)
{
    jassert (juce::isPositiveAndBelow (person, personKnobGroups.size()) && juce::isPositiveAndBelow (kind, numPersonKnobs));
    return personKnobGroups[person]->knobs[(size_t) kind];
}

// Together with controlsAfterPersonKnobs this sets both the Tab order and the layout order. A new
// control has to be put in one of the two lists as well as in addControls.
std::vector<juce::Component*> VelloranAudioProcessorEditor::controlsBeforePersonKnobs()
{
    return { panel.get(), &soloButton, &personLabel, &previousPersonButton, &nextPersonButton };
}

std::vector<juce::Component*> VelloranAudioProcessorEditor::controlsAfterPersonKnobs()
{
    return { &reverbGainKnob, &reverbSizeKnob, &lowCutKnob, &highCutKnob,
             &populationLabel, &removePersonButton, &addPersonButton, &displayTypeBox,
             &scopeSwitch, &randomiseButton, &modeBox, &lowerBoundKnob, &upperBoundKnob,
             &spreadKnob, &frequencyKnob, &activeSwitch, &boomCutSwitch, &dryKnob, &clipLight, &wetKnob,
             &presetsButton, &previousProgramButton, &nextProgramButton, &programNameLabel };
}

void VelloranAudioProcessorEditor::setUpKeyboardAndReadouts()
{
    // Only the shown person's knobs are visible, so every group's knobs share one set of places.
    int order = 1;

    for (auto* control : controlsBeforePersonKnobs())
        control->setExplicitFocusOrder (order++);

    for (auto* group : personKnobGroups)
        for (size_t k = 0; k < group->knobs.size(); ++k)
            group->knobs[k].setExplicitFocusOrder (order + (int) k);

    // The five controls before the knobs take places 1 to 5, so knob k of each person gets place 6
    // + k. Stepping past one group's worth of places puts the next control at 6 + numPersonKnobs.
    order += numPersonKnobs;

    for (auto* control : controlsAfterPersonKnobs())
        control->setExplicitFocusOrder (order++);

    // The light only reports; it is no stop for Tab, and pressing it does nothing.
    clipLight.setWantsKeyboardFocus (false);
    // Tells screen readers that the light has an on and an off state. Clicking does not change
    // that state; timerCallback sets it.
    clipLight.setToggleable (true);

    // The window itself can hold the focus, so Tab works before a control has been chosen. As a
    // focus container it also keeps the Tab order within its own controls.
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    // Added hidden and after the controls, so the bubble appears above them. The readout keeps a
    // reference to it, so the bubble has to outlive the readout.
    addChildComponent (valueBubble);
    valueReadout = std::make_unique<ValueReadout> (valueBubble, velloranProcessor);
    focusRing = std::make_unique<FocusRing> (*this);
    addChildComponent (*focusRing);

    // Hidden people's knobs are watched as well, so nothing has to be registered again when
    // another person is shown. The callback is handed the turned knob and need not remember which
    // one it was set on.
    const auto watch = [this] (ParameterKnob& knob)
    {
        valueReadout->watchKnob (knob);
        knob.onKeyboardChange = [this] (ParameterKnob& turned)
        {
            focusRing->keyboardUsed();
            valueReadout->showAfterKey (turned);
        };
    };

    for (auto* knob : { &wetKnob, &dryKnob, &lowerBoundKnob, &upperBoundKnob, &spreadKnob, &frequencyKnob,
                        &reverbGainKnob, &reverbSizeKnob, &lowCutKnob, &highCutKnob })
        watch (*knob);

    for (auto* group : personKnobGroups)
        for (auto& knob : group->knobs)
            watch (knob);

    valueReadout->watchCrowd (*panel);
}

// Receives the keys that the focused control left unused. Returning true consumes the key;
// returning false leaves it for whoever comes next.
bool VelloranAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::tabKey)
    {
        focusRing->keyboardUsed();
        moveFocus (! key.getModifiers().isShiftDown());
        return true;
    }

    if (code != juce::KeyPress::spaceKey && code != juce::KeyPress::returnKey)
        return false;

    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    // Space and Return act on a focused control inside this window. With the focus on the window
    // itself, or elsewhere, there is nothing to press.
    if (focused == nullptr || focused == this || ! isParentOf (focused))
        return false;

    focusRing->keyboardUsed();

    if (auto* button = dynamic_cast<juce::Button*> (focused))
    {
        // triggerClick works asynchronously: the button's listeners run from a later message,
        // after this function has returned.
        button->triggerClick();
        return true;
    }

    if (auto* box = dynamic_cast<juce::ComboBox*> (focused))
    {
        box->showPopup();
        return true;
    }

    // A focused knob is neither a button nor a box, so Space and Return on it are not consumed.
    return false;
}

void VelloranAudioProcessorEditor::moveFocus (bool forwards)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    // Tab out of a label's text field keeps what was typed and moves on from the label.
    if (focused != nullptr && dynamic_cast<EditableLabel*> (focused) == nullptr)
    {
        if (auto* label = focused->findParentComponentOfClass<EditableLabel>())
        {
            // A JUCE label deletes its text field when an edit ends, so the old focused pointer
            // must not be used after this call. The label takes its place as the point to move on
            // from.
            label->finishEditing();
            focused = label;
        }
    }

    if (focused != nullptr && focused != this && isParentOf (focused))
    {
        // Finds the neighbour by the explicit places dealt out in setUpKeyboardAndReadouts.
        focused->moveKeyboardFocusToSibling (forwards);
        return;
    }

    // Nothing of the window has the keyboard yet: start at one end.
    if (auto traverser = createKeyboardFocusTraverser())
    {
        // The traverser lists the controls in focus order: Tab enters at the first one and
        // Shift+Tab at the last. An empty list leaves the focus where it is.
        const auto all = traverser->getAllComponents (this);

        if (! all.empty())
            (forwards ? all.front() : all.back())->grabKeyboardFocus();
    }
}

std::unique_ptr<juce::AccessibilityHandler> VelloranAudioProcessorEditor::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

//==============================================================================
void VelloranAudioProcessorEditor::setHeightKeepingAspect (int height)
{
    // Message thread only (a state restored elsewhere is taken by the timer). Set directly, without the resize limits, so a small stored height is taken as it is. A
    // height above the artwork's can only come from a damaged or forged state, and would ask
    // for a window of any size: it is held at full size.
    height = juce::jlimit (0, baseHeight, height);
    const auto aspect = (float) baseWidth / (float) baseHeight;
    // The cast drops the fraction, so the width can fall short of the exact ratio by less than a
    // pixel. A change of size calls resized() at once, which lays out the controls and, if the
    // window is visible, stores the height.
    setBounds (getX(), getY(), (int) ((float) height * aspect), height);
}

void VelloranAudioProcessorEditor::paint (juce::Graphics& g)
{
    // One device pixel per window pixel: the background comes ready stretched to the window's
    // size, so a paint copies pixels instead of resampling the artwork. Scaled (by the host or
    // the system), the artwork is drawn at the scaled size as it is.
    if (juce::approximatelyEqual (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f))
        g.drawImageAt (EditorResources::stretched (background, getWidth(), getHeight()), 0, 0);
    else
        g.drawImage (background, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

// Position and size are rounded separately, so a control's size does not depend on where it
// stands. At scale 0.7, x 12 and width 12 each turn from 8.4 into 8, which puts the right edge at
// 16 where the exact edge is 16.8.
void VelloranAudioProcessorEditor::setControlBounds (juce::Component& control, juce::Rectangle<float> area, float scale)
{
    control.setBounds (juce::roundToInt (scale * area.getX()), juce::roundToInt (scale * area.getY()),
                       juce::roundToInt (scale * area.getWidth()), juce::roundToInt (scale * area.getHeight()));
}

void VelloranAudioProcessorEditor::resized()
{
    // The width alone gives the scale. WindowLayout's rectangles are in artwork pixels, so at half
    // the artwork's width a control 100 wide becomes 50 wide.
    const auto scale = (float) getWidth() / (float) baseWidth;
    const auto place = [this, scale] (juce::Component& control, juce::Rectangle<float> area)
    {
        setControlBounds (control, area, scale);
    };

    if (panel != nullptr)
    {
        // Placing the panel can run its own resized() straight away, so the new scale is stored
        // first for that layout to find.
        panel->scale = scale;
        place (*panel, WindowLayout::crowdDisplay);
    }

    place (soloButton, WindowLayout::soloButton);
    place (personLabel, WindowLayout::personLabel);
    place (previousPersonButton, WindowLayout::previousPerson);
    place (nextPersonButton, WindowLayout::nextPerson);
    place (reverbGainKnob, WindowLayout::reverbGain);
    place (reverbSizeKnob, WindowLayout::reverbSize);
    place (lowCutKnob, WindowLayout::lowCut);
    place (highCutKnob, WindowLayout::highCut);
    place (populationLabel, WindowLayout::populationLabel);
    place (removePersonButton, WindowLayout::removePerson);
    place (addPersonButton, WindowLayout::addPerson);
    place (displayTypeBox, WindowLayout::displayTypeBox);
    place (spreadKnob, WindowLayout::spread);
    place (frequencyKnob, WindowLayout::frequency);
    place (activeSwitch, WindowLayout::activeSwitch);
    place (boomCutSwitch, WindowLayout::boomCutSwitch);
    place (dryKnob, WindowLayout::dry);
    place (clipLight, WindowLayout::clipLight);
    place (wetKnob, WindowLayout::wet);
    place (scopeSwitch, WindowLayout::scopeSwitch);
    place (randomiseButton, WindowLayout::randomise);
    place (modeBox, WindowLayout::modeBox);
    place (lowerBoundKnob, WindowLayout::lowerBound);
    place (upperBoundKnob, WindowLayout::upperBound);
    place (presetsButton, WindowLayout::presets);
    place (previousProgramButton, WindowLayout::previousProgram);
    place (nextProgramButton, WindowLayout::nextProgram);
    place (programNameLabel, WindowLayout::programName);

    layOutPersonKnobs (scale);

    // Null until setUpKeyboardAndReadouts has run, as is the focus ring below, while layouts can
    // happen earlier in the constructor. The scale is set before the refresh so that a bubble on
    // show takes its new size and follows its moved control.
    if (valueReadout != nullptr)
    {
        valueReadout->setScale (scale);
        valueReadout->refresh();
    }

    if (focusRing != nullptr)
        focusRing->setScale (scale);

    // The height outlives the window; during construction the editor is not yet visible, so a
    // stored height survives the constructor's own layouts.
    if (isVisible())
        velloranProcessor.uiHeight = getHeight();
}



//==============================================================================
void VelloranAudioProcessorEditor::timerCallback()
{
    // A state restored on a host's thread since the last tick brought a height of its own.
    if (const auto restored = velloranProcessor.heightsRestored.load(); restored != heightsRestoredSeen)
    {
        // Noted before the height is checked, so each restore is handled once, even if its height
        // is not taken.
        heightsRestoredSeen = restored;

        // A restored height of 100 or less leaves the window at its present size.
        if (const auto height = velloranProcessor.uiHeight.load(); height > 100)
            setHeightKeepingAspect (height);
    }

    auto person = velloranProcessor.getPersonSelected();

    if (person != shownPerson)
    {
        // Stored before the calls below, since the window's other methods read the shown person
        // from this member instead of being told.
        shownPerson = person;
        panel->selectPerson (person);
        updatePersonKnobVisibility();
        resized();
        // Without a notification, so that this does not count as typing: labelTextChanged would
        // mark the settings as edited.
        personLabel.setText (juce::String (person + 1), juce::dontSendNotification);
        updateRandomiseTitle();
    }

    const auto population = velloranProcessor.getPopulation();

    if (population != shownPopulation)
    {
        shownPopulation = population;
        populationLabel.setText (juce::String (population), juce::dontSendNotification);

        // The selection follows a crowd that shrank below it; the next tick shows the new person.
        if (person >= population)
        {
            // People are indexed from 0: if person 6 is selected and the population drops to 5,
            // the last one left is index 4. The local copy is changed too, because the program
            // branch below passes it to the panel.
            person = population - 1;
            velloranProcessor.setPersonSelected (person);
        }

        resized();
        panel->resized();
    }

    // The light stays on for four ticks after the last clipped block.
    auto& clipLevel = velloranProcessor.getEngine().clipLevel;

    // The audio thread may raise the level between our read and our write: the exchange then
    // fails and the lowering starts again from the new level, so a clip is never lost.
    auto level = clipLevel.load (std::memory_order_relaxed);

    // A failed exchange puts the level's current value into the local variable, so the next round
    // works from that. After a success, level still holds the value from before the lowering.
    while (level > 0.0f && ! clipLevel.compare_exchange_weak (level, level - 0.25f, std::memory_order_relaxed))
    {
    }

    // level - 0.25 is what was just stored. A level of 0.5 leaves 0.25 and the light stays on; the
    // next tick takes 0.25 down to 0 and turns it off. Ticks that find 0 leave the light alone.
    if (level > 0.0f)
        clipLight.setToggleState (level - 0.25f > 0.0f, juce::dontSendNotification);

    // Reads and clears the flag in one step, so a program loaded just after this is still seen on
    // the next tick.
    if (velloranProcessor.programLoaded.exchange (false))
    {
        resized();
        panel->resized();
        // A new program can leave the selected index as it was, in which case the check for a
        // changed person above does nothing, so the panel is told again here.
        panel->selectPerson (person);
        programNameLabel.setText (velloranProcessor.getCurrentName(), juce::dontSendNotification);
    }
}

//==============================================================================
void VelloranAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    // The attachments fill the knobs while the editor is built; nothing reacts to that.
    if (shownPerson == -1)
        return;

    // Runs for each change the editor hears of, whether it came from the user or through an
    // attachment. Knobs other than the two bounds pass through it without effect.
    keepBoundsInOrder (slider);

    if (plotsOnDisplay (slider))
        panel->resized();
}

// The knob that moved wins and takes the other along: with the upper bound at 0.4, turning the
// lower one to 0.6 sets the upper to 0.6 as well. The pushed knob's own change then comes back
// through here, finds the two equal and stops, so the push does not repeat.
void VelloranAudioProcessorEditor::keepBoundsInOrder (juce::Slider* changedKnob)
{
    const auto lower = lowerBoundKnob.getValue();
    const auto upper = upperBoundKnob.getValue();
    juce::RangedAudioParameter* pushed = nullptr;
    double pushedTo = 0.0;

    if (changedKnob == &lowerBoundKnob && lower > upper)
    {
        pushed = velloranProcessor.getGlobalParameter (GlobalParameter::randUpper);
        pushedTo = lower;
    }
    else if (changedKnob == &upperBoundKnob && upper < lower)
    {
        pushed = velloranProcessor.getGlobalParameter (GlobalParameter::randLower);
        pushedTo = upper;
    }

    // Covers both the usual case, bounds already in order, and a parameter that could not be
    // found.
    if (pushed == nullptr)
        return;

    // The pushed bound is the user's change too: it stays in one gesture while the other knob is
    // held, and its attachment moves its knob along.
    if (pushedBound != pushed)
    {
        endBoundPush();
        pushed->beginChangeGesture();
        pushedBound = pushed;
    }

    // Hosts deal in normalised values, so the bound is converted from the knob's plain value to 0
    // to 1 first.
    pushed->setValueNotifyingHost (pushed->convertTo0to1 ((float) pushedTo));

    // If the changed knob is not being held, no end of a drag will follow for this push, so its
    // gesture is closed at once. While it is held, the gesture stays open until sliderDragEnded.
    if (changedKnob != heldKnob)
        endBoundPush();
}

void VelloranAudioProcessorEditor::sliderDragStarted (juce::Slider* slider)
{
    // Remembered so that keepBoundsInOrder can tell a change made by dragging from one that came
    // any other way.
    heldKnob = slider;
}

void VelloranAudioProcessorEditor::sliderDragEnded (juce::Slider*)
{
    heldKnob = nullptr;
    endBoundPush();
}

void VelloranAudioProcessorEditor::endBoundPush()
{
    // The member is cleared as it is read, so a second call does nothing. Drag end and destructor
    // can both call this, and each begun gesture is still ended once.
    if (auto* parameter = std::exchange (pushedBound, nullptr))
        parameter->endChangeGesture();
}

// True for the two knobs of the shown person that the current axis type plots. With axis type 1
// those are knobs 6 and 3. The comparison is by address, so the same knob of another person does
// not count.
bool VelloranAudioProcessorEditor::plotsOnDisplay (juce::Slider* knob) const
{
    if (shownPerson < 0 || shownPerson >= personKnobGroups.size())
        return false;

    const auto axisType = velloranProcessor.getAxisType();

    // An axis type without a row in the table plots nothing, which also keeps the index below in
    // range.
    if (axisType < 0 || axisType >= (int) plottedKnobs.size())
        return false;

    auto& knobs = personKnobGroups[shownPerson]->knobs;

    for (auto k : plottedKnobs[(size_t) axisType])
        if (knob == &knobs[(size_t) k])
            return true;

    return false;
}

void VelloranAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    // The active and bass cut switches report here too but have no branch, since their attachments
    // set the parameters. The scope switch has already flipped when its click arrives, so the
    // title is worded from the new state.
    if (button == &nextPersonButton)            stepPerson (1);
    else if (button == &previousPersonButton)   stepPerson (-1);
    else if (button == &addPersonButton)        addPerson();
    else if (button == &removePersonButton)     removePerson();
    else if (button == &randomiseButton)        randomise();
    else if (button == &previousProgramButton)  stepProgram (-1);
    else if (button == &nextProgramButton)      stepProgram (1);
    else if (button == &presetsButton)          showProgramMenu();
    else if (button == &scopeSwitch)            updateRandomiseTitle();
}

void VelloranAudioProcessorEditor::labelTextChanged (juce::Label* label)
{
    velloranProcessor.settingsEdited = true;

    if (label == &populationLabel)
    {
        populationTyped();
    }
    else if (label == &personLabel)
    {
        personTyped();
    }
    else if (label == &programNameLabel)
    {
        // A program needs a name: an empty one is refused and the label shows the name again.
        const auto newName = programNameLabel.getText();

        // Trimming is for the test alone: a name of nothing but spaces is refused, while an
        // accepted one is passed on as it was typed.
        if (newName.trim().isNotEmpty())
            velloranProcessor.changeProgramName (velloranProcessor.currentProgram, newName);

        // Reads the name back from the processor, so the label shows what is really stored whether
        // or not the typed name was taken. Without a notification, this does not call the method
        // again.
        programNameLabel.setText (velloranProcessor.getCurrentName(), juce::dontSendNotification);
    }
}

void VelloranAudioProcessorEditor::comboBoxChanged (juce::ComboBox* box)
{
    // The box's attachment has already stored the new axis type, so the people move at once.
    if (box == &displayTypeBox)
        panel->resized();
}

} // namespace velloran
