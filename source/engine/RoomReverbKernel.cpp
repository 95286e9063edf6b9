// The room, a run of samples at a time: one SIMD lane per sample. Within a run no line reads
// what the run writes, so each line's fixed taps, writes and wobbling reads are stretches of
// its memory (stored back to front so that time runs forwards through it). The arithmetic is
// the per-sample code's, operation for operation and in the same order, so the result is the
// same to the bit.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "RoomReverbKernel.cpp"
#include <hwy/foreach_target.h>  // must come before highway.h
#include <hwy/highway.h>

#include "RoomReverbKernel.h"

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
    using DD = hn::ScalableTag<double>;
    using DF = hn::Rebind<float, DD>;

    constexpr std::size_t maxLanes = HWY_MAX_BYTES / sizeof (float);
    constexpr int numLines = RoomChunks::numLines;
    constexpr int linesPerGroup = RoomChunks::linesPerGroup;

    /** numLanes consecutive samples of a line from index start on, wrapping round its end. */
    HWY_INLINE V loadRun (D d, const float* line, int start, int lineSize)
    {
        const int length = (int) hn::Lanes (d);

        if (start >= 0 && start + length <= lineSize)
            return hn::LoadU (d, line + start);

        HWY_ALIGN float values[maxLanes];

        for (int i = 0; i < length; ++i)
            values[i] = line[(start + i) & (lineSize - 1)];

        return hn::Load (d, values);
    }

    HWY_INLINE void storeRun (D d, V v, float* line, int start, int lineSize)
    {
        const int length = (int) hn::Lanes (d);

        if (start + length <= lineSize)
        {
            hn::StoreU (v, d, line + start);
            return;
        }

        HWY_ALIGN float values[maxLanes];
        hn::Store (v, d, values);

        for (int i = 0; i < length; ++i)
            line[(start + i) & (lineSize - 1)] = values[i];
    }

    /** The 8-point Sylvester-Hadamard butterflies, pair for pair as the per-sample code,
        written out so that all eight vectors stay in registers. */
    HWY_INLINE void hadamard (V* v)
    {
        const auto butterfly = [] (V& a, V& b) HWY_ATTR
        {
            const V sum = a + b;
            const V difference = a - b;
            a = sum;
            b = difference;
        };

        butterfly (v[0], v[1]); butterfly (v[2], v[3]); butterfly (v[4], v[5]); butterfly (v[6], v[7]);
        butterfly (v[0], v[2]); butterfly (v[1], v[3]); butterfly (v[4], v[6]); butterfly (v[5], v[7]);
        butterfly (v[0], v[4]); butterfly (v[1], v[5]); butterfly (v[2], v[6]); butterfly (v[3], v[7]);
    }

#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    /** A 16 x 16 block of floats, rows to columns, in registers: pairs of rows interleaved,
        then pairs of pairs, then 128-bit quarters gathered twice. */
    HWY_INLINE void transpose16 (const float* in, float* out)
    {
        __m512 t[16], u[16];

        for (int k = 0; k < 16; k += 2)
        {
            const __m512 a = _mm512_load_ps (in + 16 * k);
            const __m512 b = _mm512_load_ps (in + 16 * (k + 1));
            t[k] = _mm512_unpacklo_ps (a, b);
            t[k + 1] = _mm512_unpackhi_ps (a, b);
        }

        // u[4m + q], quarter L: rows 4m ... 4m + 3 of column 4L + q.
        for (int m = 0; m < 16; m += 4)
        {
            const __m512d a = _mm512_castps_pd (t[m]), b = _mm512_castps_pd (t[m + 1]);
            const __m512d c = _mm512_castps_pd (t[m + 2]), e = _mm512_castps_pd (t[m + 3]);
            u[m] = _mm512_castpd_ps (_mm512_unpacklo_pd (a, c));
            u[m + 1] = _mm512_castpd_ps (_mm512_unpackhi_pd (a, c));
            u[m + 2] = _mm512_castpd_ps (_mm512_unpacklo_pd (b, e));
            u[m + 3] = _mm512_castpd_ps (_mm512_unpackhi_pd (b, e));
        }

        for (int q = 0; q < 4; ++q)
        {
            const __m512 evenLow = _mm512_shuffle_f32x4 (u[q], u[4 + q], 0x88);
            const __m512 oddLow = _mm512_shuffle_f32x4 (u[q], u[4 + q], 0xdd);
            const __m512 evenHigh = _mm512_shuffle_f32x4 (u[8 + q], u[12 + q], 0x88);
            const __m512 oddHigh = _mm512_shuffle_f32x4 (u[8 + q], u[12 + q], 0xdd);
            _mm512_store_ps (out + 16 * q, _mm512_shuffle_f32x4 (evenLow, evenHigh, 0x88));
            _mm512_store_ps (out + 16 * (8 + q), _mm512_shuffle_f32x4 (evenLow, evenHigh, 0xdd));
            _mm512_store_ps (out + 16 * (4 + q), _mm512_shuffle_f32x4 (oddLow, oddHigh, 0x88));
            _mm512_store_ps (out + 16 * (12 + q), _mm512_shuffle_f32x4 (oddLow, oddHigh, 0xdd));
        }
    }
