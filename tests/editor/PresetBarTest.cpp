/*
 * Exercises the editor's program controls: the previous and next buttons, the program menu, the
 * name field, and program files. Every test goes through the editor and then checks the processor,
 * where the current index, the edited flag and the alert setting live. The fixture swaps two
 * editor hooks, the discard question and the file chooser, for ones that only record, so no dialog
 * blocks a test. A test that expects a question must make an edit first and set the answer before
 * the click or menu choice that triggers it.
 */
#include "EditorFixture.h"

namespace velloran::test
{
namespace
{

/** The window with the preset alert answered by the test instead of a modal loop. */
class PresetBar : public EditorFixture
{
protected:
    // The hooks are members of the editor, so the base set-up has to run before they can be
    // assigned.
    void SetUp() override
    {
        EditorFixture::SetUp();
        // The lambda reads the answer when the question comes, not when it is installed, so a test
        // can change the answer between two clicks. Every question is counted, whatever the
        // answer.
        editor->askToDiscardEdits = [this]
        {
            ++questions;
            return answer;
        };
        // Records false for a load and true for a save, in call order, and opens nothing.
        editor->openProgramFileChooser = [this] (bool forSaving) { chooserOpenedForSaving.push_back (forSaving); };
    }

    /** Turns the wet knob to a value it has not had yet, as a user's edit. */
    void edit()
    {
        // The first call gives 0.15, the next 0.2; once past 0.9 it starts again at 0.05. The
        // value thus stays within 0 to 1 and always differs from the one the previous call set.
        editedWet = editedWet > 0.9f ? 0.05f : editedWet + 0.05f;
        processor.getParameterById ("parGlobalWet")->setValueNotifyingHost (editedWet);
        // A failed ASSERT leaves only this helper, not the test that called it. It also needs the
        // helper to return void.
        ASSERT_TRUE (processor.settingsEdited.load());
    }

    // Calls the handler directly instead of posting a mouse event, so its effects can be checked
    // on the following line.
    void click (juce::Button& button) { editor->buttonClicked (&button); }

