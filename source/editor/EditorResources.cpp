/*
 * Hands out the window's shared artwork: the typeface, decoded images, stretched images and figure
 * pictures. Every function looks first in one shared object, made on first use, and does the
 * costly work only when nothing usable is kept there. That object is read and changed without a
 * lock, which is why the calls have to stay on one thread.
 */
#include "EditorResources.h"

#include "VelloranResources.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

namespace velloran::EditorResources
{

namespace
{
    struct Resource
    {
        const char* data = nullptr;
        int size = 0;
    };

    // The lookup writes the byte count into size through its second argument. An unknown name
    // leaves data null, so callers test data before they use the size.
    Resource findResource (const char* name)
    {
        Resource resource;
        resource.data = VelloranResources::getNamedResource (name, resource.size);
        return resource;
    }

    constexpr const char* figurePictureNames[numFigurePictures] {
        "figure_rest_svg", "figure_pose1_svg", "figure_pose2_svg", "figure_pose3_svg"
    };

    /** The decoded artwork, the typeface and the parsed pictures, kept from the first window
        until the framework shuts down (in a plug-in, when its last instance goes). */
    class SharedArtwork : public juce::DeletedAtShutdown
    {
    public:
        // Clears the singleton's pointer, so that a later getInstance() makes a new object instead
        // of returning a deleted one.
        ~SharedArtwork() override { clearSingletonInstance(); }

        juce::Typeface::Ptr typeface;
        bool typefaceMade = false;
        std::map<std::string, juce::Image> images;
        std::array<std::unique_ptr<juce::Drawable>, numFigurePictures> pictures;
        std::array<bool, numFigurePictures> picturesParsed {};

        struct Stretched
        {
            juce::Image source, result;
        };

        std::vector<Stretched> stretchedImages;
        static constexpr size_t maxStretchedImages = 3;

        JUCE_DECLARE_SINGLETON (SharedArtwork, false)
    };

    JUCE_IMPLEMENT_SINGLETON (SharedArtwork)

    SharedArtwork& shared()
    {
        return *SharedArtwork::getInstance();
    }
}

juce::Typeface::Ptr getTypeface()
{
    auto& artwork = shared();

    if (! artwork.typefaceMade)
    {
        // Set before the attempt, so a font that fails to load is not tried again on later calls;
        // they return null.
        artwork.typefaceMade = true;

        if (const auto font = findResource ("RussoOneRegular_ttf"); font.data != nullptr)
            artwork.typeface = juce::Typeface::createSystemTypefaceFor (font.data, (size_t) font.size);
    }

    return artwork.typeface;
}

juce::Image loadImage (const char* resourceName, int width, int height)
{
    auto& images = shared().images;

    // A hit ignores width and height: they size only the blank image below.
    if (const auto found = images.find (resourceName); found != images.end())
        return found->second;

    juce::Image image;

    if (const auto png = findResource (resourceName); png.data != nullptr)
        image = juce::ImageCache::getFromMemory (png.data, png.size);

    // The blank is not stored, so another call for the same name can ask for a different size.
    if (! image.isValid())
        return juce::Image (juce::Image::ARGB, width, height, true);

    images.emplace (resourceName, image);
    return image;
}

juce::Image stretched (const juce::Image& image, int width, int height)
{
    if (! image.isValid() || width <= 0 || height <= 0)
        return {};

    if (image.getWidth() == width && image.getHeight() == height)
        return image;

    // The most recently used last; a few sizes are kept, for windows of two sizes open at once.
    auto& kept = shared().stretchedImages;
    const auto found = std::find_if (kept.begin(), kept.end(), [&] (const auto& entry)
    {
        // Image equality compares the shared pixel data's identity, not the pixels. The entry
        // holds its source, so that data cannot be freed and its address reused by another image.
        return entry.source == image && entry.result.getWidth() == width && entry.result.getHeight() == height;
    });

    if (found != kept.end())
    {
        // Moves the hit to the end and keeps the order of the rest: with A, B, C kept, asking for
        // A leaves B, C, A.
        std::rotate (found, found + 1, kept.end());
        return kept.back().result;
    }

    // The very drawing a window would do of the image at that size, so the pixels are the same,
    // down to the edge pixels that the resampling leaves partly transparent.
    juce::Image result (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (result);
        g.drawImage (image, juce::Rectangle<float> ((float) width, (float) height), juce::RectanglePlacement::stretchToFit);
    }

    if (kept.size() >= SharedArtwork::maxStretchedImages)
        kept.erase (kept.begin());

    kept.push_back ({ image, result });
    return result;
}

std::unique_ptr<juce::Drawable> createFigurePicture (int index)
{
    if (index < 0 || index >= numFigurePictures)
        return nullptr;

    auto& artwork = shared();
    auto& picture = artwork.pictures[(size_t) index];

    if (! artwork.picturesParsed[(size_t) index])
    {
        artwork.picturesParsed[(size_t) index] = true;

        if (const auto svg = findResource (figurePictureNames[index]); svg.data != nullptr)
            picture = juce::Drawable::createFromImageData (svg.data, (size_t) svg.size);
    }

    // A Drawable is a component and can have only one parent, so callers get copies and the parsed
    // original stays here.
    return picture != nullptr ? picture->createCopy() : nullptr;
}

} // namespace velloran::EditorResources
