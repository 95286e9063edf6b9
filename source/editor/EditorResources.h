#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velloran::EditorResources
{

/** The window artwork's full size: every place in the window is given in these pixels. */
inline constexpr int baseWidth = 1024;
inline constexpr int baseHeight = 712;

inline constexpr int numFigurePictures = 4;

/** A typeface made from the embedded Russo One font. */
juce::Typeface::Ptr createTypeface();

/** An embedded PNG, decoded once per process through the image cache. An image that the module
    does not carry comes back blank at the given size, so the layout never depends on it. */
juce::Image loadImage (const char* resourceName, int width, int height);

/** Figure picture 0 (at rest) to 3 (the speaking poses), made from the embedded SVG text. */
std::unique_ptr<juce::Drawable> createFigurePicture (int index);

} // namespace velloran::EditorResources
