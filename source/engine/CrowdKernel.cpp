// The per-sample core of the crowd, compiled once per instruction set; the best one the machine
// has is picked at run time. One SIMD lane is one person.
//
// Every person's arithmetic is the scalar engine's, operation for operation and in the same
// order (the build keeps the compiler from fusing multiplies and adds), so oscillators, read
// positions and fades come out bit for bit. Only the sum over the people differs: lanes are
// added side by side and then across, not one person after the other.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "CrowdKernel.cpp"
#include <hwy/foreach_target.h>  // must come before highway.h
#include <hwy/highway.h>

#include "CrowdKernel.h"

#include <algorithm>
#include <cstdint>

HWY_BEFORE_NAMESPACE();

namespace velloran
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

namespace
{
    using D = hn::ScalableTag<float>;
    using DI = hn::RebindToSigned<D>;
    using V = hn::Vec<D>;
    using D4 = hn::CappedTag<float, 4>;
    using V4 = hn::Vec<D4>;

    constexpr float denormalGuard = 1.0e-10f;
    constexpr float delayFadeStep = 0.0002f;

    /** The eight ring values each lane's person reads, one vector per value:
        A0[r], B0[r], A1[r], B1[r], A0[r + 1], B0[r + 1], A1[r + 1], B1[r + 1]. */
    struct RingReads
    {
        V values[8];
    };

#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    // Sixteen people: each one's eight floats are one 256-bit load; pairs of loads fill the
    // halves of a 512-bit row, and an 8 x 8 transpose in each half turns rows into values.
    HWY_INLINE void readRing (D, const float* ring, const int32_t* index, RingReads& out)
    {
        __m512 rows[8];

        for (int k = 0; k < 8; ++k)
        {
            const __m256 low = _mm256_loadu_ps (ring + 4 * index[k]);
            const __m256 high = _mm256_loadu_ps (ring + 4 * index[k + 8]);
            rows[k] = _mm512_insertf32x8 (_mm512_castps256_ps512 (low), high, 1);
        }

        __m512 t[8], u[8];

        for (int k = 0; k < 8; k += 2)
        {
            t[k] = _mm512_unpacklo_ps (rows[k], rows[k + 1]);
            t[k + 1] = _mm512_unpackhi_ps (rows[k], rows[k + 1]);
        }

        for (int k = 0; k < 8; k += 4)
        {
            u[k] = _mm512_shuffle_ps (t[k], t[k + 2], 0x44);
            u[k + 1] = _mm512_shuffle_ps (t[k], t[k + 2], 0xee);
            u[k + 2] = _mm512_shuffle_ps (t[k + 1], t[k + 3], 0x44);
            u[k + 3] = _mm512_shuffle_ps (t[k + 1], t[k + 3], 0xee);
        }

        const __m512i firstHalves = _mm512_setr_epi32 (0, 1, 2, 3, 16, 17, 18, 19, 8, 9, 10, 11, 24, 25, 26, 27);
        const __m512i secondHalves = _mm512_setr_epi32 (4, 5, 6, 7, 20, 21, 22, 23, 12, 13, 14, 15, 28, 29, 30, 31);

        for (int s = 0; s < 4; ++s)
        {
            out.values[s] = V { _mm512_permutex2var_ps (u[s], firstHalves, u[s + 4]) };
            out.values[s + 4] = V { _mm512_permutex2var_ps (u[s], secondHalves, u[s + 4]) };
        }
    }
#elif HWY_TARGET == HWY_AVX2
    // Eight people: one 256-bit load each, then the classic 8 x 8 transpose.
    HWY_INLINE void readRing (D, const float* ring, const int32_t* index, RingReads& out)
    {
        __m256 rows[8];

        for (int k = 0; k < 8; ++k)
            rows[k] = _mm256_loadu_ps (ring + 4 * index[k]);

        __m256 t[8], u[8];

        for (int k = 0; k < 8; k += 2)
        {
            t[k] = _mm256_unpacklo_ps (rows[k], rows[k + 1]);
            t[k + 1] = _mm256_unpackhi_ps (rows[k], rows[k + 1]);
        }

        for (int k = 0; k < 8; k += 4)
        {
            u[k] = _mm256_shuffle_ps (t[k], t[k + 2], 0x44);
            u[k + 1] = _mm256_shuffle_ps (t[k], t[k + 2], 0xee);
            u[k + 2] = _mm256_shuffle_ps (t[k + 1], t[k + 3], 0x44);
            u[k + 3] = _mm256_shuffle_ps (t[k + 1], t[k + 3], 0xee);
        }

        for (int s = 0; s < 4; ++s)
        {
            out.values[s] = V { _mm256_permute2f128_ps (u[s], u[s + 4], 0x20) };
            out.values[s + 4] = V { _mm256_permute2f128_ps (u[s], u[s + 4], 0x31) };
        }
    }
#else
    // Any other instruction set: gather the values lane by lane through a small table.
    HWY_INLINE void readRing (D d, const float* ring, const int32_t* index, RingReads& out)
    {
        constexpr std::size_t maxLanes = HWY_MAX_BYTES / sizeof (float);
        HWY_ALIGN float table[8][maxLanes];
        const std::size_t numLanes = hn::Lanes (d);

        for (std::size_t lane = 0; lane < numLanes; ++lane)
        {
            const float* values = ring + 4 * index[lane];

            for (int s = 0; s < 8; ++s)
                table[s][lane] = values[s];
        }

        for (int s = 0; s < 8; ++s)
            out.values[s] = hn::Load (d, table[s]);
    }
#endif

