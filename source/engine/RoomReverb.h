#pragma once

#include "SquareFracRandom.h"
#include "ZeroedBuffer.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <vector>

namespace velloran
{

/**
    A small room: a feedback delay network of two groups of eight lines, one group per channel.
    Each group's fixed taps are mixed by an 8-point Hadamard matrix and fed back; the groups are
    coupled through the matrix's all-ones row. Every line's output is read at a slowly wobbling
    position, and the summed output passes a one-pole high cut and a one-pole low cut.

    The setters write whole 32-bit values and may run while process does; reset and
    setSampleRate must not overlap process.
*/
class RoomReverb
{
public:
    static constexpr int linesPerGroup = 8;
    static constexpr int numGroups = 2;
    static constexpr int numLines = numGroups * linesPerGroup;
    static constexpr int lineSize = 16384;
    static constexpr int lineMask = lineSize - 1;

    /** Floats from one line's memory to the next: a little more than a line, so that the
        lines' write positions (all at the same index) fall into different cache sets instead
        of all into one. */
    static constexpr int lineStride = lineSize + 64;

    /** The oscillator that moves one line's output tap (a copy; the lines keep theirs side by
        side so that all sixteen turn in one go). */
    struct Oscillator
    {
        double twoCosW = 0.0;
        double y1 = 0.0;
        double y2 = 0.0;
        double w = 0.0;
    };

    RoomReverb();

    RoomReverb (const RoomReverb&) = delete;
    RoomReverb& operator= (const RoomReverb&) = delete;

    void setSampleRate (float newRate) noexcept;

    /** Silences every line and filter and recomputes the line lengths for the current rate.
        Feedback gains, oscillators, permutations and settings stay. */
    void reset() noexcept;

    void setSize (float value) noexcept;
    void setWet (float value) noexcept;
    void setHighCut (float value) noexcept;
    void setLowCut (float value) noexcept;

    /** Adds the reverb of the input to the output, scaled by the wet gain and blockGain.
        numChannels is 1 (group 0 only) or 2; inputs and outputs may be the same channels. */
    void process (const float* const* inputs, float* const* outputs, int numSamples, float blockGain, int numChannels) noexcept;

    /** Time passing with silence going in while nothing of the room can be heard: the crowd's
        block gain is 0, and it scales the room's output too. Once the room holds nothing worth
        keeping (it has not run since its last reset, or its tail has fallen by emptyDecibels
        since anything came in) the lines stand still and only their oscillators and positions
        move on, as they would have; until then it runs as usual. channels hold the silence and
        are left silent. */
    void passSilence (float* const* channels, int numSamples, int numChannels) noexcept;

    /** How far a tail falls before the room counts as empty: far below anything a listener,
        or a 32-bit sample, could tell from silence. */
    static constexpr double emptyDecibels = 240.0;

    /** True while passSilence lets the lines stand still. */
    bool isEmpty() const noexcept;

    //==============================================================================
    float getSampleRate() const noexcept                   { return sampleRate.load (std::memory_order_relaxed); }
    int getLineLength (int line) const noexcept            { return lines[(std::size_t) line].length.load (std::memory_order_relaxed); }
    float getFeedbackGain (int line) const noexcept        { return lines[(std::size_t) line].feedbackGain.load (std::memory_order_relaxed); }
    Oscillator getOscillator (int line) const noexcept;
    int getPermutation (int group, int line) const noexcept      { return permutation[(std::size_t) group][(std::size_t) line]; }
    float getWetGain() const noexcept                      { return wetGain.load (std::memory_order_relaxed); }
    float getHighCutPole() const noexcept                  { return highCut.load (std::memory_order_relaxed); }
    float getLowCutPole() const noexcept                   { return lowCut.load (std::memory_order_relaxed); }
    float getSize() const noexcept                         { return size.load (std::memory_order_relaxed); }
    float getWet() const noexcept                          { return wet.load (std::memory_order_relaxed); }

