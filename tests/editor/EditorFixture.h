#pragma once

#include "EditorResources.h"
#include "SyntheticMouse.h"
#include "VelloranAudioProcessorEditor.h"

#include <gtest/gtest.h>

namespace velloran::test
{

inline void press (juce::Component& component, juce::Point<int> position)
{
    component.mouseDown (mouseEventAt (component, position.toFloat(), position.toFloat()));
}

inline void drag (juce::Component& component, juce::Point<int> from, juce::Point<int> to)
{
    component.mouseDrag (mouseEventAt (component, to.toFloat(), from.toFloat()));
}

/** Paints a component and its children into an image, the way the window would show it. */
inline juce::Image render (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

/** An alert's buttons from left to right. */
inline std::vector<juce::TextButton*> alertButtons (juce::AlertWindow& alert)
{
    std::vector<juce::TextButton*> buttons;

    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.push_back (button);

    std::sort (buttons.begin(), buttons.end(), [] (auto* a, auto* b) { return a->getX() < b->getX(); });
    return buttons;
}

/** Delivers the messages already posted (asynchronous notifications, menu results). */
inline void dispatchPendingMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

using Knob = VelloranAudioProcessorEditor::Knob;
using WindowButton = VelloranAudioProcessorEditor::Button;
using Field = VelloranAudioProcessorEditor::Field;
using Box = VelloranAudioProcessorEditor::Box;

/** A processor with its window open, as a host opens it. */
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override { openEditor(); }
    void TearDown() override { closeEditor(); }

    void openEditor()
    {
        editor.reset (dynamic_cast<VelloranAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
    }

    void closeEditor() { editor.reset(); }

    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            editor->timerCallback();
    }

    /** Brings the window to full size and shows the selected person, as the first tick does. */
    void showAtFullSize()
    {
        editor->setHeightKeepingAspect (EditorResources::baseHeight);
        tick();
    }

    Panel& panel() { return editor->getPanel(); }

    VelloranAudioProcessor processor;
    std::unique_ptr<VelloranAudioProcessorEditor> editor;
};

} // namespace velloran::test
