// The renderer's input, read a stretch at a time, against the framework's reader taking the whole
// file in one call.

#include "WavInput.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <limits>

namespace
{

/** A WAV file in memory: a different tone in each channel with a little noise, so that a swapped,
    shifted or repeated stretch shows. bits 32 is float. */
juce::MemoryBlock makeWav (int channels, int bits, int frames, double rate = 48000.0)
{
    juce::AudioBuffer<float> audio (channels, juce::jmax (1, frames));
    juce::Random random (frames + 31 * bits + channels);

    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < frames; ++i)
            audio.setSample (channel, i, 0.4f * std::sin (0.013f * (float) i * (float) (channel + 1)) + 0.05f * (random.nextFloat() - 0.5f));

    juce::MemoryBlock bytes;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::MemoryOutputStream (bytes, false),
                                                                              rate, (unsigned) channels, bits, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, frames);
    }
    return bytes;
}

velloran::WavInput open (const juce::MemoryBlock& bytes)
{
    return velloran::WavInput::open (std::make_unique<juce::MemoryInputStream> (bytes, false));
}

/** The first frames of the file as the framework reads them in one call into a float buffer. */
juce::AudioBuffer<float> readWhole (const juce::MemoryBlock& bytes, int frames)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (bytes, false), true));
    juce::AudioBuffer<float> audio ((int) reader->numChannels, frames);
    audio.clear();
    reader->read (&audio, 0, frames, 0, true, true);
    return audio;
}

/** A buffer whose every sample is NaN, so that any sample a read leaves alone shows. */
juce::AudioBuffer<float> unwritten (int channels, int frames)
{
    juce::AudioBuffer<float> buffer (channels, frames);

    for (int channel = 0; channel < channels; ++channel)
        std::fill_n (buffer.getWritePointer (channel), frames, std::numeric_limits<float>::quiet_NaN());

    return buffer;
}

/** Where the chunk of that name starts (its name) in a file the framework wrote. */
size_t chunkAt (const juce::MemoryBlock& bytes, const char* name)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    size_t offset = 12;

    while (offset + 8 <= bytes.getSize() && std::memcmp (data + offset, name, 4) != 0)
        offset += 8 + juce::ByteOrder::littleEndianInt (data + offset + 4);

    EXPECT_LE (offset + 8, bytes.getSize()) << "no " << name << " chunk";
    return offset;
}

void writeLittleEndian (juce::MemoryBlock& bytes, size_t offset, juce::uint32 value)
{
    for (size_t i = 0; i < 4; ++i)
        bytes[offset + i] = (char) ((value >> (8 * i)) & 0xff);
}

bool sameBits (const float* a, const float* b, int count)
{
    return std::memcmp (a, b, sizeof (float) * (size_t) count) == 0;
}

bool silent (const float* samples, int count)
{
    return std::all_of (samples, samples + count, [] (float x) { return x == 0.0f && ! std::signbit (x); });
}

/** Reads the whole input in stretches of the given length into one buffer; every stretch but the
    last must come back full. */
juce::AudioBuffer<float> readInStretches (velloran::WavInput& input, int stretchLength)
{
    juce::AudioBuffer<float> all (input.getNumChannels(), input.getLength());

    for (int start = 0; start < input.getLength(); start += stretchLength)
    {
        auto stretch = unwritten (input.getNumChannels(), stretchLength);
        const auto count = juce::jmin (stretchLength, input.getLength() - start);
        EXPECT_EQ (input.readNext (stretch, count), count) << "at frame " << start;
        EXPECT_EQ (input.getPosition(), start + count);

        for (int channel = 0; channel < all.getNumChannels(); ++channel)
            all.copyFrom (channel, start, stretch, channel, 0, count);
    }

    return all;
}

