// Renders the plug-in window as a user sees it, offscreen, into PNG files:
//
//     velloran-screenshots <output folder>
//
// The window at its smallest, default and full sizes; another person selected; the crowd of a
// 60-person program; the open program menu; the alert that asks before edits are dropped; a
// knob's value bubble while it is turned; a figure dragged with its two values beside it; and the
// focus ring on a knob reached with the keyboard.

#include "EditorResources.h"
#include "OffscreenDisplay.h"
#include "SyntheticMouse.h"
#include "VelloranAudioProcessorEditor.h"

#include <iostream>

namespace
{

using velloran::VelloranAudioProcessor;
using velloran::VelloranAudioProcessorEditor;
using velloran::mouseEventAt;

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "could not write " << file.getFullPathName() << "\n";
        return false;
    }

    std::cout << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    return true;
}

/** One processor with its window open at a given height, settled as after its first ticks. */
struct OpenWindow
{
    explicit OpenWindow (int height, std::function<void (VelloranAudioProcessor&)> prepare = {})
    {
        if (prepare != nullptr)
            prepare (processor);

        editor.reset (dynamic_cast<VelloranAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        editor->setHeightKeepingAspect (height);
        settle();
    }

    ~OpenWindow()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        editor.reset();
    }

    void settle()
    {
        // Two ticks: one to take the selection and population, one for a selection it moved.
        editor->timerCallback();
        editor->timerCallback();
    }

    juce::Image snapshot()
    {
        return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    }

    VelloranAudioProcessor processor;
    std::unique_ptr<VelloranAudioProcessorEditor> editor;
};

int findProgramWithPopulation (int population)
{
    VelloranAudioProcessor processor;

    for (int program = 0; program < processor.getNumPrograms(); ++program)
    {
        processor.setCurrentProgram (program);

        if (processor.getPopulation() == population)
            return program;
    }

    return -1;
}

/** The alert drawn by the window's own look, over the dimmed window, as the user sees it. */
juce::Image renderAlertOver (OpenWindow& window)
{
    auto image = window.snapshot();
    auto& look = window.editor->getTextLook();

    std::unique_ptr<juce::AlertWindow> alert (look.createAlertWindow (
        VelloranAudioProcessorEditor::alertTitle, VelloranAudioProcessorEditor::alertMessage,
        VelloranAudioProcessorEditor::alertYes, VelloranAudioProcessorEditor::alertYesDontAskAgain,
        VelloranAudioProcessorEditor::alertNo, juce::MessageBoxIconType::WarningIcon, 3, nullptr));
    alert->setLookAndFeel (&look);

    const auto alertImage = alert->createComponentSnapshot (alert->getLocalBounds(), true, 1.0f);
    alert->setLookAndFeel (nullptr);

    juce::Graphics g (image);
    g.fillAll (juce::Colours::black.withAlpha (0.35f));
    g.drawImageAt (alertImage, (image.getWidth() - alertImage.getWidth()) / 2,
                   (image.getHeight() - alertImage.getHeight()) / 2);
    return image;
}

/** The program menu as it opens from the presets button, with its presets submenu beside it. */
juce::Image renderProgramMenuOver (OpenWindow& window)
{
    auto& editor = *window.editor;
    editor.buildProgramMenu();

    const auto showInside = [&editor] (juce::PopupMenu& menu, juce::Rectangle<int> target)
    {
        menu.showMenuAsync (juce::PopupMenu::Options().withParentComponent (&editor)
                                                      .withTargetScreenArea (target));
    };

    // The menu opens from the presets button; the submenu beside it, as when the pointer rests
    // on "Presets:".
    showInside (editor.getProgramMenu(), editor.getButton (VelloranAudioProcessorEditor::Button::presets).getBounds());

    if (auto* menuWindow = editor.getChildren().getLast(); menuWindow != nullptr && menuWindow != &editor.getButton (VelloranAudioProcessorEditor::Button::presets))
    {
        const auto menuArea = menuWindow->getBounds();
        const auto itemHeight = 22;
        showInside (editor.getPresetsMenu(), { menuArea.getRight() - 4, menuArea.getBottom() - itemHeight - 4, 1, itemHeight });
    }

    return window.snapshot();
}

