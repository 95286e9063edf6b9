// The preset bar: the program arrows, the program name, and the Presets menu with its program
// files; a change of program is asked about first when the settings were edited.

#include "VelloranAudioProcessorEditor.h"


namespace velloran
{

// Returns true at once when nothing was edited or the alert is switched off, so callers can ask
// before a change of program without checking first. Otherwise the user's answer decides.
bool VelloranAudioProcessorEditor::confirmPresetChange()
{
    if (! velloranProcessor.settingsEdited || velloranProcessor.disableAlert != 0)
        return true;

    // A function set in askToDiscardEdits answers in place of the alert box, so it has to return
    // the same answer values.
    const auto answer = askToDiscardEdits != nullptr ? askToDiscardEdits() : showPresetAlert();

    // The choice is kept in the processor and so outlasts this editor: later calls return true at
    // the first test.
    if (answer == answerYesDontAskAgain)
        velloranProcessor.disableAlert = 1;

    // Whatever is neither of the two yes answers counts as no, and the new program is not applied.
    return answer == answerYes || answer == answerYesDontAskAgain;
}

// Passes no callback, so JUCE runs the box modally and the button pressed comes back as the return
// value.
int VelloranAudioProcessorEditor::showPresetAlert()
{
    // Escape answers like the last button.
    return juce::AlertWindow::showYesNoCancelBox (juce::MessageBoxIconType::WarningIcon,
                                                  alertTitle, alertMessage,
                                                  alertYes, alertYesDontAskAgain, alertNo,
                                                  this, nullptr);
}

void VelloranAudioProcessorEditor::stepProgram (int direction)
{
    // The two buttons never re-apply the current program; with none current they start at an end.
    const auto numPrograms = velloranProcessor.getNumPrograms();
    const auto current = velloranProcessor.currentProgram.load();
    // With 8 programs, stepping up from 7 gives 8, which wraps to 0, and stepping down from 0
    // gives -1, which wraps to 7. From -1, up leads to 0 and down gives -2, which becomes 7.
    auto target = current + direction;

    if (direction < 0 && (target < 0 || target >= numPrograms))
        target = numPrograms - 1;
    else if (direction > 0 && (target >= numPrograms || target < 0))
        target = 0;

    if (! confirmPresetChange())
        return;

    velloranProcessor.setCurrentProgram (target);
    // Cleared after the program is applied, so that edits flagged while applying it are dropped as
    // well.
    velloranProcessor.settingsEdited = false;
}

void VelloranAudioProcessorEditor::buildProgramMenu()
{
    // The menus are members that are filled again for each opening; without clearing, their items
    // would pile up.
    presetsMenu.clear();

    // Program 3 gets the id firstPresetItem + 3, and programMenuItemChosen subtracts the offset
    // again. The offset also keeps program 0 away from id 0, which JUCE reserves for a menu closed
    // without a choice.
    for (int program = 0; program < velloranProcessor.getNumPrograms(); ++program)
        presetsMenu.addItem (firstPresetItem + program, velloranProcessor.getProgramName (program), true, false);

    programMenu.clear();
    programMenu.addItem (loadProgramItem, "Load Program", true, false);
    programMenu.addItem (saveProgramItem, "Save Program", true, false);
    programMenu.addSeparator();
    // The submenu is passed by value, so presetsMenu has to be complete by now.
    programMenu.addSubMenu ("Presets:", presetsMenu, true);
}

void VelloranAudioProcessorEditor::showProgramMenu()
{
    buildProgramMenu();

    // If the window closes first, the menu's answer is dropped.
    programMenu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetsButton),
                               juce::ModalCallbackFunction::forComponent (
                                   +[] (int result, VelloranAudioProcessorEditor* editor)
                                   {
                                       if (editor != nullptr)
                                           editor->programMenuItemChosen (result);
                                   },
                                   this));
}

void VelloranAudioProcessorEditor::programMenuItemChosen (int result)
{
    if (result == loadProgramItem)
    {
        openProgramFileChooser != nullptr ? openProgramFileChooser (false) : launchProgramFileChooser (false);
    }
    else if (result == saveProgramItem)
    {
        openProgramFileChooser != nullptr ? openProgramFileChooser (true) : launchProgramFileChooser (true);
    }
    else if (result >= firstPresetItem)
    {
        // With no program current, choosing the current one applies it again and drops the edits.
        velloranProcessor.currentProgram = -1;

        if (confirmPresetChange())
        {
            velloranProcessor.setCurrentProgram (result - firstPresetItem);
            velloranProcessor.settingsEdited = false;
        }
    }

    presetsButton.setState (juce::Button::buttonNormal);
}

void VelloranAudioProcessorEditor::launchProgramFileChooser (bool forSaving)
{
    const auto title = forSaving ? "Please choose the file to SAVE..."
                                 : "Please select the file you want to LOAD...";

    // Held in a member because the dialog is still open when this method returns; a local chooser
    // would be destroyed under it.
    fileChooser = std::make_unique<juce::FileChooser> (title,
                                                       juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                                       "*.pgm", true);

    const auto chooserFlags = forSaving ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                 : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    fileChooser->launchAsync (chooserFlags, [safeThis = juce::Component::SafePointer<VelloranAudioProcessorEditor> (this),
                                      forSaving] (const juce::FileChooser& chooser)
    {
        if (safeThis == nullptr)
            return;

        // A cancelled dialog yields an empty File, which both handlers test for before they read
        // or write a program.
        if (forSaving)
            safeThis->saveProgramFileChosen (chooser.getResult());
        else
            safeThis->loadProgramFileChosen (chooser.getResult());
    });
}

void VelloranAudioProcessorEditor::loadProgramFileChosen (const juce::File& file)
{
    // A missing, unreadable or refused file changes nothing; either way the edits count as handled.
    if (file != juce::File())
        velloranProcessor.loadProgramFile (file);

    repaint();
    velloranProcessor.settingsEdited = false;
}

void VelloranAudioProcessorEditor::saveProgramFileChosen (const juce::File& file)
{
    if (file != juce::File())
        velloranProcessor.saveProgramFile (file);

    velloranProcessor.settingsEdited = false;
}

} // namespace velloran
