#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace velloran::reference
{

/**
    The delay ring that every person of one channel reads: the two outputs of the channel's
    HilbertPair, side by side in buffers A and B. The ring is a power of two so that indices wrap
    with a mask; position ringSize mirrors position 0, so an interpolated read at ringSize - 1
    can look one position further without a wrap test.
*/
class AnalyticDelayLine
{
public:
    static constexpr int ringSize = 32768;
    static constexpr int indexMask = ringSize - 1;
    static constexpr int numGuardPositions = 2;
    static constexpr int bufferSize = ringSize + numGuardPositions;

    AnalyticDelayLine()
        : a ((std::size_t) bufferSize, 0.0f),
          b ((std::size_t) bufferSize, 0.0f)
    {
    }

    void write (int index, float valueA, float valueB) noexcept
    {
        a[(std::size_t) index] = valueA;
        b[(std::size_t) index] = valueB;
    }

    /** Copies position 0 into the guard position; called whenever position 0 has been written. */
    void mirrorGuard() noexcept
    {
        a[(std::size_t) ringSize] = a[0];
        b[(std::size_t) ringSize] = b[0];
    }

    /** Silences the ring. The guard keeps its value until position 0 is next written. */
    void clear() noexcept
    {
        std::fill (a.begin(), a.begin() + ringSize, 0.0f);
        std::fill (b.begin(), b.begin() + ringSize, 0.0f);
    }

    const float* getA() const noexcept    { return a.data(); }
    const float* getB() const noexcept    { return b.data(); }

private:
    std::vector<float> a, b;
};

} // namespace velloran::reference
