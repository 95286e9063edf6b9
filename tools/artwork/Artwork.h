#pragma once

#include "ArtworkPainter.h"

#include <vector>

namespace velloran::artwork
{

struct NamedImage
{
    juce::String fileName;
    juce::Image image;
};

// The window background, 1024 x 712.
juce::Image paintBackground (const ArtworkPainter& painter);

// The product logo on its plate: the name and a crowd.
void paintLogo (juce::Graphics& g, const ArtworkPainter& painter, juce::Rectangle<float> plate);

// The application icon, size x size pixels: the crowd on the logo's plate.
juce::Image paintIcon (int size);

// The picture beside the Windows installer's first and last pages.
juce::Image paintInstallerSide();

// Every button image, each pair as its normal image followed by its down image.
std::vector<NamedImage> paintButtons (const ArtworkPainter& painter);

}
