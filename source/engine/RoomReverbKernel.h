#pragma once

#include <cstddef>

namespace velloran
{

/**
    What the room's SIMD kernel works on: runs of samples, one SIMD lane per sample, line by
    line. It is only handed runs that no line can see itself in: every line is longer than a
    run, and every read stays inside the line's memory.
*/
struct RoomChunks
{
    static constexpr int numLines = 16;
    static constexpr int linesPerGroup = 8;

    float* memory = nullptr;            // line l, index j (see RoomReverb::sampleIndex) at memory[l * lineStride + j]
    int lineSize = 0;                   // a power of two
    int lineStride = 0;                 // at least lineSize
    int* writePosition = nullptr;       // per line, counting down, masked
    int* tapPosition = nullptr;         // per line, counting down, masked
    const float* feedbackGain = nullptr;
    const int* permutation = nullptr;   // [group][line]: slot of the line's tap
    double* twoCosW = nullptr;
    double* y1 = nullptr;
    double* y2 = nullptr;
    float* highCutState = nullptr;      // per group
    float* lowCutState = nullptr;       // per group

    float highT = 0.0f, highOneMinusT = 0.0f;
    float lowT = 0.0f, lowOneMinusT = 0.0f;
    float outputGain = 0.0f;
    float blockGain = 0.0f;
    float modulationDepth = 0.0f;
    float denormalGuard = 0.0f;

    int numGroups = 1;                  // 1: group 0 only (mono); 2: both, coupled
    const float* const* inputs = nullptr;
    float* const* outputs = nullptr;
    int start = 0;
    int numSamples = 0;                 // a whole number of runs
};

/** Samples per run of the kernel the machine uses. */
int roomChunkSize() noexcept;

void processRoomChunks (const RoomChunks& chunks) noexcept;

} // namespace velloran
