#pragma once

#include <atomic>

namespace velloran
{

/**
    First-order high-pass behind the sum of people: y = R·y[n-1] + x - x[n-1], unity gain at high
    frequencies. Corner and coefficient are written whole by the parameter mapping and may change
    while the audio thread runs; the filter state belongs to the audio thread.
*/
class BassCutFilter
{
public:
    static constexpr float lowCorner = 50.0f;
    static constexpr float highCorner = 400.0f;

    BassCutFilter() noexcept    { updateCoefficient(); }

    void setSampleRate (float newRate) noexcept
    {
        sampleRate.store (newRate, std::memory_order_relaxed);
        updateCoefficient();
    }

    void setCorner (float newCorner) noexcept
    {
        corner.store (newCorner, std::memory_order_relaxed);
        updateCoefficient();
    }

    float process (float x) noexcept
    {
        const float y = coefficient.load (std::memory_order_relaxed) * previousOutput + (x - previousInput);
        previousInput = x;
        previousOutput = y;
        return y;
    }

    /** The recursion with its coefficient and state as plain values, for a stretch of samples
        worked through in registers; hand it back with finish. */
    struct Running
    {
        float coefficient = 0.0f;
        float previousInput = 0.0f;
        float previousOutput = 0.0f;

        float process (float x) noexcept
        {
            const float y = coefficient * previousOutput + (x - previousInput);
            previousInput = x;
            previousOutput = y;
            return y;
        }
    };

    Running start() const noexcept    { return { coefficient.load (std::memory_order_relaxed), previousInput, previousOutput }; }

    void finish (const Running& running) noexcept
    {
        previousInput = running.previousInput;
        previousOutput = running.previousOutput;
    }

    float getCoefficient() const noexcept    { return coefficient.load (std::memory_order_relaxed); }
    float getCorner() const noexcept         { return corner.load (std::memory_order_relaxed); }
    float getSampleRate() const noexcept     { return sampleRate.load (std::memory_order_relaxed); }

private:
    void updateCoefficient() noexcept
    {
        constexpr float twoPi = 6.2831855f;
        const float r = 1.0f - corner.load (std::memory_order_relaxed) * twoPi / sampleRate.load (std::memory_order_relaxed);
        coefficient.store (r, std::memory_order_relaxed);
    }

    std::atomic<float> sampleRate { 48000.0f };
    std::atomic<float> corner { lowCorner };
    std::atomic<float> coefficient { 0.0f };
    float previousInput = 0.0f;
    float previousOutput = 0.0f;
};

} // namespace velloran
