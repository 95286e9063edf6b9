/*
 * Turns a parameter's plain 0 to 1 value into the text shown in the window, by repeating the
 * engine's mapping in double precision and adding a unit. Callers that hold only a parameter ID go
 * through forParameter, which searches the kinds table and falls back to per cent. The public
 * functions work out the quantity and hand it to the private helpers, which choose the decimals,
 * the sign and the unit. Nothing here is stored between calls, and the sample rate is passed in
 * because two of the depths depend on it.
 */
#include "ValueText.h"

#include "RoomReverb.h"
#include "VelloranAudioProcessor.h"

#include <cmath>

namespace velloran::ValueText
{

namespace
{
    // The engine's mapping, in the units a musician reads.
    constexpr double pitchShiftSpanHz = 160.0;          // -80 to +80 Hz
    constexpr double everyoneFrequencySpanHz = 880.0;   // -440 to +440 Hz
    constexpr double pitchWobbleDepthPerValue = 0.01;   // added to the shifter's 2·sin θ coefficient
    constexpr double longestDelaySeconds = 0.3333333;
    constexpr double delayWobbleSamplesPerValue = 550.0;
    constexpr double reverbDecayDb = 60.0;
    constexpr double cutCornerSpanHz = 16000.0;
    constexpr double spreadMillisecondsPerValueSquared = 300.0; // 600000 half-microseconds
    constexpr double spreadShortestMilliseconds = 1.0;           // 2000 half-microseconds

    /** Rounds to the given number of decimals; a value that rounds to zero loses its sign. */
    double roundTo (double x, int decimals)
    {
        // At one decimal, -0.04 is scaled to -0.4 and rounds to -0.0. That compares equal to 0.0,
        // so plain 0.0 is returned and no text reads "-0.0".
        const auto scale = std::pow (10.0, decimals);
        const auto rounded = std::round (x * scale) / scale;
        return rounded == 0.0 ? 0.0 : rounded;
    }

    // Rounds before printing, so that 0 decimals give a whole number: 166.7 reads "167".
    juce::String fixed (double x, int decimals)
    {
        return juce::String (roundTo (x, decimals), decimals);
    }

    juce::String signedFixed (double x, int decimals)
    {
        // The sign is chosen from the rounded number. With one decimal 0.04 reads "0.0", not
        // "+0.0".
        const auto rounded = roundTo (x, decimals);
        return (rounded > 0.0 ? "+" : "") + juce::String (rounded, decimals);
    }

    /** Shifts keep a tenth of a hertz: the beat between two people is what the ear follows. */
    juce::String signedHertz (double hz)
    {
        return signedFixed (hz, 1) + " Hz";
    }

    /** Wobble rates are slow, a few hertz at most: two decimals. */
    juce::String rateHertz (double hz)
    {
        return fixed (hz, 2) + " Hz";
    }

    // The limit is tested on the rounded value, so the text cannot read "10.0 ms": 9.94 gives "9.9
    // ms" and 9.96 gives "10 ms".
    juce::String milliseconds (double ms)
    {
        return (roundTo (ms, 1) < 10.0 ? fixed (ms, 1) : fixed (ms, 0)) + " ms";
    }

    juce::String decibels (double gain)
    {
        // The logarithm has no finite value at zero gain, so silence gets its own text.
        if (gain <= 0.0)
            return "-inf dB";

        return signedFixed (20.0 * std::log10 (gain), 1) + " dB";
    }

    // Keeps about three digits across the range. Each limit is tested after rounding, so a value
    // on the edge moves on to the next form: 99.96 reads "100 Hz" and 999.6 reads "1.00 kHz".
    juce::String frequency (double hz)
    {
        if (roundTo (hz, 1) < 100.0)
            return fixed (hz, 1) + " Hz";

        if (roundTo (hz, 0) < 1000.0)
            return fixed (hz, 0) + " Hz";

        const auto khz = hz / 1000.0;
        return (roundTo (khz, 2) < 10.0 ? fixed (khz, 2) : fixed (khz, 1)) + " kHz";
    }

