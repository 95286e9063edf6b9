/*
 * Adds a reverb tail to one or two channels, each fed through its own group of eight feedback
 * delay lines. For each sample, process reads the taps, mixes them through a Hadamard transform,
 * crosses one row between the groups in stereo, and writes the result plus the input back; a
 * second, modulated read of the same lines gives the wet sound. Setters leave their results in
 * atomics that process loads once per block. Feedback gains depend on the line lengths, so a new
 * rate needs setSampleRate, then reset, then setSize and the two cut setters.
 */
#include "RoomReverb.h"

#include <algorithm>
#include <cmath>

namespace velloran::reference
{

namespace
{
    constexpr float denormalGuard = 1.0e-10f;

    // Seeds and the state left behind after the lengths are drawn; they fix the room's shape.
    constexpr int lengthSeedSteps = 213;
    constexpr double stateAfterLengths = 19.7181846130797;
    constexpr int modulationSeedSteps = 1239;

    // Modulation rates between about 0.7655 and 1.0717 Hz, set once for 44100 Hz.
    constexpr double rateSpread = 1.9239115671689433;
    constexpr double rateBase = 4.809778917922358;
    constexpr double modulationReferenceRate = 44100.0;
    constexpr double twoPi = 6.2831854820251465;

    // A line loses the decay factor c for every this many seconds it travels.
    constexpr float decaySeconds = 0.10884354f;

    /** 8-point Sylvester-Hadamard transform without normalisation: entry (row, j) has the sign
        (-1)^popcount (row & j), so row 0 is the plain sum. */
    void hadamard (std::array<float, RoomReverb::linesPerGroup>& v) noexcept
    {
        // Three in-place stages pair entries 1, 2 and 4 apart, so both values of a pair must be
        // read before either is overwritten. A lone 1 in slot 3 comes out as + - - + + - - +.
        for (std::size_t half = 1; half < v.size(); half *= 2)
        {
            for (std::size_t start = 0; start < v.size(); start += 2 * half)
            {
                for (std::size_t i = start; i < start + half; ++i)
                {
                    const float a = v[i];
                    const float b = v[i + half];
                    v[i] = a + b;
                    v[i + half] = a - b;
                }
            }
        }
    }

    float sum (const std::array<float, RoomReverb::linesPerGroup>& v) noexcept
    {
        float total = 0.0f;

        for (const auto x : v)
            total += x;

        return total;
    }
}

RoomReverb::RoomReverb()
    : memory ((std::size_t) numLines * lineSize, 0.0f)
{
    // Lengths come first because setSize reads them. The draws below then follow a fixed order of
    // rates, permutations and phases; changing it would change the room.
    computeLineLengths();
    setSize (size.load (std::memory_order_relaxed));
    setWet (wet.load (std::memory_order_relaxed));

    random.seed (modulationSeedSteps);

    for (auto& line : lines)
    {
        const auto r = (double) (float) random.next();
        line.oscillator.w = (r * rateSpread + rateBase) / modulationReferenceRate;
    }

    for (auto& group : permutation)
        for (std::size_t k = 0; k < group.size(); ++k)
            group[k] = (int) k;

    // Group 1 is shuffled before group 0.
    for (int group = numGroups - 1; group >= 0; --group)
    {
        auto& slots = permutation[(std::size_t) group];

        for (std::size_t k = 0; k < slots.size(); ++k)
        {
            // A draw is below 1, so j stays within 0 to 7. Swapping keeps each slot number present
            // exactly once, so process fills every tap slot.
            const auto j = (std::size_t) (8.0 * random.next());
            std::swap (slots[k], slots[j]);
        }
    }

    for (auto& line : lines)
    {
        // Seeds the recurrence sin(p + w) = 2cos(w)·sin(p) - sin(p - w) with two successive sine
        // values, so process needs no trigonometry per sample.
        auto& osc = line.oscillator;
        const double phase = (double) (float) random.next() * twoPi;
        osc.y1 = std::sin (phase);
        osc.y2 = std::sin (phase - osc.w);
        osc.twoCosW = 2.0 * std::cos (osc.w);
    }

    // Redraws the same lengths from the fixed seed, so the gains set above still match.
    // Oscillators and permutations are left alone.
    reset();
}

void RoomReverb::setSampleRate (float newRate) noexcept
{
    sampleRate.store (newRate, std::memory_order_relaxed);
}

void RoomReverb::reset() noexcept
{
    std::fill (memory.begin(), memory.end(), 0.0f);
    highCutState.fill (0.0f);
    lowCutState.fill (0.0f);
    computeLineLengths();
}

void RoomReverb::computeLineLengths() noexcept
{
    random.seed (lengthSeedSteps);

    const float shortest = lengthScale * lengthScale * 0.22f + 0.001f;
    const float spreadSeconds = 0.035f;
    const float rate = sampleRate.load (std::memory_order_relaxed);

    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        auto& line = lines[i];
        const auto r = (float) random.next();
        // Falls from 1 for a group's first line to about 0.16 for its eighth; the random part then
        // adds up to 35 ms.
        const float ratio = std::pow (8.0f, -(float) (i % linesPerGroup) / 8.0f);
        const auto length = (int) ((ratio * shortest + r * spreadSeconds) * rate);

        line.length.store (length, std::memory_order_relaxed);
        line.writePosition = 0;
        // Both positions step down together, so a sample written at index 0 meets the tap exactly
        // length samples later. This gap is the feedback delay.
        line.tapPosition = length & lineMask;
        line.modulationWhole = 0;
        line.modulationFraction = 0.0f;
    }

