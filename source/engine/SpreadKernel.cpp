// A spread section over a stretch of samples, compiled once per instruction set; the best one the
// machine has is picked at run time. Multiplies and adds stay separate, so results match the
// plain loop bit for bit.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "SpreadKernel.cpp"
#include <hwy/foreach_target.h>  // must come before highway.h
#include <hwy/highway.h>

#include "SpreadKernel.h"

#include <algorithm>

HWY_BEFORE_NAMESPACE();

namespace velloran
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

namespace
{
    /** A stretch in which every sample reads memory written before it: the samples go side
        by side. Returns the last y. */
    HWY_INLINE float stretch (float* HWY_RESTRICT memory, float* HWY_RESTRICT samples, int numSamples, float gain, float offset)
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

       #if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
        // The rest in one masked vector: the same arithmetic, and no lane beyond the stretch is
        // read or written.
        if (i < numSamples)
        {
            const auto rest = (__mmask16) ((1u << (numSamples - i)) - 1u);
            const __m512 x = _mm512_maskz_loadu_ps (rest, samples + i);
            const __m512 out = _mm512_sub_ps (_mm512_maskz_loadu_ps (rest, memory + i), _mm512_mul_ps (g.raw, x));
            _mm512_mask_storeu_ps (memory + i, rest, _mm512_add_ps (_mm512_mul_ps (out, g.raw), x));
            _mm512_mask_storeu_ps (samples + i, rest, _mm512_add_ps (out, guard.raw));

            HWY_ALIGN float lanes[16];
            _mm512_store_ps (lanes, out);
            return lanes[numSamples - i - 1];
        }
       #endif

        for (; i < numSamples; ++i)
        {
            y = memory[i] - gain * samples[i];
            memory[i] = y * gain + samples[i];
            samples[i] = y + offset;
        }

        return y;
    }
}

float SpreadSection (float* HWY_RESTRICT buffer, int length, int* position, float* HWY_RESTRICT samples,
                     int numSamples, float gain, float offset, float lastOutput)
{
    int at = *position;

    for (int done = 0; done < numSamples;)
    {
        // Up to the end of the delay, every sample reads memory written before this stretch
        // (a length ago), so the stretch needs no sample-by-sample dependency. A position at or
        // beyond the end (a length of 0) steps one sample at a time.
        const int run = std::max (1, std::min (numSamples - done, length - at));

        lastOutput = stretch (buffer + at, samples + done, run, gain, offset);
        at += run;

        if (at >= length)
            at = 0;

        done += run;
    }

    *position = at;
    return lastOutput;
}

void SpreadChain (SpreadChainSection* HWY_RESTRICT sections, int numSections, float* HWY_RESTRICT samples,
                  int numSamples, float offset)
{
    for (int s = 0; s < numSections; ++s)
    {
        auto& section = sections[s];
        section.lastOutput = SpreadSection (section.buffer, section.length, &section.position, samples, numSamples,
                                            section.gain, offset, section.lastOutput);
    }
}

} // namespace HWY_NAMESPACE
} // namespace velloran

HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace velloran
{

HWY_EXPORT (SpreadChain);

void processSpreadChain (SpreadChainSection* sections, int numSections, float* samples, int numSamples, float offset) noexcept
{
    HWY_DYNAMIC_DISPATCH (SpreadChain) (sections, numSections, samples, numSamples, offset);
}

} // namespace velloran
#endif