    // Two decimals below one second and one from there on, again judged after rounding: 0.996
    // reads "1.0 s".
    juce::String seconds (double s)
    {
        return (roundTo (s, 2) < 1.0 ? fixed (s, 2) : fixed (s, 1)) + " s";
    }

    /** An oscillator with coefficient 2·sin θ turns by 2θ a sample: θ·rate/π hertz. */
    double hertzOfCoefficient (double coefficient, double sampleRate)
    {
        // Half the coefficient is the sine, and the clamp keeps it inside the range where asin is
        // defined. A coefficient of 0.005 at 44100 Hz gives 0.0025 · 44100 / π, about 35.1 Hz.
        return std::asin (juce::jlimit (-1.0, 1.0, coefficient / 2.0)) * sampleRate / juce::MathConstants<double>::pi;
    }

    // The square gives the low corners more of the knob's travel: 0.5 is 4000 Hz, a quarter of the
    // span.
    double cutCorner (float value)
    {
        return cutCornerSpanHz * (double) value * (double) value;
    }

    /** The plus-minus sign, from its code point: juce::String takes 8-bit literals as ASCII only. */
    juce::String plusOrMinus()
    {
        return juce::String::charToString ((juce::juce_wchar) 0xb1);
    }

    using Formatter = juce::String (*) (float value, float sampleRate);

    // Ties one ID to its text function. Only the pointer to the ID is kept, so the characters it
    // points to must outlive the table.
    struct Kind
    {
        const char* baseId;
        Formatter text;
    };

    using P = PersonParameter;
    using G = GlobalParameter;
    using ParameterSet::row;

