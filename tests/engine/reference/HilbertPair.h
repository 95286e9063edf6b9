#pragma once

#include <array>
#include <cstddef>
#include <utility>

namespace velloran::reference
{

/**
    Two chains of six first-order all-pass sections fed with the same signal. Their pole
    frequencies interleave so that chain B's output leads chain A's by a quarter turn across the
    audio band: together (a, b) form an analytic signal that a quadrature oscillator can shift.
*/
class HilbertPair
{
public:
    static constexpr int sectionsPerChain = 6;
    static constexpr int numSections = 2 * sectionsPerChain;

    /** Pole values of chain A (sections 0-5) then chain B (6-11); each section's corner is 15·P Hz. */
    static constexpr std::array<float, numSections> poles { 0.3609f, 2.7412f, 11.1573f, 44.7581f, 179.6242f, 798.4578f,
                                                            1.2524f, 5.5671f, 22.3423f, 89.6271f, 364.7914f, 2770.1114f };

    HilbertPair() noexcept    { setSampleRate (44100.0f); }

    void setSampleRate (float sampleRate) noexcept
    {
        constexpr float poleToHz = 15.0f;
        constexpr float inverseTwoPi = 0.15915494f;
        const float inverseRate = 1.0f / sampleRate;

        for (int i = 0; i < numSections; ++i)
        {
            const float frequency = poleToHz * poles[(std::size_t) i];
            const float rc = inverseTwoPi / frequency;
            const float h = (1.0f / rc) * 0.5f * inverseRate;
            coefficients[(std::size_t) i] = -(1.0f - h) / (1.0f + h);
        }
    }

    void clear() noexcept
    {
        previousInputs.fill (0.0f);
        previousOutputs.fill (0.0f);
    }

    /** Runs x through both chains; returns chain A's output first, then chain B's. */
    std::pair<float, float> process (float x) noexcept
    {
        float a = x;

        for (int i = 0; i < sectionsPerChain; ++i)
            a = processSection (i, a);

        float b = x;

        for (int i = sectionsPerChain; i < numSections; ++i)
            b = processSection (i, b);

        return { a, b };
    }

    float getCoefficient (int section) const noexcept    { return coefficients[(std::size_t) section]; }

private:
    float processSection (int section, float x) noexcept
    {
        const auto i = (std::size_t) section;
        const float y = coefficients[i] * (x - previousOutputs[i]) + previousInputs[i];
        previousInputs[i] = x;
        previousOutputs[i] = y;
        return y;
    }

    std::array<float, numSections> coefficients {};
    std::array<float, numSections> previousInputs {};
    std::array<float, numSections> previousOutputs {};
};

} // namespace velloran::reference
