#pragma once

#include "SquareFracRandom.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <vector>

namespace velloran
{

/**
    One Schroeder all-pass section of the Everyone Spread stage:
    y[n] = -g·x[n] + x[n-L] + g·y[n-L], flat in magnitude, smearing the input in time.

    Every field is guarded by the section's own lock. The audio thread holds it around its steps
    (the section is BasicLockable for that); setLength and clear take it themselves. The lock is
    re-entrant because the engine may clear a section while the audio thread already holds it.
*/
class SpreadAllpass
{
public:
    static constexpr int initialLength = 8192;
    static constexpr float feedbackGain = 0.63f;

    /** Room added whenever the buffer has to grow, so that small increases need no new buffer. */
    static constexpr int capacityHeadroom = 8192;

    SpreadAllpass()
        : buffer ((std::size_t) initialLength + 1, 0.0f)
    {
    }

    void lock()      { mutex.lock(); }
    void unlock()    { mutex.unlock(); }

    /** One sample through the section. The caller holds the lock. */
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

    /** Gives the section a new delay and restarts it from silence. Grows the buffer when the
        length no longer fits; the allocation happens before the lock is taken and the old buffer
        is freed after it is released, so the audio thread only waits for the clearing. */
    void setLength (int newLength)
    {
        std::vector<float> replacement;

        if (newLength >= getCapacity())
            replacement.assign ((std::size_t) newLength + capacityHeadroom, 0.0f);

        const std::scoped_lock guard (mutex);

        if (replacement.size() > buffer.size())
            buffer.swap (replacement);
        else if (newLength >= (int) buffer.size())
            buffer.assign ((std::size_t) newLength + capacityHeadroom, 0.0f);

        gain = feedbackGain;
        position = 1;
        length = newLength;
        clearLocked();
    }

    /** Silences the memory; position, length and capacity stay. */
    void clear()
    {
        const std::scoped_lock guard (mutex);
        clearLocked();
    }

    int getLength() const         { const std::scoped_lock guard (mutex); return length; }
    int getCapacity() const       { const std::scoped_lock guard (mutex); return (int) buffer.size(); }
    int getPosition() const       { const std::scoped_lock guard (mutex); return position; }
    float getGain() const         { const std::scoped_lock guard (mutex); return gain; }
    float getLastOutput() const   { const std::scoped_lock guard (mutex); return lastOutput; }

private:
    void clearLocked() noexcept
    {
        std::fill (buffer.begin(), buffer.begin() + length + 1, 0.0f);
        lastOutput = 0.0f;
    }

    mutable std::recursive_mutex mutex;
    std::vector<float> buffer;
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

} // namespace velloran
