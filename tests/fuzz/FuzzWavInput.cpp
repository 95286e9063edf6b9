// Any bytes the renderer may be given as its input file, read the way the renderer reads them: a
// stretch at a time.

#include "WavInput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
    void check (bool condition, const char* what, const velloran::WavInput& input, size_t size)
    {
        if (! condition)
        {
            std::fprintf (stderr, "invariant broken: %s (%d channels, %d frames from %zu bytes)\n",
                          what, input.getNumChannels(), input.getLength(), size);
            std::abort();
        }
    }

    velloran::WavInput open (const uint8_t* data, size_t size)
    {
        return velloran::WavInput::open (std::make_unique<juce::MemoryInputStream> (data, size, false));
    }

    /** Every frame of the input, read in stretches of the given length. */
    juce::AudioBuffer<float> readAll (velloran::WavInput& input, int stretch, size_t size)
    {
        juce::AudioBuffer<float> all (input.getNumChannels(), input.getLength());
        juce::AudioBuffer<float> part (input.getNumChannels(), stretch);

        for (int start = 0; start < input.getLength(); start += stretch)
        {
            const auto count = juce::jmin (stretch, input.getLength() - start);
            check (input.readNext (part, count) == count, "a stretch inside the file came back short", input, size);

            for (int channel = 0; channel < all.getNumChannels(); ++channel)
                all.copyFrom (channel, start, part, channel, 0, count);
        }

        // Past the end: nothing more from the file, and silence.
        part.applyGain (0.0f);
        part.setSample (0, 0, 1.0f);
        check (input.readNext (part, 1) == 0, "frames read past the end", input, size);
        check (part.getSample (0, 0) == 0.0f, "no silence past the end", input, size);
        return all;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto input = open (data, size);

    if (input.getProblem().isNotEmpty())
        return 0;

    // Every frame takes at least a byte of the file for each channel; more frames than that
    // would mean the length came from the header rather than from the data.
    check (input.getNumChannels() == 1 || input.getNumChannels() == 2, "neither mono nor stereo", input, size);
    check ((size_t) input.getLength() * (size_t) input.getNumChannels() <= size, "more frames than bytes", input, size);

    // However it is cut into stretches, the file reads as the same samples, to the bit.
    auto again = open (data, size);
    const auto inOne = readAll (input, juce::jmax (1, input.getLength()), size);
    const auto inPieces = readAll (again, 37, size);

    for (int channel = 0; channel < inOne.getNumChannels(); ++channel)
        check (std::memcmp (inOne.getReadPointer (channel), inPieces.getReadPointer (channel),
                            sizeof (float) * (size_t) inOne.getNumSamples()) == 0,
               "stretches read differently from the whole", input, size);

    return 0;
}
