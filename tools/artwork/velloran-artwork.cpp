// Draws the window artwork: the background and every button image, as PNG files.
//
//   velloran-artwork <resources folder> <output folder> [--preview <folder>]
//
// The typeface is read from fonts/RussoOne-Regular.ttf in the resources folder; the preview also
// shows the figure pictures from its figures folder.
//
// The drawing is deterministic, so a rerun writes the same bytes.

#include "Artwork.h"
#include "Preview.h"

#include <iostream>

namespace
{
    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream stream (file);
        if (! stream.openedOk())
            return false;
        juce::PNGImageFormat png;
        return png.writeImageToStream (image, stream);
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    if (argc != 3 && ! (argc == 5 && juce::String (argv[3]) == "--preview"))
    {
        std::cerr << "usage: velloran-artwork <resources folder> <output folder> [--preview <folder>]\n";
        return 2;
    }

    const auto resources = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1]));
    const auto fontFile = resources.getChildFile ("fonts/RussoOne-Regular.ttf");
    juce::MemoryBlock fontData;
    if (! fontFile.loadFileAsData (fontData) || fontData.isEmpty())
    {
        std::cerr << "cannot read the typeface " << fontFile.getFullPathName() << "\n";
        return 1;
    }
    auto typeface = juce::Typeface::createSystemTypefaceFor (fontData.getData(), fontData.getSize());
    if (typeface == nullptr)
    {
        std::cerr << "not a usable typeface: " << fontFile.getFullPathName() << "\n";
        return 1;
    }

    const velloran::artwork::ArtworkPainter painter (typeface);
    const auto background = velloran::artwork::paintBackground (painter);
    const auto buttons = velloran::artwork::paintButtons (painter);

    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[2])));
    if (! output.createDirectory())
    {
        std::cerr << "cannot create " << output.getFullPathName() << "\n";
        return 1;
    }

    bool ok = writePng (background, output.getChildFile ("background.png"));
    for (const auto& button : buttons)
        ok = writePng (button.image, output.getChildFile (button.fileName)) && ok;

    if (argc == 5)
    {
        const juce::File previews (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[4])));
        ok = previews.createDirectory() && ok;
        for (const auto scale : { 1.0f, 681.0f / 1024.0f, 0.5f })
            for (const bool down : { false, true })
                ok = writePng (velloran::artwork::paintPreview (background, buttons, scale, down),
                               previews.getChildFile ("preview-" + juce::String (juce::roundToInt (scale * 1024.0f))
                                                      + (down ? "-down" : "") + ".png")) && ok;
        ok = writePng (velloran::artwork::paintFigureSheet (resources.getChildFile ("figures")),
                       previews.getChildFile ("figures.png")) && ok;
    }

    if (! ok)
    {
        std::cerr << "writing the artwork into " << output.getFullPathName() << " failed\n";
        return 1;
    }
    return 0;
}