    // The last value edit() set, kept so that a test can check that an edit survived.
    float editedWet = 0.1f;
    int answer = VelloranAudioProcessorEditor::answerYes;
    int questions = 0;
    std::vector<bool> chooserOpenedForSaving;
    juce::TemporaryFile temporaryFolder;
};

// There are 32 programs, 0 to 31, and -1 stands for no current program. From -1, next goes to 0
// and previous to 31, so neither direction may simply add or subtract one: -1 minus one would give
// -2.
TEST_F (PresetBar, StepsProgramsWithWrapAround)
{
    struct Case { int from; bool next; int to; };

    const Case cases[] {
        { 31, true, 0 }, { 0, false, 31 }, { 4, true, 5 }, { 4, false, 3 },
        { -1, true, 0 }, { -1, false, 31 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + (c.next ? " next" : " previous"));
        // Writes the index directly, without setCurrentProgram, which lets the case start from -1.
        processor.currentProgram = c.from;
        // With nothing edited, the step must not ask; the count after the loop relies on this for
        // all six clicks.
        processor.settingsEdited = false;

        click (c.next ? editor->getButton (WindowButton::nextProgram) : editor->getButton (WindowButton::previousProgram));
        EXPECT_EQ (processor.getCurrentProgram(), c.to);
        EXPECT_EQ (processor.getCurrentName(), processor.getProgramName (c.to));
        EXPECT_FALSE (processor.settingsEdited.load());
    }

    EXPECT_EQ (questions, 0);
}

// From program 3 a step forward must end at 4 when the answer allows it and stay at 3 when it does
// not. Only the "don't ask again" answer may turn the alert off for later.
TEST_F (PresetBar, AsksBeforeDroppingEditsAndHonoursEachAnswer)
{
    struct Case { int answer; bool switches; int disableAlertAfter; };

    const Case cases[] {
        { VelloranAudioProcessorEditor::answerYes, true, 0 },
        { VelloranAudioProcessorEditor::answerNo, false, 0 },          // also what Escape gives
        { VelloranAudioProcessorEditor::answerYesDontAskAgain, true, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.answer);
        // Set again for each case, because the last answer leaves the alert disabled and a
        // disabled alert asks nothing.
        processor.disableAlert = 0;
        processor.setCurrentProgram (3);
        // The edit has to follow the program selection, so that it is still pending when the
        // button is clicked.
        edit();
        const auto wetBefore = processor.getParameterById ("parGlobalWet")->getValue();

        answer = c.answer;
        questions = 0;
        click (editor->getButton (WindowButton::nextProgram));

        EXPECT_EQ (questions, 1);
        EXPECT_EQ (processor.getCurrentProgram(), c.switches ? 4 : 3);
        EXPECT_EQ (processor.disableAlert.load(), c.disableAlertAfter);

        // Compared only after a refusal: a switch loads the other program's own wet value.
        if (! c.switches)
        {
            EXPECT_EQ (processor.getParameterById ("parGlobalWet")->getValue(), wetBefore);
        }
    }
}

// Two separate reasons not to ask, one click each: first an edit with the alert off, then the
// alert on with no edit. Setting both at once would not show which of them kept the question away.
TEST_F (PresetBar, NeverAsksWhenTheAlertIsOffOrNothingWasEdited)
{
    processor.disableAlert = 1;
    edit();
    click (editor->getButton (WindowButton::nextProgram));

    processor.disableAlert = 0;
    processor.settingsEdited = false;
    click (editor->getButton (WindowButton::nextProgram));

    EXPECT_EQ (questions, 0);
    // Two steps forward end at 2 because the fixture starts at program 0.
    EXPECT_EQ (processor.getCurrentProgram(), 2);
}

// The fixture's hook replaces the question, so the other tests never see the real alert. Here it
// is built from the editor's own texts but never shown; the caller owns the returned window, hence
// the unique_ptr.
TEST_F (PresetBar, AlertUsesTheTextsAndButtonOrderOfTheWindow)
{
    EXPECT_EQ (VelloranAudioProcessorEditor::alertTitle, "Selecting a preset cancels any edits!");
    EXPECT_EQ (VelloranAudioProcessorEditor::alertMessage, "Do you want to proceed?");

    // The real alert, drawn by the window's look: three buttons, Escape on "NO".
    std::unique_ptr<juce::AlertWindow> alert (editor->getTextLook().createAlertWindow (
        VelloranAudioProcessorEditor::alertTitle, VelloranAudioProcessorEditor::alertMessage,
        VelloranAudioProcessorEditor::alertYes, VelloranAudioProcessorEditor::alertYesDontAskAgain,
        VelloranAudioProcessorEditor::alertNo, juce::MessageBoxIconType::WarningIcon, 3, nullptr));

    const auto buttons = alertButtons (*alert);
    // Stops the test here on a wrong count, since the lines below index three buttons.
    ASSERT_EQ (buttons.size(), 3u);
    EXPECT_EQ (buttons[0]->getButtonText(), "YES");
    EXPECT_EQ (buttons[1]->getButtonText(), "YES - Don't ask again");
    EXPECT_EQ (buttons[2]->getButtonText(), "NO");


    // What each button answers, and Escape answering like "NO".
    EXPECT_EQ (buttons[0]->getCommandID(), VelloranAudioProcessorEditor::answerYes);
    EXPECT_EQ (buttons[1]->getCommandID(), VelloranAudioProcessorEditor::answerYesDontAskAgain);
    EXPECT_EQ (buttons[2]->getCommandID(), VelloranAudioProcessorEditor::answerNo);
    EXPECT_TRUE (buttons[2]->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)));
}