#endif

    /** The sixteen lines' modulation oscillators, their state in registers while the kernel
        runs; each step writes one sample's offsets of every line. */
    struct RoomOscillators
    {
        static constexpr std::size_t width = hn::MaxLanes (DD());
        static constexpr std::size_t numVectors = (std::size_t) numLines / width;

        const RoomChunks& r;
        hn::Vec<DD> twoCos[numVectors], y1[numVectors], y2[numVectors];
        hn::Vec<DF> one, depth;

        HWY_INLINE explicit RoomOscillators (const RoomChunks& chunks) : r (chunks)
        {
            const DD dd;
            const DF df;
            one = hn::Set (df, 1.0f);
            depth = hn::Set (df, r.modulationDepth);

            for (std::size_t v = 0; v < numVectors; ++v)
            {
                twoCos[v] = hn::Load (dd, r.twoCosW + v * width);
                y1[v] = hn::Load (dd, r.y1 + v * width);
                y2[v] = hn::Load (dd, r.y2 + v * width);
            }
        }

        /** The offsets of the next sample, one per line, into row. */
        HWY_INLINE void step (float* row)
        {
            const DF df;

            for (std::size_t v = 0; v < numVectors; ++v)
            {
                hn::Store ((hn::DemoteTo (df, y1[v]) + one) * depth, df, row + v * width);
                const auto y = twoCos[v] * y1[v] - y2[v];
                y2[v] = y1[v];
                y1[v] = y;
            }
        }

        HWY_INLINE void keep() const
        {
            const DD dd;

            for (std::size_t v = 0; v < numVectors; ++v)
            {
                hn::Store (y1[v], dd, r.y1 + v * width);
                hn::Store (y2[v], dd, r.y2 + v * width);
            }
        }
    };

    /** A run's offsets, [sample][line] to [line][sample]. */
    HWY_INLINE void offsetsByLine (std::size_t run, float (*rows)[numLines], float (*offsets)[maxLanes])
    {
       #if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
        if (run == 16 && numLines == 16)
        {
            transpose16 (&rows[0][0], &offsets[0][0]);
            return;
        }
       #endif

        for (int line = 0; line < numLines; ++line)
            for (std::size_t s = 0; s < run; ++s)
                offsets[line][s] = rows[s][line];
    }
}

