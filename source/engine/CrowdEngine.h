#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "ParameterSet.h"

namespace velloran
{

class RoomReverb;
struct TailSettings;

/** What the engine has derived for one person, as seen from outside (tests, tools). */
struct PersonSettings
{
    float shiftCoefficient = 0.0f;
    float pitchModCoefficient = 0.0f;
    float pitchModDepth = 0.0f;
    int targetDelay = 0;
    int currentDelay = 0;
    float delayModCoefficient = 0.0f;
    float delayModDepth = 0.0f;
    float panLeft = 0.0f;
    float panRight = 0.0f;
    float gain = 0.0f;
    float fadeLevel = 1.0f;
    float fadeStep = 0.0f;
};

/** The running oscillators of one person, each a point that circles the unit circle. */
struct PersonOscillators
{
    float shifterX = 0.0f, shifterY = 0.0f;
    float pitchModX = 0.0f, pitchModY = 0.0f;
    float delayModX = 0.0f, delayModY = 0.0f;
};

/**
    The whole signal path of one plug-in instance: sixty frequency-shifted, delayed and panned
    copies of the input, the all-pass spread in front of them, the bass cut and the room reverb
    behind them, the dry mix and the on/off crossfade.

    applyGlobal and applyPerson run on whichever thread changed a parameter and only writes derived settings
    (each a whole 32-bit atomic value, or a spread design handed over through a lock-free
    mailbox); it ignores values that are not finite. render runs on the audio thread; prepare
    and reset never run at the same time as render.
*/
class CrowdEngine
{
public:
    static constexpr int numPeople = ParameterSet::numPeople;
    static constexpr int numGlobalParameters = ParameterSet::numGlobalParameters;
    static constexpr int numPersonParameters = ParameterSet::numPersonParameters;
    static constexpr int maxChannels = 2;
    static constexpr int initialDryCapacity = 2048;

    CrowdEngine();
    ~CrowdEngine();

    CrowdEngine (const CrowdEngine&) = delete;
    CrowdEngine& operator= (const CrowdEngine&) = delete;

    /** Turns one parameter notification (plain value) into engine settings. Rand Lower, Rand
        Upper and Axis type have no effect here; values that are not finite are ignored. */
    void applyGlobal (GlobalParameter which, float plainValue);

    /** The same for one person's parameter; a person outside 0 ... numPeople - 1 is ignored. */
    void applyPerson (int person, PersonParameter which, float plainValue);

    /** Adopts a sample rate: re-derives every rate-dependent setting from the last values
        received, settles every person at its target delay with fresh oscillator phases, then
        resets. The reverb is given reverbSampleRate. */
    void prepare (float sampleRate, float reverbSampleRate);

    /** Clears delay memories, spread and Hilbert states, and resets the reverb. */
    void reset();

    /** Processes one block in place (inputs and outputs may be the same pointers). */
    void render (float* const* inputs, float* const* outputs, int numInputs, int numOutputs, int numSamples);

    /** Asks for the reverb to take the given rate and reset. Safe from any thread: the audio
        thread carries it out before its next block. */
    void requestReverbReset (float reverbSampleRate);

    /** Makes sure both dry-copy buffers hold at least this many samples (not for the audio thread). */
    void allocateDryCopy (int capacity);

    /** Frees the dry copy (the processor does this first when it is destroyed). */
    void releaseBuffers();

    /** What the length of the tail depends on, read from the current mapped settings. Any thread. */
    TailSettings getTailSettings() const noexcept;

    /** How long the output of a silent input takes to stay below silenceDecibels for the current
        settings (see TailEstimate). It allocates and takes a few milliseconds: not for the audio
        thread. */
    double estimateTailSeconds() const;

    /** 1.0 whenever an output sample reached full scale; the editor lowers it. */
    std::atomic<float> clipLevel { 0.0f };

    //==============================================================================
    // Read-only views of the derived settings, for tests and tools.
    float getSampleRate() const noexcept;
    int getPopulation() const noexcept;
    int getPersonSelected() const noexcept;
    float getWetGain() const noexcept;
    float getDryGain() const noexcept;
    bool isSoloOn() const noexcept;
    float getSpreadAmount() const noexcept;
    float getPitchAllCoefficient() const noexcept;
    float getActiveLevel() const noexcept;
    float getActiveStep() const noexcept;
    PersonSettings getPerson (int index) const noexcept;
    /** Read between blocks, on the thread that renders. */
    PersonOscillators getPersonOscillators (int index) const noexcept;
    float getBassCutCoefficient (int channel) const noexcept;
    /** The section's length, or the one it takes at the next block when a new Everyone Spread
        design is on its way to the audio thread. */
    int getSpreadLength (int section) const noexcept;
    int getDryCapacity() const noexcept;
    const RoomReverb& getReverb() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace velloran
