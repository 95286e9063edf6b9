#pragma once

#include "SpreadKernel.h"
#include "SquareFracRandom.h"
#include "ZeroedBuffer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

namespace velloran
{

/**
    One Schroeder all-pass section of the Everyone Spread stage:
    y[n] = -g·x[n] + x[n-L] + g·y[n-L], flat in magnitude, smearing the input in time.

    The section belongs to the audio thread. Its buffer is sized before playback (reserve) for
    the longest length the sample rate allows, so changing the length never allocates; the
    engine hands new lengths over at block boundaries instead of locking the section.
*/
class SpreadAllpass
{
public:
    static constexpr int initialLength = 8192;
    static constexpr float feedbackGain = 0.63f;

    /** A section with room for lengths up to maxLength (at least its initial length). */
    explicit SpreadAllpass (int maxLength = initialLength)
        : buffer ((std::size_t) std::max (maxLength, initialLength) + 1)
    {
    }

    /** Makes room for lengths up to maxLength. Allocates: never call it on the audio thread. */
    void reserve (int maxLength)
    {
        const auto needed = (std::size_t) std::max (maxLength, length) + 1;

        if (needed <= buffer.size())
            return;

        ZeroedBuffer larger (needed);
        std::copy (buffer.begin(), buffer.end(), larger.begin());
        buffer = std::move (larger);
    }

    /** One sample through the section. */
    float step (float x) noexcept
    {
        const auto i = (std::size_t) position;
        const float y = buffer[i] - gain * x;
        buffer[i] = y * gain + x;

        if (++position >= length)
            position = 0;

        lastOutput = y;
        return y;
    }

    /** The section as processSpreadChain takes it, and its running state back from there. */
    SpreadChainSection toChain() noexcept     { return { buffer.data(), length, position, gain, lastOutput }; }

    void fromChain (const SpreadChainSection& chained) noexcept
    {
        position = chained.position;
        lastOutput = chained.lastOutput;
    }

    /** Gives the section a new delay and restarts it from silence. A length beyond the reserved
        buffer is cut to fit: the buffer never grows here. */
    void setLength (int newLength) noexcept
    {
        gain = feedbackGain;
        position = 1;
        length = std::clamp (newLength, 0, getCapacity() - 1);
        clear();
    }

    /** Silences the memory; position, length and capacity stay. */
    void clear() noexcept
    {
        std::fill (buffer.begin(), buffer.begin() + length + 1, 0.0f);
        lastOutput = 0.0f;
    }

    int getLength() const noexcept         { return length; }
    int getCapacity() const noexcept       { return (int) buffer.size(); }
    int getPosition() const noexcept       { return position; }
    float getGain() const noexcept         { return gain; }
    float getLastOutput() const noexcept   { return lastOutput; }

private:
    ZeroedBuffer buffer;
    int length = initialLength;
    int position = 1;
    float gain = 0.0f;
    float lastOutput = 0.0f;
};

//==============================================================================
/** Sections per channel; the two channels' groups run in series, sections 8c ... 8c + 7. */
constexpr int spreadSectionsPerChannel = 8;
constexpr int numSpreadSections = 2 * spreadSectionsPerChannel;

/**
    The sizes of the sixteen spread sections for an Everyone Spread amount, in units of half a
    microsecond: each stage spreads geometrically over a factor of 33, gets a random offset and
    is moved up to the next prime, so that no two sections resonate together. The generator is
    reseeded with 112 every time, so equal amounts always give equal sizes.
*/
inline std::array<int, numSpreadSections> drawSpreadPrimes (float amount, SquareFracRandom& random)
{
    constexpr int seedSteps = 112;
    constexpr float stageRatio = 33.0f;
    constexpr float randomUnits = 500.0f;

    random.seed (seedSteps);
    const float span = amount * amount * 600000.0f + 2000.0f;
    std::array<int, numSpreadSections> primes {};

    for (int section = 0; section < numSpreadSections; ++section)
    {
        const auto stage = (float) (section % spreadSectionsPerChannel);
        const auto r = (float) random.next();
        const float size = std::pow (stageRatio, -0.125f * stage) * span + r * randomUnits;

        auto n = (int) size;

        if (n % 2 == 0)
            ++n;

        // The limit stays that of the odd start; for the sizes drawn here the search still
        // lands on the next prime.
        const auto limit = (int) std::sqrt ((double) n);

        for (int divisor = 2; divisor <= limit;)
        {
            if (n % divisor == 0)
            {
                ++n;
                divisor = 2;
            }
            else
            {
                ++divisor;
            }
        }

        primes[(std::size_t) section] = n;
    }

    return primes;
}

/** A section size in half microseconds turned into samples at the given rate. */
inline int spreadLengthForPrime (int prime, float sampleRate) noexcept
{
    constexpr float secondsPerUnit = 5.0000006e-7f;
    return (int) ((float) prime * secondsPerUnit * sampleRate);
}

/** The longest section any Everyone Spread value gives at this rate: the sizes grow with the
    amount, so the largest is that of the longest stage at full spread. */
inline int longestSpreadLength (float sampleRate)
{
    SquareFracRandom random;
    int longest = 0;

    for (const auto prime : drawSpreadPrimes (1.0f, random))
        longest = std::max (longest, spreadLengthForPrime (prime, sampleRate));

    return longest;
}

} // namespace velloran
