#include "ParameterMapping.h"

#include "BassCutFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velloran::mapping
{

namespace
{
    /** The oscillator angle per sample, times the sample rate, for a frequency in hertz: π·f
        (an oscillator turns by twice its angle per sample). Worked out in float. */
    constexpr float angleRateOf (float hertz) noexcept
    {
        return std::numbers::pi_v<float> * hertz;
    }

    /** The middle of Pitch Shift and Everyone Frequency: no shift. */
    constexpr float unshiftedValue = 0.5f;

    /** Pitch Shift covers 160 Hz, -80 ... +80 Hz. */
    constexpr float pitchShiftSpanHz = 160.0f;
    constexpr float pitchShiftAngleRate = angleRateOf (pitchShiftSpanHz);

    /** Everyone Frequency covers 880 Hz, -440 ... +440 Hz. */
    constexpr float pitchAllSpanHz = 880.0f;
    constexpr float pitchAllAngleRate = angleRateOf (pitchAllSpanHz);

    /** The most the pitch wobble adds to or takes from the shift oscillator's coefficient:
        about 0.01 radians per sample, some 70 Hz at 44.1 kHz. */
    constexpr float largestPitchWobble = 0.01f;

    /** The pitch wobble's rate: slowest + span·v³ hertz. */
    constexpr float slowestPitchWobbleHz = 0.2f;
    constexpr float pitchWobbleSpeedSpanHz = 2.6f;
    constexpr float slowestPitchWobbleAngleRate = angleRateOf (slowestPitchWobbleHz);
    constexpr float pitchWobbleSpeedAngleRate = angleRateOf (pitchWobbleSpeedSpanHz);

    /** The longest Delay Time: a third of a second (the float just below 1/3). */
    constexpr float longestDelaySeconds = 0.3333333f;

    /** The deepest delay wobble, in samples at any rate. */
    constexpr float largestDelayWobbleSamples = 550.0f;

    /** The delay wobble's rate: slowest + span·v⁴ hertz. */
    constexpr float slowestDelayWobbleHz = 0.1f;
    constexpr float delayWobbleSpeedSpanHz = 2.0f;
    constexpr float slowestDelayWobbleAngleRate = angleRateOf (slowestDelayWobbleHz);
    constexpr float delayWobbleSpeedAngleRate = angleRateOf (delayWobbleSpeedSpanHz);

    /** A person's level: quietest + span·v. */
    constexpr float quietestPersonGain = 0.1f;
    constexpr float personGainSpan = 0.4f;

    /** Output Wet and Output Dry at full travel: a level of 4 (+12 dB). */
    constexpr float loudestMixLevel = 4.0f;

    /** Plug-in Active fades over a quarter of a second: a step of 4 / sample rate. */
    constexpr float activeFadesPerSecond = 4.0f;

    /** Whole settings are clamped to this before the conversion: their parameter ranges keep
        them far smaller, and the clamp only keeps a wild value from overflowing the int. */
    constexpr float largestWholeSetting = 1.0e6f;

    // Rendered output depends on every bit of these factors: they are the floats the mapping
    // has always multiplied by.
    static_assert (pitchShiftAngleRate == 502.65485f);
    static_assert (pitchAllAngleRate == 2764.6016f);
    static_assert (slowestPitchWobbleAngleRate == 0.62831855f && pitchWobbleSpeedAngleRate == 8.1681404f);
    static_assert (slowestDelayWobbleAngleRate == 0.31415927f && delayWobbleSpeedAngleRate == 6.2831855f);

    /** The pan law: a constant-power-like curve over 0 ... 1, folded so that g (1) is the peak
        and g (2) is 0 again. */
    float panCurve (float u) noexcept
    {
        if (u > 1.0f)
            u = 2.0f - u;

        return 1.5f * u - 0.5f * u * u * u;
    }
}

float oscillatorCoefficient (float radiansPerSample) noexcept
{
    return 2.0f * std::sin (radiansPerSample);
}

float turnOfCoefficient (float coefficient) noexcept
{
    return 2.0f * std::asin (std::min (std::abs (coefficient) * 0.5f, 1.0f));
}

//==============================================================================
float shiftCoefficient (float pitchShift, float sampleRate) noexcept
{
    return oscillatorCoefficient ((pitchShift - unshiftedValue) * pitchShiftAngleRate / sampleRate);
}

float pitchWobbleDepth (float pitchModGain) noexcept
{
    return largestPitchWobble * pitchModGain;
}

float pitchWobbleCoefficient (float pitchModSpeed, float sampleRate) noexcept
{
    const float v = pitchModSpeed;
    return oscillatorCoefficient ((pitchWobbleSpeedAngleRate * v * v * v + slowestPitchWobbleAngleRate) / sampleRate);
}

int delaySamples (float delayTime, float sampleRate) noexcept
{
    return (int) (delayTime * longestDelaySeconds * sampleRate);
}

float delayWobbleDepth (float delayModGain) noexcept
{
    return largestDelayWobbleSamples * delayModGain;
}

float delayWobbleCoefficient (float delayModSpeed, float sampleRate) noexcept
{
    const float v = delayModSpeed;
    return oscillatorCoefficient ((delayWobbleSpeedAngleRate * v * v * v * v + slowestDelayWobbleAngleRate) / sampleRate);
}

float panLeft (float pan) noexcept
{
    return panCurve (pan + 1.0f);
}

float panRight (float pan) noexcept
{
    return panCurve (pan);
}

float personGain (float gain) noexcept
{
    return personGainSpan * gain + quietestPersonGain;
}

//==============================================================================
int wholeSetting (float value) noexcept
{
    return (int) std::clamp (value, -largestWholeSetting, largestWholeSetting);
}

float mixLevel (float value) noexcept
{
    return loudestMixLevel * value * value;
}

float pitchAllCoefficient (float pitchAll, float sampleRate) noexcept
{
    return oscillatorCoefficient ((pitchAll - unshiftedValue) * pitchAllAngleRate / sampleRate);
}

bool isSwitchedOn (float value) noexcept
{
    return value != 0.0f;
}

float activeFadeStep (bool switchedOn, float sampleRate) noexcept
{
    return switchedOn ? activeFadesPerSecond / sampleRate : -activeFadesPerSecond / sampleRate;
}

float bassCutCorner (float bassCut) noexcept
{
    return isSwitchedOn (bassCut) ? BassCutFilter::highCorner : BassCutFilter::lowCorner;
}

} // namespace velloran::mapping
