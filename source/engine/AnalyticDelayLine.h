#pragma once

#include <algorithm>
#include <cstddef>

#include "ZeroedBuffer.h"

namespace velloran
{

/**
    The delay ring that every person reads: the two outputs A and B of each channel's
    HilbertPair, stored position by position as A0, B0, A1, B1. A person's interpolated read
    needs positions r and r + 1 of both channels, and those are eight neighbouring floats: one
    load.

    The ring is a power of two so that indices wrap with a mask; position ringSize is a guard
    that mirrors position 0 (copied whenever position 0 is written), so the read at
    ringSize - 1 can look one position further without a wrap test.
*/
class AnalyticDelayLine
{
public:
    static constexpr int ringSize = 32768;
    static constexpr int indexMask = ringSize - 1;
    static constexpr int numGuardPositions = 2;
    static constexpr int valuesPerPosition = 4;
    static constexpr int bufferSize = (ringSize + numGuardPositions) * valuesPerPosition;

    AnalyticDelayLine()
        : values ((std::size_t) bufferSize)
    {
    }

    /** Copies position 0 of the first numChannels channels into the guard position. */
    void mirrorGuard (int numChannels) noexcept
    {
        const auto count = (std::size_t) numChannels * 2;
        std::copy_n (values.begin(), count, values.begin() + (std::ptrdiff_t) ringSize * valuesPerPosition);
    }

    /** Silences the ring. The guard keeps its value until position 0 is next written. */
    void clear() noexcept
    {
        std::fill (values.begin(), values.begin() + (std::ptrdiff_t) ringSize * valuesPerPosition, 0.0f);
    }

    float* position (int index) noexcept                { return values.data() + (std::size_t) index * valuesPerPosition; }
    const float* position (int index) const noexcept    { return values.data() + (std::size_t) index * valuesPerPosition; }

    float getA (int channel, int index) const noexcept  { return position (index)[2 * channel]; }
    float getB (int channel, int index) const noexcept  { return position (index)[2 * channel + 1]; }

private:
    ZeroedBuffer values;
};

} // namespace velloran
