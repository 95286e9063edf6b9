// The peak of a block, compiled once per instruction set; the best one the machine has is
// picked at run time.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "PeakKernel.cpp"
#include <hwy/foreach_target.h>  // must come before highway.h
#include <hwy/highway.h>

#include "PeakKernel.h"

#include <cmath>

HWY_BEFORE_NAMESPACE();

namespace velloran
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

namespace
{
    using D = hn::ScalableTag<float>;
    using V = hn::Vec<D>;

    /** The running maximum, raised to the sample's magnitude where that is larger. A NaN
        compares false and leaves it as it was, so the running maxima never hold a NaN. */
    HWY_INLINE V keepLarger (V running, V samples)
    {
        const V magnitude = hn::Abs (samples);
        return hn::IfThenElse (hn::Gt (magnitude, running), magnitude, running);
    }
}

float LargestMagnitude (const float* HWY_RESTRICT samples, int numSamples)
{
    const D d;
    const int numLanes = (int) hn::Lanes (d);
    int i = 0;

    // Four running maxima side by side, so that one comparison need not wait for the last.
    V m0 = hn::Zero (d), m1 = m0, m2 = m0, m3 = m0;

    for (; i + 4 * numLanes <= numSamples; i += 4 * numLanes)
    {
        m0 = keepLarger (m0, hn::LoadU (d, samples + i));
        m1 = keepLarger (m1, hn::LoadU (d, samples + i + numLanes));
        m2 = keepLarger (m2, hn::LoadU (d, samples + i + 2 * numLanes));
        m3 = keepLarger (m3, hn::LoadU (d, samples + i + 3 * numLanes));
    }

    for (; i + numLanes <= numSamples; i += numLanes)
        m0 = keepLarger (m0, hn::LoadU (d, samples + i));

    // No NaN among the maxima: any order of combining them gives the same.
    float largest = hn::GetLane (hn::MaxOfLanes (d, hn::Max (hn::Max (m0, m1), hn::Max (m2, m3))));

    for (; i < numSamples; ++i)
    {
        const float magnitude = std::abs (samples[i]);
        largest = magnitude > largest ? magnitude : largest;
    }

    return largest;
}

} // namespace HWY_NAMESPACE
} // namespace velloran

HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace velloran
{

HWY_EXPORT (LargestMagnitude);

float largestMagnitude (const float* samples, int numSamples) noexcept
{
    return HWY_DYNAMIC_DISPATCH (LargestMagnitude) (samples, numSamples);
}

} // namespace velloran
#endif
