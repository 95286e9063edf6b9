#include "VelloranAudioProcessor.h"

#include "MessageThreadHold.h"
#include "SettingsXml.h"
#include "VelloranAudioProcessorEditor.h"
#include "VelloranResources.h"

#include <cstdlib>
#include <utility>

namespace velloran
{

VelloranAudioProcessor::VelloranAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameterState (std::make_unique<juce::AudioProcessorValueTreeState> (
          *this, nullptr, juce::Identifier (settingsTag), ParameterTable::createLayout())),
      parameters (*parameterState)
{
    // Every parameter reports to the engine, and the engine starts from the defaults.
    jassert (getParameters().size() == ParameterTable::numParameters);

    for (int g = 0; g < ParameterTable::numGlobalParameters; ++g)
    {
        const auto which = ParameterSet::globalAt (g);
        auto& link = engineLinks[(size_t) ParameterSet::hostIndex (which)];
        link.global = which;
        linkParameterToEngine (link, ParameterTable::parameterId (which));
    }

    for (int person = 0; person < ParameterTable::numPeople; ++person)
    {
        for (int k = 0; k < ParameterTable::numPersonParameters; ++k)
        {
            const auto which = ParameterSet::personAt (k);
            auto& link = engineLinks[(size_t) ParameterSet::hostIndex (person, which)];
            link.person = person;
            link.personParameter = which;
            linkParameterToEngine (link, ParameterTable::personParameterId (person, which));
        }
    }

    engine.allocateDryCopy (CrowdEngine::initialDryCapacity);

    loadFactoryPrograms();
    currentProgram = 0;
    setStateFromXml (programList.getEntry (0));

    // No wrapper listens yet. VST3 and VST2 hosts read a new instance's values when they
    // attach; an LV2 host only hears them from the plug-in, so they are announced once the LV2
    // wrapper, which prepares the processor at the end of building itself, is listening.
    hostAnnouncer.cancel();
    announceWhenPrepared = wrapperType == wrapperType_LV2;

    // The tail of program 0, there for the wrapper to read as it builds itself.
    tailReporter.update();
    tailReporter.start();
}

VelloranAudioProcessor::~VelloranAudioProcessor()
{
    // A host may free the plug-in on its own thread while the message thread runs our timers
    // and the value tree state's. With the message thread held, none of them is running now,
    // and once stopped (the value tree state's by going) none can start on what is left.
    const MessageThreadHold hold;

    hostAnnouncer.cancel();
    tailReporter.stop();
    stopTimer();

    for (auto& link : engineLinks)
        if (link.parameter != nullptr)
            parameters.removeParameterListener (link.parameter->paramID, &link);

    parameterState.reset();
    engine.releaseBuffers();
}

//==============================================================================
const juce::String VelloranAudioProcessor::getName() const { return "Velloran"; }
double VelloranAudioProcessor::getTailLengthSeconds() const { return tailReporter.getSeconds(); }
bool VelloranAudioProcessor::acceptsMidi() const { return true; }
bool VelloranAudioProcessor::producesMidi() const { return false; }
bool VelloranAudioProcessor::isMidiEffect() const { return false; }
bool VelloranAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* VelloranAudioProcessor::createEditor()
{
    // A VST3 host on Linux builds the window on its own thread while the framework's message
    // thread still runs our timers, and those reach a new window's controls through their
    // attachments: the window is built with that thread held.
    const MessageThreadHold hold;
    return new VelloranAudioProcessorEditor (*this);
}

void VelloranAudioProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    maxBlockSize = maximumExpectedSamplesPerBlock;
    reverbSampleRate = (float) newSampleRate;
    sampleRate = (float) newSampleRate;
    engine.allocateDryCopy (maximumExpectedSamplesPerBlock);
    engine.prepare (sampleRate, reverbSampleRate);
    tailReporter.settingsChanged();

    // The LV2 wrapper prepares the processor on the host's thread as the last step of building
    // itself, already listening, and hears changes on any thread: it is told here and now, with
    // no timer left behind that could outlive the instance.
    if (announceWhenPrepared.exchange (false))
        hostAnnouncer.announceAllNow();
}

void VelloranAudioProcessor::releaseResources() {}

bool VelloranAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

void VelloranAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    auto* const* channels = buffer.getArrayOfWritePointers();
    engine.render (channels, channels,
                   getTotalNumInputChannels(), getTotalNumOutputChannels(),
                   buffer.getNumSamples());

    blocksProcessed.fetch_add (1, std::memory_order_relaxed);
}

void VelloranAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Input and output share the buffer and every supported layout has as many inputs as
    // outputs, so passing the audio through unchanged means leaving each channel as it is.
    const auto numInputs = getTotalNumInputChannels();

    for (int channel = numInputs; channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    blocksProcessed.fetch_add (1, std::memory_order_relaxed);
}

//==============================================================================
void VelloranAudioProcessor::linkParameterToEngine (EngineLink& link, const juce::String& id)
{
    link.owner = this;
    link.parameter = getParameterById (id);
    jassert (link.parameter != nullptr);

    if (link.parameter == nullptr)
        return;

    parameters.addParameterListener (id, &link);
    parameterChanged (link, link.parameter->convertFrom0to1 (link.parameter->getValue()));
}

void VelloranAudioProcessor::EngineLink::parameterChanged (const juce::String&, float newValue)
{
    owner->parameterChanged (*this, newValue);
}

void VelloranAudioProcessor::parameterChanged (const EngineLink& link, float plainValue)
{
    settingsEdited = true;

    if (link.person < 0)
        engine.applyGlobal (link.global, plainValue);
    else
        engine.applyPerson (link.person, link.personParameter, plainValue);

    tailReporter.settingsChanged();

    if (! juce::MessageManager::existsAndIsCurrentThread())
        hostAnnouncer.parameterChangedElsewhere();
}

void VelloranAudioProcessor::timerCallback()
{
    settingsEdited = false;
    stopTimer();
}

//==============================================================================
void VelloranAudioProcessor::loadFactoryPrograms()
{
    programList.loadStatic (VelloranResources::FactoryPrograms_xml, (size_t) VelloranResources::FactoryPrograms_xmlSize);
}

void VelloranAudioProcessor::loadFactoryPrograms (const juce::String& documentText)
{
    programList.load (documentText);
}

int VelloranAudioProcessor::getNumPrograms() { return programList.numPrograms; }
int VelloranAudioProcessor::getCurrentProgram() { return currentProgram; }

void VelloranAudioProcessor::setCurrentProgram (int index)
{
    engine.requestReverbReset (reverbSampleRate);

    if (index != currentProgram)
    {
        currentProgram = index;

        if (auto* entry = programList.getEntry (index))
            setStateFromXml (entry);
    }

    settingsEdited = false;
    startTimer (programSettleMilliseconds);
}

const juce::String VelloranAudioProcessor::getProgramName (int index)
{
    if (auto* entry = programList.getEntry (index))
    {
        const juce::ScopedLock lock (nameLock);
        return entry->getStringAttribute ("currentName");
    }

    return {};
}

void VelloranAudioProcessor::changeProgramName (int, const juce::String& newName)
{
    // Settings without a name are never applied again, so an empty name would make every
    // state saved from now on restore nothing: it is refused and the name stays.
    if (newName.isEmpty())
        return;

    setCurrentName (newName);
    setProgramNameInList (currentProgram, newName);
}

void VelloranAudioProcessor::setProgramNameInList (int index, const juce::String& newName)
{
    if (auto* entry = programList.getEntry (index))
    {
        const juce::ScopedLock lock (nameLock);
        entry->setAttribute ("currentName", newName);
    }
}

juce::String VelloranAudioProcessor::getCurrentName() const
{
    const juce::ScopedLock lock (nameLock);
    return currentName;
}

void VelloranAudioProcessor::setCurrentName (const juce::String& newName)
{
    const juce::ScopedLock lock (nameLock);
    currentName = newName;
}

//==============================================================================
juce::RangedAudioParameter* VelloranAudioProcessor::getParameterById (const juce::String& id) const
{
    return parameters.getParameter (id);
}

juce::RangedAudioParameter* VelloranAudioProcessor::getGlobalParameter (GlobalParameter which) const noexcept
{
    return engineLinks[(size_t) ParameterSet::hostIndex (which)].parameter;
}

juce::RangedAudioParameter* VelloranAudioProcessor::getPersonParameter (int person, PersonParameter which) const noexcept
{
    if (person < 0 || person >= ParameterTable::numPeople)
        return nullptr;

    return engineLinks[(size_t) ParameterSet::hostIndex (person, which)].parameter;
}