void ProcessRoomChunks (const RoomChunks& r)
{
    const D d;
    const DI di;
    const int run = (int) hn::Lanes (d);
    const int lineSize = r.lineSize;
    const int mask = lineSize - 1;
    const V guard = hn::Set (d, r.denormalGuard);

    HWY_ALIGN float offsets[numLines][maxLanes];
    HWY_ALIGN float lineSums[2][maxLanes];
    HWY_ALIGN float inputs[2][maxLanes];

    // Everything per line the runs need, in locals: the compiler cannot know that the stores
    // into the lines leave the caller's arrays alone, and would read those again after each.
    float* lines[numLines];
    int writePositions[numLines], tapPositions[numLines], tapSlots[numLines];
    float gains[numLines];

    for (int line = 0; line < numLines; ++line)
    {
        lines[line] = r.memory + (std::size_t) line * (std::size_t) r.lineStride;
        writePositions[line] = r.writePosition[line];
        tapPositions[line] = r.tapPosition[line];
        tapSlots[line] = r.permutation[line];
        gains[line] = r.feedbackGain[line];
    }

    const int numGroups = r.numGroups;
    const int end = r.start + r.numSamples;

    // The oscillators work one run ahead: the offsets of the first run now, each later run's
    // alongside the filters of the run before (two recursions that do not wait for each other).
    RoomOscillators oscillators (r);
    HWY_ALIGN float rows[maxLanes][numLines];

    if (r.numSamples > 0)
    {
        for (int s = 0; s < run; ++s)
            oscillators.step (rows[s]);

        offsetsByLine ((std::size_t) run, rows, offsets);
    }
    const float* const inputRows[2] { r.inputs[0], numGroups == 2 ? r.inputs[1] : nullptr };

    for (int first = r.start; first < end; first += run)
    {
        // Fixed taps of both groups before anything is written.
        V taps[2][linesPerGroup];

        for (int g = 0; g < numGroups; ++g)
        {
            for (int k = 0; k < linesPerGroup; ++k)
            {
                const int line = g * linesPerGroup + k;
                taps[g][tapSlots[line]] = loadRun (d, lines[line], (-tapPositions[line]) & mask, lineSize) + guard;
            }
        }

        V mixed[2][linesPerGroup];

        for (int g = 0; g < numGroups; ++g)
        {
            for (int k = 0; k < linesPerGroup; ++k)
                mixed[g][k] = taps[g][k];

            hadamard (mixed[g]);
        }

        // The all-ones rows cross over between the groups with a sign flip.
        if (numGroups == 2)
        {
            V sums[2];

            for (int g = 0; g < 2; ++g)
            {
                sums[g] = hn::Zero (d);

                for (int k = 0; k < linesPerGroup; ++k)
                    sums[g] = sums[g] + taps[g][k];
            }

            mixed[0][0] = hn::Neg (sums[1]);
            mixed[1][0] = hn::Neg (sums[0]);
        }

        for (int g = 0; g < numGroups; ++g)
        {
            const V in = hn::LoadU (d, inputRows[g] + first);
            V lineSum = hn::Zero (d);

            for (int k = 0; k < linesPerGroup; ++k)
            {
                const int line = g * linesPerGroup + k;
                float* memory = lines[line];
                const int tap = tapPositions[line];

                storeRun (d, mixed[g][k] * hn::Set (d, gains[line]) + in, memory,
                          (-writePositions[line]) & mask, lineSize);

                // The output tap wanders by at most one sample within a run.
                const V offset = hn::Load (d, offsets[line]);
                const auto whole = hn::ConvertTo (di, offset);
                const V fraction = offset - hn::ConvertTo (d, whole);
                const int firstWhole = (int) offsets[line][0];
                const auto change = whole - hn::Set (di, firstWhole);
                const auto later = hn::RebindMask (d, hn::Eq (change, hn::Set (di, 1)));
                const auto earlier = hn::RebindMask (d, hn::Eq (change, hn::Set (di, -1)));

                const int index = (-(tap + firstWhole)) & mask;
                const V before2 = loadRun (d, memory, index - 2, lineSize);
                const V before1 = loadRun (d, memory, index - 1, lineSize);
                const V at = loadRun (d, memory, index, lineSize);
                const V after1 = loadRun (d, memory, index + 1, lineSize);

                const V a = hn::IfThenElse (later, before1, hn::IfThenElse (earlier, after1, at));
                const V b = hn::IfThenElse (later, before2, hn::IfThenElse (earlier, at, before1));
                lineSum = lineSum + (a + (b - a) * fraction);

                tapPositions[line] = (tap - run) & mask;
                writePositions[line] = (writePositions[line] - run) & mask;
            }

            hn::Store (lineSum, d, lineSums[g]);
            hn::Store (in, d, inputs[g]);
        }

        // The two groups' filters side by side: two independent recursions per sample.
        const float highT = r.highT, highOneMinusT = r.highOneMinusT;
        const float lowT = r.lowT, lowOneMinusT = r.lowOneMinusT;
        const float gain = r.outputGain, blockGain = r.blockGain, offset = r.denormalGuard;
        float high0 = r.highCutState[0], low0 = r.lowCutState[0];
        float high1 = r.highCutState[1], low1 = r.lowCutState[1];
        float* const out0 = r.outputs[0] + first;
        float* const out1 = r.numGroups == 2 ? r.outputs[1] + first : nullptr;

        const auto filter = [&] (int i) HWY_ATTR
        {
            high0 = highT * high0 + highOneMinusT * lineSums[0][i] + offset;
            low0 = lowT * low0 + lowOneMinusT * high0;
            out0[i] = (high0 - low0) * gain * blockGain + inputs[0][i];

            if (out1 != nullptr)
            {
                high1 = highT * high1 + highOneMinusT * lineSums[1][i] + offset;
                low1 = lowT * low1 + lowOneMinusT * high1;
                out1[i] = (high1 - low1) * gain * blockGain + inputs[1][i];
            }
        };

        if (first + run < end)
        {
            for (int i = 0; i < run; ++i)
            {
                oscillators.step (rows[i]);
                filter (i);
            }

            offsetsByLine ((std::size_t) run, rows, offsets);
        }
        else
        {
            for (int i = 0; i < run; ++i)
                filter (i);
        }

        r.highCutState[0] = high0;
        r.lowCutState[0] = low0;

        if (out1 != nullptr)
        {
            r.highCutState[1] = high1;
            r.lowCutState[1] = low1;
        }
    }

    oscillators.keep();

    for (int line = 0; line < numLines; ++line)
    {
        r.writePosition[line] = writePositions[line];
        r.tapPosition[line] = tapPositions[line];
    }
}

int ChunkSize()
{
    return (int) hn::Lanes (D());
}

} // namespace HWY_NAMESPACE
} // namespace velloran

HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace velloran
{

HWY_EXPORT (ProcessRoomChunks);
HWY_EXPORT (ChunkSize);

int roomChunkSize() noexcept
{
    return HWY_DYNAMIC_DISPATCH (ChunkSize)();
}

void processRoomChunks (const RoomChunks& chunks) noexcept
{
    HWY_DYNAMIC_DISPATCH (ProcessRoomChunks) (chunks);
}

} // namespace velloran
#endif
