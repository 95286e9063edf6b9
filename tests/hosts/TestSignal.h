#pragma once

// The voice-like test signal the raw hosts feed in, and what they check of the output.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace velloran::hosts::audio
{

inline constexpr double sampleRate = 48000.0;
inline constexpr int blockSize = 512;

/** Two seconds of stereo: a 220 Hz tone with its harmonics on the left and 330 Hz on the right,
    at a quarter of full scale, fading in over the first 10 ms. */
inline std::vector<std::vector<float>> stereoTestSignal (double seconds = 2.0)
{
    const auto numSamples = (size_t) (seconds * sampleRate);
    std::vector<std::vector<float>> signal (2, std::vector<float> (numSamples));
    const double frequencies[] { 220.0, 330.0 };

    for (size_t c = 0; c < 2; ++c)
    {
        for (size_t i = 0; i < numSamples; ++i)
        {
            const auto t = (double) i / sampleRate;
            const auto phase = 2.0 * 3.14159265358979323846 * frequencies[c] * t;
            const auto fade = std::min (1.0, t / 0.01);
            signal[c][i] = (float) (0.25 * fade * (0.6 * std::sin (phase) + 0.3 * std::sin (2.0 * phase) + 0.1 * std::sin (3.0 * phase)));
        }
    }

    return signal;
}

struct SignalSummary
{
    bool allFinite = true;
    double rms = 0.0;
    double peak = 0.0;
    double rmsDifference = 0.0;   // against a reference of the same length
};

inline SignalSummary summarise (const std::vector<std::vector<float>>& signal,
                                const std::vector<std::vector<float>>& reference)
{
    SignalSummary summary;
    double sum = 0.0, differenceSum = 0.0;
    size_t count = 0;

    for (size_t c = 0; c < signal.size(); ++c)
    {
        for (size_t i = 0; i < signal[c].size(); ++i)
        {
            const double value = signal[c][i];

            if (! std::isfinite (value))
            {
                summary.allFinite = false;
                continue;
            }

            const auto difference = value - (double) reference[c][i];
            sum += value * value;
            differenceSum += difference * difference;
            summary.peak = std::max (summary.peak, std::abs (value));
            ++count;
        }
    }

    summary.rms = count > 0 ? std::sqrt (sum / (double) count) : 0.0;
    summary.rmsDifference = count > 0 ? std::sqrt (differenceSum / (double) count) : 0.0;
    return summary;
}

/** What a module's output must be for the test signal: finite, neither silent nor running away,
    and audibly more than the dry signal. */
inline void expectACrowdFrom (const std::vector<std::vector<float>>& input,
                              const std::vector<std::vector<float>>& output)
{
    const auto in = summarise (input, input);
    const auto out = summarise (output, input);

    EXPECT_TRUE (out.allFinite);
    EXPECT_GT (out.rms, 0.1 * in.rms) << "the output is close to silent";
    EXPECT_LT (out.peak, 8.0) << "the output runs away";
    EXPECT_GT (out.rmsDifference, 0.1 * in.rms) << "the crowd adds nothing to the dry voice";
}

} // namespace velloran::hosts::audio
