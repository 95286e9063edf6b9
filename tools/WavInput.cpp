#include "WavInput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace velloran
{

namespace
{
    // Packs the first four characters in the byte order that readInt uses, so a name can be
    // compared directly with a value read from the stream. Shorter names need padding, as in "fmt
    // ".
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

    /** Passes everything on to another stream, and keeps the last position it was asked to
        move to: where the framework's reader looked for the samples it read last. */
    class SeekRecorder : public juce::InputStream
    {
    public:
        SeekRecorder (juce::InputStream* sourceToUse, juce::int64& lastSeekToUse)
            : source (sourceToUse), lastSeek (lastSeekToUse)
        {
        }

        juce::int64 getTotalLength() override            { return source->getTotalLength(); }
        bool isExhausted() override                       { return source->isExhausted(); }
        juce::int64 getPosition() override                { return source->getPosition(); }
        int read (void* destination, int maxBytes) override    { return source->read (destination, maxBytes); }

        bool setPosition (juce::int64 position) override
        {
            lastSeek = position;
            return source->setPosition (position);
        }

    private:
        std::unique_ptr<juce::InputStream> source;
        juce::int64& lastSeek;
    };

    juce::uint16 load16 (const unsigned char* bytes) noexcept
    {
        juce::uint16 value;
        std::memcpy (&value, bytes, sizeof value);
        return juce::ByteOrder::swapIfBigEndian (value);
    }

    juce::uint32 load32 (const unsigned char* bytes) noexcept
    {
        juce::uint32 value;
        std::memcpy (&value, bytes, sizeof value);
        return juce::ByteOrder::swapIfBigEndian (value);
    }

    /** One sample into a float with the value the framework's reader gives: it turns integer
        samples into 32-bit integers (the sample in the top bits) and scales them by 1 / 2^31,
        which is exact, as the scaling here is. A 24-bit sample is read as the four bytes from
        its first, so the bytes must run one past the last sample. */
    float fromInt16 (const unsigned char* bytes) noexcept
    {
        return (float) (juce::int16) load16 (bytes) * (1.0f / 32768.0f);
    }

    float fromInt24 (const unsigned char* bytes) noexcept
    {
        return (float) (juce::int32) (load32 (bytes) << 8) * (1.0f / 2147483648.0f);
    }

    float fromFloat32 (const unsigned char* bytes) noexcept
    {
        const auto bits = load32 (bytes);
        float value;
        std::memcpy (&value, &bits, sizeof value);
        return value;
    }

    /** Interleaved frames of sampleBytes a sample into one buffer a channel. */
    template <int sampleBytes, float (*convert) (const unsigned char*) noexcept>
    void deinterleave (const unsigned char* __restrict bytes, float* __restrict first, float* __restrict second, int frames) noexcept
    {
        if (second == nullptr)
        {
            for (int i = 0; i < frames; ++i)
                first[i] = convert (bytes + i * sampleBytes);
        }
        else if constexpr (sampleBytes == 3)
        {
            // Overlapping four-byte reads run faster one channel at a time.
            for (int i = 0; i < frames; ++i)
                first[i] = convert (bytes + 2 * i * sampleBytes);

            for (int i = 0; i < frames; ++i)
                second[i] = convert (bytes + (2 * i + 1) * sampleBytes);
        }
        else
        {
            for (int i = 0; i < frames; ++i)
            {
                first[i] = convert (bytes + 2 * i * sampleBytes);
                second[i] = convert (bytes + (2 * i + 1) * sampleBytes);
            }
        }
    }
}

struct WavInput::DirectReading
{
    enum class Format { int16, int24, float32 };

    Format format = Format::int16;
    int frameBytes = 0;
    juce::int64 lastSeek = -1;       // where the framework's reader last looked, kept by SeekRecorder
    juce::int64 dataStart = -1;      // the first sample's byte, once the first stretch showed it
    bool checked = false;            // true once the first stretch was compared, or for other formats
    bool matches = false;            // true when this reads as the framework does
    juce::InputStream* stream = nullptr;   // the reader's stream
    juce::HeapBlock<unsigned char> bytes;
    size_t capacity = 0;
    juce::AudioBuffer<float> check;
};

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

    auto direct = std::make_unique<DirectReading>();
    auto* const recorder = new SeekRecorder (new juce::BufferedInputStream (stream.release(), readAheadBytes, true), direct->lastSeek);
    direct->stream = recorder;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (recorder, true));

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

    using Format = DirectReading::Format;
    direct->format = bits == 16 ? Format::int16 : bits == 24 ? Format::int24 : Format::float32;
    direct->frameBytes = (int) (reader->numChannels * bits / 8);
    direct->checked = ! ((bits == 16 || bits == 24 || bits == 32) && reader->usesFloatingPointData == (bits == 32));

    // The reader's stream keeps a reference into this for as long as the reader lives.
    result.direct = std::move (direct);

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
    {
        if (direct->matches)
        {
            readDirectly (destination, fromFile);
        }
        else
        {
            reader->read (&destination, 0, fromFile, position, true, true);

            if (! direct->checked)
                checkDirectReading (destination, fromFile);
        }
    }

    if (fromFile < count)
        destination.clear (fromFile, count - fromFile);

    position += fromFile;
    return fromFile;
}

