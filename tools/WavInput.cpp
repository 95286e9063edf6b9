#include "WavInput.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace velloran
{

namespace
{
    juce::int32 chunkName (const char* name) { return (juce::int32) juce::ByteOrder::littleEndianInt (name); }

    /** What a walk over the file's chunks finds before the framework reads them. */
    struct HeaderWalk
    {
        /** The largest channel count named by any format chunk. The framework turns a channel
            count it does not know into a layout of that many discrete channels, with undefined
            behaviour past its channel types; the renderer takes only mono or stereo, so it
            refuses such files before the framework reads them. */
        int largestChannelCount = 0;

        /** Where the names of the metadata chunks with a body are. The framework's reader
            parses every metadata chunk it knows, and some of them unsafely: it allocates the
            length a broadcast, sampler, instrument or cue chunk claims before reading it, and
            reads past the end of an iXML chunk that is not valid UTF-8. The renderer has no use
            for metadata, so the reader sees these chunks named JUNK, which it steps over the
            same way, by their length, without reading them. */
        std::vector<juce::int64> metadataNames;
    };

    /** The metadata chunks the framework's reader parses. */
    bool isParsedMetadata (juce::int32 type)
    {
        for (const auto* name : { "bext", "smpl", "inst", "INST", "cue ", "axml", "iXML", "LIST", "acid", "Trkn" })
            if (type == chunkName (name))
                return true;

        return false;
    }

    /** Walks the chunks the way the framework's WAV reader does. */
    HeaderWalk walkChunks (juce::InputStream& input)
    {
        HeaderWalk walk;
        const auto start = input.getPosition();
        juce::uint64 end = 0;
        juce::int64 rf64DataLength = 0;
        const auto firstChunk = input.readInt();

        if (firstChunk == chunkName ("RF64"))
            input.skipNextBytes (4);
        else if (firstChunk == chunkName ("RIFF"))
            end = (juce::uint64) (juce::uint32) input.readInt() + (juce::uint64) (input.getPosition() - start);
        else
            return walk;

        const auto startOfRiffChunk = input.getPosition() - start;

        if (input.readInt() != chunkName ("WAVE"))
            return walk;

        if (firstChunk == chunkName ("RF64") && input.readInt() == chunkName ("ds64"))
        {
            const auto length = (juce::uint32) input.readInt();

            if (length < 28)
                return walk;

            const auto chunkEnd = input.getPosition() + length + (length & 1);
            end = (juce::uint64) input.readInt64() + (juce::uint64) startOfRiffChunk;
            rf64DataLength = input.readInt64();
            input.setPosition (chunkEnd);
        }

        while ((juce::uint64) (input.getPosition() - start) < end && ! input.isExhausted())
        {
            const auto type = input.readInt();
            const auto length = (juce::uint32) input.readInt();
            const auto bodyStart = input.getPosition();
            auto chunkEnd = bodyStart + length + (length & 1);

            if (type == chunkName ("fmt "))
            {
                input.skipNextBytes (2);
                walk.largestChannelCount = std::max (walk.largestChannelCount, (int) (juce::uint16) input.readShort());
            }
            else if (type == chunkName ("data"))
            {
                // An RF64 file's data chunk is as long as its ds64 chunk says.
                if (firstChunk == chunkName ("RF64") && rf64DataLength > 0)
                    chunkEnd = bodyStart + rf64DataLength + (rf64DataLength & 1);
            }
            else if (isParsedMetadata (type) && length > 0)
            {
                // A chunk without a body is left alone: the reader stops at an unknown one.
                walk.metadataNames.push_back (bodyStart - 8);
            }

            input.setPosition (chunkEnd);
        }

        input.setPosition (start);
        return walk;
    }

    /** The bytes of another stream, with the four bytes at each of some positions replaced by
        the name JUNK. */
    class RenamingStream : public juce::InputStream
    {
    public:
        RenamingStream (std::unique_ptr<juce::InputStream> sourceToUse, std::vector<juce::int64> positions)
            : source (std::move (sourceToUse)), namePositions (std::move (positions))
        {
        }

        juce::int64 getTotalLength() override            { return source->getTotalLength(); }
        bool isExhausted() override                       { return source->isExhausted(); }
        juce::int64 getPosition() override                { return source->getPosition(); }
        bool setPosition (juce::int64 position) override  { return source->setPosition (position); }

        int read (void* destination, int maxBytes) override
        {
            static constexpr char junk[] = "JUNK";
            const auto first = source->getPosition();
            const auto count = source->read (destination, maxBytes);

            for (const auto position : namePositions)
                for (int i = 0; i < 4; ++i)
                    if (const auto at = position + i - first; at >= 0 && at < count)
                        static_cast<char*> (destination)[at] = junk[i];

            return count;
        }

    private:
        std::unique_ptr<juce::InputStream> source;
        std::vector<juce::int64> namePositions;
    };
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

    auto walk = walkChunks (*stream);

    if (walk.largestChannelCount > 2)
    {
        result.problem = "has " + juce::String (walk.largestChannelCount) + " channels; Velloran takes mono or stereo";
        return result;
    }

    stream->setPosition (0);

    if (! walk.metadataNames.empty())
        stream = std::make_unique<RenamingStream> (std::move (stream), std::move (walk.metadataNames));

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
