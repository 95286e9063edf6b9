#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velloran::EditorResources
{

/** The window artwork's full size: every place in the window is given in these pixels. */
inline constexpr int baseWidth = 1024;
inline constexpr int baseHeight = 712;

inline constexpr int numFigurePictures = 4;

// What the windows share is made once and kept while the plug-in is loaded (until the framework
// shuts down), so a window that opens again finds it ready. Message thread only.

/** The typeface of the embedded Russo One font, one for every window and every font made from it. */
juce::Typeface::Ptr getTypeface();

/** An embedded PNG, decoded once. An image that the module does not carry comes back blank at
    the given size, so the layout never depends on it. */
juce::Image loadImage (const char* resourceName, int width, int height);

/** The image stretched over width × height pixels, drawn exactly as a stretched drawing of the
    image at that size would be. The last few sizes asked for are kept, so a window of the same
    size, opened again or repainted, reuses it. */
juce::Image stretched (const juce::Image& image, int width, int height);

/** Figure picture 0 (at rest) to 3 (the speaking poses), as drawn by the embedded SVG text; each
    call gives a new copy of the picture, which is parsed only once. */
std::unique_ptr<juce::Drawable> createFigurePicture (int index);

} // namespace velloran::EditorResources