void VelloranAudioProcessor::writeStateToXml (juce::XmlElement& element)
{
    element.setTagName (settingsTag);
    element.setAttribute ("uiHeight", uiHeight.load());
    element.setAttribute ("currentProgram", currentProgram.load());
    element.setAttribute ("currentName", getCurrentName());
    element.setAttribute ("disableAlert", disableAlert.load());

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            element.setAttribute (ranged->paramID, (double) ranged->getValue());

    settingsEdited = false;
}

void VelloranAudioProcessor::setStateFromXml (const juce::XmlElement* element)
{
    // Settings without a name are ignored as a whole: applying half of them would leave this
    // instance nameless, and every state saved afterwards would be ignored in turn.
    if (! SettingsXml::isApplicable (element))
        return;

    // Whatever was still to be told about earlier settings is out of date from here on.
    hostAnnouncer.supersede();

    uiHeight = element->getIntAttribute ("uiHeight", 0);
    currentProgram = readStoredProgramIndex (*element);
    setCurrentName (element->getStringAttribute ("currentName", {}));

    if (element->hasAttribute ("disableAlert"))
        disableAlert = element->getIntAttribute ("disableAlert");

    for (auto* parameter : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            // A value that is not a finite number is treated as absent: the parameter keeps
            // the value it has.
            const auto value = (float) element->getDoubleAttribute (ranged->paramID, (double) ranged->getValue());
            ranged->setValueNotifyingHost (std::isfinite (value) ? value : ranged->getValue());
        }
    }

    // The open window takes a stored height now on the message thread, and otherwise at its next
    // tick: a window is never touched, nor a resize posted, from a host's thread, which may be
    // taking the view down at that moment.
    if (uiHeight > 100)
    {
        ++heightsRestored;

        if (juce::MessageManager::existsAndIsCurrentThread())
            if (auto* target = dynamic_cast<EditorHeightTarget*> (getActiveEditor()))
                target->setHeightKeepingAspect (uiHeight);
    }

    // The host's view of the parameters and of the current program has to follow. On the
    // message thread every change above has reached it already, and the program is told now;
    // so do the VST2 and LV2 wrappers, which pass every change on from any thread. Otherwise
    // the host is told from the message thread, once it has been quiet for a moment. Either
    // way, for VST3, a look follows for values the host hands over after the program.
    const auto wrapperHearsEveryThread = wrapperType == wrapperType_VST || wrapperType == wrapperType_LV2;

    if (wrapperHearsEveryThread)
    {
        hostAnnouncer.announceProgram();
    }
    else if (juce::MessageManager::existsAndIsCurrentThread())
    {
        hostAnnouncer.announceProgram();
        hostAnnouncer.lookAgainSoon();
    }
    else
    {
        hostAnnouncer.announceSoon();
    }

    programLoaded = true;
    settingsEdited = false;
}

int VelloranAudioProcessor::readStoredProgramIndex (const juce::XmlElement& element) const
{
    // An index outside the list would be reported to hosts as it is, and stepping from it
    // would never come back into the list; it is read as "no program current".
    const auto index = element.getIntAttribute ("currentProgram", 0);
    return index >= -1 && index < programList.numPrograms ? index : -1;
}

void VelloranAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The host is about to save what it believes the parameters hold: anything still to be told
    // about settings applied off the message thread is told first.
    hostAnnouncer.tellPendingBeforeHostReads();

    juce::XmlElement element (settingsTag);
    writeStateToXml (element);
    copyXmlToBinary (element, destData);
}

void VelloranAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0)
        return;

    if (auto element = SettingsXml::readChunk (data, (size_t) sizeInBytes).element)
        setStateFromXml (element.get());
}

juce::String VelloranAudioProcessor::createProgramFileText()
{
    juce::XmlElement element (settingsTag);
    writeStateToXml (element);
    return element.toString();
}

bool VelloranAudioProcessor::saveProgramFile (const juce::File& file)
{
    const auto text = createProgramFileText();
    const bool written = file.replaceWithText (text, false, false, nullptr);
    settingsEdited = false;
    return written;
}

bool VelloranAudioProcessor::loadProgramFile (const juce::File& file)
{
    const auto element = SettingsXml::readFile (file, false).element;
    const auto applicable = SettingsXml::isApplicable (element.get());

    if (applicable)
        setStateFromXml (element.get());

    settingsEdited = false;
    return applicable;
}

} // namespace velloran

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new velloran::VelloranAudioProcessor();
}
