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
        // X server's focus events come back a little later; they are let through before the test
        // starts, so that none of them lands in the middle of it.
        editor->grabKeyboardFocus();
        settle (300);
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