    // The lambdas give functions with and without a sample rate one common signature. A parameter
    // that gets a unit of its own needs a row here, or forParameter shows it as per cent.
    const Kind kinds[] {
        { row (P::pitchShift).id,    [] (float v, float)      { return pitchShift (v); } },
        { row (P::pitchModGain).id,  [] (float v, float rate) { return pitchWobbleDepth (v, rate); } },
        { row (P::pitchModSpeed).id, [] (float v, float)      { return pitchWobbleRate (v); } },
        { row (P::delayTime).id,     [] (float v, float)      { return delayTime (v); } },
        { row (P::delayModGain).id,  [] (float v, float rate) { return delayWobbleDepth (v, rate); } },
        { row (P::delayModSpeed).id, [] (float v, float)      { return delayWobbleRate (v); } },
        { row (P::pan).id,           [] (float v, float)      { return pan (v); } },
        { row (P::gain).id,          [] (float v, float)      { return personGain (v); } },
        { row (G::globalWet).id,     [] (float v, float)      { return outputLevel (v); } },
        { row (G::globalDry).id,     [] (float v, float)      { return outputLevel (v); } },
        { row (G::allpassSpread).id, [] (float v, float)      { return everyoneSpread (v); } },
        { row (G::pitchAll).id,      [] (float v, float)      { return everyoneFrequency (v); } },
        { row (G::reverbWet).id,     [] (float v, float)      { return reverbLevel (v); } },
        { row (G::reverbSize).id,    [] (float v, float)      { return reverbDecay (v); } },
        { row (G::reverbHighCut).id, [] (float v, float)      { return reverbHighCut (v); } },
        { row (G::reverbLowCut).id,  [] (float v, float)      { return reverbLowCut (v); } },
    };
}

juce::String pitchShift (float value)
{
    // The middle of the knob is no shift: 0.525 is 0.025 above it and gives 0.025 · 160, "+4.0
    // Hz".
    return signedHertz (((double) value - 0.5) * pitchShiftSpanHz);
}

juce::String everyoneFrequency (float value)
{
    return signedHertz (((double) value - 0.5) * everyoneFrequencySpanHz);
}

juce::String pitchWobbleDepth (float value, float sampleRate)
{
    if (value <= 0.0f)
        return "off";

    return plusOrMinus() + fixed (hertzOfCoefficient (pitchWobbleDepthPerValue * (double) value, (double) sampleRate), 1) + " Hz";
}

juce::String pitchWobbleRate (float value)
{
    const auto v = (double) value;
    // The cube leaves fine control at the slow end, and the added 0.2 keeps the wobble moving at
    // 0.
    return rateHertz (2.6 * v * v * v + 0.2);
}

juce::String delayTime (float value)
{
    return milliseconds ((double) value * longestDelaySeconds * 1000.0);
}

juce::String delayWobbleDepth (float value, float sampleRate)
{
    if (value <= 0.0f)
        return "off";

    // The depth is kept in samples, so without a rate there is no time to show and the division
    // below would fail. Per cent stands in.
    if (sampleRate <= 0.0f)
        return percent (value);

    // At 0.5 and 44100 Hz this is 275 samples, or 6.2 ms either way.
    return plusOrMinus() + milliseconds (delayWobbleSamplesPerValue * (double) value / (double) sampleRate * 1000.0);
}

juce::String delayWobbleRate (float value)
{
    const auto v = (double) value;
    return rateHertz (2.0 * v * v * v * v + 0.1);
}

juce::String pan (float value)
{
    // Rounded to whole per cent before the test for the centre, so 0.502, which is 0.4 off, still
    // reads "centre". A value of 0.35 gives -30 and reads "30 % left".
    const auto percentOff = (int) roundTo (((double) value - 0.5) * 200.0, 0);

    if (percentOff == 0)
        return "centre";

    return juce::String (std::abs (percentOff)) + (percentOff < 0 ? " % left" : " % right");
}

juce::String personGain (float value)
{
    // The gain runs from 0.1 to 0.5, so the lowest setting reads "-20.0 dB" and not silence.
    return decibels (0.4 * (double) value + 0.1);
}

juce::String outputLevel (float value)
{
    // Unity gain lies at half travel, where 4 · 0.25 is 1 and the text is "0.0 dB".
    return decibels (4.0 * (double) value * (double) value);
}

juce::String reverbLevel (float value)
{
    const auto v = (double) value;
    return decibels (v * v * v);
}

juce::String reverbDecay (float value)
{
    return seconds (RoomReverb::getDecaySeconds (value, reverbDecayDb));
}

juce::String reverbHighCut (float value)
{
    return frequency (cutCorner (value));
}

juce::String reverbLowCut (float value)
{
    return value <= 0.0f ? juce::String ("off") : frequency (cutCorner (value));
}

juce::String everyoneSpread (float value)
{
    if (value <= 0.0f)
        return "off";

    const auto v = (double) value;
    // At 0.5 this is 300 · 0.25 + 1, or 76 ms. The text steps from "off" to about 1 ms as soon as
    // the value leaves 0.
    return milliseconds (spreadMillisecondsPerValueSquared * v * v + spreadShortestMilliseconds);
}

juce::String percent (float value)
{
    return fixed ((double) value * 100.0, 0) + " %";
}

juce::String forParameter (const juce::String& baseId, float value, float sampleRate)
{
    // The IDs must match exactly. The rate goes to every formatter, and those without a use for it
    // ignore it.
    for (const auto& kind : kinds)
        if (baseId == kind.baseId)
            return kind.text (value, sampleRate);

    return percent (value);
}

juce::String quantityName (const juce::String& baseId)
{
    if (baseId == ParameterTable::baseId (PersonParameter::pan))        return "pan";
    if (baseId == ParameterTable::baseId (PersonParameter::pitchShift)) return "shift";
    if (baseId == ParameterTable::baseId (PersonParameter::delayTime))  return "delay";
    return baseId;
}

juce::String plottedValues (const VelloranAudioProcessor& processor, int person, const juce::String& separator)
{
    // A person outside the table gives an empty text, before a parameter is looked up.
    if (person < 0 || person >= ParameterTable::numPeople)
        return {};

    PersonParameter x {}, y {};
    processor.getAxisParameters (x, y);

    const auto describe = [&] (PersonParameter which)
    {
        const auto baseId = ParameterTable::baseId (which);
        auto* parameter = processor.getPersonParameter (person, which);
        // The parameter reports the host's normalised value, while the text functions expect the
        // plain one.
        const auto value = parameter->convertFrom0to1 (parameter->getValue());
        return quantityName (baseId) + " " + forParameter (baseId, value, processor.sampleRate);
    };

    return describe (x) + separator + describe (y);
}

} // namespace velloran::ValueText
