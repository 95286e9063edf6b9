// What the wrapper (and so the host) hears after settings change on a thread other than the
// message thread: every value again from the message thread, the program change, and a
// second look after the next audio blocks.

#include "HostAnnouncer.h"
#include "VelloranAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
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

TEST (HostView, ALookThatToldAValueIsFollowedByAnotherUntilOneFindsNothingNew)
{
    // Each value a look tells may cross one the host set just then and hands over later, with
    // the audio: the next look tells that one too. A look that finds nothing new ends it.
    VelloranAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    RecordingWrapper wrapper;
    processor.addListener (&wrapper);

    std::thread ([&] { processor.setCurrentProgram (3); }).join();
    const auto numParameters = processor.getParameters().size();
    pumpUntil ([&] { return (int) wrapper.announced().size() == numParameters; });
    ASSERT_EQ ((int) wrapper.announced().size(), numParameters);

    auto* wet = processor.getParameterById ("parGlobalWet");

    for (const auto value : { 0.125f, 0.25f, 0.375f })
    {
        wrapper.clear();
        std::thread ([&] { wet->setValue (value); }).join();
        playBlocks (processor, 2);
        pumpUntil ([&] { return ! wrapper.announced().empty(); }, 1000);

        const auto told = wrapper.announced();
        ASSERT_EQ (told.size(), 1u) << value;
        EXPECT_EQ (told.begin()->second, value);
    }

    // Nothing new: the look after that tells nothing, and no further look comes.
    wrapper.clear();
    playBlocks (processor, 2);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    std::thread ([&] { wet->setValue (0.5f); }).join();
    playBlocks (processor, 4);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (700);
    EXPECT_TRUE (wrapper.announced().empty());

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

/** Stands in for a VST3 host as JUCE's hosting classes are: an edit the plug-in reports from its
    message thread is not applied at once but with the host's next flush, a moment later, while
    the host's own calls (its flush handing values over, a state restore) come from its thread. */
struct DeferringHost final : public juce::AudioProcessorListener
{
    explicit DeferringHost (VelloranAudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~DeferringHost() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (! juce::MessageManager::existsAndIsCurrentThread())
            return;

        const std::scoped_lock lock (mutex);
        pendingEdits[index] = value;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    /** The host's next flush: what the plug-in reported reaches the plug-in's parameters again. */
    void applyPendingEdits()
    {
        std::map<int, float> edits;

        {
            const std::scoped_lock lock (mutex);
            edits.swap (pendingEdits);
        }

        onHostThread ([&]
        {
            for (const auto& [index, value] : edits)
                processor.getParameters()[index]->setValue (value);
        });
    }

    std::map<int, float> pending()
    {
        const std::scoped_lock lock (mutex);
        return pendingEdits;
    }

    static void onHostThread (const std::function<void()>& call)
    {
        std::thread thread (call);
        thread.join();
    }

    VelloranAudioProcessor& processor;
    std::mutex mutex;
    std::map<int, float> pendingEdits;
};

std::vector<float> valuesOf (VelloranAudioProcessor& processor)
{
    std::vector<float> values;

    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());

    return values;
}

/** A processor playing under a host that applies its reports a moment later, and the state
    it started with. */
class HostEcho : public ::testing::Test
{
protected:
    HostEcho()
    {
        processor.prepareToPlay (48000.0, 256);
        processor.getStateInformation (original);
        originalValues = valuesOf (processor);
    }

    /** The host does something on its thread and then saves a state, while the message thread
        runs (a pending announcement is told from there before the save): what the host had
        been told when the save returned. */
    std::map<int, float> toldBeforeASaveAfter (const std::function<void()>& hostCall)
    {
        std::atomic<bool> done { false };
        std::map<int, float> told;
        juce::MemoryBlock saved;

        std::thread hostThread ([&]
        {
            hostCall();
            processor.getStateInformation (saved);
            told = host.pending();
            done = true;
        });

        while (! done)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        hostThread.join();
        return told;
    }

    void restoreOriginalOnHostThread()
    {
        DeferringHost::onHostThread ([&] { processor.setStateInformation (original.getData(), (int) original.getSize()); });
    }

    VelloranAudioProcessor processor;
    DeferringHost host { processor };
    juce::MemoryBlock original;
    std::vector<float> originalValues;
};

TEST_F (HostEcho, AStateTheHostRestoresIsNeverEchoedBackOverItsNextRestore)
{
    // A validator's state test, one parameter after another, as it went wrong: the host restores
    // a state from its thread, then restores it again for the next parameter. Its flush hands
    // over the value it set for that parameter, the plug-in's timers run, and only then does
    // the restore itself arrive. An echo of the value from the flush, reported in between, would
    // be applied with the host's next flush, after the restore: a setting lost.
    juce::Random random (19);

    for (const auto* id : { "parPopulation", "P12_parDelayTime", "P0_parPitchModSpeed", "parReverbWet" })
    {
        SCOPED_TRACE (id);
        auto* parameter = processor.getParameterById (id);
        const auto index = parameter->getParameterIndex();

        DeferringHost::onHostThread ([&]
        {
            processor.setStateInformation (original.getData(), (int) original.getSize());
            parameter->setValue (random.nextFloat());
        });

        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        restoreOriginalOnHostThread();
        host.applyPendingEdits();

        EXPECT_EQ (parameter->getValue(), originalValues[(size_t) index]);
        EXPECT_EQ (valuesOf (processor), originalValues);
    }
}

TEST_F (HostEcho, AProgramEchoIsDroppedOnceTheHostRestoresAState)
{
    // The host's flush applies a program, and its restore follows straight away: the program's
    // values, told afterwards, would undo the restore.

    DeferringHost::onHostThread ([&]
    {
        processor.setCurrentProgram (14);
        processor.setStateInformation (original.getData(), (int) original.getSize());
    });

    juce::MessageManager::getInstance()->runDispatchLoopUntil (700);

    for (const auto& [index, value] : host.pending())
        EXPECT_EQ (value, originalValues[(size_t) index]) << "parameter " << index << " echoed with the program's value";

    host.applyPendingEdits();
    EXPECT_EQ (valuesOf (processor), originalValues);
}

TEST (HostView, AnAnnouncementWaitsFromTheLatestRequestHoweverLateItsTimerFires)
{
    // The message thread was busy (a window opening, a long callback) while a program came in,
    // so the announcement's timer fires late, just as the next program arrives, and the host
    // restores a state right after that. Told at once, the second program's values would reach
    // the host just before its restore and be applied just after it.
    VelloranAudioProcessor processor;
    std::atomic<std::uint32_t> blocks { 0 };
    velloran::HostAnnouncer announcer (processor, blocks);
    RecordingWrapper wrapper;
    processor.addListener (&wrapper);
    const auto settle = std::chrono::milliseconds (velloran::HostAnnouncer::settleMilliseconds + 20);
    auto* wet = processor.getParameterById ("parGlobalWet");

    wet->setValue (0.25f);
    announcer.announceSoon();
    std::this_thread::sleep_for (settle);

    wet->setValue (0.75f);
    announcer.announceSoon();
    announcer.deliverNow();
    EXPECT_TRUE (wrapper.changes.empty()) << "told straight after the request";

    announcer.supersede();
    std::this_thread::sleep_for (settle);
    announcer.deliverNow();
    EXPECT_TRUE (wrapper.changes.empty()) << "told after newer settings";

    // Left alone, a request is told once its time is up.
    announcer.announceSoon();
    std::this_thread::sleep_for (settle);
    announcer.deliverNow();
    EXPECT_EQ ((int) wrapper.announced().size(), processor.getParameters().size());
    EXPECT_EQ (wrapper.announced().at (wet->getParameterIndex()), 0.75f);

    processor.removeListener (&wrapper);
}

TEST_F (HostEcho, AStateTheHostTakesRightAfterAProgramIsWhatItWasTold)
{
    // A host applies a program from its thread and saves a state at once, before the
    // announcement's time is up: what it shows must already be what it saves.
    const auto toldBeforeTheSave = toldBeforeASaveAfter ([&] { processor.setCurrentProgram (26); });

    const auto values = valuesOf (processor);
    ASSERT_EQ (toldBeforeTheSave.size(), values.size());

    for (const auto& [index, value] : toldBeforeTheSave)
        EXPECT_EQ (value, values[(size_t) index]) << "parameter " << index;
}

TEST_F (HostEcho, AValueThatCameInAfterTheAnnouncementIsToldBeforeTheHostSaves)
{
    // A host applies a program from its thread and hears it announced. Then a value it had
    // queued reaches the plug-in without a word to anyone (with the audio), and the host saves
    // at once, before the second look is due: it must be told that value before it saves, or
    // it would show the program's value over a state that holds another.
    const auto numParameters = (size_t) processor.getParameters().size();
    DeferringHost::onHostThread ([&] { processor.setCurrentProgram (9); });
    pumpUntil ([&] { return host.pending().size() == numParameters; });
    ASSERT_EQ (host.pending().size(), numParameters);
    host.applyPendingEdits();

    auto* wet = processor.getParameterById ("parGlobalWet");
    const auto toldBeforeTheSave = toldBeforeASaveAfter ([&] { wet->setValue (0.0625f); });

    ASSERT_EQ (toldBeforeTheSave.size(), 1u);
    ASSERT_EQ (toldBeforeTheSave.count (wet->getParameterIndex()), 1u);
    EXPECT_EQ (toldBeforeTheSave.at (wet->getParameterIndex()), 0.0625f);
}

TEST_F (HostEcho, AValueHandedOverAfterAProgramOnTheMessageThreadIsToldBeforeTheHostSaves)
{
    // With the window open the host hands its values over on the message thread, a program
    // among them: the wrapper tells the host the program's values as they are set, but not the
    // values handed over after it. The host saves next, from its thread.
    processor.setCurrentProgram (9);
    host.applyPendingEdits();

    auto* population = processor.getParameterById ("parPopulation");
    population->setValue (0.4375f);

    const auto toldBeforeTheSave = toldBeforeASaveAfter ([] {});
    ASSERT_EQ (toldBeforeTheSave.size(), 1u);
    ASSERT_EQ (toldBeforeTheSave.count (population->getParameterIndex()), 1u);
    EXPECT_EQ (toldBeforeTheSave.at (population->getParameterIndex()), 0.4375f);
}

TEST_F (HostEcho, AProgramEchoLeavesOutWhatTheHostSetSince)
{
    auto* wet = processor.getParameterById ("parGlobalWet");

    DeferringHost::onHostThread ([&]
    {
        processor.setCurrentProgram (9);
        wet->setValue (0.0625f);
    });

    const auto numParameters = (size_t) processor.getParameters().size();
    pumpUntil ([&] { return host.pending().size() == numParameters - 1; });

    const auto echoed = host.pending();
    EXPECT_EQ (echoed.size(), numParameters - 1);
    EXPECT_EQ (echoed.count (wet->getParameterIndex()), 0u);

    host.applyPendingEdits();
    EXPECT_EQ (wet->getValue(), 0.0625f);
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
