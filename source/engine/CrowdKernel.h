#pragma once

#include "AnalyticDelayLine.h"
#include "BassCutFilter.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace velloran
{

/**
    The people as structure-of-arrays, so that one SIMD vector holds one value of several
    people. Settings are a per-block copy of what the mapping published; the running state
    belongs to the audio thread (and to prepare). Lanes past the sixtieth person are padding.
*/
struct PeopleLanes
{
    static constexpr int capacity = 64;
    using Row = std::array<float, (std::size_t) capacity>;

    // Settings, copied in at the start of every block.
    alignas (64) Row shiftCoefficient {};
    alignas (64) Row pitchModCoefficient {};
    alignas (64) Row pitchModDepth {};
    alignas (64) Row delayModCoefficient {};
    alignas (64) Row delayModDepth {};
    alignas (64) Row targetDelay {};
    alignas (64) Row panLeft {};
    alignas (64) Row panRight {};
    alignas (64) Row gain {};

    // Running state.
    alignas (64) Row shifterX {};
    alignas (64) Row shifterY {};
    alignas (64) Row pitchModX {};
    alignas (64) Row pitchModY {};
    alignas (64) Row delayModX {};
    alignas (64) Row delayModY {};
    alignas (64) Row currentDelay {};   // whole samples, held as float (exact far beyond the ring)
    alignas (64) Row fadeLevel {};
    alignas (64) Row fadeStep {};
};

/** Both channels' chains A and B of the HilbertPairs side by side: lanes A0, B0, A1, B1, which
    is also the order of one ring position. */
struct HilbertLanes
{
    static constexpr int numStages = 6;
    using Quad = std::array<float, 4>;

    alignas (16) std::array<Quad, numStages> coefficients {};
    alignas (16) std::array<Quad, numStages> previousInputs {};
    alignas (16) std::array<Quad, numStages> previousOutputs {};

    void clear() noexcept
    {
        previousInputs = {};
        previousOutputs = {};
    }
};

/** The people's contributions to one run, lane by lane, before they are summed. */
struct CrowdScratch
{
    static constexpr int maxRun = 128;
    static constexpr int maxLanes = 16;

    alignas (64) std::array<float, (std::size_t) (maxRun * maxLanes)> left {};
    alignas (64) std::array<float, (std::size_t) (maxRun * maxLanes)> right {};

    // The sums of a run, waiting for the bass cut while the next run's analytic signal is made.
    alignas (64) std::array<float, (std::size_t) maxRun> pendingLeft {};
    alignas (64) std::array<float, (std::size_t) maxRun> pendingRight {};

    // What the people's oscillators worked out for a stretch of the run, waiting for the ring
    // reads: per group and sample, the read offset, then fraction, shifter x, shifter y and the
    // level of each channel.
    static constexpr int maxStaged = 32;
    static constexpr int maxGroupsTogether = 2;
    static constexpr int stagedValues = 5;

    alignas (64) std::array<std::int32_t, (std::size_t) (maxGroupsTogether * maxStaged * maxLanes)> stagedIndex {};
    alignas (64) std::array<float, (std::size_t) (maxGroupsTogether * maxStaged * stagedValues * maxLanes)> staged {};
};

/**
    Everything a stretch of samples needs, worked through in runs: the analytic signal of a
    whole run goes into the ring first, then each group of people works through the run, then
    the sums pass the bass cut (alongside the next run's analytic signal). The spread stage has
    already run over the samples.

    Writing a whole run ahead is exact only while nobody reads a ring position that the run
    overwrites: the caller keeps runLength shorter than the ring minus the longest delay in use.
*/
struct CrowdSegment
{
    float* const* channels = nullptr;   // in: the signal in front of the Hilbert pairs; out: the crowd
    int numChannels = 1;                // 1 or 2
    int start = 0;
    int end = 0;
    int runLength = CrowdScratch::maxRun;   // the stretch is worked through in runs of this length

    int population = 0;                 // people 0 ... population - 1 move; 0 - 60
    bool soloOn = false;
    int selected = 0;
    float pitchAll = 0.0f;
    float blockGain = 0.0f;

    /** Nobody can be heard: the engine is switched off and the ring holds nothing but the
        silence of the last ring's length. The people keep moving, but nobody reads the ring. */
    bool unheard = false;

    int* writeIndex = nullptr;
    PeopleLanes* people = nullptr;
    AnalyticDelayLine* ring = nullptr;
    HilbertLanes* hilbert = nullptr;
    BassCutFilter* bassCut = nullptr;   // one per channel
    CrowdScratch* scratch = nullptr;
};

/** Renders the stretch start ... end in runs of runLength (at most CrowdScratch::maxRun
    samples) with the best instruction set this machine offers. */
void renderCrowdSegment (const CrowdSegment& segment) noexcept;

/** The instruction set renderCrowdSegment picked, for reports ("AVX3", "AVX2", ...). */
const char* crowdKernelTarget() noexcept;

} // namespace velloran
