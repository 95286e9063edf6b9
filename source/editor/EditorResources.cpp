/*
 * Turns data embedded in the program into a typeface, images and drawables for the editor. Each
 * loader looks its data up by name through findResource and has its own answer when the name is
 * unknown: a null result, or for images a blank picture.
 */
#include "EditorResources.h"

#include "VelloranResources.h"

namespace velloran::EditorResources
{

namespace
{
    struct Resource
    {
        const char* data = nullptr;
        int size = 0;
    };

    Resource findResource (const char* name)
    {
        Resource resource;
        // An unknown name gives a null pointer, which the callers test before they use the size.
        resource.data = VelloranResources::getNamedResource (name, resource.size);
        return resource;
    }

    constexpr const char* figurePictureNames[numFigurePictures] {
        "figure_rest_svg", "figure_pose1_svg", "figure_pose2_svg", "figure_pose3_svg"
    };
}

juce::Typeface::Ptr createTypeface()
{
    const auto font = findResource ("RussoOneRegular_ttf");

    if (font.data == nullptr)
        return nullptr;

    return juce::Typeface::createSystemTypefaceFor (font.data, (size_t) font.size);
}

juce::Image loadImage (const char* resourceName, int width, int height)
{
    const auto png = findResource (resourceName);

    if (png.data != nullptr)
        if (auto image = juce::ImageCache::getFromMemory (png.data, png.size); image.isValid())
            return image;

    // Reached when the name is unknown or the data does not decode; the image is cleared, so it
    // draws as fully transparent.
    return juce::Image (juce::Image::ARGB, width, height, true);
}

std::unique_ptr<juce::Drawable> createFigurePicture (int index)
{
    if (index < 0 || index >= numFigurePictures)
        return nullptr;

    const auto svg = findResource (figurePictureNames[index]);

    if (svg.data == nullptr)
        return nullptr;

    return juce::Drawable::createFromImageData (svg.data, (size_t) svg.size);
}

} // namespace velloran::EditorResources
