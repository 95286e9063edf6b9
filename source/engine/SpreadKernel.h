#pragma once

namespace velloran
{

/**
    One stretch of a spread section's recursion, y = m - g·x, m = y·g + x, x = y + offset, with
    the best instruction set this machine offers. Every sample reads memory written before the
    stretch, so the samples go side by side; the arithmetic is the plain loop's, operation for
    operation. memory and samples must not overlap. Returns the last y before the offset.
*/
float processSpreadStretch (float* memory, float* samples, int numSamples, float gain, float offset) noexcept;

} // namespace velloran
