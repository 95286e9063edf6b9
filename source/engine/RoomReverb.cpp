#include "RoomReverb.h"
#include "RoomReverbKernel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velloran
{

namespace
{
    // Keeps decaying values well above the denormal floats, which start near 1.2e-38 and can be
    // slow to compute with; at 1e-10 the offset lies 200 dB below full scale.
    constexpr float denormalGuard = 1.0e-10f;

    // Seeds and the state left behind after the lengths are drawn; they fix the room's shape.
    constexpr int lengthSeedSteps = 213;
    constexpr double stateAfterLengths = 19.7181846130797;
    constexpr int modulationSeedSteps = 1239;

    // Modulation rates between about 0.7655 and 1.0717 Hz, set once for 44100 Hz.
    constexpr double rateSpread = 1.9239115671689433;
    constexpr double rateBase = 4.809778917922358;
    constexpr double modulationReferenceRate = 44100.0;
    // 2π rounded to float and widened again; the full double value would shift the starting phases
    // slightly.
    constexpr double twoPi = 6.2831854820251465;

    // A line loses the decay factor c for every this many seconds it travels.
    constexpr float decaySeconds = 0.10884354f;

    /** 8-point Sylvester-Hadamard transform without normalisation: entry (row, j) has the sign
        (-1)^popcount (row & j), so row 0 is the plain sum. */
    void hadamard (std::array<float, RoomReverb::linesPerGroup>& v) noexcept
    {
        // Three passes, with half at 1, 2 and 4. An input of 1 in slot 1 and 0 elsewhere comes out
        // as +1, -1, +1, -1 and so on.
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

    // Adds strictly from slot 0 upwards, as the kernel does; float addition in another order could
    // differ in the last bit.
    float sum (const std::array<float, RoomReverb::linesPerGroup>& v) noexcept
    {
        float total = 0.0f;

        for (const auto x : v)
            total += x;

        return total;
    }
}

RoomReverb::RoomReverb()
    : memory ((std::size_t) numLines * lineStride)
{
    // Lengths come before setSize: with every length still 0, each gain would come out as 1/√8
    // whatever the size.
    computeLineLengths();
    setSize (size.load (std::memory_order_relaxed));
    setWet (wet.load (std::memory_order_relaxed));

    // The draws after this seed are taken in a fixed order: sixteen rates, the swaps of group 1,
    // those of group 0, then sixteen phases. Moving or adding a draw changes everything after it.
    random.seed (modulationSeedSteps);

    for (std::size_t line = 0; line < lines.size(); ++line)
    {
        const auto r = (double) (float) random.next();
        // The step is in radians per sample and does not follow the sample rate, so at 88200 Hz
        // the taps wobble twice as fast as at 44100 Hz.
        state.w[line] = (r * rateSpread + rateBase) / modulationReferenceRate;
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
            // Needs a draw below 1, or j would be 8, past the last slot. There is no rounding to
            // float here, which could turn a value just under 1 into 1.
            const auto j = (std::size_t) (8.0 * random.next());
            std::swap (slots[k], slots[j]);
        }
    }

    for (std::size_t line = 0; line < lines.size(); ++line)
    {
        const double w = state.w[line];
        const double phase = (double) (float) random.next() * twoPi;
        // y1 is the sine now and y2 the sine one sample earlier, the two values from which the
        // recurrence computes the next.
        state.y1[line] = std::sin (phase);
        state.y2[line] = std::sin (phase - w);
        state.twoCosW[line] = 2.0 * std::cos (w);
    }

    reset();
}

void RoomReverb::setSampleRate (float newRate) noexcept
{
    sampleRate.store (newRate, std::memory_order_relaxed);
}

void RoomReverb::reset() noexcept
{
    // A room that has not run since it was last cleared (a new one above all) is silent
    // already; clearing it again would only touch a megabyte for nothing.
    if (memoryWritten)
        std::fill (memory.begin(), memory.end(), 0.0f);

    memoryWritten = false;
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
        const float ratio = std::pow (8.0f, -(float) (i % linesPerGroup) / 8.0f);
        const auto length = (int) ((ratio * shortest + r * spreadSeconds) * rate);

        line.length.store (length, std::memory_order_relaxed);
        state.writePosition[i] = 0;
        // Positions count down, so the tap starts length steps above the write position and
        // reaches a sample's slot exactly length samples after it was written.
        state.tapPosition[i] = length & lineMask;
    }

    random.setState (stateAfterLengths);
}

