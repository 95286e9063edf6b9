#include "PeakKernel.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace velloran;

namespace
{
    /** The meter's rule, one sample after the other: a NaN never compares larger. */
    float plainLargestMagnitude (const float* samples, int numSamples)
    {
        float largest = 0.0f;

        for (int i = 0; i < numSamples; ++i)
        {
            const float magnitude = std::abs (samples[i]);
            largest = magnitude > largest ? magnitude : largest;
        }

        return largest;
    }

    constexpr float quietNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();

    // Empty, single samples, odd lengths and lengths on either side of every vector width and
    // of the four-vector stride (up to 4 x 16 floats).
    constexpr int lengths[] { 0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 127, 129, 255, 257, 1001 };

    // Unaligned starts as well: the block a host hands over may begin anywhere.
    constexpr int offsets[] { 0, 1, 3 };

    /** Where to plant a sample in a block of length n: the first, the middle and the last (the
        last of an odd length falls outside every whole vector). */
    std::vector<int> placesIn (int n)
    {
        if (n == 0)
            return {};

        return { 0, n / 2, n - 1 };
    }

    /** The kernel's answer equals the plain loop's bit for bit, and the expected value. */
    void expectMeter (const std::vector<float>& storage, int offset, int n, float expected, const char* what, int place)
    {
        const float* samples = storage.data() + offset;
        const float fast = largestMagnitude (samples, n);
        const float plain = plainLargestMagnitude (samples, n);

        EXPECT_EQ (std::bit_cast<std::uint32_t> (fast), std::bit_cast<std::uint32_t> (plain))
            << what << ", length " << n << ", offset " << offset << ", at " << place << ": " << fast << " vs " << plain;
        EXPECT_EQ (fast, expected) << what << ", length " << n << ", offset " << offset << ", at " << place;
    }
}

TEST (PeakKernel, MatchesThePlainLoopForEveryLengthAndPlacement)
{
    struct Plant
    {
        const char* what;
        float value;
        bool decides;    // whether the planted sample's magnitude is the peak of quiet noise
    };

    // The noise stays within ±0.5: each planted sample decides the peak, or is passed over.
    const Plant plants[] {
        { "a positive peak", 0.75f, true },
        { "a negative peak", -3.0f, true },
        { "plus infinity", infinity, true },
        { "minus infinity", -infinity, true },
        { "a denormal", 1.0e-40f, false },
        { "a NaN", quietNaN, false },
        { "a negative NaN", -quietNaN, false },
    };

    for (const int n : lengths)
    {
        for (const int offset : offsets)
        {
            auto storage = test::makeNoise (n + offset, 0.5f, (std::uint32_t) (n * 7 + offset));
            expectMeter (storage, offset, n, plainLargestMagnitude (storage.data() + offset, n), "noise", -1);

            for (const auto& plant : plants)
            {
                for (const int place : placesIn (n))
                {
                    auto planted = storage;
                    planted[(std::size_t) (offset + place)] = plant.value;

                    // One that does not decide leaves the noise's own peak, less any sample it replaced.
                    const float expected = plant.decides ? std::abs (plant.value) : plainLargestMagnitude (planted.data() + offset, n);
                    EXPECT_FALSE (std::isnan (expected));
                    expectMeter (planted, offset, n, expected, plant.what, place);
                }
            }
        }
    }
}

TEST (PeakKernel, SilenceNaNsAndSignedZerosReadAsZero)
{
    for (const int n : lengths)
    {
        struct Fill
        {
            const char* what;
            float value;
        };

        for (const auto& fill : { Fill { "zeros", 0.0f }, Fill { "negative zeros", -0.0f }, Fill { "NaNs", quietNaN } })
        {
            const std::vector<float> block ((std::size_t) n + 1, fill.value);
            const float peak = largestMagnitude (block.data() + 1, n);

            // Exactly +0: the sign of a negative zero never shows, and a NaN never enters.
            EXPECT_EQ (std::bit_cast<std::uint32_t> (peak), 0u) << fill.what << ", length " << n;
        }
    }
}

TEST (PeakKernel, NaNsAmongLoudSamplesAreIgnoredInEveryLane)
{
    // Every other sample a NaN, in both phases: a NaN in any lane of any vector leaves that
    // lane's running maximum alone, and the largest real sample still wins.
    for (const int n : lengths)
    {
        for (const int phase : { 0, 1 })
        {
            std::vector<float> block ((std::size_t) n);

            for (int i = 0; i < n; ++i)
                block[(std::size_t) i] = (i % 2 == phase) ? quietNaN : -(float) (i + 1) / 8.0f;

            const float peak = largestMagnitude (block.data(), n);
            EXPECT_FALSE (std::isnan (peak)) << "length " << n;
            EXPECT_EQ (peak, plainLargestMagnitude (block.data(), n)) << "length " << n << ", phase " << phase;
        }
    }
}
