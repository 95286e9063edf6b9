/*
 * Decodes the artwork that ships with the plug-in and measures it, so that a picture of the wrong
 * size, an off-centre knob well or a swapped font fails here. Embedded resources are looked up by
 * name in memory and compared with tables written into the tests or with files in the source tree.
 * The icon test instead runs the artwork tool as a separate process and reads back what it wrote
 * to a temporary folder. The tests share only the two helpers below and can run in any order.
 */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "VelloranResources.h"

namespace
{
    // An unknown name gives an invalid image rather than a failure here, so callers assert
    // isValid() before measuring. The picture format is detected from the data itself.
    juce::Image embeddedImage (const char* name)
    {
        int size = 0;
        const auto* data = VelloranResources::getNamedResource (name, size);
        if (data == nullptr)
            return {};
        return juce::ImageFileFormat::loadFrom (data, (size_t) size);
    }

    // The root is fixed when the test is compiled, so the source tree must still be in that place
    // when it runs.
    juce::File sourceFile (const char* relativePath)
    {
        return juce::File (VELLORAN_SOURCE_DIR).getChildFile (relativePath);
    }
}

TEST (Artwork, EveryEmbeddedImageHasItsPixelSize)
{
    struct Row { const char* name; int width; int height; };
    // Apart from the background, each row stands for two pictures of equal size: "solo" is looked
    // up as solo_normal_png and solo_down_png.
    const Row rows[] {
        { "background", 1024, 712 },
        { "up_arrow", 28, 28 },
        { "down_arrow", 28, 28 },
        { "solo", 48, 28 },
        { "switch_light", 32, 16 },
        { "randomise", 104, 29 },
        { "scope", 120, 28 },
        { "clip_light", 22, 22 },
        { "right_arrow", 28, 28 },
        { "left_arrow", 28, 28 },
        { "preset", 70, 28 },
    };

    for (const auto& row : rows)
    {
        const juce::String base (row.name);
        const auto names = base == "background" ? juce::StringArray { "background_png" }
                                                : juce::StringArray { base + "_normal_png", base + "_down_png" };
        for (const auto& name : names)
        {
            SCOPED_TRACE (name);
            const auto image = embeddedImage (name.toRawUTF8());
            ASSERT_TRUE (image.isValid());
            EXPECT_EQ (image.getWidth(), row.width);
            EXPECT_EQ (image.getHeight(), row.height);
        }
    }
}

