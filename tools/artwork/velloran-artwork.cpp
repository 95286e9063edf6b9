// Draws the window artwork: the background and every button image, as PNG files; or the
// application icon at the sizes desktops and installers ask for.
//
//   velloran-artwork <resources folder> <output folder> [--preview <folder>]
//   velloran-artwork --icons <output folder>
//
// The icons go into the folder in the freedesktop layout (<size>x<size>/apps/velloran.png),
// with velloran.ico and the installer's side picture (installer-side.png) beside them for Windows.
//
// The typeface is read from fonts/RussoOne-Regular.ttf in the resources folder; the preview also
// shows the figure pictures from its figures folder.
//
// The drawing is deterministic, so a rerun writes the same bytes.

#include "Artwork.h"
#include "Preview.h"

#include <iostream>
#include <vector>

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

    juce::MemoryBlock pngData (const juce::Image& image)
    {
        juce::MemoryOutputStream stream;
        juce::PNGImageFormat png;
        png.writeImageToStream (image, stream);
        return stream.getMemoryBlock();
    }

    // An icon file whose pictures are PNG data, as Windows has read them since Vista: a header,
    // one directory entry per picture, then the pictures.
    bool writeIco (const std::vector<juce::Image>& images, const juce::File& file)
    {
        juce::MemoryOutputStream ico;
        ico.writeShort (0);
        ico.writeShort (1);
        ico.writeShort ((short) images.size());

        std::vector<juce::MemoryBlock> pictures;
        for (const auto& image : images)
            pictures.push_back (pngData (image));

        auto offset = 6 + 16 * (int) images.size();
        for (size_t i = 0; i < images.size(); ++i)
        {
            const auto size = images[i].getWidth();
            ico.writeByte ((char) (size >= 256 ? 0 : size)); // 0 stands for 256
            ico.writeByte ((char) (size >= 256 ? 0 : size));
            ico.writeByte (0);  // no palette
            ico.writeByte (0);
            ico.writeShort (1); // colour planes
            ico.writeShort (32);
            ico.writeInt ((int) pictures[i].getSize());
            ico.writeInt (offset);
            offset += (int) pictures[i].getSize();
        }

        for (const auto& picture : pictures)
            ico.write (picture.getData(), picture.getSize());

        file.deleteFile();
        return file.replaceWithData (ico.getData(), ico.getDataSize());
    }

    int writeIcons (const juce::File& output)
    {
        bool ok = output.createDirectory();
        std::vector<juce::Image> icoImages;

        for (const auto size : { 16, 22, 24, 32, 48, 64, 128, 256 })
        {
            const auto icon = velloran::artwork::paintIcon (size);
            const auto folder = output.getChildFile (juce::String (size) + "x" + juce::String (size) + "/apps");
            ok = folder.createDirectory() && writePng (icon, folder.getChildFile ("velloran.png")) && ok;

            if (size == 16 || size == 32 || size == 48 || size == 256)
                icoImages.push_back (icon);
        }

        ok = writeIco (icoImages, output.getChildFile ("velloran.ico")) && ok;
        ok = writePng (velloran::artwork::paintInstallerSide(), output.getChildFile ("installer-side.png")) && ok;

        if (! ok)
        {
            std::cerr << "writing the icons into " << output.getFullPathName() << " failed\n";
            return 1;
        }

        return 0;
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    if (argc == 3 && juce::String (argv[1]) == "--icons")
        return writeIcons (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[2])));

    if (argc != 3 && ! (argc == 5 && juce::String (argv[3]) == "--preview"))
    {
        std::cerr << "usage: velloran-artwork <resources folder> <output folder> [--preview <folder>]\n"
                     "       velloran-artwork --icons <output folder>\n";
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
