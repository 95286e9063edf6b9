#pragma once

namespace velloran::mapping
{

/**
    How the plain value of a parameter (what the host and the window show) becomes the setting
    the engine renders with. Plain functions of the value and, where the setting counts samples
    or turns per sample, of the sample rate; the engine stores what they return.

    The engine's oscillators each move a point round the unit circle; one built from the
    coefficient 2·sin θ turns by 2θ per sample. A frequency of f hertz therefore takes the
    angle θ = π·f / sample rate.
*/

/** The coefficient of an oscillator that turns by twice this angle per sample. */
float oscillatorCoefficient (float radiansPerSample) noexcept;

/** How far an oscillator turns per sample for a coefficient of this size (the inverse of
    oscillatorCoefficient, for the magnitude). */
float turnOfCoefficient (float coefficient) noexcept;

//==============================================================================
// One person's parameters.

/** Pitch Shift: a frequency shift of -80 Hz at 0 ... +80 Hz at 1. */
float shiftCoefficient (float pitchShift, float sampleRate) noexcept;

/** Pitch Mod Gain: how far the pitch wobble moves the shift oscillator's coefficient. */
float pitchWobbleDepth (float pitchModGain) noexcept;

/** Pitch Mod Speed: a wobble of 0.2 Hz at 0 ... 2.8 Hz at 1, rising with the cube. */
float pitchWobbleCoefficient (float pitchModSpeed, float sampleRate) noexcept;

/** Delay Time: up to a third of a second, truncated to whole samples. */
int delaySamples (float delayTime, float sampleRate) noexcept;

/** Delay Mod Gain: the delay wobble's depth, the same number of samples at every rate. */
float delayWobbleDepth (float delayModGain) noexcept;

/** Delay Mod Speed: a wobble of 0.1 Hz at 0 ... 2.1 Hz at 1, rising with the fourth power. */
float delayWobbleCoefficient (float delayModSpeed, float sampleRate) noexcept;

/** Pan: the left and right levels, 1 and 0 at 0, equal in the middle, 0 and 1 at 1. */
float panLeft (float pan) noexcept;
float panRight (float pan) noexcept;

/** Gain: a person's level, 0.1 at 0 ... 0.5 at 1. */
float personGain (float gain) noexcept;

//==============================================================================
// The global parameters.

/** Population, Person Selected and Solo count whole steps: the value truncated. */
int wholeSetting (float value) noexcept;

/** Output Wet and Output Dry: a level of 4·v², so 0.5 is unity. */
float mixLevel (float value) noexcept;

/** Everyone Frequency: a shift for everyone of -440 Hz at 0 ... +440 Hz at 1. */
float pitchAllCoefficient (float pitchAll, float sampleRate) noexcept;

/** Plug-in Active and Bass Cut are off at 0 and on at any other value. */
bool isSwitchedOn (float value) noexcept;

/** The per-sample step of the Plug-in Active fade: in when switched on, out when off, a
    quarter of a second either way. */
float activeFadeStep (bool switchedOn, float sampleRate) noexcept;

/** Bass Cut: the corner of the bass cut filter in hertz. */
float bassCutCorner (float bassCut) noexcept;

} // namespace velloran::mapping
