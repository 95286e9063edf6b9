#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "CrowdEngine.h"
#include "HostAnnouncer.h"
#include "ParameterTable.h"
#include "ProgramList.h"
#include "TailReporter.h"

#include <atomic>

namespace velloran
{

/** What the processor may ask of its open window. The editor implements it; the processor
    only sees this interface, so the dependency keeps pointing from editor to processor. */
class EditorHeightTarget
{
public:
    virtual ~EditorHeightTarget() = default;
    virtual void setHeightKeepingAspect (int height) = 0;
};

class VelloranAudioProcessor : public juce::AudioProcessor,
                               private juce::Timer
{
public:
    VelloranAudioProcessor();
    ~VelloranAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;
    using AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // Settings as XML: host state, factory programs and program files all use one element.
    void writeStateToXml (juce::XmlElement& element);
    void setStateFromXml (const juce::XmlElement* element);

    /** The program-file text of the current settings (clears settingsEdited). */
    juce::String createProgramFileText();
    /** Writes the current settings as a program file; false if the file could not be written. */
    bool saveProgramFile (const juce::File& file);
    /** Applies a program file; false (and nothing changed) if it is missing, does not parse, is
        refused as hostile or holds settings without a name. */
    bool loadProgramFile (const juce::File& file);

    //==============================================================================
    // Crowd editing. Each change made here is the user's: it reaches the host inside a change
    // gesture of every parameter it sets, so that hosts can record it and undo it as one step.
    int getPopulation() const;
    void setPopulation (int n);
    int getPersonSelected() const;
    void setPersonSelected (int n);
    int getAxisType() const;
    /** The two per-person parameters that the crowd display plots for the current axis type. */
    void getAxisParameters (PersonParameter& x, PersonParameter& y) const;
    void getAxisParameterIds (juce::String& xId, juce::String& yId) const;
    juce::Point<float> getPersonPosition (int person) const;
    void setPersonPosition (int person, juce::Point<float> position);

    /** A figure drag: from the press to the release, the person's two plotted parameters stay
        inside one gesture each, and every position set for that person in between is part of it.
        Beginning a drag ends one still open. */
    void beginPersonDrag (int person);
    void endPersonDrag();
    bool isDraggingPerson() const noexcept { return ! draggedParameters.empty(); }

    float randomValueInRandRange() const;
    void randomisePeople (bool everyone, int mode);

    //==============================================================================
    juce::RangedAudioParameter* getParameterById (const juce::String& id) const;

    /** A parameter by what it is, found once when the processor was built. */
    juce::RangedAudioParameter* getGlobalParameter (GlobalParameter which) const noexcept;
    /** nullptr for a person outside 0 ... numPeople - 1. */
    juce::RangedAudioParameter* getPersonParameter (int person, PersonParameter which) const noexcept;
    CrowdEngine& getEngine() noexcept { return engine; }
    TailReporter& getTailReporter() noexcept { return tailReporter; }
    void setProgramNameInList (int index, const juce::String& newName);

    /** The current settings' name. Any thread: states and programs arrive on the host's threads
        while the window reads the name on the message thread. */
    juce::String getCurrentName() const;
    void setCurrentName (const juce::String& newName);
    bool isSettleTimerRunning() const { return isTimerRunning(); }

    /** Loads the embedded program document (or the given text, for tests) into programList. */
    void loadFactoryPrograms();
    void loadFactoryPrograms (const juce::String& documentText);

    static constexpr int programSettleMilliseconds = 250;
    static inline const juce::String settingsTag { "VELLORAN_4.0" };

private:
    void timerCallback() override;

    /** Hands one parameter's changes to the engine. Which parameter it is, is settled once when
        the processor is built, so that a change (on any thread, the audio thread included)
        needs no look-up. */
    struct EngineLink : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged (const juce::String& parameterID, float newValue) override;

        VelloranAudioProcessor* owner = nullptr;
        juce::RangedAudioParameter* parameter = nullptr;
        int person = -1; // -1 for a global parameter
        GlobalParameter global {};
        PersonParameter personParameter {};
    };

    void linkParameterToEngine (EngineLink& link, const juce::String& id);
    void parameterChanged (const EngineLink& link, float plainValue);
    int readInteger (GlobalParameter which) const;
    int readStoredProgramIndex (const juce::XmlElement& element) const;
    void setInteger (GlobalParameter which, int n);
    void setNormalised (const juce::String& id, float normalised);
    void setNormalisedAsGesture (juce::RangedAudioParameter* parameter, float normalised);

    CrowdEngine engine;
    TailReporter tailReporter { *this, engine };

    // One per parameter, in host order.
    std::array<EngineLink, ParameterTable::numParameters> engineLinks;

    // The parameters a figure drag holds in a gesture (message thread), and whose they are.
    std::vector<juce::RangedAudioParameter*> draggedParameters;
    int draggedPerson = -1;

    // The value tree state runs a timer on the message thread. It is held apart so that the
    // destructor can take it down while the message thread is held still (see the destructor).
    std::unique_ptr<juce::AudioProcessorValueTreeState> parameterState;

public:
    juce::AudioProcessorValueTreeState& parameters;

    float reverbSampleRate = 44100.0f;
    float sampleRate = 44100.0f;
    int maxBlockSize = 0;
    std::atomic<int> currentProgram { -1 };
    std::atomic<bool> programLoaded { false };
    ProgramList programList;
    std::atomic<int> disableAlert { 0 };
    std::atomic<bool> settingsEdited { false };
    std::atomic<int> uiHeight { 0 };

    /** Counts the restored states that carried a window height. A state restored off the
        message thread leaves the open window alone; the window sees the count move on its own
        timer and takes the height then. */
    std::atomic<std::uint32_t> heightsRestored { 0 };

private:
    // Guards the current name and the names in the program list: a string that is being
    // replaced on one thread must not be read on another.
    juce::CriticalSection nameLock;
    juce::String currentName;

    // Counts audio blocks, so that the host announcer can tell when the blocks after a
    // program change have gone through.
    std::atomic<std::uint32_t> blocksProcessed { 0 };
    HostAnnouncer hostAnnouncer { *this, blocksProcessed };
    std::atomic<bool> announceWhenPrepared { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelloranAudioProcessor)
};

} // namespace velloran
