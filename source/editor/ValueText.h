#pragma once

#include <juce_core/juce_core.h>

namespace velloran
{

class VelloranAudioProcessor;

/** What a musician reads for a parameter's value: the quantity the engine makes of it, in its own
    unit. The parameters' own texts stay the plain numbers that hosts store; these texts belong to
    the window (value bubbles and screen readers).

    Every function takes the parameter's plain value as the parameter tree holds it (0 to 1 for
    all of these). The two wobble depths also need the sample rate: the engine keeps the delay
    wobble in samples and the pitch wobble as an oscillator coefficient, so their size in
    milliseconds or hertz depends on the rate. */
namespace ValueText
{
    /** A person's Pitch Shift: -80 to +80 Hz, "+4.0 Hz". */
    juce::String pitchShift (float value);

    /** Everyone Frequency: -440 to +440 Hz for everybody, "+220.0 Hz". */
    juce::String everyoneFrequency (float value);

    /** Pitch Mod Gain: how far the shift swings either way, "+/-35.1 Hz" (with a plus-minus
        sign); "off" at 0. */
    juce::String pitchWobbleDepth (float value, float sampleRate);

    /** Pitch Mod Speed: 0.2 to 2.8 Hz, "0.53 Hz". */
    juce::String pitchWobbleRate (float value);

    /** Delay Time: 0 to a third of a second, "167 ms". */
    juce::String delayTime (float value);

    /** Delay Mod Gain: how far the delay swings either way, up to 550 samples, "+/-6.2 ms";
        "off" at 0. */
    juce::String delayWobbleDepth (float value, float sampleRate);

    /** Delay Mod Speed: 0.1 to 2.1 Hz, "0.23 Hz". */
    juce::String delayWobbleRate (float value);

    /** Pan: "30 % left", "centre", "100 % right". */
    juce::String pan (float value);

    /** A person's Gain: 0.1 to 0.5 as a level, "-10.5 dB". */
    juce::String personGain (float value);

    /** Output Wet and Output Dry: 4·v², "-inf dB" to "+12.0 dB". */
    juce::String outputLevel (float value);

    /** Reverb Wet: v³, "-inf dB" to "0.0 dB". */
    juce::String reverbLevel (float value);

    /** Reverb Size, as the time the room takes to fall by 60 dB: "0.25 s" to "23.8 s". */
    juce::String reverbDecay (float value);

    /** Reverb High Cut: a corner of 16000·v² Hz, "4.00 kHz". At 0 it passes nothing. */
    juce::String reverbHighCut (float value);

    /** Reverb Low Cut: the same corner; "off" at 0, where it removes nothing. */
    juce::String reverbLowCut (float value);

    /** Everyone Spread: "off" at 0, otherwise the longest of the all-pass sections, "76 ms". */
    juce::String everyoneSpread (float value);

    /** Whatever has no unit of its own (the randomise bounds): "25 %". */
    juce::String percent (float value);

    /** The text for any parameter with a knob, by its ID without the person prefix ("parPan",
        "parGlobalWet"); an ID without a text of its own reads as per cent. */
    juce::String forParameter (const juce::String& baseId, float value, float sampleRate);

    /** The name of what a plotted parameter means to a listener: "pan", "shift", "delay". */
    juce::String quantityName (const juce::String& baseId);

    /** One person's two plotted values, as the crowd display shows them:
        "pan 30 % left", "shift +4.0 Hz", joined by the separator. */
    juce::String plottedValues (const VelloranAudioProcessor& processor, int person, const juce::String& separator);
}

} // namespace velloran