void RoomReverb::setSize (float value) noexcept
{
    size.store (value, std::memory_order_relaxed);

    const float decay = getDecayFactor (value);
    const float decayLength = decaySeconds * sampleRate.load (std::memory_order_relaxed);
    const float normalisation = mixingGain();

    for (auto& line : lines)
    {
        const auto length = (float) line.length.load (std::memory_order_relaxed);
        // Longer lines lose more per pass, so all fall equally fast in time. At 44100 Hz
        // decayLength is 4800 samples: with a decay factor of 0.25, a line of 2400 gets 0.5 / √8,
        // about 0.177.
        line.feedbackGain.store (std::pow (decay, length / decayLength) / normalisation, std::memory_order_relaxed);
    }
}

float RoomReverb::getDecayFactor (float sizeValue) noexcept
{
    // Rises from about 0.051 at size 0 to 0.969 at size 1, so the room always decays within that
    // range. A negative size gives NaN through the square root.
    return 0.6370253f * std::atan (20.0f * sizeValue * std::sqrt (sizeValue) + 0.08f);
}

double RoomReverb::getDecaySeconds (float sizeValue, double decibels) noexcept
{
    // Every line's feedback gain is the decay factor per decaySeconds of its length, so the
    // whole network falls by that factor in that time, whatever the rate.
    const auto factor = (double) getDecayFactor (std::clamp (sizeValue, 0.0f, 1.0f));
    // For 60 dB this gives about 0.25 s at size 0 and 23.8 s at size 1. The clamp above keeps the
    // factor below 1 and the divisor positive.
    return decibels / 20.0 * std::log (10.0) / -std::log (factor) * (double) decaySeconds;
}

double RoomReverb::getDecayPerSample() const noexcept
{
    double slowest = 0.0;

    for (const auto& line : lines)
    {
        const auto length = line.length.load (std::memory_order_relaxed);
        const auto loopGain = (double) line.feedbackGain.load (std::memory_order_relaxed) * (double) mixingGain();

        // The root turns the gain of one pass into a gain per sample; lines without length or gain
        // are passed over, and 0 is returned if none is left.
        if (length > 0 && loopGain > 0.0)
            slowest = std::max (slowest, std::pow (loopGain, 1.0 / length));
    }

    return slowest;
}

void RoomReverb::setWet (float value) noexcept
{
    wet.store (value, std::memory_order_relaxed);
    // The cube gives finer control at the low end: 0.5 becomes a gain of 0.125.
    wetGain.store (value * value * value, std::memory_order_relaxed);
}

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
    // This pole belongs to a low-pass whose output is subtracted, so a value of 0 after a reset
    // removes nothing.
    lowCut.store (cutPole (value, sampleRate.load (std::memory_order_relaxed)), std::memory_order_relaxed);
}