// The knob bodies are painted into the background and the pointers drawn on top by code, so every
// well must be centred on its knob's rectangle. Across: the well, its rim and its tick ring are lit
// from above only, so around a correctly placed knob the picture is a mirror image left to right,
// and one pixel off it is not. Down: the well's dark opening reaches as far above the centre as
// below it.
TEST (Artwork, KnobWellsAreCentredOnTheKnobs)
{
    struct Knob { const char* name; float x; float y; float size; };
    // Top left corner and side of each knob's rectangle. The half-pixel origins and odd sides put
    // each centre on a pixel edge: 871.5 + 53 / 2 = 898.
    const Knob knobs[] {
        { "reverb gain", 871.5f, 80.5f, 53.0f },  { "reverb size", 942.5f, 80.5f, 53.0f },
        { "low cut", 871.5f, 224.5f, 53.0f },     { "high cut", 942.5f, 224.5f, 53.0f },
        { "spread", 512.5f, 526.5f, 53.0f },      { "frequency", 621.5f, 526.5f, 53.0f },
        { "dry", 839.5f, 526.5f, 53.0f },         { "wet", 942.5f, 526.5f, 53.0f },
        { "lower bound", 322.5f, 565.5f, 43.0f }, { "upper bound", 394.5f, 565.5f, 43.0f },
        { "person 0", 604.5f, 139.5f, 53.0f },    { "person 1", 692.5f, 139.5f, 53.0f },
        { "person 2", 764.5f, 139.5f, 53.0f },    { "person 3", 604.5f, 251.5f, 53.0f },
        { "person 4", 692.5f, 251.5f, 53.0f },    { "person 5", 764.5f, 251.5f, 53.0f },
        { "person 6", 604.5f, 361.5f, 53.0f },    { "person 7", 708.5f, 361.5f, 53.0f },
    };

    const auto background = embeddedImage ("background_png");
    ASSERT_TRUE (background.isValid());

    // Returns the largest difference in any colour channel between pixels mirrored about a
    // vertical axis, looking only at the ring between the two radii. A shift moves the axis
    // sideways by whole pixels while the ring moves with it.
    const auto mirrorDifference = [&background] (int centreX, int centreY, float inner, float outer, int shift)
    {
        int worst = 0;
        const auto reach = (int) std::ceil (outer);
        for (int dy = -reach; dy <= reach; ++dy)
        {
            for (int dx = 0; dx < reach; ++dx)
            {
                // Pixel centres at centreX + dx + 0.5 and centreX - dx - 0.5 mirror each other.
                const auto r = std::hypot ((float) dx + 0.5f, (float) dy + 0.5f);
                if (r < inner || r > outer)
                    continue;
                // The axis is the edge between two columns: with centreX 898 and no shift, dx 0
                // compares column 898 with column 897.
                const auto right = background.getPixelAt (centreX + shift + dx, centreY + dy);
                const auto left = background.getPixelAt (centreX + shift - dx - 1, centreY + dy);
                worst = std::max ({ worst, std::abs (right.getRed() - left.getRed()),
                                    std::abs (right.getGreen() - left.getGreen()),
                                    std::abs (right.getBlue() - left.getBlue()) });
            }
        }
        return worst;
    };

    // The first dark pixel above and the first below the centre, searched from outside inward
    // along one pixel column.
    const auto darkOpening = [&background] (int column, int centreY, int reach)
    {
        const auto dark = [&] (int y)
        {
            const auto pixel = background.getPixelAt (column, y);
            // The brightest channel decides, so a strongly coloured pixel does not count as dark.
            return std::max ({ pixel.getRed(), pixel.getGreen(), pixel.getBlue() }) < 46;
        };
        // When a column holds no dark pixel, both searches stop at centreY, and the caller's check
        // on top then fails.
        int top = centreY - reach;
        while (top < centreY && ! dark (top))
            ++top;
        int bottom = centreY + reach;
        while (bottom > centreY && ! dark (bottom))
            --bottom;
        return std::pair { top, bottom };
    };

    for (const auto& knob : knobs)
    {
        SCOPED_TRACE (knob.name);
        const auto centreX = knob.x + knob.size * 0.5f;
        const auto centreY = knob.y + knob.size * 0.5f;
        // Comparing floats exactly is sound here, since halves of this size are represented
        // without rounding. A centre off the pixel edge would make the casts below truncate and
        // shift the axis.
        ASSERT_EQ (centreX, std::floor (centreX));
        ASSERT_EQ (centreY, std::floor (centreY));
        const auto cx = (int) centreX;
        const auto cy = (int) centreY;

        // From the edge of the knob's rectangle out past the tick ring.
        const auto inner = knob.size * 0.5f;
        const auto outer = inner + 9.0f;
        EXPECT_LE (mirrorDifference (cx, cy, inner, outer, 0), 4);
        // Moving the axis one pixel either way must break the symmetry clearly. Without this, a
        // blank or evenly coloured ring would pass the check above.
        EXPECT_GT (mirrorDifference (cx, cy, inner, outer, 1), 20);
        EXPECT_GT (mirrorDifference (cx, cy, inner, outer, -1), 20);

        // Pixel rows top ... bottom are centred on cy when cy - top == bottom + 1 - cy.
        for (const auto column : { cx - 1, cx })
        {
            const auto [top, bottom] = darkOpening (column, cy, (int) inner + 6);
            // The opening must start more than about half a radius above the centre, 13 rows for a
            // 53 pixel knob, which rules out a stray dark pixel near the middle.
            EXPECT_LT (top, cy - (int) (inner * 0.5f));
            // For cy 107, rows 87 to 126 give exactly 107. One extra row on either side gives a
            // difference of 0.5 and still passes; two do not.
            EXPECT_NEAR ((top + bottom + 1) * 0.5, centreY, 0.5);
        }
    }
}

TEST (Artwork, FigurePicturesFillTheirViewBox)
{
    struct Picture { const char* name; int bytes; };
    // The byte counts pin the exact embedded files, so any edit to a picture needs its count
    // updated here.
    const Picture pictures[] {
        { "figure_rest_svg", 3596 }, { "figure_pose1_svg", 4254 }, { "figure_pose2_svg", 4255 }, { "figure_pose3_svg", 4254 }
    };

    for (const auto& picture : pictures)
    {
        SCOPED_TRACE (picture.name);
        int size = 0;
        const auto* data = VelloranResources::getNamedResource (picture.name, size);
        ASSERT_NE (data, nullptr);
        EXPECT_EQ (size, picture.bytes);

        const auto drawable = juce::Drawable::createFromImageData (data, (size_t) size);
        ASSERT_NE (drawable, nullptr);
        EXPECT_EQ (drawable->getDrawableBounds(), juce::Rectangle<float> (0.0f, 0.0f, 60.0f, 44.0f));
    }
}

