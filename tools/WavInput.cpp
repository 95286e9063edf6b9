#include "WavInput.h"

#include <limits>

namespace velloran
{

WavInput WavInput::read (std::unique_ptr<juce::InputStream> stream)
{
    WavInput result;

    if (stream == nullptr)
    {
        result.problem = "cannot be read";
        return result;
    }

    const auto streamBytes = stream->getTotalLength();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));

    if (reader == nullptr)
    {
        result.problem = "is not a WAV file";
        return result;
    }

    if (reader->numChannels != 1 && reader->numChannels != 2)
    {
        result.problem = "has " + juce::String (reader->numChannels) + " channels; Velloran takes mono or stereo";
        return result;
    }

    if (! std::isfinite (reader->sampleRate) || reader->sampleRate <= 0.0)
    {
        result.problem = "has no valid sample rate";
        return result;
    }

    const auto frameBytes = (juce::int64) reader->numChannels * (juce::int64) std::max (1u, reader->bitsPerSample / 8);
    const auto available = streamBytes > 0 ? streamBytes / frameBytes : reader->lengthInSamples;
    const auto length = juce::jlimit ((juce::int64) 0, available, reader->lengthInSamples);

    if (length > (juce::int64) std::numeric_limits<int>::max() / 2)
    {
        result.problem = "is too long";
        return result;
    }

    result.rate = reader->sampleRate;
    result.audio.setSize ((int) reader->numChannels, (int) length);
    result.audio.clear();
    reader->read (&result.audio, 0, (int) length, 0, true, true);
    return result;
}

} // namespace velloran