double RoomReverb::getLineEnergy (int line) const noexcept
{
    const float* buffer = lineBuffer (line);
    double energy = 0.0;

    // Covers the whole ring, including samples older than the line's length, but not the padding
    // between lines.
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

RoomReverb::Oscillator RoomReverb::getOscillator (int line) const noexcept
{
    const auto l = (std::size_t) line;
    // The order must match the fields of Oscillator.
    return { state.twoCosW[l], state.y1[l], state.y2[l], state.w[l] };
}

bool RoomReverb::isEmpty() const noexcept
{
    if (! memoryWritten)
        return true;

    // Worked out again only when the size or the rate, which set the decay, have changed.
    const float sizeNow = size.load (std::memory_order_relaxed), rateNow = sampleRate.load (std::memory_order_relaxed);

    if (sizeNow != emptyCache.size || rateNow != emptyCache.rate)
    {
        const double decay = getDecayPerSample();
        emptyCache.samples = decay > 0.0 && decay < 1.0 ? emptyDecibels / 20.0 * std::log (10.0) / -std::log (decay)
                           : decay == 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
        emptyCache.size = sizeNow;
        emptyCache.rate = rateNow;
    }

    return (double) samplesSinceInput >= emptyCache.samples;
}

void RoomReverb::passSilence (float* const* channels, int numSamples, int numChannels) noexcept
{
    if (numSamples <= 0)
        return;

    const auto silentSoFar = std::min (samplesSinceInput + numSamples, (long long) 1 << 40);

    if (! isEmpty())
    {
        process (channels, channels, numSamples, 0.0f, numChannels);
        samplesSinceInput = silentSoFar;
        return;
    }

    samplesSinceInput = silentSoFar;
    advanceOscillators (numSamples);

    for (std::size_t line = 0; line < lines.size(); ++line)
    {
        state.writePosition[line] = (state.writePosition[line] - numSamples) & lineMask;
        state.tapPosition[line] = (state.tapPosition[line] - numSamples) & lineMask;
    }
}

void RoomReverb::advanceOscillators (int numSamples) noexcept
{
    // Each oscillator is a sine: y1 = A sin θ now and y2 = A sin (θ - w) one sample before, at
    // the rate its own coefficient turns (cos w = twoCosW / 2). Jumping ahead is a rotation by
    // numSamples · w, which stays as accurate as the stepping; squaring the step's matrix
    // would not, for the step is nearly singular at these slow rates.
    if (numSamples != advanceSteps)
    {
        for (std::size_t line = 0; line < lines.size(); ++line)
        {
            // sin w from cos w without losing the small angle: 1 - cos w is exact in floats this
            // close to 1. The turn by n·w is (cos w + i sin w) to the power n, by squaring.
            const double cosW = std::clamp (0.5 * state.twoCosW[line], -1.0, 1.0);
            const double sinW = std::sqrt ((1.0 - cosW) * (1.0 + cosW));
            double c = 1.0, sn = 0.0, pc = cosW, ps = sinW;

            for (int n = numSamples; n > 0; n >>= 1)
            {
                if ((n & 1) != 0)
                {
                    const double nc = c * pc - sn * ps;
                    sn = c * ps + sn * pc;
                    c = nc;
                }

                const double qc = pc * pc - ps * ps;
                ps = 2.0 * pc * ps;
                pc = qc;
            }

            stepPower.cosW[line] = cosW;
            stepPower.sinW[line] = sinW;
            stepPower.cosN[line] = c;
            stepPower.sinN[line] = sn;
        }

        advanceSteps = numSamples;
    }

    for (std::size_t line = 0; line < lines.size(); ++line)
    {
        const double sinW = stepPower.sinW[line];

        // A line whose oscillator stands still (w = 0) has nothing to turn.
        if (! (sinW > 0.0))
            continue;

        const double cosW = stepPower.cosW[line];
        const double y1 = state.y1[line];
        const double x1 = (y1 * cosW - state.y2[line]) / sinW;   // A cos θ
        const double y = y1 * stepPower.cosN[line] + x1 * stepPower.sinN[line];
        const double x = x1 * stepPower.cosN[line] - y1 * stepPower.sinN[line];
        state.y1[line] = y;
        state.y2[line] = y * cosW - x * sinW;
    }
}

void RoomReverb::process (const float* const* inputs, float* const* outputs, int numSamples, float blockGain, int numChannels) noexcept
{
    if (numSamples <= 0)
        return;

    memoryWritten = true;
    samplesSinceInput = 0;
    const auto channels = (std::size_t) std::clamp (numChannels, 1, numGroups);

    std::array<float, numLines> gains {};
    int longest = 0, shortest = lineSize;

    for (std::size_t k = 0; k < lines.size(); ++k)
    {
        gains[k] = lines[k].feedbackGain.load (std::memory_order_relaxed);
        longest = std::max (longest, lines[k].length.load (std::memory_order_relaxed));
        shortest = std::min (shortest, lines[k].length.load (std::memory_order_relaxed));
    }

    // Runs of samples at a time, as long as no line can hear a sample written within the same
    // run and every read stays behind the write position. That holds at every usual rate; at
    // extreme ones (above about 179 kHz, or below a few kHz) every sample goes alone.
    const int run = roomChunkSize();
    const int maximumOffset = 2 * (int) modulationDepth + 2;
    int done = 0;

    if (shortest > run && longest + maximumOffset + run < lineSize)
    {
        RoomChunks chunks;
        chunks.memory = memory.data();
        chunks.lineSize = lineSize;
        chunks.lineStride = lineStride;
        chunks.writePosition = state.writePosition.data();
        chunks.tapPosition = state.tapPosition.data();
        chunks.feedbackGain = gains.data();
        chunks.permutation = permutation[0].data();
        chunks.twoCosW = state.twoCosW.data();
        chunks.y1 = state.y1.data();
        chunks.y2 = state.y2.data();
        chunks.highCutState = highCutState.data();
        chunks.lowCutState = lowCutState.data();
        chunks.highT = highCut.load (std::memory_order_relaxed);
        chunks.highOneMinusT = 1.0f - chunks.highT;
        chunks.lowT = lowCut.load (std::memory_order_relaxed);
        chunks.lowOneMinusT = 1.0f - chunks.lowT;
        chunks.outputGain = wetGain.load (std::memory_order_relaxed);
        chunks.blockGain = blockGain;
        chunks.modulationDepth = modulationDepth;
        chunks.denormalGuard = denormalGuard;
        chunks.numGroups = (int) channels;
        chunks.inputs = inputs;
        chunks.outputs = outputs;
        chunks.start = 0;
        chunks.numSamples = numSamples / run * run;
        processRoomChunks (chunks);
        done = chunks.numSamples;
    }

    for (int i = done; i < numSamples; ++i)
        processSample (inputs, outputs, i, blockGain, channels);
}

void RoomReverb::processSample (const float* const* inputs, float* const* outputs, int i, float blockGain, std::size_t channels) noexcept
{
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

    for (std::size_t c = 0; c < channels; ++c)
    {
        for (std::size_t k = 0; k < linesPerGroup; ++k)
        {
            const auto line = c * linesPerGroup + k;
            const float* buffer = lineBuffer ((int) line);
            taps[c][(std::size_t) permutation[c][k]] = buffer[sampleIndex (state.tapPosition[line])] + denormalGuard;
        }

        // Mixed in a copy, because the crossover below still needs the unmixed taps.
        mixed[c] = taps[c];
        hadamard (mixed[c]);
    }

    // The all-ones rows cross over between the groups with a sign flip; that is what couples
    // the two channels. A lone group keeps its own sum.
    if (channels == 2)
    {
        // Sums the taps rather than reusing row 0 of mixed: the butterflies add in pairs, which
        // can round differently, and the second line would find mixed[0][0] already replaced.
        mixed[0][0] = -sum (taps[1]);
        mixed[1][0] = -sum (taps[0]);
    }

    // Every oscillator turns whatever the channel count, so mono and stereo stay in step.
    std::array<float, numLines> offsets {};

    for (std::size_t line = 0; line < lines.size(); ++line)
    {
        offsets[line] = ((float) state.y1[line] + 1.0f) * modulationDepth;
        // sin(x + w) = 2·cos(w)·sin(x) - sin(x - w), so no sine is computed per sample. The offset
        // above uses y1 before this step, and y2 must take the old y1 before it is overwritten.
        const double y = state.twoCosW[line] * state.y1[line] - state.y2[line];
        state.y2[line] = state.y1[line];
        state.y1[line] = y;
    }

    for (std::size_t c = 0; c < channels; ++c)
    {
        // Read before the output is written, since both may be the same buffer.
        const float in = inputs[c][i];
        float lineSum = 0.0f;

        for (std::size_t k = 0; k < linesPerGroup; ++k)
        {
            const auto index = c * linesPerGroup + k;
            float* buffer = lineBuffer ((int) index);

            const int tap = state.tapPosition[index];
            // The mask wraps 0 - 1 to 16383; tap keeps the old position for the wobbling read
            // below.
            state.tapPosition[index] = (tap - 1) & lineMask;
            buffer[sampleIndex (state.writePosition[index])] = mixed[c][k] * gains[index] + in;
            state.writePosition[index] = (state.writePosition[index] - 1) & lineMask;

            const auto whole = (int) offsets[index];
            const float fraction = offsets[index] - (float) whole;
            // With a length of 400 and an offset of 27.5, a is 427 samples old, b is 428, and the
            // result lies halfway between them.
            const int q = tap + whole;
            const float a = buffer[sampleIndex (q)];
            const float b = buffer[sampleIndex (q + 1)];
            lineSum += a + (b - a) * fraction;
        }

        highCutState[c] = highT * highCutState[c] + highOneMinusT * lineSum + denormalGuard;
        // Takes the high-cut state just updated, so the difference below is the band between the
        // two corners.
        lowCutState[c] = lowT * lowCutState[c] + lowOneMinusT * highCutState[c];
        outputs[c][i] = (highCutState[c] - lowCutState[c]) * outputGain * blockGain + in;
    }
}

} // namespace velloran
