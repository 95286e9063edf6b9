#pragma once

#include "EditorFixture.h"

namespace velloran::test
{

/** The window in a real window on an X display, as a host shows it: the framework only gives
    keyboard focus and screen-reader handlers to components that are on the screen. Keys go in
    through the window's peer, the way the system delivers them. */
class DesktopEditorFixture : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        editor->setHeightKeepingAspect (EditorResources::baseHeight);
        editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        settle (300);
        tick();

        // A click on the window's background gives it the keyboard, as it would in a host. The
        // X server answers with a FocusIn event some time later, and the window hands the
        // keyboard to its top component when it handles it: arriving in the middle of a test, it
        // would take the focus from the control under test. So the focus is dropped here and the
        // test starts only once that event has given it back to the window.
        editor->grabKeyboardFocus();
        juce::Component::unfocusAllComponents();
        waitForFocusOn (*editor);

        if (focused() != editor.get())
            editor->grabKeyboardFocus();
    }

    void waitForFocusOn (juce::Component& component)
    {
        // A pending X event is only read when more arrive: a repaint makes some.
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;

        while (focused() != &component && juce::Time::getMillisecondCounter() < deadline)
        {
            component.repaint();
            settle (20);
        }
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        settle();
        EditorFixture::TearDown();
    }

    static void settle (int milliseconds = 60)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    void pressKey (const juce::KeyPress& key)
    {
        auto* target = juce::Component::getCurrentlyFocusedComponent();
        auto* peer = target != nullptr && target->getPeer() != nullptr ? target->getPeer() : editor->getPeer();
        ASSERT_NE (peer, nullptr);
        peer->handleKeyPress (key);
        settle (20);
    }

    void pressKey (int code, juce::ModifierKeys mods = {}) { pressKey (juce::KeyPress (code, mods, 0)); }

    void type (const juce::String& text)
    {
        for (auto character : text)
            pressKey (juce::KeyPress (0, {}, character));
    }

    static juce::Component* focused() { return juce::Component::getCurrentlyFocusedComponent(); }
};

} // namespace velloran::test