TEST (WavInput, ReadsInStretchesWhatTheFrameworkReadsInOneCall)
{
    struct Case { int channels, bits, frames, stretch; };
    const Case cases[] = {
        { 2, 16, 3 * 8192 + 77, 8192 },    // the last stretch short
        { 1, 24, 2 * 8192,      8192 },    // a whole number of stretches
        { 2, 32, 1000,          8192 },    // less than one stretch
        { 1, 16, 4999,          1 },       // a frame at a time
        { 2, 24, 65536 + 3,     65536 },   // the largest block the renderer takes
        { 1, 32, 12345,         1000 },
        { 2, 8,  4097,          4096 },
        { 2, 16, 0,             512 },     // no frames at all
        { 2, 24, 3 * 65536 + 5, 150000 },  // stretches longer than the reader's pieces
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels, " + juce::String (c.bits) + " bits, "
                      + juce::String (c.frames) + " frames in stretches of " + juce::String (c.stretch));
        const auto bytes = makeWav (c.channels, c.bits, c.frames, 44100.0);
        auto input = open (bytes);
        ASSERT_TRUE (input.getProblem().isEmpty()) << input.getProblem();
        EXPECT_EQ (input.getNumChannels(), c.channels);
        EXPECT_EQ (input.getSampleRate(), 44100.0);
        ASSERT_EQ (input.getLength(), c.frames);

        const auto expected = readWhole (bytes, c.frames);
        const auto read = readInStretches (input, c.stretch);

        for (int channel = 0; channel < c.channels; ++channel)
            EXPECT_TRUE (sameBits (read.getReadPointer (channel), expected.getReadPointer (channel), c.frames)) << "channel " << channel;

        // Every format here but 8-bit is turned into floats by the reader itself after its first
        // stretch; one that read differently would have been left to the framework.
        EXPECT_EQ (input.readsDirectly(), c.bits != 8 && c.frames > 0);

        // Past the end the file gives nothing more, and the stretch is silent.
        auto after = unwritten (c.channels, 300);
        EXPECT_EQ (input.readNext (after, 300), 0);
        EXPECT_EQ (input.getPosition(), c.frames);

        for (int channel = 0; channel < c.channels; ++channel)
            EXPECT_TRUE (silent (after.getReadPointer (channel), 300));
    }
}

TEST (WavInput, AStretchThatRunsPastTheEndHoldsTheLastFramesThenSilence)
{
    const auto bytes = makeWav (2, 24, 1500);
    const auto expected = readWhole (bytes, 1500);
    auto input = open (bytes);
    ASSERT_EQ (input.getLength(), 1500);

    auto first = unwritten (2, 1024), second = unwritten (2, 1024);
    EXPECT_EQ (input.readNext (first, 1024), 1024);
    EXPECT_EQ (input.readNext (second, 1024), 1500 - 1024);

    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_TRUE (sameBits (second.getReadPointer (channel), expected.getReadPointer (channel, 1024), 1500 - 1024));
        EXPECT_TRUE (silent (second.getReadPointer (channel, 1500 - 1024), 1024 - (1500 - 1024)));
    }
}

TEST (WavInput, AFileThatEndsBeforeItsDataChunkReadsWhatItHoldsThenSilence)
{
    for (const int bits : { 16, 24, 32 })
    {
        const auto whole = makeWav (2, bits, 20000);
        const auto original = readWhole (whole, 20000);
        const auto header = (int) chunkAt (whole, "data") + 8;
        const auto frameBytes = 2 * bits / 8;

        struct Case { const char* what; int bytesKept; };
        const Case cases[] = {
            { "cut at a frame's end",       header + 5000 * frameBytes },
            { "cut inside a frame",         header + 5000 * frameBytes + 1 },
            { "cut inside the last sample", header + 5000 * frameBytes + frameBytes - 1 },
            { "cut inside the header",      header - 2 },
            { "nothing but the header",     header },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (bits) + " bits, " + c.what);
            const juce::MemoryBlock bytes (whole.getData(), (size_t) c.bytesKept);
            auto input = open (bytes);

            if (input.getProblem().isNotEmpty())
                continue;   // a header cut short may not be a WAV file any more; that is fine too

            // No more frames than the bytes could hold, whatever the header says.
            EXPECT_LE (input.getLength(), c.bytesKept / frameBytes);

            const auto read = readInStretches (input, 4096);
            const auto expected = readWhole (bytes, input.getLength());
            const auto held = juce::jmax (0, (c.bytesKept - header) / frameBytes);
            ASSERT_LE (held, input.getLength());

            for (int channel = 0; channel < 2; ++channel)
            {
                EXPECT_TRUE (sameBits (read.getReadPointer (channel), expected.getReadPointer (channel), input.getLength()));
                EXPECT_TRUE (sameBits (read.getReadPointer (channel), original.getReadPointer (channel), held));

                // The frame cut in two may keep what it had; after it there is only silence.
                const auto fromSilence = juce::jmin (input.getLength(), held + 1);
                EXPECT_TRUE (silent (read.getReadPointer (channel, fromSilence), input.getLength() - fromSilence));
            }
        }
    }
}

/** A canonical WAV file around the given sample bytes: format 1 (integer) or 3 (float). */
juce::MemoryBlock rawWav (int format, int channels, int bits, const juce::MemoryBlock& samples)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (36 + (int) samples.getSize());
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort ((short) format);
    out.writeShort ((short) channels);
    out.writeInt (48000);
    out.writeInt (48000 * channels * bits / 8);
    out.writeShort ((short) (channels * bits / 8));
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt ((int) samples.getSize());
    out << samples;
    return out.getMemoryBlock();
}

