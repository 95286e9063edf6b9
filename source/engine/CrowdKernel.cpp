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

    /** The eight ring values each lane's person reads (index: the float offset of position r),
        one vector per value:
        A0[r], B0[r], A1[r], B1[r], A0[r + 1], B0[r + 1], A1[r + 1], B1[r + 1]. */
    template <class VX>
    struct RingReadsOf
    {
        VX values[8];
    };

    using RingReads = RingReadsOf<V>;

#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    // Sixteen people: each one's eight floats are one 256-bit load; pairs of loads fill the
    // halves of a 512-bit row, and an 8 x 8 transpose in each half turns rows into values.
    HWY_INLINE void readRing (D, const float* ring, const int32_t* index, RingReads& out)
    {
        __m512 rows[8];

        for (int k = 0; k < 8; ++k)
        {
            const __m256 low = _mm256_loadu_ps (ring + index[k]);
            const __m256 high = _mm256_loadu_ps (ring + index[k + 8]);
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
            rows[k] = _mm256_loadu_ps (ring + index[k]);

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
#endif

    // Any other instruction set or width: gather the values lane by lane through a small table.
    template <class DX>
    HWY_INLINE void readRing (DX d, const float* ring, const int32_t* index, RingReadsOf<hn::Vec<DX>>& out)
    {
        constexpr std::size_t maxLanes = HWY_MAX_BYTES / sizeof (float);
        HWY_ALIGN float table[8][maxLanes];
        const std::size_t numLanes = hn::Lanes (d);

        for (std::size_t lane = 0; lane < numLanes; ++lane)
        {
            const float* values = ring + index[lane];

            for (int s = 0; s < 8; ++s)
                table[s][lane] = values[s];
        }

        for (int s = 0; s < 8; ++s)
            out.values[s] = hn::Load (d, table[s]);
    }

    /** The analytic signal of the whole run into the ring: both channels' Hilbert chains side
        by side (lanes A0, B0, A1, B1), their state in registers for the run. In mono only the
        first two lanes are touched, in the state and in the ring. */
    /** The lane sums of the run before, waiting for the bass cut. */
    struct PendingCut
    {
        int start = 0;
        int count = 0;

        // Each channel's bass cut, taken from the filters for the segment and handed back at
        // its end.
        BassCutFilter::Running filters[2];
    };

    /** Sample i of the waiting run through the bass cut into the output, the filters' state
        in the caller's hands (in registers). */
    template <bool stereo>
    HWY_INLINE void cutOne (const CrowdSegment& segment, const PendingCut& pending, int i,
                            BassCutFilter::Running& left, BassCutFilter::Running& right)
    {
        const CrowdScratch& scratch = *segment.scratch;
        segment.channels[0][pending.start + i] = left.process (scratch.pendingLeft[(std::size_t) i]) * segment.blockGain;

        if constexpr (stereo)
            segment.channels[1][pending.start + i] = right.process (scratch.pendingRight[(std::size_t) i]) * segment.blockGain;
    }

    template <bool stereo>
    HWY_INLINE void cutOne (const CrowdSegment& segment, PendingCut& pending, int i)
    {
        cutOne<stereo> (segment, pending, i, pending.filters[0], pending.filters[1]);
    }

    template <bool stereo>
    HWY_INLINE void finishCut (const CrowdSegment& segment, PendingCut& pending, int from)
    {
        BassCutFilter::Running left = pending.filters[0], right = pending.filters[1];

        for (int i = from; i < pending.count; ++i)
            cutOne<stereo> (segment, pending, i, left, right);

        pending.filters[0] = left;
        pending.filters[1] = right;
        pending.count = 0;
    }

    /** The analytic signal of the run, and alongside it the bass cut of the run before: two
        recursions that do not wait for each other. */
    template <bool stereo>
    HWY_INLINE void writeAnalyticSignal (const CrowdSegment& segment, PendingCut& pending)
    {
        int cut = 0;

        if (hn::Lanes (D4()) < 4)
            finishCut<stereo> (segment, pending, 0);

        // The bass cut's state in registers while the loop below runs.
        BassCutFilter::Running cutLeft = pending.filters[0], cutRight = pending.filters[1];

        const D4 d4;
        const std::size_t width = hn::Lanes (d4);
        constexpr std::size_t numAnalyticLanes = stereo ? 4 : 2;
        const int length = segment.end - segment.start;
        HilbertLanes& hilbert = *segment.hilbert;
        AnalyticDelayLine& ring = *segment.ring;
        const int firstWrite = *segment.writeIndex;

        HWY_ALIGN float inputs[4 * CrowdScratch::maxRun];

        for (int i = 0; i < length && width < 4; ++i)
        {
            const float x0 = segment.channels[0][segment.start + i] + denormalGuard;
            const float x1 = stereo ? segment.channels[1][segment.start + i] + denormalGuard : 0.0f;
            inputs[4 * i] = x0;
            inputs[4 * i + 1] = x0;
            inputs[4 * i + 2] = x1;
            inputs[4 * i + 3] = x1;
        }

        for (std::size_t lane = 0; lane < numAnalyticLanes; lane += width)
        {
            const auto processed = hn::FirstN (d4, numAnalyticLanes - lane);
            const auto& coefficients = hilbert.coefficients;
            auto& inputsOfStage = hilbert.previousInputs;
            auto& outputsOfStage = hilbert.previousOutputs;

            // Six stages, each with its coefficient and state in registers for the whole run.
            const V4 c0 = hn::Load (d4, coefficients[0].data() + lane), c1 = hn::Load (d4, coefficients[1].data() + lane);
            const V4 c2 = hn::Load (d4, coefficients[2].data() + lane), c3 = hn::Load (d4, coefficients[3].data() + lane);
            const V4 c4 = hn::Load (d4, coefficients[4].data() + lane), c5 = hn::Load (d4, coefficients[5].data() + lane);
            V4 in0 = hn::Load (d4, inputsOfStage[0].data() + lane), out0 = hn::Load (d4, outputsOfStage[0].data() + lane);
            V4 in1 = hn::Load (d4, inputsOfStage[1].data() + lane), out1 = hn::Load (d4, outputsOfStage[1].data() + lane);
            V4 in2 = hn::Load (d4, inputsOfStage[2].data() + lane), out2 = hn::Load (d4, outputsOfStage[2].data() + lane);
            V4 in3 = hn::Load (d4, inputsOfStage[3].data() + lane), out3 = hn::Load (d4, outputsOfStage[3].data() + lane);
            V4 in4 = hn::Load (d4, inputsOfStage[4].data() + lane), out4 = hn::Load (d4, outputsOfStage[4].data() + lane);
            V4 in5 = hn::Load (d4, inputsOfStage[5].data() + lane), out5 = hn::Load (d4, outputsOfStage[5].data() + lane);

            const auto stage = [] (V4 c, V4& previousInput, V4& previousOutput, V4 x) HWY_ATTR
            {
                const V4 y = c * (x - previousOutput) + previousInput;
                previousInput = x;
                previousOutput = y;
                return y;
            };

            for (int i = 0; i < length; ++i)
            {
                // All four lanes in one vector: built in registers (four scalar stores read back
                // as one vector would stall the load).
               #if HWY_TARGET == HWY_SCALAR
                V4 v = hn::Load (d4, inputs + 4 * i + lane);
               #else
                V4 v;

                if (width == 4)
                    v = hn::ConcatLowerLower (d4, hn::Set (d4, stereo ? segment.channels[1][segment.start + i] + denormalGuard : 0.0f),
                                              hn::Set (d4, segment.channels[0][segment.start + i] + denormalGuard));
                else
                    v = hn::Load (d4, inputs + 4 * i + lane);
               #endif

                v = stage (c0, in0, out0, v);
                v = stage (c1, in1, out1, v);
                v = stage (c2, in2, out2, v);
                v = stage (c3, in3, out3, v);
                v = stage (c4, in4, out4, v);
                v = stage (c5, in5, out5, v);

                float* position = ring.position ((firstWrite + i) & AnalyticDelayLine::indexMask) + lane;

                if (stereo && width == 4)
                    hn::StoreU (v, d4, position);
                else
                    hn::BlendedStore (v, processed, d4, position);

                if (cut < pending.count)
                    cutOne<stereo> (segment, pending, cut++, cutLeft, cutRight);
            }

            const auto keep = [&] (V4 value, float* destination) HWY_ATTR { hn::BlendedStore (value, processed, d4, destination + lane); };
            keep (in0, inputsOfStage[0].data()); keep (out0, outputsOfStage[0].data());
            keep (in1, inputsOfStage[1].data()); keep (out1, outputsOfStage[1].data());
            keep (in2, inputsOfStage[2].data()); keep (out2, outputsOfStage[2].data());
            keep (in3, inputsOfStage[3].data()); keep (out3, outputsOfStage[3].data());
            keep (in4, inputsOfStage[4].data()); keep (out4, outputsOfStage[4].data());
            keep (in5, inputsOfStage[5].data()); keep (out5, outputsOfStage[5].data());
        }

        pending.filters[0] = cutLeft;
        pending.filters[1] = cutRight;
        finishCut<stereo> (segment, pending, cut);

        // The guard follows position 0 whenever the run wrote it.
        if (firstWrite + length > AnalyticDelayLine::ringSize || firstWrite == 0)
            ring.mirrorGuard (stereo ? 2 : 1);
    }

    /** Float to int, rounding towards zero, for values known to fit (read positions). */
    template <class DI, class VF>
    HWY_INLINE hn::Vec<DI> truncate (DI di, VF value)
    {
       #if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
        if constexpr (sizeof (value.raw) == 64)
            return hn::Vec<DI> { _mm512_cvttps_epi32 (value.raw) };
        else
       #endif
       #if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL || HWY_TARGET == HWY_AVX2
        if constexpr (sizeof (value.raw) == 32)
            return hn::Vec<DI> { _mm256_cvttps_epi32 (value.raw) };
        else if constexpr (sizeof (value.raw) == 16)
            return hn::Vec<DI> { _mm_cvttps_epi32 (value.raw) };
        else
       #endif
        return hn::ConvertTo (di, value);
    }

    /** One group of people (one vector of lanes): settings, masks and running state.

        Inside a run every lane steps, whether its person moves, sounds or neither: a person at
        or above the population or silenced by solo is heard at level zero, and at the end of
        the run only the lanes that were meant to move or sound write their state back. The
        people who do move and sound go through exactly the same arithmetic as when each step
        was masked, and the run needs no masks per sample. */
    template <class D>
    struct Group
    {
        using DI = hn::RebindToSigned<D>;
        using V = hn::Vec<D>;

        hn::Mask<D> moving, rendered;
        V delayX, delayY, pitchX, pitchY, shifterX, shifterY, currentDelay, fadeLevel, step;

        // Each person's level on the left and on the right, zero for anyone not rendered. Without
        // a delay fade the level stays as it is for the whole run. Kept in memory, like the
        // settings.
        HWY_ALIGN float levelLeft[hn::MaxLanes (D())];
        HWY_ALIGN float levelRight[hn::MaxLanes (D())];

        // Settings are read from the lanes at every use: memory operands cost less than the
        // registers they would hold for the whole run.
        const PeopleLanes* settings = nullptr;
        std::size_t offset = 0;

        HWY_INLINE V setting (const PeopleLanes::Row& row) const    { return hn::Load (D(), row.data() + offset); }

        HWY_INLINE void load (const CrowdSegment& segment, std::size_t o)
        {
            const D d;
            const DI di;
            const PeopleLanes& people = *segment.people;
            const auto lane = hn::Iota (di, (int32_t) o);
            moving = hn::RebindMask (d, hn::Lt (lane, hn::Set (di, std::clamp (segment.population, 0, PeopleLanes::capacity))));
            rendered = segment.soloOn ? hn::And (moving, hn::RebindMask (d, hn::Eq (lane, hn::Set (di, segment.selected))))
                                      : moving;

            settings = &people;
            offset = o;

            delayX = hn::Load (d, people.delayModX.data() + o);
            delayY = hn::Load (d, people.delayModY.data() + o);
            pitchX = hn::Load (d, people.pitchModX.data() + o);
            pitchY = hn::Load (d, people.pitchModY.data() + o);
            shifterX = hn::Load (d, people.shifterX.data() + o);
            shifterY = hn::Load (d, people.shifterY.data() + o);
            currentDelay = hn::Load (d, people.currentDelay.data() + o);
            fadeLevel = hn::Load (d, people.fadeLevel.data() + o);
            step = hn::Load (d, people.fadeStep.data() + o);

            const V level = setting (people.gain) * fadeLevel;
            hn::Store (hn::IfThenElseZero (rendered, level * setting (people.panLeft)), d, levelLeft);
            hn::Store (hn::IfThenElseZero (rendered, level * setting (people.panRight)), d, levelRight);
        }

        HWY_INLINE void store (PeopleLanes& people, std::size_t o) const
        {
            const D d;
            hn::BlendedStore (delayX, moving, d, people.delayModX.data() + o);
            hn::BlendedStore (delayY, moving, d, people.delayModY.data() + o);
            hn::BlendedStore (pitchX, moving, d, people.pitchModX.data() + o);
            hn::BlendedStore (pitchY, moving, d, people.pitchModY.data() + o);
            hn::BlendedStore (shifterX, rendered, d, people.shifterX.data() + o);
            hn::BlendedStore (shifterY, rendered, d, people.shifterY.data() + o);
            hn::BlendedStore (currentDelay, rendered, d, people.currentDelay.data() + o);
            hn::BlendedStore (fadeLevel, rendered, d, people.fadeLevel.data() + o);
            hn::BlendedStore (step, rendered, d, people.fadeStep.data() + o);
        }

        /** One sample of everything but the ring: oscillators, read position and the delay
            fade. What the ring reads need goes to index (read offsets) and staged (fraction,
            shifter x, shifter y and, while a delay fade runs, the level on the left and on the
            right, one vector each). */
        template <bool heard, bool fading>
        HWY_INLINE void move (int writeIndex, V pitchAll, int32_t* index, float* staged)
        {
            const D d;
            const DI di;
            const std::size_t numLanes = hn::Lanes (d);
            const V zero = hn::Zero (d);
            const V one = hn::Set (d, 1.0f);
            const PeopleLanes& people = *settings;
            const V delayK = setting (people.delayModCoefficient);
            const V pitchK = setting (people.pitchModCoefficient);

            // Modulation oscillators and read positions.
            delayX = delayX - delayK * delayY;
            delayY = delayY + delayK * delayX;
            pitchX = pitchX - pitchK * pitchY;
            pitchY = pitchY + pitchK * pitchX;

            // The shifter.
            const V k = pitchX * setting (people.pitchModDepth) + setting (people.shiftCoefficient) + pitchAll;
            shifterX = shifterX - k * shifterY;
            shifterY = shifterY + k * shifterX;

            if constexpr (heard)
            {
                // The read position rounds exactly as in the plain code (a fused multiply-add
                // would move some reads across a whole sample).
                const V delay = hn::Max (one, delayX * setting (people.delayModDepth) + currentDelay);
                const auto whole = truncate (di, delay);
                const auto r = hn::And (hn::Set (di, writeIndex) - whole, hn::Set (di, AnalyticDelayLine::indexMask));
                hn::Store (hn::ShiftLeft<2> (r), di, index);
                hn::Store (delay - hn::ConvertTo (d, whole), d, staged);
                hn::Store (shifterX, d, staged + numLanes);
                hn::Store (shifterY, d, staged + 2 * numLanes);

                if constexpr (fading)
                {
                    const V level = hn::IfThenElseZero (rendered, setting (people.gain) * fadeLevel);
                    hn::Store (level * setting (people.panLeft), d, staged + 3 * numLanes);
                    hn::Store (level * setting (people.panRight), d, staged + 4 * numLanes);
                }
            }

            // The click-free delay change: down to zero, jump, back up to one. A group in which
            // no fade runs has nothing to do here: steps only change between blocks.
            if constexpr (fading)
            {
                const V target = setting (people.targetDelay);
                const V stepped = fadeLevel + step;
                const auto below = hn::Lt (stepped, zero);
                const auto above = hn::Gt (stepped, one);
                const V nextAtTop = hn::IfThenElseZero (hn::Ne (target, currentDelay), hn::Set (d, -delayFadeStep));
                step = hn::IfThenElse (below, hn::Set (d, delayFadeStep), hn::IfThenElse (above, nextAtTop, step));
                currentDelay = hn::IfThenElse (below, target, currentDelay);
                fadeLevel = hn::IfThenElse (above, one, stepped);
            }
        }

        /** The ring reads of one sample that move staged, each channel's contribution added
            into its accumulator (nothing where nobody sounds). Weight 1 - fraction on r + 1 and
            fraction on r; the products and sums fuse where they can. */
        template <bool stereo, bool fading>
        HWY_INLINE void listen (const float* ringValues, const int32_t* index, const float* staged, V& left, V& right) const
        {
            const D d;
            const std::size_t numLanes = hn::Lanes (d);
            const V fraction = hn::Load (d, staged);
            const V x = hn::Load (d, staged + numLanes);
            const V y = hn::Load (d, staged + 2 * numLanes);

            RingReadsOf<V> reads;
            readRing (d, ringValues, index, reads);

            {
                const V u = hn::MulAdd (x, reads.values[4], y * reads.values[5]);
                const V v = hn::MulAdd (x, reads.values[0], y * reads.values[1]);
                const V level = hn::Load (d, fading ? staged + 3 * numLanes : levelLeft);
                left = hn::MulAdd (hn::MulAdd (v - u, fraction, u), level, left);
            }

            if constexpr (stereo)
            {
                const V u = hn::MulAdd (x, reads.values[6], y * reads.values[7]);
                const V v = hn::MulAdd (x, reads.values[2], y * reads.values[3]);
                const V level = hn::Load (d, fading ? staged + 4 * numLanes : levelRight);
                right = hn::MulAdd (hn::MulAdd (v - u, fraction, u), level, right);
            }
        }
    };

    /** numGroups groups of people side by side through the whole run (their dependency chains
        overlap); the sum of their contributions goes lane by lane into the scratch rows, added
        to what earlier groups left there. */
    template <class D, int numGroups, bool stereo, bool heard, bool first, bool fading>
    HWY_INLINE void renderGroups (const CrowdSegment& segment, std::size_t o)
    {
        using GroupV = hn::Vec<D>;
        const D d;
        const std::size_t numLanes = hn::Lanes (d);
        const int length = segment.end - segment.start;
        const float* const ringValues = segment.ring->position (0);
        float* const left = segment.scratch->left.data();
        float* const right = segment.scratch->right.data();
        const int firstWrite = *segment.writeIndex;

        Group<D> groups[std::size_t (numGroups)];

        for (int g = 0; g < numGroups; ++g)
            groups[g].load (segment, o + (std::size_t) g * numLanes);

        const GroupV pitchAll = hn::Set (d, segment.pitchAll);

        // A stretch at a time: first every group's oscillators for the stretch (short chains
        // from one sample to the next), then the ring reads, which depend on nothing but what
        // the first pass left. The two kinds of work no longer wait for each other.
        CrowdScratch& scratch = *segment.scratch;
        const std::size_t indexStride = numLanes;
        const std::size_t stagedStride = (std::size_t) CrowdScratch::stagedValues * numLanes;

        for (int stretch = 0; stretch < length; stretch += CrowdScratch::maxStaged)
        {
            const int count = std::min (CrowdScratch::maxStaged, length - stretch);

            for (int i = 0; i < count; ++i)
            {
                const int writeIndex = (firstWrite + stretch + i) & AnalyticDelayLine::indexMask;

                for (int g = 0; g < numGroups; ++g)
                {
                    const std::size_t slot = (std::size_t) (g * CrowdScratch::maxStaged + i);
                    groups[g].template move<heard, fading> (writeIndex, pitchAll,
                                                                              scratch.stagedIndex.data() + slot * indexStride,
                                                                              scratch.staged.data() + slot * stagedStride);
                }
            }

            if constexpr (heard)
            {
                for (int i = 0; i < count; ++i)
                {
                    float* rowLeft = left + (std::size_t) (stretch + i) * numLanes;
                    float* rowRight = right + (std::size_t) (stretch + i) * numLanes;
                    GroupV sumLeft = first ? hn::Zero (d) : hn::Load (d, rowLeft);
                    GroupV sumRight = first || ! stereo ? hn::Zero (d) : hn::Load (d, rowRight);

                    for (int g = 0; g < numGroups; ++g)
                    {
                        const std::size_t slot = (std::size_t) (g * CrowdScratch::maxStaged + i);
                        groups[g].template listen<stereo, fading> (ringValues, scratch.stagedIndex.data() + slot * indexStride,
                                                                             scratch.staged.data() + slot * stagedStride, sumLeft, sumRight);
                    }

                    hn::Store (sumLeft, d, rowLeft);

                    if constexpr (stereo)
                        hn::Store (sumRight, d, rowRight);
                }
            }
        }

        for (int g = 0; g < numGroups; ++g)
            groups[g].store (*segment.people, o + (std::size_t) g * numLanes);
    }

    template <class D, int numGroups, bool stereo, bool heard>
    HWY_INLINE void dispatchGroups (const CrowdSegment& segment, std::size_t o, bool first, bool fading)
    {
        if (first)
        {
            if (fading) renderGroups<D, numGroups, stereo, heard, true, true> (segment, o);
            else        renderGroups<D, numGroups, stereo, heard, true, false> (segment, o);
        }
        else
        {
            if (fading) renderGroups<D, numGroups, stereo, heard, false, true> (segment, o);
            else        renderGroups<D, numGroups, stereo, heard, false, false> (segment, o);
        }
    }

    /** The lanes of each row of d's width added up: sums[i] is the sum of row i (zero for
        nobody). */
    template <class D>
    HWY_INLINE void sumRows (D d, bool anyone, const float* rows, int length, float* sums)
    {
        const std::size_t numLanes = hn::Lanes (d);
        int i = 0;

        if (! anyone)
        {
            std::fill (sums, sums + length, 0.0f);
            return;
        }

       #if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
        // Sixteen rows at a time as a tree: pairs of rows, pairs of pairs, then quarters.
        if constexpr (sizeof (hn::Vec<D>) == 64)
        {
            for (; i + 16 <= length; i += 16)
            {
                const float* block = rows + (std::size_t) i * numLanes;
                __m512 t[8], u[4];

                for (int k = 0; k < 8; ++k)
                {
                    const __m512 a = _mm512_load_ps (block + 32 * k);
                    const __m512 b = _mm512_load_ps (block + 32 * k + 16);
                    t[k] = _mm512_add_ps (_mm512_unpacklo_ps (a, b), _mm512_unpackhi_ps (a, b));
                }

                for (int m = 0; m < 4; ++m)
                {
                    const __m512d a = _mm512_castps_pd (t[2 * m]), b = _mm512_castps_pd (t[2 * m + 1]);
                    u[m] = _mm512_add_ps (_mm512_castpd_ps (_mm512_unpacklo_pd (a, b)), _mm512_castpd_ps (_mm512_unpackhi_pd (a, b)));
                }

                const __m512 low = _mm512_add_ps (_mm512_shuffle_f32x4 (u[0], u[1], 0x88), _mm512_shuffle_f32x4 (u[0], u[1], 0xdd));
                const __m512 high = _mm512_add_ps (_mm512_shuffle_f32x4 (u[2], u[3], 0x88), _mm512_shuffle_f32x4 (u[2], u[3], 0xdd));
                _mm512_store_ps (sums + i, _mm512_add_ps (_mm512_shuffle_f32x4 (low, high, 0x88), _mm512_shuffle_f32x4 (low, high, 0xdd)));
            }
        }
       #endif

        for (; i < length; ++i)
            sums[i] = hn::GetLane (hn::SumOfLanes (d, hn::Load (d, rows + (std::size_t) i * numLanes)));
    }

    /** The people of one run, in vectors of d's width, summed, waiting for the bass cut. */
    template <class D, bool stereo>
    HWY_INLINE void renderPeople (const CrowdSegment& segment, PendingCut& pending)
    {
        const D d;
        const std::size_t numLanes = hn::Lanes (d);
        const int length = segment.end - segment.start;
        const int moving = std::clamp (segment.population, 0, PeopleLanes::capacity);
        const std::size_t numGroups = ((std::size_t) moving + numLanes - 1) / numLanes;

        // Two groups side by side while there are two: their oscillator chains wait on nothing
        // of each other, so one fills the other's waits. Most groups have no delay fade.
        const auto fadingAt = [&] (std::size_t o) HWY_ATTR
        {
            return ! hn::AllTrue (d, hn::Eq (hn::Load (d, segment.people->fadeStep.data() + o), hn::Zero (d)));
        };

        // While solo is on, only the group of the selected person is heard; the others' people
        // keep moving, but nobody of them reads the ring (they would add nothing but zeros).
        const auto heardIn = [&] (std::size_t o) HWY_ATTR
        {
            if (segment.unheard)
                return false;

            if (! segment.soloOn)
                return true;

            const auto selected = (std::size_t) segment.selected;
            return segment.selected >= 0 && segment.selected < moving && selected >= o && selected < o + numLanes;
        };

        // The rows of lanes get their first values from the first group that is heard.
        bool rowsWritten = false;
        std::size_t group = 0;

        for (; group + 2 <= numGroups; group += 2)
        {
            const std::size_t o = group * numLanes;
            const bool fading = fadingAt (o) || fadingAt (o + numLanes);

            const bool firstHeard = heardIn (o), secondHeard = heardIn (o + numLanes);

            if (firstHeard && secondHeard)
            {
                dispatchGroups<D, 2, stereo, true> (segment, o, ! rowsWritten, fading);
                rowsWritten = true;
            }
            else if (firstHeard || secondHeard)
            {
                // Solo: the selected person's group alone reads the ring.
                for (const std::size_t g : { o, o + numLanes })
                {
                    if (heardIn (g))
                    {
                        dispatchGroups<D, 1, stereo, true> (segment, g, ! rowsWritten, fadingAt (g));
                        rowsWritten = true;
                    }
                    else
                    {
                        dispatchGroups<D, 1, stereo, false> (segment, g, false, fadingAt (g));
                    }
                }
            }
            else
            {
                dispatchGroups<D, 2, stereo, false> (segment, o, false, fading);
            }
        }

        for (; group < numGroups; ++group)
        {
            const std::size_t o = group * numLanes;

            if (heardIn (o))
            {
                dispatchGroups<D, 1, stereo, true> (segment, o, ! rowsWritten, fadingAt (o));
                rowsWritten = true;
            }
            else
            {
                dispatchGroups<D, 1, stereo, false> (segment, o, false, fadingAt (o));
            }
        }

        // Each sample's lanes summed (no sample waits for another); the bass cut follows with
        // the next run's analytic signal, or at the end of the segment.
        CrowdScratch& scratch = *segment.scratch;
        const bool anyone = rowsWritten;
        sumRows (d, anyone, scratch.left.data(), length, scratch.pendingLeft.data());

        if constexpr (stereo)
            sumRows (d, anyone, scratch.right.data(), length, scratch.pendingRight.data());

        pending.start = segment.start;
        pending.count = length;
    }

    template <bool stereo>
    void renderRun (const CrowdSegment& segment, PendingCut& pending)
    {
        // Unheard, the ring holds only what silence leaves in it (the Hilbert pairs settled on
        // their denormal guard), and more silence would write the same again.
        if (! segment.unheard)
            writeAnalyticSignal<stereo> (segment, pending);
        else
            finishCut<stereo> (segment, pending, 0);

        // A handful of people takes narrow vectors, so that the cost follows the population
        // instead of the width of the machine's widest vector.
        using Narrow = hn::CappedTag<float, 4>;
        const bool few = segment.population <= (int) hn::Lanes (Narrow()) && hn::Lanes (Narrow()) < hn::Lanes (D());

        if (few)
            renderPeople<Narrow, stereo> (segment, pending);
        else
            renderPeople<D, stereo> (segment, pending);

        *segment.writeIndex = (*segment.writeIndex + segment.end - segment.start) & AnalyticDelayLine::indexMask;
    }

    template <bool stereo>
    void renderRuns (const CrowdSegment& segment)
    {
        const int runLength = std::clamp (segment.runLength, 1, CrowdScratch::maxRun);
        PendingCut pending;
        pending.filters[0] = segment.bassCut[0].start();

        if constexpr (stereo)
            pending.filters[1] = segment.bassCut[1].start();

        CrowdSegment run = segment;

        for (int first = segment.start; first < segment.end; first += runLength)
        {
            run.start = first;
            run.end = std::min (segment.end, first + runLength);
            renderRun<stereo> (run, pending);
        }

        finishCut<stereo> (segment, pending, 0);
        segment.bassCut[0].finish (pending.filters[0]);

        if constexpr (stereo)
            segment.bassCut[1].finish (pending.filters[1]);
    }
}

void RenderSegment (const CrowdSegment& segment)
{
    if (segment.numChannels >= 2)
        renderRuns<true> (segment);
    else
        renderRuns<false> (segment);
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