bool WavInput::readsDirectly() const noexcept
{
    return direct != nullptr && direct->matches;
}

void WavInput::readDirectly (juce::AudioBuffer<float>& destination, int count)
{
    auto& d = *direct;

    // A piece at a time, so that the bytes held stay a few hundred kilobytes whatever is asked.
    constexpr int pieceFrames = 1 << 16;
    const auto pieceBytes = (size_t) juce::jmin (count, pieceFrames) * (size_t) d.frameBytes;

    // One byte more than the samples, for the last 24-bit sample's four-byte read.
    if (pieceBytes + 1 > d.capacity)
    {
        d.bytes.malloc (pieceBytes + 1);
        d.capacity = pieceBytes + 1;
    }

    d.stream->setPosition (d.dataStart + (juce::int64) position * d.frameBytes);

    for (int done = 0; done < count; done += pieceFrames)
    {
        const auto frames = juce::jmin (pieceFrames, count - done);
        const auto wanted = (size_t) frames * (size_t) d.frameBytes;

        // As the framework's reader does: the bytes of a frame the stream ends inside, then zeros.
        const auto got = (size_t) juce::jmax (0, d.stream->read (d.bytes.get(), (int) wanted));
        std::fill (d.bytes.get() + got, d.bytes.get() + wanted + 1, (unsigned char) 0);

        auto* const first = destination.getWritePointer (0, done);
        auto* const second = numChannels > 1 ? destination.getWritePointer (1, done) : nullptr;

        switch (d.format)
        {
            case DirectReading::Format::int16:    deinterleave<2, fromInt16> (d.bytes.get(), first, second, frames); break;
            case DirectReading::Format::int24:    deinterleave<3, fromInt24> (d.bytes.get(), first, second, frames); break;
            case DirectReading::Format::float32:  deinterleave<4, fromFloat32> (d.bytes.get(), first, second, frames); break;
        }
    }
}

void WavInput::checkDirectReading (const juce::AudioBuffer<float>& readByTheFramework, int count)
{
    auto& d = *direct;
    d.checked = true;

    // The framework's reader moved to the first of these samples before reading them.
    d.dataStart = d.lastSeek - (juce::int64) position * d.frameBytes;

    if (d.lastSeek < 0 || d.dataStart < 0)
        return;

    d.check.setSize (numChannels, count, false, false, true);
    readDirectly (d.check, count);
    d.matches = true;

    for (int channel = 0; channel < numChannels; ++channel)
        d.matches = d.matches && std::memcmp (d.check.getReadPointer (channel), readByTheFramework.getReadPointer (channel),
                                              sizeof (float) * (size_t) count) == 0;

    d.check.setSize (0, 0);
}

} // namespace velloran
