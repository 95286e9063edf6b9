/*
 * Feeds generated input through a processor block by block and reduces the output to a finiteness
 * flag and peaks. The block loop measures each block right after processing, because the next one
 * overwrites the same storage, and merges the result into the running totals.
 */
#include "RenderHarness.h"

#include <algorithm>
#include <cmath>

namespace velloran::test
{

RenderResult measure (const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    if (numSamples < 0)
        numSamples = buffer.getNumSamples() - start;

    RenderResult result;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        for (int i = start; i < start + numSamples; ++i)
        {
            const auto x = buffer.getSample (channel, i);
            // Tracked apart from the peak because std::max keeps its first argument when the
            // second is NaN, so a NaN leaves the peak unchanged.
            result.finite = result.finite && std::isfinite (x);
            result.peak = std::max (result.peak, std::abs (x));
        }
    }

    result.lastBlockPeak = result.peak;
    return result;
}

RenderResult renderBlocks (juce::AudioProcessor& processor,
                           const std::vector<int>& blockSizes,
                           int totalSamples,
                           const BlockFill& fill,
                           int numChannels)
{
    // blockSizes must not be empty, and its sizes must add up to progress or the loop never ends.
    const auto largest = *std::max_element (blockSizes.begin(), blockSizes.end());
    juce::AudioBuffer<float> buffer (numChannels, largest);
    juce::MidiBuffer midi;
    RenderResult result;
    int done = 0;

    // Blocks are not cut short at the end: sizes { 512, 64 } with a total of 1000 run 512, 64, 512
    // and process 1088 samples.
    for (std::size_t k = 0; done < totalSamples; ++k)
    {
        const auto size = blockSizes[k % blockSizes.size()];
        // A view onto the first size samples of buffer; nothing is allocated per block for the
        // audio data.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, size);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < size; ++i)
                block.setSample (channel, i, fill (channel, done + i));

        processor.processBlock (block, midi);

        const auto blockResult = measure (block);
        result.finite = result.finite && blockResult.finite;
        result.peak = std::max (result.peak, blockResult.peak);
        result.lastBlockPeak = blockResult.peak;
        done += size;
    }

    return result;
}

} // namespace velloran::test
