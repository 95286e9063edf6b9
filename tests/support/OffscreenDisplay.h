#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velloran
{

/** Without an X server the framework knows no screen, and windows that place themselves on one
    (alerts, menus) would find nothing. For offscreen rendering this gives it one plain screen. */
inline void addOffscreenDisplayIfNone()
{
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());

    if (! displays.displays.isEmpty())
        return;

    juce::Displays::Display screen;
    screen.isMain = true;
    screen.totalArea = screen.userArea = { 0, 0, 1920, 1080 };
    screen.scale = 1.0;
    screen.dpi = 96.0;
    displays.displays.add (screen);
}

} // namespace velloran