    /** What the network keeps of its energy's amplitude per sample: the slowest of the lines'
        feedback gains, with the mixing matrix's own gain taken out, per sample of their length. */
    double getDecayPerSample() const noexcept;

    /** Seconds the room takes to fall by this many decibels at a Reverb Size value (0..1). */
    static double getDecaySeconds (float sizeValue, double decibels = 60.0) noexcept;

    /** What the room keeps of its amplitude every decay period, at a Reverb Size value. */
    static float getDecayFactor (float sizeValue) noexcept;

    /** Sum of squares of one line's memory: zero right after a reset. */
    double getLineEnergy (int line) const noexcept;

    /** Sum of squares of all sixteen lines. */
    double getStoredEnergy() const noexcept;

private:
    struct Line
    {
        std::atomic<int> length { 0 };
        std::atomic<float> feedbackGain { 0.0f };
    };

    /** Positions and oscillators of the sixteen lines, side by side. Positions count down and
        are kept masked; a line's memory is stored back to front (see sampleIndex), so that
        time runs forwards through it. */
    struct LineState
    {
        alignas (64) std::array<double, numLines> twoCosW {};
        alignas (64) std::array<double, numLines> y1 {};
        alignas (64) std::array<double, numLines> y2 {};
        alignas (64) std::array<double, numLines> w {};
        std::array<int, numLines> writePosition {};
        std::array<int, numLines> tapPosition {};
    };

    void computeLineLengths() noexcept;

    /** Every line's oscillator numSamples steps on, at once (the turn for a count is kept
        while the count repeats). */
    void advanceOscillators (int numSamples) noexcept;
    void processSample (const float* const* inputs, float* const* outputs, int i, float blockGain, std::size_t channels) noexcept;

    /** Where a line's position lives in its memory: positions run downwards while time runs
        upwards, so the memory is indexed backwards and a stretch of time is a stretch of it. */
    static int sampleIndex (int position) noexcept      { return (-position) & lineMask; }

    float* lineBuffer (int line) noexcept                { return memory.data() + (std::size_t) line * lineStride; }
    const float* lineBuffer (int line) const noexcept    { return memory.data() + (std::size_t) line * lineStride; }

    static float cutPole (float value, float rate) noexcept;

    /** The unnormalised Hadamard matrix multiplies a vector's length by √8; the feedback gains
        take that back out. */
    static float mixingGain() noexcept     { return std::sqrt ((float) linesPerGroup); }

    ZeroedBuffer memory;
    bool memoryWritten = false;   // false while every line is known to be silent

    // Samples of silence in a row since the room last took input (counted up to a limit).
    long long samplesSinceInput = 0;

    // How many of them empty the room, for the size and rate it was worked out at.
    struct EmptyAfter
    {
        float size = -1.0f, rate = -1.0f;
        double samples = 0.0;
    };

    mutable EmptyAfter emptyCache;

    // What advanceOscillators turns each line's oscillator by, for advanceSteps samples.
    struct StepPower
    {
        alignas (64) std::array<double, numLines> cosW {}, sinW {}, cosN {}, sinN {};
    };

    StepPower stepPower;
    int advanceSteps = 0;
    std::array<Line, numLines> lines;
    LineState state;
    std::array<std::array<int, linesPerGroup>, numGroups> permutation {};
    std::array<float, numGroups> highCutState {};
    std::array<float, numGroups> lowCutState {};

    // The one-pole filters store their pole t; 1 - t is derived per block.
    std::atomic<float> highCut { 0.5f };
    std::atomic<float> lowCut { 0.5f };
    std::atomic<float> wetGain { 0.0f };
    std::atomic<float> wet { 0.0f };
    std::atomic<float> size { 0.0f };
    std::atomic<float> sampleRate { 44100.0f };

    /** Each output tap wanders between 0 and twice this many samples behind its fixed tap. */
    static constexpr float modulationDepth = 27.5f;
    static constexpr float lengthScale = 0.5f;

    SquareFracRandom random;
};

} // namespace velloran
