#pragma once

namespace velloran
{

/**
    Samples through one spread section in place, with the best instruction set this machine
    offers: y = buffer[position] - g·x, buffer[position] = y·g + x, sample = y + offset, the
    position stepping round the delay of length samples. Up to the end of the delay every
    sample reads memory written before the stretch, so the samples of a stretch go side by
    side; the arithmetic is the plain loop's, operation for operation. buffer and samples must
    not overlap. Moves position on and returns the last y before the offset (lastOutput if
    there are no samples).
*/
float processSpreadSection (float* buffer, int length, int* position, float* samples, int numSamples,
                            float gain, float offset, float lastOutput) noexcept;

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

/** A stretch of samples through numSections sections in series, in place, offset added after
    each: the same as processSpreadSection on each section in turn, in one call. */
void processSpreadChain (SpreadChainSection* sections, int numSections, float* samples, int numSamples, float offset) noexcept;

} // namespace velloran
