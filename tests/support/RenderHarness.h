#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace velloran::test
{

/** What came out of a run of blocks: whether every output sample was finite, the largest
    magnitude of all of them and of the last block alone. */
struct RenderResult
{
    bool finite = true;
    float peak = 0.0f;
    float lastBlockPeak = 0.0f;
};

/** The input sample of one channel at a position counted from the start of the run. */
using BlockFill = std::function<float (int channel, int position)>;

/** Processes blocks through a prepared processor, the sizes taken in turn from blockSizes (round
    again when the list ends) until totalSamples have gone through; each block is filled channel by
    channel, sample by sample, before it is processed, and every output sample is checked. */
RenderResult renderBlocks (juce::AudioProcessor& processor,
                           const std::vector<int>& blockSizes,
                           int totalSamples,
                           const BlockFill& fill,
                           int numChannels = 2);

/** Finiteness and peak of a rendered buffer, over numSamples from start (all when negative). */
RenderResult measure (const juce::AudioBuffer<float>& buffer, int start = 0, int numSamples = -1);

} // namespace velloran::test
