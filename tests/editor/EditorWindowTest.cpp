/*
 * Checks the plugin window against the processor it shows: its size and limits, where controls
 * land, how knobs and parameters follow each other, and what a timer tick brings over. The fixture
 * opens the window before a test but does not tick it, so a test typically changes the processor,
 * calls tick() and then reads the window. A tick is a direct call on the test's thread, which lets
 * a test pin down how many ticks a change takes. Sizes derive from artwork of 1024 by 712.
 */
#include "EditorFixture.h"

#include <thread>

namespace velloran::test
{
namespace
{

using Editor = EditorFixture;

TEST_F (Editor, IsTheWindowTheProcessorCreates)
{
    EXPECT_EQ (processor.getActiveEditor(), editor.get());
    EXPECT_TRUE (processor.hasEditor());
}

// The width is the height times 1024 / 712, cut to a whole number: 474 gives 681.7 and so 681.
TEST_F (Editor, OpensAt681By474WithoutAStoredHeight)
{
    EXPECT_EQ (editor->getWidth(), 681);
    EXPECT_EQ (editor->getHeight(), 474);
}

TEST_F (Editor, OpensAtAStoredHeightBelowTheLimitsWithTheArtworksAspect)
{
    // The window has to close first, because createEditorIfNeeded() hands back an editor that is
    // still open, and the stored height would meet no new window. 50 lies below the resize minimum
    // of 356 and is still taken as it is; the width of 71.9 is cut to 71.
    closeEditor();
    processor.uiHeight = 50;
    openEditor();

    EXPECT_EQ (editor->getWidth(), 71);
    EXPECT_EQ (editor->getHeight(), 50);
}

TEST_F (Editor, HoldsAForgedHugeStoredHeightAtFullSize)
{
    closeEditor();
    // Unlike the lower limit, the upper one does apply to a stored height: a million is held at
    // 712.
    processor.uiHeight = 1000000;
    openEditor();

    EXPECT_EQ (editor->getWidth(), 1024);
    EXPECT_EQ (editor->getHeight(), 712);
}

TEST_F (Editor, ResizeLimitsKeepTheAspectBetweenHalfAndFullSize)
{
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);

    EXPECT_EQ (constrainer->getMinimumWidth(), 512);
    EXPECT_EQ (constrainer->getMinimumHeight(), 356);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1024);
    EXPECT_EQ (constrainer->getMaximumHeight(), 712);
    // The expected ratio is divided in float and then widened. A division in double would differ
    // from it by far more than the few units in the last place that EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), (double) (1024.0f / 712.0f));
    EXPECT_TRUE (editor->isResizable());
}

// Places are full-size artwork pixels, multiplied by the scale and then rounded. At 474 the scale
// is 681 / 1024 = 0.665, so the wet knob's 942.5 becomes 626.8 and lands at 627, and its size of
// 53 becomes 35.2 and lands at 35.
TEST_F (Editor, PlacesControlsByRoundingTheScaledArtworkPlaces)
{
    struct Case
    {
        int height;
        juce::Rectangle<int> wet, dry, firstPersonKnob, crowdDisplay;
    };

    // Halves round to even: 942.5 gives 942, 839.5 gives 840, 139.5 gives 140, 26.5 gives 26.
    const Case cases[] {
        { 356, { 471, 263, 26, 26 }, { 420, 263, 26, 26 }, { 302, 70, 26, 26 }, { 3, 3, 278, 220 } },
        { 474, { 627, 350, 35, 35 }, { 558, 350, 35, 35 }, { 402, 93, 35, 35 }, { 4, 4, 370, 292 } },
        { 712, { 942, 526, 53, 53 }, { 840, 526, 53, 53 }, { 604, 140, 53, 53 }, { 6, 6, 556, 439 } },
    };

    processor.setPersonSelected (0);
    tick();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        editor->setHeightKeepingAspect (c.height);

        EXPECT_EQ (editor->getKnob (Knob::wet).getBounds(), c.wet);
        EXPECT_EQ (editor->getKnob (Knob::dry).getBounds(), c.dry);
        EXPECT_EQ (editor->getPersonKnob (0, 0).getBounds(), c.firstPersonKnob);
        EXPECT_EQ (panel().getBounds(), c.crowdDisplay);
        // The scale comes from the width. At height 474 that is 0.6650, while 474 / 712 would give
        // 0.6657, because the width was cut.
        EXPECT_FLOAT_EQ (panel().scale, (float) editor->getWidth() / 1024.0f);
    }
}

