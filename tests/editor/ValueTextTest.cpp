/*
 * Checks the texts that show a parameter value in its own unit, from two independent sides. A
 * table holds exact strings worked out by hand, which pins down wording, precision and rounding. A
 * second test feeds the same values to the crowd engine, turns its coefficients, sample counts and
 * gains back into units, and compares them with the number read out of the text, allowing for the
 * digits shown. The last tests cover the combined text for a plotted person and the parameters'
 * own plain texts.
 */
#include "CrowdEngine.h"
#include "RoomReverb.h"
#include "ValueText.h"
#include "VelloranAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velloran::test
{
namespace
{

// The plus-minus sign, built from its code point so that the source file's encoding does not
// matter. It must stay above the table, because globals in one file are initialised in order and
// the table's strings use it.
const auto plusMinus = juce::String::charToString ((juce::juce_wchar) 0xb1);

// One parameter value and the exact text it must give. The sample rate belongs to the case because
// some depths are fixed per sample: full pitch modulation reads 70.2 Hz at 44100 and 70.2 * 48000
// / 44100 = 76.4 Hz at 48000.
struct TextCase
{
    // The id without a person prefix such as "P2_".
    const char* baseId;
    float value;
    float sampleRate;
    juce::String expected;
};

// Worked out by hand from the engine's mapping: the unit, the precision and where the rounding
// turns (0.03 of the delay is 9.99999 ms, which shows as 10 ms, not 10.0 ms).
const TextCase textCases[] {
    { "parPitchShift",    0.5f,    44100.0f, "0.0 Hz" },
    { "parPitchShift",    0.525f,  44100.0f, "+4.0 Hz" },
    { "parPitchShift",    0.3f,    44100.0f, "-32.0 Hz" },
    { "parPitchShift",    0.0f,    44100.0f, "-80.0 Hz" },
    { "parPitchShift",    1.0f,    44100.0f, "+80.0 Hz" },
    { "parPitchShift",    0.4999f, 44100.0f, "0.0 Hz" },     // no "-0.0"
    { "parPitchAll",      0.75f,   44100.0f, "+220.0 Hz" },
    { "parPitchAll",      0.0f,    44100.0f, "-440.0 Hz" },
    { "parPitchModGain",  0.0f,    44100.0f, "off" },
    { "parPitchModGain",  0.5f,    44100.0f, plusMinus + "35.1 Hz" },
    { "parPitchModGain",  1.0f,    44100.0f, plusMinus + "70.2 Hz" },
    { "parPitchModGain",  1.0f,    48000.0f, plusMinus + "76.4 Hz" },
    { "parPitchModSpeed", 0.0f,    44100.0f, "0.20 Hz" },
    { "parPitchModSpeed", 0.8f,    44100.0f, "1.53 Hz" },
    { "parPitchModSpeed", 1.0f,    44100.0f, "2.80 Hz" },
    { "parDelayTime",     0.0f,    44100.0f, "0.0 ms" },
    { "parDelayTime",     0.02f,   44100.0f, "6.7 ms" },
    { "parDelayTime",     0.03f,   44100.0f, "10 ms" },
    { "parDelayTime",     0.5f,    44100.0f, "167 ms" },
    { "parDelayTime",     1.0f,    44100.0f, "333 ms" },
    { "parDelayModGain",  0.0f,    44100.0f, "off" },
    { "parDelayModGain",  0.5f,    44100.0f, plusMinus + "6.2 ms" },
    { "parDelayModGain",  1.0f,    44100.0f, plusMinus + "12 ms" },
    { "parDelayModGain",  0.5f,    96000.0f, plusMinus + "2.9 ms" },   // samples: shorter at a higher rate
    { "parDelayModSpeed", 0.0f,    44100.0f, "0.10 Hz" },
    { "parDelayModSpeed", 0.7f,    44100.0f, "0.58 Hz" },
    { "parDelayModSpeed", 1.0f,    44100.0f, "2.10 Hz" },
    { "parPan",           0.5f,    44100.0f, "centre" },
    { "parPan",           0.502f,  44100.0f, "centre" },
    { "parPan",           0.35f,   44100.0f, "30 % left" },
    { "parPan",           0.0f,    44100.0f, "100 % left" },
    { "parPan",           1.0f,    44100.0f, "100 % right" },
    { "parGain",          0.0f,    44100.0f, "-20.0 dB" },
    { "parGain",          0.5f,    44100.0f, "-10.5 dB" },
    { "parGain",          1.0f,    44100.0f, "-6.0 dB" },
    { "parGlobalWet",     0.0f,    44100.0f, "-inf dB" },
    { "parGlobalWet",     0.25f,   44100.0f, "-12.0 dB" },
    { "parGlobalWet",     0.5f,    44100.0f, "0.0 dB" },
    { "parGlobalDry",     1.0f,    44100.0f, "+12.0 dB" },
    { "parReverbWet",     0.0f,    44100.0f, "-inf dB" },
    { "parReverbWet",     0.5f,    44100.0f, "-18.1 dB" },
    { "parReverbWet",     1.0f,    44100.0f, "0.0 dB" },
    { "parReverbSize",    0.0f,    44100.0f, "0.25 s" },
    { "parReverbSize",    0.25f,   44100.0f, "2.8 s" },
    { "parReverbSize",    0.5f,    44100.0f, "8.2 s" },
    { "parReverbSize",    1.0f,    44100.0f, "23.8 s" },
    { "parReverbHighCut", 0.0f,    44100.0f, "0.0 Hz" },
    { "parReverbHighCut", 0.05f,   44100.0f, "40.0 Hz" },
    { "parReverbHighCut", 0.1f,    44100.0f, "160 Hz" },
    { "parReverbHighCut", 0.5f,    44100.0f, "4.00 kHz" },
    { "parReverbHighCut", 1.0f,    44100.0f, "16.0 kHz" },
    { "parReverbLowCut",  0.0f,    44100.0f, "off" },
    { "parReverbLowCut",  0.25f,   44100.0f, "1.00 kHz" },
    { "parAllpassSpread", 0.0f,    44100.0f, "off" },
    { "parAllpassSpread", 0.1f,    44100.0f, "4.0 ms" },
    { "parAllpassSpread", 0.5f,    44100.0f, "76 ms" },
    { "parAllpassSpread", 1.0f,    44100.0f, "301 ms" },
    { "parRandLower",     0.25f,   44100.0f, "25 %" },
    { "parRandUpper",     1.0f,    44100.0f, "100 %" },
};

// Compares whole strings, so a changed sign, space, unit or number of decimals fails here even
// where the number itself would still be close enough for the engine comparison below.
TEST (ValueText, EachKindShowsItsUnitWithItsPrecision)
{
    for (const auto& c : textCases)
    {
        SCOPED_TRACE (juce::String (c.baseId) + " " + juce::String (c.value) + " at " + juce::String (c.sampleRate));
        EXPECT_EQ (ValueText::forParameter (c.baseId, c.value, c.sampleRate), c.expected);
    }
}

//==============================================================================
/** The number a text shows, in the base unit (hertz, milliseconds, decibels, seconds). */
double numberIn (const juce::String& text)
{
    // Keeps digits, point and minus only: "+4.0 Hz" gives 4 and "4.00 kHz" gives 4000. The
    // plus-minus sign is dropped, so a depth reads as its size. A text without digits, such as
    // "off", gives 0, which is why those are compared as strings instead.
    const auto number = text.retainCharacters ("0123456789.-").getDoubleValue();
    return text.endsWith ("kHz") ? number * 1000.0 : number;
}

/** Half a unit of the last digit the text shows: how far a correct text may be from the truth. */
double roundingOf (const juce::String& text)
{
    // "167 ms" has no decimals and gives 0.5. "4.00 kHz" has two, so half of the last digit is
    // 0.005 kHz, returned as 5 Hz to match the unit numberIn uses.
    const auto digits = text.upToFirstOccurrenceOf (" ", false, false);
    const auto decimals = digits.containsChar ('.') ? digits.fromFirstOccurrenceOf (".", false, false).length() : 0;
    return 0.5 * std::pow (10.0, -decimals) * (text.endsWith ("kHz") ? 1000.0 : 1.0);
}

double hertzOf (float coefficient, float sampleRate)
{
    return std::asin ((double) coefficient / 2.0) * (double) sampleRate / juce::MathConstants<double>::pi;
}

/** Each text checked against what the engine actually makes of the value: its coefficients,
    delays in samples, gains and the room's line gains, turned back into units here. */
TEST (ValueText, AgreesWithWhatTheEngineDerives)
{
    // Both ends, the middle and uneven values in between. Zero takes a branch of its own below, as
    // several texts turn into words there.
    const float values[] { 0.0f, 0.013f, 0.2f, 0.37f, 0.5f, 0.61f, 0.8f, 0.93f, 1.0f };

    // Several rates show up a text that treats a per-sample quantity as if it were a fixed time or
    // frequency.
    for (const auto sampleRate : { 44100.0f, 48000.0f, 96000.0f })
    {
        CrowdEngine engine;
        engine.prepare (sampleRate, sampleRate);

        for (const auto v : values)
        {
            SCOPED_TRACE (juce::String (v) + " at " + juce::String (sampleRate));

            // The engine works in single precision: a value on a rounding edge may land either side.
            const auto expectNear = [] (const juce::String& text, double truth, double extra = 0.0)
            {
                // The allowance grows with the coarseness of the text: "167 ms" against a true
                // 166.67 is off by 0.33, within its half unit of 0.5. The extra is for what the
                // engine rounds itself, and the small relative part for its single precision.
                EXPECT_NEAR (numberIn (text), truth, roundingOf (text) + extra + 1.0e-5 * std::abs (truth)) << text;
            };

            // Every parameter of person 0 gets the same value, so each comparison below can use
            // the one v for its text.
            for (int k = 0; k < ParameterSet::numPersonParameters; ++k)
                engine.applyPerson (0, ParameterSet::personAt (k), v);

            // Only the global parameters compared below are applied. A comparison added for
            // another one needs it in this list, or the engine would still hold a value that does
            // not belong to v.
            for (const auto which : { GlobalParameter::globalWet, GlobalParameter::pitchAll, GlobalParameter::allpassSpread,
                                      GlobalParameter::reverbWet, GlobalParameter::reverbSize, GlobalParameter::reverbHighCut,
                                      GlobalParameter::reverbLowCut })
                engine.applyGlobal (which, v);

            // A copy, so it has to be taken after the values are applied; later changes to the
            // engine would not reach it.
            const auto person = engine.getPerson (0);
            const auto text = [&] (const char* baseId) { return ValueText::forParameter (baseId, v, sampleRate); };

            expectNear (text ("parPitchShift"), hertzOf (person.shiftCoefficient, sampleRate));
            expectNear (text ("parPitchAll"), hertzOf (engine.getPitchAllCoefficient(), sampleRate));
            expectNear (text ("parPitchModSpeed"), hertzOf (person.pitchModCoefficient, sampleRate));
            expectNear (text ("parDelayModSpeed"), hertzOf (person.delayModCoefficient, sampleRate));

            // Whole samples: the engine truncates the delay, so it may lie one sample short.
            expectNear (text ("parDelayTime"), person.targetDelay * 1000.0 / sampleRate, 1000.0 / sampleRate);

            // Zero is kept out because texts such as "off" and "-inf dB" hold no number to
            // compare, and the logarithm of a zero gain is not finite.
            if (v > 0.0f)
            {
                expectNear (text ("parPitchModGain"), hertzOf (person.pitchModDepth, sampleRate));
                // The depth is held in samples, so the same parameter value is a shorter time at a
                // higher rate.
                expectNear (text ("parDelayModGain"), person.delayModDepth * 1000.0 / sampleRate);
                // Gains are amplitude factors, hence 20 log10: a factor of 0.5 is about -6.0 dB.
                expectNear (text ("parGain"), 20.0 * std::log10 (person.gain));
                expectNear (text ("parGlobalWet"), 20.0 * std::log10 (engine.getWetGain()));
                expectNear (text ("parReverbWet"), 20.0 * std::log10 (engine.getReverb().getWetGain()));
                // Undoes pole = exp (-2 pi f / sampleRate). A pole of 0.8672 at 44100 gives about
                // 1000 Hz, shown as "1.00 kHz".
                expectNear (text ("parReverbLowCut"), -std::log ((double) engine.getReverb().getLowCutPole()) * sampleRate
                                                          / juce::MathConstants<double>::twoPi, 0.01);

                // The longest all-pass section, give or take the quarter millisecond of
                // random offset and the step to the next prime.
                expectNear (text ("parAllpassSpread"), engine.getSpreadLength (0) * 1000.0 / sampleRate, 0.3);
            }
            else
            {
                // The word alone is not enough: the lines after this also check that the engine
                // leaves the spread, the low cut and the wet signal without effect at zero.
                for (const auto* off : { "parPitchModGain", "parDelayModGain", "parReverbLowCut", "parAllpassSpread" })
                    EXPECT_EQ (text (off), "off");

                EXPECT_EQ (engine.getSpreadAmount(), 0.0f);
                EXPECT_EQ (engine.getReverb().getLowCutPole(), 1.0f);    // removes nothing
                EXPECT_EQ (engine.getWetGain(), 0.0f);
                EXPECT_EQ (text ("parGlobalWet"), "-inf dB");
            }

            // Outside the branch because the high cut has no "off": at zero its text is "0.0 Hz",
            // which is a number and can be compared like the others.
            expectNear (text ("parReverbHighCut"), -std::log ((double) engine.getReverb().getHighCutPole()) * sampleRate
                                                       / juce::MathConstants<double>::twoPi, 0.01);

            // The room loses its factor c every 0.10884 s; a line of length L keeps c^(L/b) / sqrt 8.
            const auto& reverb = engine.getReverb();
            // The loss interval in samples, about 4800 at 44100. It must be in the same unit as
            // the line length it is divided by.
            const auto lossTime = 0.10884354 * sampleRate;
            // Multiplying by the root of 8 leaves c^(L/b), and raising that to b/L leaves c. One
            // line is enough, since c does not depend on the line's length.
            const auto c = std::pow ((double) reverb.getFeedbackGain (0) * std::sqrt (8.0), lossTime / reverb.getLineLength (0));
            // Decay to a thousandth, which is 60 dB: the number of intervals is ln 1000 / -ln c,
            // each 0.10884 s long. With c = 0.5 that is 6.908 / 0.693 = 9.97 intervals, or about
            // 1.08 s. It needs c between 0 and 1.
            expectNear (text ("parReverbSize"), std::log (1000.0) / -std::log (c) * 0.10884354, 0.001);

            // Pan: the louder side is the side the text names.
            const auto panText = text ("parPan");

            // The margin of 0.01 keeps tiny differences between the two gains from counting as a
            // side; within it the text must be exactly "centre". Only the named side is checked
            // here, while the percentages are covered by the table.
            if (person.panLeft > person.panRight + 0.01f)
                EXPECT_TRUE (panText.endsWith ("left")) << panText;
            else if (person.panRight > person.panLeft + 0.01f)
                EXPECT_TRUE (panText.endsWith ("right")) << panText;
            else
                EXPECT_EQ (panText, "centre");
        }
    }
}

// The axis setting picks which two of pan, delay and shift are plotted, and the text must name
// just those two, in that order. The three values are also in the table above, so the parts of the
// expected strings can be looked up there: 0.35 is "30 % left", 0.525 is "+4.0 Hz" and 0.5 is "167
// ms".
TEST (ValueText, PlottedValuesFollowTheAxisType)
{
    VelloranAudioProcessor processor;
    // The parameters of person 2, the same index that is passed to plottedValues below.
    processor.getParameterById ("P2_parPan")->setValueNotifyingHost (0.35f);
    processor.getParameterById ("P2_parPitchShift")->setValueNotifyingHost (0.525f);
    processor.getParameterById ("P2_parDelayTime")->setValueNotifyingHost (0.5f);

    const struct { float axis; juce::String expected; } cases[] {
        { 0.0f, "pan 30 % left, shift +4.0 Hz" },
        { 0.5f, "pan 30 % left, delay 167 ms" },
        { 1.0f, "delay 167 ms, shift +4.0 Hz" },
    };

    for (const auto& c : cases)
    {
        processor.getParameterById ("parAxis")->setValueNotifyingHost (c.axis);
        EXPECT_EQ (ValueText::plottedValues (processor, 2, ", "), c.expected);
    }

    // For index 60 the answer is an empty text, so a caller can ask without checking the index
    // first.
    EXPECT_EQ (ValueText::plottedValues (processor, 60, ", "), juce::String());
}

// The unit texts are made beside the parameters and not attached to them. The parameter itself
// still answers with the bare value in seven decimals, where ValueText would say "+4.0 Hz" for the
// same 0.525.
TEST (ValueText, ParametersKeepTheirOwnPlainTexts)
{
    VelloranAudioProcessor processor;
    auto* shift = processor.getParameterById ("P0_parPitchShift");
    EXPECT_EQ (shift->getText (0.525f, 0), "0.5250000");
}

} // namespace
} // namespace velloran::test
