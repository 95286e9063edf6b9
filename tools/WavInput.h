#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace velloran
{

/** A WAV file read for offline rendering, or the reason it cannot be. */
struct WavInput
{
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    juce::String problem;   // empty when audio holds the file

    /** Reads mono or stereo WAV data from a stream. A header that claims more samples than the
        stream holds is read only as far as the data goes, so a crafted length never turns
        into a huge allocation. */
    static WavInput read (std::unique_ptr<juce::InputStream> stream);
};

} // namespace velloran
