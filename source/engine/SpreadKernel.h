#pragma once

namespace velloran
{

/** One section as processSpreadChain takes it: its memory and delay, and the running state
    that the chain moves on. */
struct SpreadChainSection
{
    float* buffer = nullptr;
    int length = 0;
    int position = 0;
    float gain = 0.0f;
    float lastOutput = 0.0f;
};

/**
    A stretch of samples through numSections sections in series, in place, with the best
    instruction set this machine offers. Each section: y = buffer[position] - g·x,
    buffer[position] = y·g + x, sample = y + offset, the position stepping round the delay of
    length samples. Up to the end of a delay every sample reads memory written before the
    stretch, so the samples of a stretch go side by side; the arithmetic is the plain loop's,
    operation for operation. Buffers and samples must not overlap. Moves each position on and
    leaves each section's last y before the offset in lastOutput (unchanged with no samples).
*/
void processSpreadChain (SpreadChainSection* sections, int numSections, float* samples, int numSamples, float offset) noexcept;

} // namespace velloran
