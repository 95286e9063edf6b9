// Any bytes the renderer may be given as its input file.

#include "WavInput.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto input = velloran::WavInput::read (std::make_unique<juce::MemoryInputStream> (data, size, false));

    if (input.problem.isEmpty())
    {
        const auto channels = input.audio.getNumChannels();
        const auto frameBytes = (size_t) channels;

        // Every sample takes at least a byte of the file; more samples than bytes would mean
        // the length came from the header rather than from the data.
        if ((channels != 1 && channels != 2) || (size_t) input.audio.getNumSamples() * frameBytes > size)
        {
            std::fprintf (stderr, "invariant broken: %d channels, %d samples from %zu bytes\n",
                          channels, input.audio.getNumSamples(), size);
            std::abort();
        }
    }

    return 0;
}