/** The selected person's shift knob being turned up: the bubble above it shows the shift. */
juce::Image renderKnobValue (OpenWindow& window)
{
    auto& editor = *window.editor;
    auto& knob = editor.getPersonKnob (window.processor.getPersonSelected(), 0);
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    const auto up = centre.translated (0.0f, -10.0f);

    knob.mouseDown (mouseEventAt (knob, centre, centre));
    editor.getValueReadout().mouseDown (mouseEventAt (knob, centre, centre));
    knob.mouseDrag (mouseEventAt (knob, up, centre));
    editor.getValueReadout().mouseDrag (mouseEventAt (knob, up, centre));

    auto image = window.snapshot();
    knob.mouseUp (mouseEventAt (knob, up, centre));
    return image;
}

/** The selected person's figure dragged up and to the right, its pan and shift beside it. */
juce::Image renderFigureDrag (OpenWindow& window)
{
    auto& editor = *window.editor;
    auto& panel = editor.getPanel();
    const auto start = panel.getFigure (window.processor.getPersonSelected()).getBounds().getCentre().toFloat();
    const auto to = start.translated (40.0f, -30.0f);

    panel.mouseDown (mouseEventAt (panel, start, start));
    editor.getValueReadout().mouseDown (mouseEventAt (panel, start, start));
    panel.mouseDrag (mouseEventAt (panel, to, start));
    editor.getValueReadout().mouseDrag (mouseEventAt (panel, to, start));

    return window.snapshot();
}

/** The ring around a knob that Tab reached: the reverb's size. */
juce::Image renderFocusRing (OpenWindow& window)
{
    auto& editor = *window.editor;
    editor.getFocusRing().keyboardUsed();
    editor.getFocusRing().follow (&editor.getKnob (VelloranAudioProcessorEditor::Knob::reverbSize));
    return window.snapshot();
}

} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    velloran::addOffscreenDisplayIfNone();

    const auto folder = juce::File::getCurrentWorkingDirectory()
                            .getChildFile (argc > 1 ? juce::String (argv[1]) : juce::String ("build/screenshots"));
    folder.createDirectory();

    auto ok = true;
    const auto save = [&] (const juce::Image& image, const char* name)
    {
        ok = writePng (image, folder.getChildFile (name)) && ok;
    };

    for (auto height : { 356, 474, 712 })
    {
        OpenWindow window (height);
        save (window.snapshot(), ("editor-" + juce::String (window.editor->getWidth()) + "x"
                                  + juce::String (height) + ".png").toRawUTF8());
    }

    {
        OpenWindow window (712, [] (VelloranAudioProcessor& processor)
        {
            processor.setPersonSelected (juce::jmax (0, processor.getPopulation() - 1));
        });
        save (window.snapshot(), "editor-other-person.png");
    }

    if (const auto crowdProgram = findProgramWithPopulation (60); crowdProgram >= 0)
    {
        OpenWindow window (712, [crowdProgram] (VelloranAudioProcessor& processor)
        {
            processor.setCurrentProgram (crowdProgram);
        });
        save (window.snapshot(), "editor-60-people.png");
    }

    {
        OpenWindow window (712);
        save (renderAlertOver (window), "editor-alert.png");
    }

    {
        OpenWindow window (712);
        save (renderProgramMenuOver (window), "editor-program-menu.png");
    }

    {
        OpenWindow window (712, [] (VelloranAudioProcessor& processor)
        {
            processor.setPersonSelected (0);
            processor.getPersonParameter (0, velloran::PersonParameter::pitchShift)->setValueNotifyingHost (0.525f);
        });
        save (renderKnobValue (window), "editor-knob-value.png");
    }

    {
        OpenWindow window (712, [] (VelloranAudioProcessor& processor)
        {
            processor.setPopulation (6);
            processor.setPersonSelected (2);
        });
        save (renderFigureDrag (window), "editor-figure-drag.png");
    }

    {
        OpenWindow window (712);
        save (renderFocusRing (window), "editor-focus-ring.png");
    }

    return ok ? 0 : 1;
}
