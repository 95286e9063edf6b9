#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velloran
{

/** The ring around the control that has the keyboard focus: a circle around a knob's well, a
    rounded frame around anything else. It shows only while the keyboard is in use, so a mouse
    user never sees it; a click anywhere in the window puts it away until the next key. */
class FocusRing : public juce::Component,
                  private juce::FocusChangeListener
{
public:
    explicit FocusRing (juce::Component& windowToWatch);
    ~FocusRing() override;

    /** The window calls this when a key moved the focus or turned a control. */
    void keyboardUsed();

    /** Puts the ring around the focused control, or away. */
    void update();

    /** Puts the ring around the window's control that holds this focused component. */
    void follow (juce::Component* focusedComponent);

    /** The window's scale, for the ring's thickness and margin. */
    void setScale (float newScale) { scale = newScale; update(); }

    /** The window's control the ring surrounds, or nullptr while it is hidden. */
    juce::Component* getTarget() const noexcept { return isVisible() ? target.getComponent() : nullptr; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;

    static constexpr juce::uint32 ringColour = 0xffdaa520;

private:
    void globalFocusChanged (juce::Component* focusedComponent) override;
    juce::Component* windowControlOf (juce::Component* component) const;

    juce::Component& window;
    juce::Component::SafePointer<juce::Component> target;
    bool keyboardInUse = false;
    bool round = false;
    float scale = 1.0f;
    float paintedScale = 1.0f;
};

} // namespace velloran