    /** Both channels' Hilbert chains for one sample: input and output hold the lanes A0, B0,
        A1, B1. Only the first numLanes lanes (two per channel) are processed; the others keep
        their state. */
    HWY_INLINE void analyticSignal (HilbertLanes& hilbert, const float* input, std::size_t numLanes, float* output)
    {
        const D4 d4;
        const std::size_t width = hn::Lanes (d4);

        for (std::size_t lane = 0; lane < numLanes; lane += width)
        {
            const auto processed = hn::FirstN (d4, numLanes - lane);
            V4 v = hn::Load (d4, input + lane);

            for (int stage = 0; stage < HilbertLanes::numStages; ++stage)
            {
                const auto s = (std::size_t) stage;
                float* const previousInputs = hilbert.previousInputs[s].data() + lane;
                float* const previousOutputs = hilbert.previousOutputs[s].data() + lane;
                const V4 c = hn::Load (d4, hilbert.coefficients[s].data() + lane);
                const V4 previousInput = hn::Load (d4, previousInputs);
                const V4 previousOutput = hn::Load (d4, previousOutputs);
                const V4 y = c * (v - previousOutput) + previousInput;
                hn::Store (hn::IfThenElse (processed, v, previousInput), d4, previousInputs);
                hn::Store (hn::IfThenElse (processed, y, previousOutput), d4, previousOutputs);
                v = y;
            }

            hn::Store (v, d4, output + lane);
        }
    }