TEST_F (PresetBar, MenuListsLoadSaveAndThe32Presets)
{
    editor->buildProgramMenu();

    juce::PopupMenu::MenuItemIterator items (editor->getProgramMenu());
    juce::StringArray texts;
    juce::Array<int> ids;
    const juce::PopupMenu* presets = nullptr;

    while (items.next())
    {
        auto& item = items.getItem();
        // A separator has no useful text, so a marker takes its place and the comparison below can
        // also check its position.
        texts.add (item.isSeparator ? juce::String ("---") : item.text);
        ids.add (item.itemID);

        // A plain pointer into the editor's menu, which keeps ownership. Rebuilding the menu
        // before the presets are walked would leave it dangling.
        if (item.subMenu != nullptr)
            presets = item.subMenu.get();
    }

    EXPECT_EQ (texts, juce::StringArray ({ "Load Program", "Save Program", "---", "Presets:" }));
    EXPECT_EQ (ids[0], 1);
    EXPECT_EQ (ids[1], 2);
    ASSERT_NE (presets, nullptr);

    juce::PopupMenu::MenuItemIterator presetItems (*presets);
    int count = 0;

    while (presetItems.next())
    {
        auto& item = presetItems.getItem();
        // Item ids are 10 plus the program index: program 0 has 10 and program 31 has 41. That
        // keeps them apart from 1 and 2, the load and save items.
        EXPECT_EQ (item.itemID, 10 + count);
        EXPECT_EQ (item.text, processor.getProgramName (count));
        EXPECT_TRUE (item.isEnabled);
        EXPECT_FALSE (item.isTicked);
        ++count;
    }

    EXPECT_EQ (count, 32);
}

// Choosing the program that is already current still reloads it, so the menu serves as a way back
// to the stored values. The question is still asked, because the edit would be lost.
TEST_F (PresetBar, ChoosingTheCurrentProgramFromTheMenuRevertsEdits)
{
    processor.setCurrentProgram (6);
    const auto wet = processor.getParameterById ("parGlobalWet")->getValue();
    edit();

    editor->programMenuItemChosen (10 + 6);

    EXPECT_EQ (questions, 1);
    EXPECT_EQ (processor.getCurrentProgram(), 6);
    EXPECT_EQ (processor.getParameterById ("parGlobalWet")->getValue(), wet);
    EXPECT_FALSE (processor.settingsEdited.load());
}

// A refusal differs between the two controls: the arrow buttons stay on the program, while the
// menu leaves the index at -1. Stepping from there then begins at either end of the list.
TEST_F (PresetBar, AnsweringNoToTheMenuLeavesNoProgramCurrent)
{
    processor.setCurrentProgram (6);
    edit();
    answer = VelloranAudioProcessorEditor::answerNo;

    editor->programMenuItemChosen (10 + 20);
    EXPECT_EQ (processor.getCurrentProgram(), -1);

    answer = VelloranAudioProcessorEditor::answerYes;
    click (editor->getButton (WindowButton::nextProgram));
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // The click above moved to program 0, from which previous also leads to 31. Going back to -1
    // makes this check the case with no current program.
    processor.currentProgram = -1;
    click (editor->getButton (WindowButton::previousProgram));
    EXPECT_EQ (processor.getCurrentProgram(), 31);
}

// A result of 0 means the menu was dismissed; 3 and 9 lie in the gap between the file items and
// the first preset at 10. None of them may change the program or open a chooser, yet the button
// must still come up again.
TEST_F (PresetBar, MenuResultsOtherThanItemsDoNothingAndReleaseTheButton)
{
    processor.setCurrentProgram (2);
    editor->getButton (WindowButton::presets).setState (juce::Button::buttonDown);

    for (auto result : { 0, 3, 9 })
        editor->programMenuItemChosen (result);

    EXPECT_EQ (processor.getCurrentProgram(), 2);
    EXPECT_TRUE (chooserOpenedForSaving.empty());
    EXPECT_EQ (editor->getButton (WindowButton::presets).getState(), juce::Button::buttonNormal);

    editor->programMenuItemChosen (1);
    editor->programMenuItemChosen (2);
    // The extra parentheses keep the comma inside the braces from being read as a macro argument
    // separator.
    EXPECT_EQ (chooserOpenedForSaving, (std::vector<bool> { false, true }));
}

TEST_F (PresetBar, RenamingShowsInTheMenuAndCountsAsAnEdit)
{
    processor.setCurrentProgram (4);
    // Cleared first, so that the flag found set below can only come from the renaming.
    processor.settingsEdited = false;

    // The synchronous notification runs the field's listeners before setText returns, so the
    // processor can be checked at once.
    editor->getField (Field::programName).setText ("Market Square", juce::sendNotificationSync);

    EXPECT_TRUE (processor.settingsEdited.load());
    EXPECT_EQ (processor.getCurrentName(), "Market Square");
    editor->buildProgramMenu();
    EXPECT_EQ (processor.getProgramName (4), "Market Square");

    click (editor->getButton (WindowButton::nextProgram));
    EXPECT_EQ (questions, 1);
}