    random.setState (stateAfterLengths);
}

void RoomReverb::setSize (float value) noexcept
{
    size.store (value, std::memory_order_relaxed);

    // Rises from about 0.05 at value 0 to about 0.97 at value 1, so the loop loses level at both
    // ends of that range.
    const float decay = 0.6370253f * std::atan (20.0f * value * std::sqrt (value) + 0.08f);
    const float decayLength = decaySeconds * sampleRate.load (std::memory_order_relaxed);
    const float normalisation = std::sqrt (8.0f);

    for (auto& line : lines)
    {
        const auto length = (float) line.length.load (std::memory_order_relaxed);
        // The exponent makes long lines lose more per pass, so all lines fade equally per second.
        // Dividing by the root of 8 cancels the growth of the unnormalised transform. At 44100 Hz
        // a 2400-sample line with decay 0.969 gets 0.984 / 2.828, about 0.348.
        line.feedbackGain.store (std::pow (decay, length / decayLength) / normalisation, std::memory_order_relaxed);
    }
}

void RoomReverb::setWet (float value) noexcept
{
    wet.store (value, std::memory_order_relaxed);
    wetGain.store (value * value * value, std::memory_order_relaxed);
}

// A value of 0.5 gives 4000 Hz, which at 44100 Hz is a pole of about 0.57. At 0 the pole is 1, so
// the filter takes in no signal.
float RoomReverb::cutPole (float value, float rate) noexcept
{
    // Corner at 16000·v² Hz; the constant is 32000π.
    return std::exp (-100530.97f * value * value / rate);
}

void RoomReverb::setHighCut (float value) noexcept
{
    highCut.store (cutPole (value, sampleRate.load (std::memory_order_relaxed)), std::memory_order_relaxed);
}

void RoomReverb::setLowCut (float value) noexcept
{
    lowCut.store (cutPole (value, sampleRate.load (std::memory_order_relaxed)), std::memory_order_relaxed);
}

double RoomReverb::getLineEnergy (int line) const noexcept
{
    const float* buffer = lineBuffer (line);
    double energy = 0.0;

    for (int i = 0; i < lineSize; ++i)
        energy += (double) buffer[i] * (double) buffer[i];

    return energy;
}

double RoomReverb::getStoredEnergy() const noexcept
{
    double energy = 0.0;

    for (int line = 0; line < numLines; ++line)
        energy += getLineEnergy (line);

    return energy;
}