TEST_F (Editor, BuildsEveryKnobAndAttachment)
{
    // With eight knobs in a group, sixty groups take 480 of the 490 slider attachments and leave
    // ten for the window's other knobs.
    EXPECT_EQ (editor->getNumPersonKnobGroups(), 60);
    const auto attachments = editor->getAttachmentCounts();
    EXPECT_EQ (attachments.sliders, 490);
    EXPECT_EQ (attachments.comboBoxes, 1);
    EXPECT_EQ (attachments.buttons, 3);

    // The knobs follow their parameters: the last person's gain knob is bound to "P59_parGain".
    processor.getParameterById ("P59_parGain")->setValueNotifyingHost (0.25f);
    // No message loop runs after the parameter is set, so the knob has to follow within the call
    // itself.
    EXPECT_DOUBLE_EQ (editor->getPersonKnob (59, 7).getValue(), 0.25);

    // The other direction, from knob to parameter. The synchronous notification makes sure the
    // attachment has heard the change before the next line reads it.
    editor->getKnob (Knob::wet).setValue (0.75, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.getParameterById ("parGlobalWet")->getValue(), 0.75f);
}

TEST_F (Editor, ShowsOnlyTheSelectedPersonsKnobsFromTheFirstTick)
{
    // Lists the people with at least one visible knob. A stray knob left over from another person
    // would add a second entry and fail the comparisons below.
    const auto visibleGroups = [this]
    {
        juce::Array<int> groups;

        for (int person = 0; person < editor->getNumPersonKnobGroups(); ++person)
            for (int k = 0; k < VelloranAudioProcessorEditor::numPersonKnobs; ++k)
                if (editor->getPersonKnob (person, k).isVisible())
                    groups.addIfNotAlreadyThere (person);

        return groups;
    };

    processor.setPopulation (20);
    processor.setPersonSelected (7);
    // Selecting a person does not touch the window by itself: until the first tick no group is
    // visible and the shown person is -1.
    EXPECT_TRUE (visibleGroups().isEmpty());
    EXPECT_EQ (editor->getShownPerson(), -1);

    tick();
    EXPECT_EQ (visibleGroups(), juce::Array<int> { 7 });
    // People are counted from 0 in the code and from 1 in the field, so person 7 reads "8".
    EXPECT_EQ (editor->getField (Field::person).getText(), "8");
    EXPECT_EQ (editor->getField (Field::population).getText(), "20");
    EXPECT_TRUE (panel().getFigure (7).speaking);

    processor.setPersonSelected (12);
    tick();
    EXPECT_EQ (visibleGroups(), juce::Array<int> { 12 });
    EXPECT_FALSE (panel().getFigure (7).speaking);
    EXPECT_TRUE (panel().getFigure (12).speaking);
}

TEST_F (Editor, SelectedPersonSixtyTouchesNothing)
{
    // Valid people are 0 to 59, so a selection of 60 points one past the last. Everyone stands in
    // the middle of the field, which keeps the press at (1, 1) clear of the figures.
    showAtFullSize();
    processor.setPopulation (60);

    for (int person = 0; person < 60; ++person)
        processor.setPersonPosition (person, { 0.5f, 0.5f });

    // Automation reaches the top of the range after the window took the population.
    tick();
    // The population must have been taken by an earlier tick. A tick that finds a new population
    // pulls a selection beyond it back, and 60 would not survive to be tested.
    processor.setPersonSelected (60);
    tick();

    EXPECT_EQ (editor->getField (Field::person).getText(), "61");

    for (int person = 0; person < editor->getNumPersonKnobGroups(); ++person)
        for (int k = 0; k < VelloranAudioProcessorEditor::numPersonKnobs; ++k)
            EXPECT_FALSE (editor->getPersonKnob (person, k).isVisible());

    // Painting, pressing the empty field and dragging have no figure to act on.
    render (*editor);
    press (panel(), { 1, 1 });
    drag (panel(), { 1, 1 }, { 40, 40 });
    EXPECT_EQ (processor.getPersonSelected(), 60);

    for (int person = 0; person < 3; ++person)
        EXPECT_EQ (processor.getPersonPosition (person), juce::Point<float> (0.5f, 0.5f));
}

