/*
 * Checks a pair of all-pass chains in two ways: the coefficients against a double-precision
 * formula, and the outputs against the quadrature they should keep. The second check feeds sines
 * through a fresh pair, skips the settling time, then compares the amplitude and phase fitted to
 * each chain.
 */
#include "HilbertPair.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <tuple>

using namespace velloran;

TEST (HilbertPair, CoefficientsFollowThePolesAtEachRate)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        HilbertPair pair;
        pair.setSampleRate ((float) rate);

        for (int i = 0; i < HilbertPair::numSections; ++i)
        {
            // First-order all-pass pole for a corner at 15·P Hz, worked out in double.
            const double h = 2.0 * std::numbers::pi * 15.0 * (double) HilbertPair::poles[(size_t) i] * 0.5 / rate;
            // With P = 1 at 44100 Hz, h is about 0.00107 and the coefficient about -0.99787.
            const double expected = -(1.0 - h) / (1.0 + h);
            EXPECT_NEAR (pair.getCoefficient (i), expected, 2.0e-6) << "section " << i << " at " << rate;
        }
    }
}

TEST (HilbertPair, ChainBLeadsChainAByAQuarterTurnFrom20HzTo10kHz)
{
    constexpr double rate = 44100.0;
    double worstError = 0.0;
    double worstFrequency = 0.0;

    // Steps of a sixth of an octave: the last frequency run is about 9123 Hz, as the next, 10240,
    // passes the limit.
    for (double frequency = 20.0; frequency <= 10000.0 * 1.0001; frequency *= std::pow (2.0, 1.0 / 6.0))
    {
        // A new pair for each frequency keeps the previous sine's tail out of the measurement.
        HilbertPair pair;
        pair.setSampleRate ((float) rate);

        // Long enough for the lowest pole (about 5 Hz) to settle, then a window of whole periods.
        const int settle = 2 * (int) rate;
        const int window = (int) rate;
        const auto input = test::makeSine (frequency, rate, settle + window);
        std::vector<float> a (input.size()), b (input.size());

        for (size_t n = 0; n < input.size(); ++n)
            std::tie (a[n], b[n]) = pair.process (input[n]);

        const auto fitA = test::fitSine (a.data(), settle, window, frequency, rate);
        const auto fitB = test::fitSine (b.data(), settle, window, frequency, rate);

        auto lead = (fitB.phase - fitA.phase) * 180.0 / std::numbers::pi;
        // Wraps the difference into ±180 degrees, so a raw -270 reads as 90.
        lead = std::remainder (lead, 360.0);

        EXPECT_NEAR (fitA.amplitude, 1.0, 1.0e-3) << frequency << " Hz";
        EXPECT_NEAR (fitB.amplitude, 1.0, 1.0e-3) << frequency << " Hz";
        EXPECT_NEAR (lead, 90.0, 0.2) << frequency << " Hz";

        // Kept only for the printed figure; the expectations above decide the result.
        if (std::abs (lead - 90.0) > worstError)
        {
            worstError = std::abs (lead - 90.0);
            worstFrequency = frequency;
        }
    }

    std::printf ("[ figures  ] worst quadrature error %.4f degrees at %.1f Hz\n", worstError, worstFrequency);
}
