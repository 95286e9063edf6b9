// The spread sections' inner loop, compiled once per instruction set; the best one the machine
// has is picked at run time. Multiplies and adds stay separate, so results match the plain loop
// bit for bit.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "SpreadKernel.cpp"
#include <hwy/foreach_target.h>  // must come before highway.h
#include <hwy/highway.h>

#include "SpreadKernel.h"

HWY_BEFORE_NAMESPACE();

namespace velloran
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

float SpreadStretch (float* HWY_RESTRICT memory, float* HWY_RESTRICT samples, int numSamples, float gain, float offset)
{
    const hn::ScalableTag<float> d;
    const int numLanes = (int) hn::Lanes (d);
    const auto g = hn::Set (d, gain);
    const auto guard = hn::Set (d, offset);
    float y = 0.0f;
    int i = 0;

    if (numSamples >= numLanes)
    {
        auto last = hn::Zero (d);

        for (; i + numLanes <= numSamples; i += numLanes)
        {
            const auto x = hn::LoadU (d, samples + i);
            const auto out = hn::LoadU (d, memory + i) - g * x;
            hn::StoreU (out * g + x, d, memory + i);
            hn::StoreU (out + guard, d, samples + i);
            last = out;
        }

        HWY_ALIGN float lanes[HWY_MAX_BYTES / sizeof (float)];
        hn::Store (last, d, lanes);
        y = lanes[numLanes - 1];
    }

    for (; i < numSamples; ++i)
    {
        y = memory[i] - gain * samples[i];
        memory[i] = y * gain + samples[i];
        samples[i] = y + offset;
    }

    return y;
}

} // namespace HWY_NAMESPACE
} // namespace velloran

HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace velloran
{

HWY_EXPORT (SpreadStretch);

float processSpreadStretch (float* memory, float* samples, int numSamples, float gain, float offset) noexcept
{
    return HWY_DYNAMIC_DISPATCH (SpreadStretch) (memory, samples, numSamples, gain, offset);
}

} // namespace velloran
#endif
