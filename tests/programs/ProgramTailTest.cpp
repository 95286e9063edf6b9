// The tail every factory program reports, against the impulse response the processor renders
// with that program.

#include "ProgramTestSupport.h"

#include "TailEstimate.h"

#include <cstdio>
#include <cstdlib>

namespace velloran::test
{
namespace
{
    /** Where the people's shifters start depends on rand at prepare; a reported tail must hold
        wherever they start, so the measurement is the longest over a few starts. */
    constexpr int startPhaseDraws = 4;
    constexpr double allowedRatio = 1.5;

    /** The time after which an impulse's output stays more than 90 dB below its peak, played
        through the processor in host-sized blocks for the given number of seconds. */
    double measureTail (VelloranAudioProcessor& processor, double rate, double seconds)
    {
        juce::AudioBuffer<float> audio (2, (int) (seconds * rate));
        audio.clear();
        audio.setSample (0, 0, 1.0f);
        audio.setSample (1, 0, 1.0f);

        juce::MidiBuffer midi;

        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, audio.getNumSamples() - start));
            processor.processBlock (block, midi);
        }

        const auto peak = audio.getMagnitude (0, audio.getNumSamples());
        const auto quiet = peak * (float) std::pow (10.0, silenceDecibels / 20.0);
        int lastLoud = -1;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = audio.getNumSamples() - 1; i > lastLoud; --i)
                if (std::abs (audio.getSample (channel, i)) >= quiet)
                    lastLoud = i;

        return (lastLoud + 1) / rate;
    }
}

class ProgramTail : public ::testing::TestWithParam<int>
{
};

TEST_P (ProgramTail, CoversTheImpulseResponseAndIsNotMuchLonger)
{
    const auto program = GetParam();
    VelloranAudioProcessor processor;
    processor.setCurrentProgram (program);

    for (const double rate : { 44100.0, 48000.0 })
    {
        double reported = 0.0, longest = 0.0;

        for (unsigned draw = 1; draw <= (unsigned) startPhaseDraws; ++draw)
        {
            std::srand (draw);
            processor.setRateAndBufferSizeDetails (rate, blockSize);
            processor.prepareToPlay (rate, blockSize);

            // What the message thread's timer does after the preparation.
            processor.getTailReporter().update();
            reported = processor.getTailLengthSeconds();

            const auto measured = measureTail (processor, rate, reported * 1.6 + 0.25);
            EXPECT_LE (measured, std::ceil (reported * rate) / rate)
                << factoryTable[(size_t) program].name << " at " << rate << " Hz, draw " << draw;
            longest = std::max (longest, measured);
        }

        EXPECT_LE (reported, allowedRatio * longest) << factoryTable[(size_t) program].name << " at " << rate << " Hz";
        std::printf ("%2d %-20s %6.0f Hz  reported %7.3f s  measured %7.3f s  ratio %.2f\n",
                     program, factoryTable[(size_t) program].name, rate, reported, longest, reported / longest);
    }
}

INSTANTIATE_TEST_SUITE_P (FactoryPrograms, ProgramTail, ::testing::Range (0, (int) factoryTable.size()));

} // namespace velloran::test