TEST (Artwork, EmbeddedTypefaceIsTheShippedRussoOne)
{
    int size = 0;
    const auto* data = VelloranResources::getNamedResource ("RussoOneRegular_ttf", size);
    ASSERT_NE (data, nullptr);

    juce::MemoryBlock shipped;
    ASSERT_TRUE (sourceFile ("resources/fonts/RussoOne-Regular.ttf").loadFileAsData (shipped));
    // Compares length as well as content, so a truncated or subsetted font fails.
    EXPECT_EQ (juce::MemoryBlock (data, (size_t) size), shipped);
    EXPECT_TRUE (sourceFile ("resources/fonts/OFL.txt").loadFileAsString().contains ("SIL Open Font License"));

    const auto typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "Russo One");
}

// The icons the release installs: a PNG at every size desktops ask for, and one Windows icon
// file whose pictures are those PNGs, each entry giving its picture's true size and place.
TEST (Artwork, IconsComeAtEverySizeAndInOneIcoFile)
{
    // This only picks an unused name; nothing exists there until the tool writes to it.
    const auto folder = juce::File::createTempFile ("velloran-icons");
    juce::ChildProcess tool;
    ASSERT_TRUE (tool.start (juce::StringArray { VELLORAN_ARTWORK_TOOL, "--icons", folder.getFullPathName() }));
    // The output is drained before waiting, as a tool blocked on a full pipe would never exit.
    const auto output = tool.readAllProcessOutput();
    tool.waitForProcessToFinish (60000);
    ASSERT_EQ (tool.getExitCode(), 0u) << output;

    for (const auto size : { 16, 22, 24, 32, 48, 64, 128, 256 })
    {
        SCOPED_TRACE (size);
        const auto image = juce::ImageFileFormat::loadFrom (
            folder.getChildFile (juce::String (size) + "x" + juce::String (size) + "/apps/velloran.png"));
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), size);
        EXPECT_EQ (image.getHeight(), size);
        EXPECT_EQ (image.getPixelAt (size / 2, size / 2).getAlpha(), 255) << "the plate fills the middle";
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "the corners stay clear of the rounded plate";
    }

    juce::MemoryBlock ico;
    ASSERT_TRUE (folder.getChildFile ("velloran.ico").loadFileAsData (ico));
    // The stream reads the block in place without copying, so ico has to outlive it.
    juce::MemoryInputStream stream (ico, false);
    EXPECT_EQ (stream.readShort(), 0);
    EXPECT_EQ (stream.readShort(), 1) << "an icon, not a cursor";
    const int expectedSizes[] { 16, 32, 48, 256 };
    ASSERT_EQ (stream.readShort(), 4);

    for (const auto expected : expectedSizes)
    {
        SCOPED_TRACE (expected);
        // A byte cannot hold 256, so the format stores that side as 0. The unsigned cast keeps
        // sides of 128 and above from turning negative.
        const auto width = (int) (juce::uint8) stream.readByte();
        const auto height = (int) (juce::uint8) stream.readByte();
        EXPECT_EQ (width == 0 ? 256 : width, expected);
        EXPECT_EQ (height == 0 ? 256 : height, expected);
        stream.skipNextBytes (2);
        EXPECT_EQ (stream.readShort(), 1);
        EXPECT_EQ (stream.readShort(), 32);
        // These two fields complete the 16-byte entry, leaving the stream at the next one. The
        // picture is read straight from the block so that this position is not disturbed.
        const auto bytes = stream.readInt();
        const auto offset = stream.readInt();
        ASSERT_GT (bytes, 0);
        // Asserted rather than expected, because the pointer arithmetic below relies on the range
        // lying inside the block.
        ASSERT_LE ((size_t) offset + (size_t) bytes, ico.getSize());
        const auto picture = juce::ImageFileFormat::loadFrom (static_cast<const char*> (ico.getData()) + offset, (size_t) bytes);
        EXPECT_EQ (picture.getWidth(), expected);
        EXPECT_EQ (picture.getHeight(), expected);
    }

    const auto side = juce::ImageFileFormat::loadFrom (folder.getChildFile ("installer-side.png"));
    // A missing or unreadable file gives an invalid image of width 0, so it fails here too.
    EXPECT_EQ (side.getWidth(), 164);
    EXPECT_EQ (side.getHeight(), 314);
    folder.deleteRecursively();
}
