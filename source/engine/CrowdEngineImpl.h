#pragma once

// The engine's state behind CrowdEngine, shared by its block orchestration (CrowdEngine.cpp)
// and its read-only views (CrowdEngineViews.cpp). Nothing outside the engine includes it.

#include "AnalyticDelayLine.h"
#include "BassCutFilter.h"
#include "CrowdEngine.h"
#include "CrowdKernel.h"
#include "RoomReverb.h"
#include "SpreadStage.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velloran
{

/** One person's settings, written by the mapping on any thread and copied into the people's
    lanes at the start of every block. */
struct PersonVoice
{
    std::atomic<float> shiftCoefficient { 0.0f };
    std::atomic<float> pitchModCoefficient { 0.0f };
    std::atomic<float> pitchModDepth { 0.0f };
    std::atomic<int> targetDelay { 0 };
    std::atomic<float> delayModCoefficient { 0.0f };
    std::atomic<float> delayModDepth { 0.0f };
    std::atomic<float> panLeft { 0.0f };
    std::atomic<float> panRight { 0.0f };
    std::atomic<float> gain { 0.0f };

    /** Set by a Delay Time change; the audio thread starts the fade-out at its next block. */
    std::atomic<bool> delayChangePending { false };
};

//==============================================================================
struct CrowdEngine::Impl
{
    /** A delay change fades the person out and back in over 5000 rendered samples each way. */
    static constexpr float delayFadeStep = 0.0002f;

    static constexpr float initialSampleRate = 44100.0f;

    Impl();

    //==============================================================================
    // Parameter values into settings: any thread.

    void applyPersonParameter (PersonVoice& person, PersonParameter which, float v, bool startFade) noexcept;
    void applyGlobalParameter (GlobalParameter which, float v);
    void requestReverbReset (float rate) noexcept;

    //==============================================================================
    // Preparing for a rate: never while rendering.

    void rederiveRateDependentSettings();
    void settlePeople() noexcept;
    void setHilbertRate (float rate) noexcept;
    void ensureDryCapacity (int capacity);
    static int silenceNeeded (float rate) noexcept;

    //==============================================================================
    // The audio thread.

    bool render (float* const* inputs, float* const* outputs, int numInputs, int numOutputs, int numSamples);
    void renderSegment (float* const* outputs, int numInputs, int numOutputs, int start, int end,
                        bool spreadOn, float blockGain, bool unheard) noexcept;
    void takeSettings() noexcept;
    void reset() noexcept;
    void resetReverb (float rate) noexcept;
    int longestExactRun (int populationNow) const noexcept;
    int exactRunLength (int populationNow) noexcept;
    static int findFadeOutEnd (float& level, float& step, int numSamples) noexcept;

    //==============================================================================
    // Read from the current settings: any thread.

    float getBlockGain() const noexcept;
    bool isHeard (int person) const noexcept;
    TailSettings getTailSettings() const noexcept;

    //==============================================================================
    std::atomic<float> sampleRate { initialSampleRate };
    std::atomic<float> reverbSampleRate { initialSampleRate };

    std::atomic<int> population { 0 };
    std::atomic<int> personSelected { 0 };
    std::atomic<float> wetGain { 0.0f };
    std::atomic<float> dryGain { 0.0f };
    std::atomic<int> solo { 0 };
    std::atomic<float> spreadAmount { 0.0f };
    std::atomic<float> pitchAllCoefficient { 0.0f };

    std::atomic<float> activeLevel { 1.0f };
    std::atomic<float> activeStep { 0.0f };

    std::array<PersonVoice, numPeople> people;

    // Counts every change to a person's settings; the audio thread copies them into the lanes
    // when the count moved since it last did (or after prepare settled the people).
    std::atomic<std::uint32_t> personSettingsVersion { 0 };
    std::uint32_t takenSettingsVersion = 0;
    bool settingsTaken = false;

    // The run length the kernel may use, for the population it was worked out for (-1: none).
    int runLengthPopulation = -1;
    int runLength = 1;

    // The last plain value received for every mapped parameter (NaN until one arrives), so that
    // a new sample rate can be mapped again without the parameter tree.
    std::array<std::array<std::atomic<float>, numPersonParameters>, numPeople> personValues;
    std::array<std::atomic<float>, numGlobalParameters> globalValues;

    PeopleLanes lanes;
    AnalyticDelayLine ring;
    HilbertLanes hilbert;
    CrowdScratch scratch;

    // Input samples of exact silence in a row, counted up to what it takes for the ring to hold
    // nothing else (see silenceNeeded).
    int silenceThatEmptiesTheRing = silenceNeeded (initialSampleRate);
    int silentSamples = 0;
    std::array<BassCutFilter, maxChannels> bassCut;

    /** Sections with room for the longest lengths of the starting rate from the outset. */
    SpreadStage spread { initialSampleRate };
    RoomReverb reverb;

    std::atomic<bool> reverbResetPending { false };
    std::atomic<float> pendingReverbRate { initialSampleRate };

    int writeIndex = 0;

    std::array<std::vector<float>, maxChannels> dry;
    int dryCapacity = 0;
};

} // namespace velloran
