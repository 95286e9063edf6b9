#include "RoomReverb.h"
#include "VelloranAudioProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace velloran::test
{

namespace
{
    /** Seconds of audio the soak renders: a few minutes in the test suite, an hour for
        `make soak`. */
    double soakSeconds()
    {
        if (const auto* text = std::getenv ("VELLORAN_SOAK_SECONDS"))
            return std::max (30.0, std::atof (text));

        return 300.0;
    }

    double threadCpuSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
    }

    /** How far the farthest oscillator of the crowd and the room has strayed from unit
        magnitude (0 for none). The people's oscillators are points on the unit circle; a
        room line's is a two-term recursion whose amplitude follows from its last two values. */
    double largestMagnitudeError (const CrowdEngine& engine, bool& abnormal)
    {
        double largest = 0.0;

        auto note = [&] (double magnitude, std::initializer_list<double> values)
        {
            for (auto value : values)
                if (! std::isfinite (value) || std::fpclassify ((float) value) == FP_SUBNORMAL)
                    abnormal = true;

            largest = std::max (largest, std::abs (magnitude - 1.0));
        };

        for (int person = 0; person < CrowdEngine::numPeople; ++person)
        {
            const auto o = engine.getPersonOscillators (person);
            note (std::hypot ((double) o.shifterX, (double) o.shifterY), { o.shifterX, o.shifterY });
            note (std::hypot ((double) o.pitchModX, (double) o.pitchModY), { o.pitchModX, o.pitchModY });
            note (std::hypot ((double) o.delayModX, (double) o.delayModY), { o.delayModX, o.delayModY });
        }

        for (int line = 0; line < RoomReverb::numLines; ++line)
        {
            const auto o = engine.getReverb().getOscillator (line);
            const auto sinW = std::sin (o.w);

            if (std::abs (sinW) > 1.0e-6)
                note (std::sqrt (std::max (0.0, o.y1 * o.y1 + o.y2 * o.y2 - o.twoCosW * o.y1 * o.y2)) / std::abs (sinW),
                      { o.y1, o.y2 });
        }

        return largest;
    }

    /** Level, CPU time and health of one stretch of the rendered output. */
    struct Stretch
    {
        double sumOfSquares = 0.0;
        long samples = 0;
        double cpuSeconds = 0.0;

        double levelDb() const { return 10.0 * std::log10 (sumOfSquares / (double) std::max (1L, samples)); }
    };
}

TEST (Soak, AModulatingCrowdSoundsTheSameAfterALongSession)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr double stretchSeconds = 20.0;

    VelloranAudioProcessor processor;
    processor.setCurrentProgram (3);     // sixty people, every pitch and delay modulating
    processor.getParameterById ("parAllpassSpread")->setValueNotifyingHost (0.5f);
    processor.getParameterById ("parReverbWet")->setValueNotifyingHost (0.5f);
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (99);

    const auto totalBlocks = (long) (soakSeconds() * rate / blockSize);
    const auto stretchBlocks = (long) (stretchSeconds * rate / blockSize);
    const auto warmUpBlocks = (long) (2.0 * rate / blockSize);
    Stretch first, last;
    long abnormal = 0;
    double magnitudeError = 0.0;
    bool abnormalState = false;

    for (long block = 0; block < totalBlocks; ++block)
    {
        // Steady white noise, so that any drift in the output's level is the plug-in's.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i, 0.1f * (random.nextFloat() * 2.0f - 1.0f));

        const auto cpuBefore = threadCpuSeconds();
        processor.processBlock (buffer, midi);
        const auto cpu = threadCpuSeconds() - cpuBefore;

        Stretch* stretch = nullptr;

        if (block >= warmUpBlocks && block < warmUpBlocks + stretchBlocks)
            stretch = &first;
        else if (block >= totalBlocks - stretchBlocks)
            stretch = &last;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto sample = buffer.getSample (channel, i);

                if (! std::isfinite (sample) || std::fpclassify (sample) == FP_SUBNORMAL)
                    ++abnormal;

                if (stretch != nullptr)
                    stretch->sumOfSquares += (double) sample * (double) sample;
            }

        if (block % 1000 == 0 || block == totalBlocks - 1)
            magnitudeError = std::max (magnitudeError, largestMagnitudeError (processor.getEngine(), abnormalState));

        if (stretch != nullptr)
        {
            stretch->samples += 2 * blockSize;
            stretch->cpuSeconds += cpu;
        }
    }

    EXPECT_EQ (abnormal, 0);
    EXPECT_FALSE (abnormalState);
    EXPECT_LT (magnitudeError, 0.01);
    EXPECT_NEAR (last.levelDb(), first.levelDb(), 0.5);

    // CPU time is reported, not asserted: the machines are shared.
    const auto cpuRatio = last.cpuSeconds / std::max (1.0e-9, first.cpuSeconds);
    RecordProperty ("levelFirstDb", juce::String (first.levelDb(), 2).toStdString());
    RecordProperty ("levelLastDb", juce::String (last.levelDb(), 2).toStdString());
    RecordProperty ("cpuLastOverFirst", juce::String (cpuRatio, 3).toStdString());
    std::printf ("soak: %.0f s of audio; level %.2f dB at the start, %.2f dB at the end; largest oscillator "
                 "magnitude error %.2e; CPU time per second of audio at the end / at the start = %.3f\n",
                 soakSeconds(), first.levelDb(), last.levelDb(), magnitudeError, cpuRatio);
}

} // namespace velloran::test
