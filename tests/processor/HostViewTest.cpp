// What the wrapper (and so the host) hears after settings change on a thread other than the
// message thread: every value again from the message thread, the program change, and a
// second look after the next audio blocks.

#include "VelloranAudioProcessor.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>
#include <vector>

using velloran::VelloranAudioProcessor;

namespace
{

/** Stands in for a wrapper: records what the processor tells its listeners, and on which thread. */
struct RecordingWrapper final : public juce::AudioProcessorListener
{
    struct Change
    {
        int index;
        float value;
        bool onMessageThread;
    };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        const std::scoped_lock lock (mutex);
        changes.push_back ({ index, value, juce::MessageManager::existsAndIsCurrentThread() });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        const std::scoped_lock lock (mutex);

        if (details.programChanged)
            ++programChanges;
    }

    /** The last value each parameter was announced with on the message thread. */
    std::map<int, float> announced()
    {
        const std::scoped_lock lock (mutex);
        std::map<int, float> result;

        for (const auto& c : changes)
            if (c.onMessageThread)
                result[c.index] = c.value;

        return result;
    }

    void clear()
    {
        const std::scoped_lock lock (mutex);
        changes.clear();
        programChanges = 0;
    }

    std::mutex mutex;
    std::vector<Change> changes;
    int programChanges = 0;
};

void pumpUntil (const std::function<bool()>& done, int milliseconds = 2000)
{
    for (int waited = 0; waited < milliseconds && ! done(); waited += 10)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

void playBlocks (VelloranAudioProcessor& processor, int blocks)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    for (int i = 0; i < blocks; ++i)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
    }
}

TEST (HostView, ProgramChangedOnAnotherThreadIsAnnouncedFromTheMessageThread)
{
    VelloranAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    RecordingWrapper wrapper;
    processor.addListener (&wrapper);

    std::thread hostThread ([&] { processor.setCurrentProgram (3); });
    hostThread.join();

    const auto numParameters = processor.getParameters().size();
    pumpUntil ([&] { return (int) wrapper.announced().size() == numParameters; });

    const auto announced = wrapper.announced();
    ASSERT_EQ ((int) announced.size(), numParameters);

    for (const auto& [index, value] : announced)
        EXPECT_EQ (value, processor.getParameters()[index]->getValue()) << "parameter " << index;

    EXPECT_FLOAT_EQ (processor.getParameterById ("parPopulation")->convertFrom0to1 (announced.at (0)), 60.0f);
    EXPECT_GE (wrapper.programChanges, 1);

    // A value the host had queued before the program change arrives with the audio, where the
    // wrapper passes it on to the parameter without telling anyone: the second look, after two
    // blocks, tells the host that one value and nothing else.
    wrapper.clear();
    auto* wet = processor.getParameterById ("parGlobalWet");
    wet->setValue (0.125f);
    playBlocks (processor, 2);
    pumpUntil ([&] { return ! wrapper.announced().empty(); }, 1000);

    const auto followUp = wrapper.announced();
    ASSERT_EQ (followUp.size(), 1u);
    EXPECT_EQ (followUp.begin()->second, 0.125f);

    processor.removeListener (&wrapper);
}

TEST (HostView, ChangesOnTheMessageThreadAreNotAnnouncedTwice)
{
    VelloranAudioProcessor processor;
    RecordingWrapper wrapper;
    processor.addListener (&wrapper);

    processor.setCurrentProgram (21);
    const auto direct = wrapper.changes.size();
    EXPECT_EQ ((int) direct, processor.getParameters().size()) << "each value told once, as it is set";
    EXPECT_EQ (wrapper.programChanges, 1);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (700);
    EXPECT_EQ (wrapper.changes.size(), direct) << "nothing told again";

    processor.removeListener (&wrapper);
}

TEST (HostView, SettingsWithoutAProgramOfTheListDoNotTellAProgramChange)
{
    // A wrapper that follows the program would read "no program" as the first one and apply it
    // over the settings just restored.
    VelloranAudioProcessor processor;
    RecordingWrapper wrapper;
    processor.addListener (&wrapper);

    juce::XmlElement settings ("VELLORAN_4.0");
    processor.writeStateToXml (settings);
    settings.setAttribute ("currentProgram", 99);
    settings.setAttribute ("parGlobalWet", 0.25);
    processor.setStateFromXml (&settings);

    EXPECT_EQ (processor.getCurrentProgram(), -1);
    EXPECT_EQ (wrapper.programChanges, 0);
    EXPECT_FLOAT_EQ (processor.getParameterById ("parGlobalWet")->getValue(), 0.25f);

    settings.setAttribute ("currentProgram", 4);
    processor.setStateFromXml (&settings);
    EXPECT_EQ (wrapper.programChanges, 1);

    processor.removeListener (&wrapper);
}

TEST (HostView, AnLv2InstanceAnnouncesItsValuesOnceTheWrapperPreparesIt)
{
    // The LV2 wrapper listens only after it has built the processor, and prepares it last.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    VelloranAudioProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    RecordingWrapper wrapper;
    processor.addListener (&wrapper);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (wrapper.announced().empty()) << "told before the wrapper was ready";

    processor.prepareToPlay (48000.0, 256);
    const auto numParameters = processor.getParameters().size();
    pumpUntil ([&] { return (int) wrapper.announced().size() == numParameters; });
    EXPECT_EQ ((int) wrapper.announced().size(), numParameters);
    EXPECT_FLOAT_EQ (processor.getParameterById ("parPopulation")->convertFrom0to1 (wrapper.announced().at (0)), 50.0f);

    // Preparing again (a new rate) tells nothing more.
    wrapper.clear();
    processor.prepareToPlay (44100.0, 256);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_TRUE (wrapper.announced().empty());

    processor.removeListener (&wrapper);
}

TEST (HostView, AProcessorGoneBeforeItsAnnouncementTellsNothing)
{
    RecordingWrapper wrapper;

    {
        VelloranAudioProcessor processor;
        processor.addListener (&wrapper);
        std::thread hostThread ([&] { processor.setCurrentProgram (7); });
        hostThread.join();
        wrapper.clear();
        processor.removeListener (&wrapper);
    }

    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_TRUE (wrapper.changes.empty());
}

} // namespace
