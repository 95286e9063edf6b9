/*
 * Builds test signals as float buffers and measures signals with double-precision sums. The
 * generators depend only on their arguments, so the same call repeats the same samples and a test
 * can compare two runs directly. The measuring functions read raw sample pointers without changing
 * them, and the tone measurements return linear amplitudes that decibels can turn into levels once
 * divided by a reference.
 */
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

namespace velloran::test
{

// startSample shifts the phase, so a block made with startSample 512 continues one of 512 samples
// without a jump.
inline std::vector<float> makeSine (double frequency, double sampleRate, int numSamples, float amplitude = 1.0f, int startSample = 0)
{
    std::vector<float> signal ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        signal[(size_t) i] = amplitude * (float) std::sin (2.0 * std::numbers::pi * frequency * (double) (i + startSample) / sampleRate);

    return signal;
}

/** Reproducible white noise in [-amplitude, amplitude]. */
inline std::vector<float> makeNoise (int numSamples, float amplitude = 0.5f, std::uint32_t seed = 1)
{
    std::vector<float> signal ((size_t) numSamples);

    for (auto& x : signal)
    {
        // Unsigned arithmetic wraps at 2^32, which the generator relies on as its modulus.
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly: 0 maps to -1, 4194304 to -0.5, and the largest
        // value stays just below 1.
        x = amplitude * ((float) (seed >> 8) / 8388608.0f - 1.0f);
    }

    return signal;
}

/** Something with the shape of speech: a glottal pulse train with a wandering pitch through
    three moving formant resonators, syllables four times a second and a hiss between some of
    them. Deterministic; peaks around 0.5. */
inline std::vector<float> makeSpeechLike (double sampleRate, int numSamples, std::uint32_t seed = 7)
{
    constexpr double twoPi = 2.0 * std::numbers::pi;
    std::vector<float> signal ((size_t) numSamples);
    const double formants[][3] { { 730, 1090, 2440 }, { 270, 2290, 3010 }, { 530, 1840, 2480 }, { 570, 840, 2410 }, { 300, 870, 2240 } };
    double phase = 0.0;
    double state[3][2] {};

    for (int n = 0; n < numSamples; ++n)
    {
        const double t = n / sampleRate;
        const int syllable = (int) (t * 4.0);
        const double within = t * 4.0 - syllable;
        const double pitch = 120.0 + 40.0 * std::sin (twoPi * 0.7 * t) + 15.0 * (syllable % 3);

        phase += pitch / sampleRate;
        double source = 0.0;

        if (phase >= 1.0)
        {
            // Subtracting 1 keeps the fractional overshoot, so rounding pulses to whole samples
            // does not shift the average pitch.
            phase -= 1.0;
            source = 1.0;
        }

        // Advances on every sample, hiss or not, so the noise at a given index does not depend on
        // the syllable pattern.
        seed = seed * 1664525u + 1013904223u;
        const double noise = (double) (seed >> 8) / 8388608.0 - 1.0;
        const bool hiss = syllable % 4 == 3 && within < 0.3;
        const auto& f = formants[(size_t) (syllable % 5)];
        double voiced = 0.0;

        for (int k = 0; k < 3; ++k)
        {
            // Two-pole resonator at the formant, bandwidth about 80 Hz.
            const double r = std::exp (-std::numbers::pi * 80.0 / sampleRate);
            const double c = 2.0 * r * std::cos (twoPi * f[k] / sampleRate);
            const double y = source + c * state[k][0] - r * r * state[k][1];
            // The previous output must move back before y replaces it.
            state[k][1] = state[k][0];
            state[k][0] = y;
            voiced += y * (k == 0 ? 0.1 : 0.05);
        }

        // Falls to zero at syllable boundaries, hiding the abrupt change of formants and pitch.
        const double envelope = std::sin (std::numbers::pi * within);
        signal[(size_t) n] = (float) (hiss ? 0.15 * noise * envelope : 0.5 * voiced * envelope * envelope);
    }

    return signal;
}

/** Amplitude and phase (radians, of a sine) of the best least-squares fit
    a·sin (ωn) + b·cos (ωn) to signal[start ... start + length). */
struct SineFit
{
    double amplitude = 0.0;
    double phase = 0.0;
};

inline SineFit fitSine (const float* signal, int start, int length, double frequency, double sampleRate)
{
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    double ss = 0.0, sc = 0.0, cc = 0.0, xs = 0.0, xc = 0.0;

    for (int n = start; n < start + length; ++n)
    {
        // n is the absolute index, so the phase refers to sample 0 whatever start is.
        const double s = std::sin (w * n), c = std::cos (w * n), x = signal[n];
        ss += s * s;
        sc += s * c;
        cc += c * c;
        xs += x * s;
        xc += x * c;
    }

    // Solving with the cross term avoids needing whole periods, but det must be non-zero:
    // frequency 0 makes every sine term vanish.
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;
    return { std::hypot (a, b), std::atan2 (b, a) };
}

/** Amplitude of the component at one frequency, through a Hann window to keep neighbours out. */
inline double toneAmplitude (const float* signal, int length, double frequency, double sampleRate)
{
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    std::complex<double> sum;
    double windowSum = 0.0;

    for (int n = 0; n < length; ++n)
    {
        // Needs a length of at least 2, because length - 1 is the divisor.
        const double window = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * n / (length - 1));
        sum += window * (double) signal[n] * std::polar (1.0, -w * n);
        windowSum += window;
    }

    // A real sine puts half its amplitude at the negative frequency, hence the 2; windowSum undoes
    // the window's gain.
    return 2.0 * std::abs (sum) / windowSum;
}

inline double decibels (double ratio)
{
    // The floor turns a ratio of 0 into -600 dB instead of minus infinity.
    return 20.0 * std::log10 (std::max (ratio, 1.0e-30));
}

inline double rms (const float* signal, int length)
{
    double sum = 0.0;

    for (int n = 0; n < length; ++n)
        sum += (double) signal[n] * signal[n];

    // length must be positive; zero would give NaN.
    return std::sqrt (sum / length);
}

inline bool allFinite (const std::vector<float>& signal)
{
    for (const auto x : signal)
        if (! std::isfinite (x))
            return false;

    return true;
}

} // namespace velloran::test