TEST_F (Editor, TimerCatchesUpWithAPopulationBelowTheSelection)
{
    processor.setPopulation (10);
    processor.setPersonSelected (7);
    tick();

    // Catching up takes two ticks. The first moves the selection to the last remaining person, 5 -
    // 1 = 4, and hides the figures from 5 up, but still shows the knobs of person 7. The second
    // swaps the knobs.
    processor.setPopulation (5);
    tick();
    EXPECT_EQ (processor.getPersonSelected(), 4);
    EXPECT_EQ (editor->getField (Field::population).getText(), "5");
    EXPECT_EQ (editor->getShownPerson(), 7);
    EXPECT_FALSE (panel().getFigure (5).isVisible());

    tick();
    EXPECT_EQ (editor->getShownPerson(), 4);
    EXPECT_EQ (editor->getField (Field::person).getText(), "5");
    EXPECT_TRUE (editor->getPersonKnob (4, 0).isVisible());
    EXPECT_FALSE (editor->getPersonKnob (7, 0).isVisible());
}

TEST_F (Editor, ClipLightGoesOutAtTheFourthTickAfterTheLastClip)
{
    processor.getEngine().clipLevel = 1.0f;

    std::vector<bool> lit;

    for (int i = 0; i < 5; ++i)
    {
        tick();
        lit.push_back (editor->getButton (WindowButton::clipLight).getToggleState());
    }

    // The level is set once and no audio runs, so the first tick lights the light, two more keep
    // it lit and the fourth puts it out. The zero level afterwards can only come from the ticks,
    // which reset what they have read.
    EXPECT_EQ (lit, (std::vector<bool> { true, true, true, false, false }));
    EXPECT_FLOAT_EQ (processor.getEngine().clipLevel.load(), 0.0f);
}

TEST_F (Editor, ClipLightLightsWhenAFullScaleSampleLeavesTheProcessor)
{
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    buffer.clear();
    buffer.setSample (0, 10, 1.0f);
    // Dry at full lets the single sample of 1.0 through to the output, where exactly full scale
    // already has to count as a clip.
    processor.getParameterById ("parGlobalDry")->setValueNotifyingHost (1.0f);
    processor.processBlock (buffer, midi);

    tick();
    EXPECT_TRUE (editor->getButton (WindowButton::clipLight).getToggleState());
}

TEST_F (Editor, RestoredStateResizesTheOpenWindowOnlyAbove100)
{
    const auto restoreWithHeight = [this] (int height)
    {
        // The rest of the state is the processor's own, so the height is the one thing that
        // differs when it is restored.
        juce::XmlElement settings ("VELLORAN_4.0");
        processor.writeStateToXml (settings);
        settings.setAttribute ("uiHeight", height);
        processor.setStateFromXml (&settings);
    };

    restoreWithHeight (100);
    EXPECT_EQ (editor->getHeight(), 474);

    // On the message thread the resize happens within the call, without a tick. 101 is accepted
    // although dragging stops at 356; the width is 145.3 cut to 145.
    restoreWithHeight (101);
    EXPECT_EQ (editor->getHeight(), 101);
    EXPECT_EQ (editor->getWidth(), 145);
}

TEST_F (Editor, StateRestoredOnAnotherThreadResizesOnTheMessageThread)
{
    juce::XmlElement settings ("VELLORAN_4.0");
    processor.writeStateToXml (settings);
    settings.setAttribute ("uiHeight", 600);

    std::thread hostThread ([&] { processor.setStateFromXml (&settings); });
    // Joining first means the state is completely restored, so an unchanged height shows that the
    // resize was left for later.
    hostThread.join();
    EXPECT_EQ (editor->getHeight(), 474);

    // Nothing is posted: a host taking the view down meanwhile must not get a resize request.
    dispatchPendingMessages();
    EXPECT_EQ (editor->getHeight(), 474);

    // The tick, which runs on the message thread, picks the waiting height up.
    tick();
    EXPECT_EQ (editor->getHeight(), 600);
    EXPECT_EQ (editor->getWidth(), 862);
}

