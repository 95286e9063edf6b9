/*
 * Renders factory programs through a real processor and judges the sound by a few numbers: level,
 * peak, mean frequency, channel correlation and tail length. One parameterised test holds every
 * row of the factory table to the same limits, and the character tests pick out programs whose
 * effect can be measured. Each render uses a new processor whose program is chosen before render
 * prepares it, so no state passes from one program to the next. The voice is the only thing the
 * tests share, and it is loaded once and then only read.
 */
#include "ProgramTestSupport.h"
#include "RenderHarness.h"

namespace velloran::test
{

namespace
{

juce::AudioBuffer<float> renderProgram (int index, const juce::AudioBuffer<float>& input, double tail)
{
    VelloranAudioProcessor processor;
    processor.setCurrentProgram (index);
    return render (processor, input, tail);
}

const juce::AudioBuffer<float>& referenceVoice()
{
    // Loaded on the first call and kept for the whole run. A failed load is kept as well, as an
    // empty buffer.
    static const auto voice = loadReferenceVoice();
    return voice;
}

/** Power-weighted mean frequency of the channel mean between two frequencies, from a
    Hann-windowed stretch of the signal, probed every 2 Hz. */
double meanFrequency (const juce::AudioBuffer<float>& audio, int start, int length, double low, double high)
{
    double weighted = 0.0, total = 0.0;

    for (double frequency = low; frequency <= high; frequency += 2.0)
    {
        // Each probe is a Goertzel filter, a two-term recursion that gives the power at one
        // frequency without a full transform. From 250 to 750 Hz that makes 251 probes.
        const auto coefficient = 2.0 * std::cos (juce::MathConstants<double>::twoPi * frequency / renderRate);
        double s1 = 0.0, s2 = 0.0;

        for (int i = 0; i < length; ++i)
        {
            // The window fades both ends to zero, so a tone lying between two probes leaks little
            // power into distant ones.
            const auto window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / length);
            const auto x = 0.5 * (audio.getSample (0, start + i) + audio.getSample (1, start + i)) * window;
            const auto s0 = x + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }

        const auto power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        weighted += frequency * power;
        total += power;
    }

    // A silent stretch gives zero over zero, which is not a number and fails any comparison made
    // with it.
    return weighted / total;
}

// Gives 1 for identical channels, near 0 for unrelated ones and -1 for inverted ones. Level does
// not matter, as the product is divided by both channels' energies.
double correlation (const juce::AudioBuffer<float>& audio)
{
    double lr = 0.0, ll = 0.0, rr = 0.0;

    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const double l = audio.getSample (0, i), r = audio.getSample (1, i);
        lr += l * r;
        ll += l * l;
        rr += r * r;
    }

    return lr / std::sqrt (ll * rr);
}

} // namespace

//==============================================================================
class EveryFactoryProgram : public ::testing::TestWithParam<int> {};

TEST_P (EveryFactoryProgram, RendersTheReferenceVoiceFiniteBelowFullScaleAndNearItsLevel)
{
    const auto& voice = referenceVoice();
    ASSERT_GT (voice.getNumSamples(), 0);

    // The processor is held here instead of going through renderProgram because its engine is
    // asked for the clip level after the render.
    VelloranAudioProcessor processor;
    processor.setCurrentProgram (GetParam());
    const auto output = render (processor, voice, 4.0);

    const auto rendered = measure (output);

    // Both levels cover only the length of the voice; counting the four seconds of tail would make
    // the output seem quieter than it is.
    const auto levelChange = rmsDb (output, 0, voice.getNumSamples()) - rmsDb (voice, 0, voice.getNumSamples());

    EXPECT_TRUE (rendered.finite);
    EXPECT_LT (rendered.peak, 1.0f);
    EXPECT_EQ (processor.getEngine().clipLevel.load(), 0.0f);
    EXPECT_NEAR (levelChange, 0.0, 3.0) << "output level relative to the voice, in dB";
}

INSTANTIATE_TEST_SUITE_P (FactoryPrograms, EveryFactoryProgram, ::testing::Range (0, (int) factoryTable.size()),
                          [] (const ::testing::TestParamInfo<int>& program)
                          {
                              // Test names may hold only letters, digits and underscores, and must
                              // be unique, which the leading number ensures. Program 3, "Hello
                              // Planet!", becomes 3_HelloPlanet.
                              auto name = juce::String (program.param) + "_" + factoryTable[(size_t) program.param].name;
                              return name.retainCharacters ("0123456789_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz").toStdString();
                          });

//==============================================================================
TEST (FactoryProgramCharacter, ProgramsThatLeanDownOrUpMoveASteadyToneThatWay)
{
    struct Case { int program; double minimumShift, maximumShift; };

    const Case cases[] {
        { 8,  -1000.0, -10.0 },  // Descender
        { 24, -1000.0, -10.0 },  // Down Fire
        { 22, 10.0, 1000.0 },    // Spin up
        { 23, 10.0, 1000.0 },    // Up Tilt
    };

    juce::AudioBuffer<float> tone (2, (int) (3.0 * renderRate));

    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 500.0 * i / renderRate));

    tone.copyFrom (1, 0, tone, 0, 0, tone.getNumSamples());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (factoryTable[(size_t) c.program].name);
        const auto output = renderProgram (c.program, tone, 0.0);
        // Only the second half of the three seconds is measured, from sample 72000, after the
        // start has passed. The mean cannot leave the 250 to 750 Hz band, so a shift stays within
        // 250 Hz and the limits of 1000 just leave that side open.
        const auto shift = meanFrequency (output, (int) (1.5 * renderRate), (int) (1.5 * renderRate), 250.0, 750.0) - 500.0;

        EXPECT_GT (shift, c.minimumShift);
        EXPECT_LT (shift, c.maximumShift);
    }
}

TEST (FactoryProgramCharacter, WetProgramsRingOnWhileTightOnesStopWithTheVoice)
{
    struct Case { int program; double minimumTail, maximumTail; };

    const Case cases[] {
        { 13, 3.0, 100.0 },  // Lost in the Wash
        { 20, 3.0, 100.0 },  // Ocean Deep
        { 11, 0.0, 0.3 },    // Gated Layer
        { 28, 0.0, 0.5 },    // Slap Happy
    };

    const auto& voice = referenceVoice();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (factoryTable[(size_t) c.program].name);
        // Eight seconds of silence leave room for a tail well beyond the 3 second minimum; the
        // maximum of 100 sets no real limit.
        const auto tail = tailSeconds (renderProgram (c.program, voice, 8.0), voice);

        EXPECT_GE (tail, c.minimumTail);
        EXPECT_LE (tail, c.maximumTail);
    }
}

TEST (FactoryProgramCharacter, CrowdProgramsSpreadAcrossTheStereoField)
{
    const auto& voice = referenceVoice();

    // The voice is the same in both channels and so starts at a correlation of 1; a value below
    // 0.4 comes from the program.
    for (int program : { 1, 2, 3 })  // Crowded Hall, Stadium Chant, Hello Planet!
    {
        SCOPED_TRACE (factoryTable[(size_t) program].name);
        EXPECT_LT (correlation (renderProgram (program, voice, 2.0)), 0.4);
    }
}

} // namespace velloran::test