void RoomReverb::process (const float* const* inputs, float* const* outputs, int numSamples, float blockGain, int numChannels) noexcept
{
    if (numSamples <= 0)
        return;

    const auto channels = (std::size_t) std::clamp (numChannels, 1, numGroups);

    std::array<float, numLines> gains {};

    for (std::size_t k = 0; k < lines.size(); ++k)
        gains[k] = lines[k].feedbackGain.load (std::memory_order_relaxed);

    const float outputGain = wetGain.load (std::memory_order_relaxed);
    const float highT = highCut.load (std::memory_order_relaxed);
    const float highOneMinusT = 1.0f - highT;
    const float lowT = lowCut.load (std::memory_order_relaxed);
    const float lowOneMinusT = 1.0f - lowT;

    std::array<std::array<float, linesPerGroup>, numGroups> taps {};
    std::array<std::array<float, linesPerGroup>, numGroups> mixed {};

    for (int i = 0; i < numSamples; ++i)
    {
        for (std::size_t c = 0; c < channels; ++c)
        {
            for (std::size_t k = 0; k < linesPerGroup; ++k)
            {
                const auto line = c * linesPerGroup + k;
                const float* buffer = lineBuffer ((int) line);
                taps[c][(std::size_t) permutation[c][k]] = buffer[lines[line].tapPosition & lineMask] + denormalGuard;
            }

            mixed[c] = taps[c];
            hadamard (mixed[c]);
        }

        // The all-ones rows cross over between the groups with a sign flip; that is what
        // couples the two channels. A lone group keeps its own sum.
        if (channels == 2)
        {
            // Both sums come from the untouched taps, since the first assignment has already
            // replaced a row of mixed by the time the second runs.
            mixed[0][0] = -sum (taps[1]);
            mixed[1][0] = -sum (taps[0]);
        }

        // Every oscillator turns whatever the channel count, so mono and stereo stay in step.
        for (auto& line : lines)
        {
            auto& osc = line.oscillator;
            // Shifting the sine up by 1 keeps the offset from going negative, so the cast below
            // rounds down and the fraction stays in [0, 1).
            const float offset = ((float) osc.y1 + 1.0f) * modulationDepth;
            const double y = osc.twoCosW * osc.y1 - osc.y2;
            osc.y2 = osc.y1;
            osc.y1 = y;
            line.modulationWhole = (int) offset;
            line.modulationFraction = offset - (float) line.modulationWhole;
        }

        for (std::size_t c = 0; c < channels; ++c)
        {
            const float in = inputs[c][i];
            float lineSum = 0.0f;

            for (std::size_t k = 0; k < linesPerGroup; ++k)
            {
                const auto index = c * linesPerGroup + k;
                auto& line = lines[index];
                float* buffer = lineBuffer ((int) index);

                // Positions run downwards, so older samples sit at higher indices; they are
                // kept masked so that they never overflow.
                const int tap = line.tapPosition;
                line.tapPosition = (tap - 1) & lineMask;
                buffer[line.writePosition] = mixed[c][k] * gains[index] + in;
                line.writePosition = (line.writePosition - 1) & lineMask;

                // The moving read only lengthens the delay and feeds only the output; feedback
                // uses the fixed tap. An offset of 12.25 blends cells 12 and 13 past the tap, a
                // quarter of the way towards the older one.
                const int q = tap + line.modulationWhole;
                const float a = buffer[q & lineMask];
                const float b = buffer[(q + 1) & lineMask];
                lineSum += a + (b - a) * line.modulationFraction;
            }

            // One low-pass, then a second subtracted from it, leaves a band of the wet signal. The
            // dry input is added at full level, outside both gains.
            highCutState[c] = highT * highCutState[c] + highOneMinusT * lineSum + denormalGuard;
            lowCutState[c] = lowT * lowCutState[c] + lowOneMinusT * highCutState[c];
            outputs[c][i] = (highCutState[c] - lowCutState[c]) * outputGain * blockGain + in;
        }
    }
}

} // namespace velloran::reference