TEST_F (Editor, RecordsItsHeightOnlyOnceVisible)
{
    editor->setHeightKeepingAspect (600);
    // The fixture's window is still hidden here, so its resize leaves the stored height at 0. The
    // later height differs from 600 so that the two cannot be confused.
    EXPECT_EQ (processor.uiHeight.load(), 0);

    editor->setVisible (true);
    editor->setHeightKeepingAspect (500);
    EXPECT_EQ (processor.uiHeight.load(), 500);
}

TEST_F (Editor, ShowsTheLoadedProgramsNameAtTheNextTick)
{
    processor.setCurrentProgram (5);
    const auto name = processor.getProgramName (5);
    // Loading raises the flag and the tick that copies the name lowers it again, so one load is
    // handled once.
    ASSERT_TRUE (processor.programLoaded.load());

    tick();
    EXPECT_EQ (editor->getField (Field::programName).getText(), name);
    EXPECT_FALSE (processor.programLoaded.load());
}

TEST_F (Editor, EachWindowKeepsItsOwnLookAndLeavesTheDefaultAlone)
{
    // Two windows in one process, as two instances in a host (or a window beside the
    // Standalone's frame): closing one must not restyle the other or the rest of the process.
    auto* const processDefault = &juce::LookAndFeel::getDefaultLookAndFeel();
    // The fixture's window is already open, so this also shows that opening it left the process's
    // default look in place.
    EXPECT_EQ (dynamic_cast<EditorTextButton*> (processDefault), nullptr);

    VelloranAudioProcessor secondProcessor;
    std::unique_ptr<VelloranAudioProcessorEditor> second (
        dynamic_cast<VelloranAudioProcessorEditor*> (secondProcessor.createEditorIfNeeded()));
    ASSERT_NE (second, nullptr);

    const auto drawnByOwnLook = [] (VelloranAudioProcessorEditor& window)
    {
        auto* look = &window.getTextLook();
        return &window.getLookAndFeel() == look
            && &window.getField (Field::programName).getLookAndFeel() == look
            && &window.getBox (Box::displayType).getLookAndFeel() == look
            && &window.getButton (WindowButton::presets).getLookAndFeel() == look;
    };

    EXPECT_TRUE (drawnByOwnLook (*editor));
    EXPECT_TRUE (drawnByOwnLook (*second));
    EXPECT_NE (&editor->getTextLook(), &second->getTextLook());
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), processDefault);

    closeEditor();
    EXPECT_TRUE (drawnByOwnLook (*second));
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), processDefault);
    // Painting after the first window has gone would expose a look that the second still borrowed
    // from it.
    render (*second);

    // The alert that asks before edits are dropped is drawn with the window's look too.
    std::unique_ptr<juce::AlertWindow> alert (second->getTextLook().createAlertWindow (
        VelloranAudioProcessorEditor::alertTitle, VelloranAudioProcessorEditor::alertMessage,
        VelloranAudioProcessorEditor::alertYes, VelloranAudioProcessorEditor::alertYesDontAskAgain,
        VelloranAudioProcessorEditor::alertNo, juce::MessageBoxIconType::WarningIcon, 3, second.get()));
    EXPECT_EQ (&alert->getLookAndFeel(), &second->getTextLook());
    // The alert draws with the window's look, so it has to be destroyed before the window that
    // owns that look.
    alert.reset();

    second.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), processDefault);
    // With both windows gone, the first processor must still be able to open a new one.
    openEditor();
}

TEST_F (Editor, PaintsTheArtworkAndTheControlsAtEverySize)
{
    for (auto height : { 356, 474, 712 })
    {
        editor->setHeightKeepingAspect (height);
        tick();
        const auto image = render (*editor);

        EXPECT_EQ (image.getWidth(), editor->getWidth());
        // The background covers the whole window: no transparent corner.
        EXPECT_EQ (image.getPixelAt (image.getWidth() - 1, image.getHeight() - 1).getAlpha(), 255);
    }
}

} // namespace
} // namespace velloran::test
