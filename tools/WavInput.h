#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace velloran
{

/** A WAV file opened for offline rendering and read a stretch at a time, or the reason it
    cannot be. Only the header is read when it opens; the samples are read as they are asked
    for, so memory does not grow with the file's length. */
class WavInput
{
public:
    /** Opens mono or stereo WAV data from a stream. A header that claims more samples than the
        stream holds is believed only as far as the stream goes, so a crafted length never turns
        into a huge allocation or a render far longer than the file. */
    static WavInput open (std::unique_ptr<juce::InputStream> stream);

    WavInput (WavInput&&) noexcept;
    WavInput& operator= (WavInput&&) noexcept;
    ~WavInput();

    /** Empty when the file can be read; otherwise why not, as the end of a sentence that starts
        with the file's name ("is not a WAV file"). */
    const juce::String& getProblem() const noexcept      { return problem; }

    double getSampleRate() const noexcept                 { return rate; }
    int getNumChannels() const noexcept                   { return numChannels; }

    /** The number of frames the file gives. */
    int getLength() const noexcept                        { return length; }

    /** The number of frames read so far. */
    int getPosition() const noexcept                      { return position; }

    /** The next count frames into the first count samples of destination's channels, which must
        be as many as the file's. Past the end of the file the frames are silent. Returns how many
        frames came from the file. */
    int readNext (juce::AudioBuffer<float>& destination, int count);

    /** True once stretches are turned into floats here rather than by the framework's reader:
        16-bit and 24-bit integer and 32-bit float files, after a first stretch that read the
        same both ways. */
    bool readsDirectly() const noexcept;

    /** The bytes the stream is read in: a few hundred kilobytes, so that reading costs few calls
        into the system whatever the caller's stretch. */
    static constexpr int readAheadBytes = 1 << 18;

private:
    WavInput();

    struct DirectReading;
    void readDirectly (juce::AudioBuffer<float>& destination, int count);
    void checkDirectReading (const juce::AudioBuffer<float>& readByTheFramework, int count);

    // 16-bit and 24-bit integer and 32-bit float samples are turned into floats here, straight
    // from the stream's bytes, once the first stretch read this way matches the framework's
    // reading of it to the bit; the framework reads every other format, and these until then.
    std::unique_ptr<DirectReading> direct;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::String problem;
    double rate = 0.0;
    int numChannels = 0;
    int length = 0;
    int position = 0;
    bool convertsItsSamples = true;   // false for sample sizes the framework leaves untouched
};

} // namespace velloran