    template <bool stereo>
    void renderSamples (const CrowdSegment& segment)
    {
        const D d;
        const DI di;
        const std::size_t numLanes = hn::Lanes (d);
        constexpr std::size_t analyticLanes = stereo ? 4 : 2;

        PeopleLanes& people = *segment.people;
        HilbertLanes& hilbert = *segment.hilbert;
        AnalyticDelayLine& ring = *segment.ring;
        float* const ringValues = ring.position (0);

        const int moving = std::clamp (segment.population, 0, PeopleLanes::capacity);
        const std::size_t numVectors = ((std::size_t) moving + numLanes - 1) / numLanes;

        const V zero = hn::Zero (d);
        const V one = hn::Set (d, 1.0f);
        const V fadeUp = hn::Set (d, delayFadeStep);
        const V fadeDown = hn::Set (d, -delayFadeStep);
        const V pitchAll = hn::Set (d, segment.pitchAll);
        const auto indexMask = hn::Set (di, AnalyticDelayLine::indexMask);
        const auto movingCount = hn::Set (di, moving);
        const auto selected = hn::Set (di, segment.selected);

        HWY_ALIGN int32_t readIndex[HWY_MAX_BYTES / sizeof (int32_t)];
        int writeIndex = *segment.writeIndex;

        for (int i = segment.start; i < segment.end; ++i)
        {
            // The analytic signal of this sample goes into the ring before anyone reads it.
            const float x0 = segment.channels[0][i] + denormalGuard;
            const float x1 = stereo ? segment.channels[1][i] + denormalGuard : 0.0f;
            HWY_ALIGN float input[4] { x0, x0, x1, x1 };
            HWY_ALIGN float analytic[4];
            analyticSignal (hilbert, input, analyticLanes, analytic);
            std::copy_n (analytic, analyticLanes, ring.position (writeIndex));

            if (writeIndex == 0)
                ring.mirrorGuard (stereo ? 2 : 1);

            const auto write = hn::Set (di, writeIndex);
            V sumLeft = zero, sumRight = zero;

            for (std::size_t vector = 0; vector < numVectors; ++vector)
            {
                const std::size_t o = vector * numLanes;
                const auto lane = hn::Iota (di, (int32_t) o);
                const auto movingMask = hn::RebindMask (d, hn::Lt (lane, movingCount));
                const auto renderedMask = segment.soloOn ? hn::And (movingMask, hn::RebindMask (d, hn::Eq (lane, selected)))
                                                         : movingMask;

                // Modulation oscillators and read positions: everyone below the population.
                const V delayK = hn::Load (d, people.delayModCoefficient.data() + o);
                const V oldDelayX = hn::Load (d, people.delayModX.data() + o);
                const V oldDelayY = hn::Load (d, people.delayModY.data() + o);
                const V delayX = oldDelayX - delayK * oldDelayY;
                const V delayY = oldDelayY + delayK * delayX;

                const V pitchK = hn::Load (d, people.pitchModCoefficient.data() + o);
                const V oldPitchX = hn::Load (d, people.pitchModX.data() + o);
                const V oldPitchY = hn::Load (d, people.pitchModY.data() + o);
                const V pitchX = oldPitchX - pitchK * oldPitchY;
                const V pitchY = oldPitchY + pitchK * pitchX;

                const V currentDelay = hn::Load (d, people.currentDelay.data() + o);
                const V delay = hn::Max (one, delayX * hn::Load (d, people.delayModDepth.data() + o) + currentDelay);
                const auto whole = hn::ConvertTo (di, delay);
                const V fraction = delay - hn::ConvertTo (d, whole);
                hn::Store (hn::And (write - whole, indexMask), di, readIndex);

                hn::Store (hn::IfThenElse (movingMask, delayX, oldDelayX), d, people.delayModX.data() + o);
                hn::Store (hn::IfThenElse (movingMask, delayY, oldDelayY), d, people.delayModY.data() + o);
                hn::Store (hn::IfThenElse (movingMask, pitchX, oldPitchX), d, people.pitchModX.data() + o);
                hn::Store (hn::IfThenElse (movingMask, pitchY, oldPitchY), d, people.pitchModY.data() + o);

                // The shifter of everyone rendered; a person silenced by solo stands still.
                const V k = pitchX * hn::Load (d, people.pitchModDepth.data() + o)
                          + hn::Load (d, people.shiftCoefficient.data() + o) + pitchAll;
                V shifterX = hn::Load (d, people.shifterX.data() + o);
                V shifterY = hn::Load (d, people.shifterY.data() + o);
                const V newX = shifterX - k * shifterY;
                const V newY = shifterY + k * newX;
                shifterX = hn::IfThenElse (renderedMask, newX, shifterX);
                shifterY = hn::IfThenElse (renderedMask, newY, shifterY);
                hn::Store (shifterX, d, people.shifterX.data() + o);
                hn::Store (shifterY, d, people.shifterY.data() + o);

                const V fadeLevel = hn::Load (d, people.fadeLevel.data() + o);
                const V level = hn::Load (d, people.gain.data() + o) * fadeLevel;

                // Weight 1 - fraction on r + 1 and fraction on r.
                RingReads reads;
                readRing (d, ringValues, readIndex, reads);

                {
                    const V u = shifterX * reads.values[4] + shifterY * reads.values[5];
                    const V v = shifterX * reads.values[0] + shifterY * reads.values[1];
                    const V sample = (u + (v - u) * fraction) * hn::Load (d, people.panLeft.data() + o) * level;
                    sumLeft = sumLeft + hn::IfThenElseZero (renderedMask, sample);
                }

                if constexpr (stereo)
                {
                    const V u = shifterX * reads.values[6] + shifterY * reads.values[7];
                    const V v = shifterX * reads.values[2] + shifterY * reads.values[3];
                    const V sample = (u + (v - u) * fraction) * hn::Load (d, people.panRight.data() + o) * level;
                    sumRight = sumRight + hn::IfThenElseZero (renderedMask, sample);
                }

                // The click-free delay change: down to zero, jump, back up to one.
                const V step = hn::Load (d, people.fadeStep.data() + o);
                const V target = hn::Load (d, people.targetDelay.data() + o);
                const V stepped = fadeLevel + step;
                const auto below = hn::Lt (stepped, zero);
                const auto above = hn::Gt (stepped, one);
                const V nextAtTop = hn::IfThenElseZero (hn::Ne (target, currentDelay), fadeDown);
                const V newStep = hn::IfThenElse (below, fadeUp, hn::IfThenElse (above, nextAtTop, step));
                const V newDelay = hn::IfThenElse (below, target, currentDelay);
                const V newLevel = hn::IfThenElse (above, one, stepped);

                hn::Store (hn::IfThenElse (renderedMask, newLevel, fadeLevel), d, people.fadeLevel.data() + o);
                hn::Store (hn::IfThenElse (renderedMask, newStep, step), d, people.fadeStep.data() + o);
                hn::Store (hn::IfThenElse (renderedMask, newDelay, currentDelay), d, people.currentDelay.data() + o);
            }

            segment.channels[0][i] = segment.bassCut[0].process (hn::GetLane (hn::SumOfLanes (d, sumLeft))) * segment.blockGain;

            if constexpr (stereo)
                segment.channels[1][i] = segment.bassCut[1].process (hn::GetLane (hn::SumOfLanes (d, sumRight))) * segment.blockGain;

            writeIndex = (writeIndex + 1) & AnalyticDelayLine::indexMask;
        }

        *segment.writeIndex = writeIndex;
    }
}

void RenderSegment (const CrowdSegment& segment)
{
    if (segment.numChannels >= 2)
        renderSamples<true> (segment);
    else
        renderSamples<false> (segment);
}

const char* TargetName()
{
    return hwy::TargetName (HWY_TARGET);
}

} // namespace HWY_NAMESPACE
} // namespace velloran

HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace velloran
{

HWY_EXPORT (RenderSegment);
HWY_EXPORT (TargetName);

void renderCrowdSegment (const CrowdSegment& segment) noexcept
{
    HWY_DYNAMIC_DISPATCH (RenderSegment) (segment);
}

const char* crowdKernelTarget() noexcept
{
    return HWY_DYNAMIC_DISPATCH (TargetName)();
}

} // namespace velloran
#endif