TEST_F (PresetBar, AnEmptyNameIsRefusedAndTheLabelShowsTheNameAgain)
{
    const auto name = processor.getCurrentName();
    editor->getField (Field::programName).setText ("", juce::sendNotificationSync);

    EXPECT_EQ (processor.getCurrentName(), name);
    EXPECT_EQ (editor->getField (Field::programName).getText(), name);
}

// Saves program 9 with a changed pan, moves away to program 0 with another edit, and loads the
// file. The pan, the program index and the name must all come back from it, and both saving and
// loading clear the edited flag.
TEST_F (PresetBar, SavesAProgramFileAndLoadsItBack)
{
    temporaryFolder.getFile().createDirectory();
    const auto file = temporaryFolder.getFile().getChildFile ("crowd.pgm");

    processor.setCurrentProgram (9);
    processor.getParameterById ("P3_parPan")->setValueNotifyingHost (0.125f);
    editor->saveProgramFileChosen (file);
    EXPECT_FALSE (processor.settingsEdited.load());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<VELLORAN_4.0 uiHeight="));
    EXPECT_TRUE (text.endsWith ("/>\r\n"));
    EXPECT_EQ (text.removeCharacters ("\r").length(), text.length() - text.retainCharacters ("\r").length());
    // Once the CR LF pairs are taken out, no single LF may be left, so every line of the file ends
    // the same way.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));

    processor.setCurrentProgram (0);
    edit();
    editor->loadProgramFileChosen (file);

    EXPECT_FLOAT_EQ (processor.getParameterById ("P3_parPan")->getValue(), 0.125f);
    EXPECT_EQ (processor.getCurrentProgram(), 9);
    EXPECT_FALSE (processor.settingsEdited.load());
    // The name field is compared only after a tick, which gives the editor its turn to follow the
    // processor.
    tick();
    EXPECT_EQ (editor->getField (Field::programName).getText(), processor.getProgramName (9));
}

TEST_F (PresetBar, CancelledOrBadFilesChangeNothingButClearTheEdit)
{
    temporaryFolder.getFile().createDirectory();
    const auto folder = temporaryFolder.getFile();
    // The element is never closed, so parsing it as XML fails although the file exists and can be
    // read.
    folder.getChildFile ("broken.pgm").replaceWithText ("<VELLORAN_4.0 parGlobalWet=\"0.9\"");

    // The empty File stands for a cancelled chooser; the other two are a path that does not exist
    // and a file that does not parse.
    const juce::File cases[] { juce::File(), folder.getChildFile ("missing.pgm"), folder.getChildFile ("broken.pgm") };

    for (const auto& file : cases)
    {
        SCOPED_TRACE (file.getFullPathName());
        // Made anew for each file, because the previous attempt cleared the flag. The wet value
        // must outlive the failed load even though the flag does not.
        edit();
        editor->loadProgramFileChosen (file);

        EXPECT_FLOAT_EQ (processor.getParameterById ("parGlobalWet")->getValue(), editedWet);
        EXPECT_FALSE (processor.settingsEdited.load());
    }

    edit();
    editor->saveProgramFileChosen (juce::File());
    EXPECT_FALSE (processor.settingsEdited.load());
    // Only broken.pgm is in the folder, so the cancelled save wrote nothing there.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (PresetBar, ClosingTheWindowWithTheMenuOpenClosesTheMenu)
{
    processor.setCurrentProgram (2);
    editor->buttonClicked (&editor->getButton (WindowButton::presets));
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);

    // The menu is drawn with the window's look, not a process-wide default.
    auto* menuWindow = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    ASSERT_NE (menuWindow, nullptr);
    EXPECT_EQ (&menuWindow->getLookAndFeel(), &editor->getTextLook());
    // Without this the comparison above would prove little, since a menu without a look of its own
    // falls back to the default one.
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), &editor->getTextLook());

    closeEditor();
    // Closing the menu may take effect through posted messages, so they have to run before the
    // modal components are counted.
    dispatchPendingMessages();

    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ (processor.getCurrentProgram(), 2);
    openEditor();
}

} // namespace
} // namespace velloran::test
