/*
 * Shared ground for the program tests: the expected table of factory programs, access to files in
 * the source tree, and the steps for rendering and measuring audio. A test usually loads the
 * voice, sets a program on a processor, passes both to render and hands the result to rmsDb or
 * tailSeconds. The functions keep no state of their own. The measuring window and the render both
 * rest on renderRate, so audio made at another rate would give wrong times.
 */
#pragma once

#include "ValueSnapshot.h"
#include "VelloranAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace velloran::test
{

// A row's position is its program number: tests pass the same index to setCurrentProgram and to
// the table. Moving a row also changes what the program numbers written out in the sound tests
// refer to.
struct FactoryRow
{
    const char* name;
    int population;
    int selected;
};

/** The 32 factory programs as hosts and the editor list them. */
inline constexpr std::array<FactoryRow, 32> factoryTable {{
    { "Many Monks", 50, 2 },        { "Crowded Hall", 32, 0 },      { "Stadium Chant", 50, 0 },
    { "Hello Planet!", 60, 0 },     { "Alien Ripper", 35, 0 },      { "Bodiless Robot", 44, 0 },
    { "Busted Larynx", 40, 0 },     { "Choirish", 40, 0 },          { "Descender", 45, 0 },
    { "Evil Snake", 45, 0 },        { "Fat Pack", 45, 0 },          { "Gated Layer", 10, 0 },
    { "Ghost Maker", 40, 0 },       { "Lost in the Wash", 45, 0 },  { "Mental Breakage", 2, 0 },
    { "Metal Ear Box", 35, 22 },    { "Monster Pan", 45, 15 },      { "Mouse Delirium", 32, 0 },
    { "New species 1", 3, 0 },      { "New species 2", 60, 0 },     { "Ocean Deep", 60, 0 },
    { "Slow Mirror", 21, 20 },      { "Spin up", 20, 0 },           { "Up Tilt", 13, 0 },
    { "Down Fire", 11, 5 },         { "Pouring", 17, 7 },           { "Alien Vocal", 4, 3 },
    { "Bearing Down", 6, 4 },       { "Slap Happy", 14, 10 },       { "Complex Reflection", 27, 1 },
    { "Bubble Rap", 13, 0 },        { "Stir", 12, 7 },
}};

// The path starts from a directory fixed at build time, so the tests find their files from any
// working directory.
inline juce::File sourceFile (const juce::String& relativePath)
{
    return juce::File (VELLORAN_SOURCE_DIR).getChildFile (relativePath);
}

/** The committed program document, byte for byte. */
inline juce::MemoryBlock committedDocument()
{
    // A missing file leaves this empty, which the caller has to tell from a real document.
    juce::MemoryBlock bytes;
    sourceFile ("resources/FactoryPrograms.xml").loadFileAsData (bytes);
    return bytes;
}

//==============================================================================
inline constexpr double renderRate = 48000.0;
inline constexpr int blockSize = 512;

/** The committed spoken phrase (22050 Hz mono, peak at -12 dBFS), resampled to the render
    rate and copied to both channels, as a host would hand it to the plug-in. */
inline juce::AudioBuffer<float> loadReferenceVoice()
{
    auto stream = sourceFile ("tests/programs/data/reference-voice.wav").createInputStream();
    juce::WavAudioFormat wav;
    // The released stream passes to the reader, and the true has it deleted if no reader can be
    // made, so it has one owner either way.
    std::unique_ptr<juce::AudioFormatReader> reader (stream != nullptr ? wav.createReaderFor (stream.release(), true) : nullptr);

    if (reader == nullptr)
    {
        // This marks the test as failed but does not stop it, so callers must be ready for an
        // empty buffer.
        ADD_FAILURE() << "tests/programs/data/reference-voice.wav is missing or unreadable";
        return {};
    }

    juce::AudioBuffer<float> original (1, (int) reader->lengthInSamples);
    reader->read (&original, 0, original.getNumSamples(), 0, true, false);

    const auto ratio = reader->sampleRate / renderRate;
    // Each output sample uses 22050 / 48000 = 0.459 input samples, so one second of input gives
    // 48000 - 64 = 47936. The interpolator is not told where its input ends; the 64 held back
    // leave about 29 input samples as a margin.
    const auto length = (int) std::floor (original.getNumSamples() / ratio) - 64;
    juce::AudioBuffer<float> voice (2, length);
    juce::WindowedSincInterpolator interpolator;
    interpolator.process (ratio, original.getReadPointer (0), voice.getWritePointer (0), length);
    voice.copyFrom (1, 0, voice, 0, 0, length);
    return voice;
}

/** Runs the processor over the input plus a silent tail, block by block, like a host. */
inline juce::AudioBuffer<float> render (VelloranAudioProcessor& processor, const juce::AudioBuffer<float>& input, double tailSeconds)
{
    // The input must have at least two channels, since the loop below copies channels 0 and 1.
    juce::AudioBuffer<float> audio (2, input.getNumSamples() + (int) (tailSeconds * renderRate));
    audio.clear();

    for (int channel = 0; channel < 2; ++channel)
        audio.copyFrom (channel, 0, input, channel, 0, input.getNumSamples());

    // Preparing happens here on every call, so the caller sets the program beforehand and need not
    // prepare.
    processor.setRateAndBufferSizeDetails (renderRate, blockSize);
    processor.prepareToPlay (renderRate, blockSize);

    juce::MidiBuffer midi;

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        // The block points into audio and copies nothing, so processing replaces the input with
        // the output in place. The last block is shortened to end with the buffer.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, audio.getNumSamples() - start));
        processor.processBlock (block, midi);
    }

    return audio;
}

inline double rmsDb (const juce::AudioBuffer<float>& audio, int start, int length)
{
    double sum = 0.0;

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = start; i < start + length; ++i)
            sum += (double) audio.getSample (channel, i) * audio.getSample (channel, i);

    // The tiny addend turns silence into -300 dB instead of the logarithm of zero. A steady 0.1
    // gives -20 dB. The length must be above zero.
    return 10.0 * std::log10 (sum / (length * audio.getNumChannels()) + 1.0e-30);
}

/** Seconds from the moment the input has fallen 40 dB below its loudest 10 ms until the
    output has fallen 40 dB below its own loudest, for good. */
inline double tailSeconds (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input)
{
    const auto window = (int) (0.01 * renderRate);

    auto endOfSound = [window] (const juce::AudioBuffer<float>& audio)
    {
        std::vector<double> levels;

        for (int start = 0; start + window <= audio.getNumSamples(); start += window)
            levels.push_back (rmsDb (audio, start, window));

        // Needs at least one full window of 480 samples; a shorter buffer has no levels to take
        // the loudest from.
        const auto loudest = *std::max_element (levels.begin(), levels.end());
        auto last = levels.size() - 1;

        // Searching back from the end means a pause inside the phrase is not taken for its end.
        while (last > 0 && levels[last] < loudest - 40.0)
            --last;

        // Counts to the end of the last loud window: index 149 gives 150 * 480 / 48000 = 1.5
        // seconds.
        return (double) (last + 1) * window / renderRate;
    };

    // Each signal is held against its own loudest window, so a change of level does not alter the
    // tail. The result is negative when the output dies away before the input.
    return endOfSound (output) - endOfSound (input);
}

} // namespace velloran::test
