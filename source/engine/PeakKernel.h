#pragma once

namespace velloran
{

/**
    The largest magnitude among the samples, with the best instruction set this machine offers;
    0 when there are none. A NaN sample is passed over (it never compares larger); an infinity
    counts. A maximum comes out the same in any order, so every instruction set gives the same
    value as the plain loop.
*/
float largestMagnitude (const float* samples, int numSamples) noexcept;

} // namespace velloran