TEST (WavInput, EverySampleValueReadsAsTheFrameworkReadsIt)
{
    // After its first stretch the reader turns samples into floats itself; every value must
    // come out as the framework's reader gives it.
    juce::MemoryBlock int16, int24, float32;

    for (int v = -32768; v < 32768; ++v)
        for (const auto byte : { v & 0xff, (v >> 8) & 0xff })
            int16.append (&byte, 1);

    // Every value of the top 16 bits, with the lowest byte at its extremes and between.
    for (int high = -32768; high < 32768; ++high)
        for (const int low : { 0x00, 0x01, 0x7f, 0x80, 0xfe, 0xff })
            for (const auto byte : { low, high & 0xff, (high >> 8) & 0xff })
                int24.append (&byte, 1);

    const float specials[] = { 0.0f, -0.0f, 1.0f, -1.0f, 1.5f, -8.0f, 1.0e-40f, -1.0e-45f,
                               std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest() };
    float32.append (specials, sizeof specials);

    for (const juce::uint32 nan : { 0x7fc00000u, 0x7f800001u, 0xffbfffffu, 0x7fc12345u })
        float32.append (&nan, sizeof nan);

    juce::Random random (5);

    for (int i = 0; i < 100000; ++i)
    {
        const auto bits = (juce::uint32) random.nextInt64();
        float32.append (&bits, sizeof bits);
    }

    struct Case { const char* what; int format, bits; const juce::MemoryBlock& samples; };
    const Case cases[] = {
        { "16-bit", 1, 16, int16 },
        { "24-bit", 1, 24, int24 },
        { "float",  3, 32, float32 },
    };

    for (const auto& c : cases)
    {
        for (const int channels : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (c.what) + ", " + juce::String (channels) + " channels");
            const auto bytes = rawWav (c.format, channels, c.bits, c.samples);
            auto input = open (bytes);
            ASSERT_TRUE (input.getProblem().isEmpty()) << input.getProblem();
            const auto frames = input.getLength();
            ASSERT_EQ (frames, (int) c.samples.getSize() / (channels * c.bits / 8));

            // A short first stretch, then long ones.
            juce::AudioBuffer<float> read (channels, frames);
            auto stretch = unwritten (channels, 8192);

            for (int start = 0; start < frames;)
            {
                const auto count = juce::jmin (start == 0 ? 100 : 8192, frames - start);
                ASSERT_EQ (input.readNext (stretch, count), count);

                for (int channel = 0; channel < channels; ++channel)
                    read.copyFrom (channel, start, stretch, channel, 0, count);

                start += count;
            }

            const auto expected = readWhole (bytes, frames);

            for (int channel = 0; channel < channels; ++channel)
                EXPECT_TRUE (sameBits (read.getReadPointer (channel), expected.getReadPointer (channel), frames)) << "channel " << channel;

            // A conversion that differed in the first stretch would have left the framework to
            // read the rest; these formats must not need it.
            EXPECT_TRUE (input.readsDirectly());
        }
    }
}

TEST (WavInput, AHeaderThatClaimsGigabytesGivesOnlyTheFramesTheBytesCouldHold)
{
    auto bytes = makeWav (1, 24, 3000);
    const auto dataLength = chunkAt (bytes, "data") + 4;

    for (const juce::uint32 claimed : { 0xfffffff0u, 0x7fffffffu, 3001u * 3u })
    {
        SCOPED_TRACE (juce::String::toHexString ((juce::int64) claimed));
        writeLittleEndian (bytes, dataLength, claimed);
        auto input = open (bytes);
        ASSERT_TRUE (input.getProblem().isEmpty()) << input.getProblem();
        EXPECT_LE ((size_t) input.getLength() * 3, bytes.getSize());
        EXPECT_GE (input.getLength(), 3000);

        const auto read = readInStretches (input, 8192);
        const auto expected = readWhole (bytes, 3000);
        EXPECT_TRUE (sameBits (read.getReadPointer (0), expected.getReadPointer (0), 3000));
        EXPECT_TRUE (silent (read.getReadPointer (0, 3000), input.getLength() - 3000));
    }
}

TEST (WavInput, RefusesWhatTheRendererCannotPlay)
{
    const auto quad = makeWav (4, 16, 100);
    auto zeroRate = makeWav (2, 16, 100);
    writeLittleEndian (zeroRate, chunkAt (zeroRate, "fmt ") + 12, 0);

    struct Case { const char* what; juce::MemoryBlock bytes; const char* problem; };
    const Case cases[] = {
        { "text",          juce::MemoryBlock ("not a sound file at all", 23),  "is not a WAV file" },
        { "no bytes",      juce::MemoryBlock(),                                 "is not a WAV file" },
        { "four channels", quad,                                                "has 4 channels; Velloran takes mono or stereo" },
        { "rate 0",        zeroRate,                                            "is not a WAV file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto input = open (c.bytes);
        EXPECT_EQ (input.getProblem(), c.problem);
        EXPECT_EQ (input.getLength(), 0);
    }

    EXPECT_EQ (velloran::WavInput::open (nullptr).getProblem(), "cannot be read");
}

} // namespace
