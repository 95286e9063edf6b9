#include "WavInput.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velloran
{

namespace
{
    juce::int32 chunkName (const char* name) { return (juce::int32) juce::ByteOrder::littleEndianInt (name); }

    /** The largest channel count named by any format chunk, found by walking the chunks the
        way the framework's WAV reader does. The framework turns a channel count it does not
        know into a layout of that many discrete channels, with undefined behaviour past its
        channel types; the renderer takes only mono or stereo, so it refuses such files before
        the framework reads them. */
    int largestDeclaredChannelCount (juce::InputStream& input)
    {
        const auto start = input.getPosition();
        juce::uint64 end = 0;
        int largest = 0;
        const auto firstChunk = input.readInt();

        if (firstChunk == chunkName ("RF64"))
            input.skipNextBytes (4);
        else if (firstChunk == chunkName ("RIFF"))
            end = (juce::uint64) (juce::uint32) input.readInt() + (juce::uint64) (input.getPosition() - start);
        else
            return 0;

        const auto startOfRiffChunk = input.getPosition() - start;

        if (input.readInt() != chunkName ("WAVE"))
            return 0;

        if (firstChunk == chunkName ("RF64") && input.readInt() == chunkName ("ds64"))
        {
            const auto length = (juce::uint32) input.readInt();

            if (length < 28)
                return 0;

            const auto chunkEnd = input.getPosition() + length + (length & 1);
            end = (juce::uint64) input.readInt64() + (juce::uint64) startOfRiffChunk;
            input.setPosition (chunkEnd);
        }

        while ((juce::uint64) (input.getPosition() - start) < end && ! input.isExhausted())
        {
            const auto type = input.readInt();
            const auto length = (juce::uint32) input.readInt();
            const auto chunkEnd = input.getPosition() + length + (length & 1);

            if (type == chunkName ("fmt "))
            {
                input.skipNextBytes (2);
                largest = std::max (largest, (int) (juce::uint16) input.readShort());
            }

            input.setPosition (chunkEnd);
        }

        input.setPosition (start);
        return largest;
    }
}

WavInput::WavInput() = default;
WavInput::WavInput (WavInput&&) noexcept = default;
WavInput& WavInput::operator= (WavInput&&) noexcept = default;
WavInput::~WavInput() = default;

WavInput WavInput::open (std::unique_ptr<juce::InputStream> stream)
{
    WavInput result;

    if (stream == nullptr)
    {
        result.problem = "cannot be read";
        return result;
    }

    const auto streamBytes = stream->getTotalLength();

    if (const auto channels = largestDeclaredChannelCount (*stream); channels > 2)
    {
        result.problem = "has " + juce::String (channels) + " channels; Velloran takes mono or stereo";
        return result;
    }

    stream->setPosition (0);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::BufferedInputStream (stream.release(), readAheadBytes, true), true));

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

    const auto bits = reader->bitsPerSample;
    result.convertsItsSamples = bits == 8 || bits == 16 || bits == 24 || bits == 32;
    result.rate = reader->sampleRate;
    result.numChannels = (int) reader->numChannels;
    result.length = (int) length;
    result.reader = std::move (reader);
    return result;
}

int WavInput::readNext (juce::AudioBuffer<float>& destination, int count)
{
    jassert (destination.getNumChannels() == numChannels && count <= destination.getNumSamples());

    const auto fromFile = juce::jlimit (0, count, length - position);

    // The framework leaves the destination as it was for sample sizes it does not convert;
    // those files play as silence.
    if (! convertsItsSamples)
        destination.clear (0, fromFile);

    if (fromFile > 0)
        reader->read (&destination, 0, fromFile, position, true, true);

    if (fromFile < count)
        destination.clear (fromFile, count - fromFile);

    position += fromFile;
    return fromFile;
}

} // namespace velloran
