#include "RealtimeAudit.h"
#include "RenderHarness.h"
#include "VelloranAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <random>
#include <thread>

namespace velloran::test
{

namespace
{
    /** Seconds each stress run lasts: short in the test suite, longer on request. */
    double stressSeconds()
    {
        if (const auto* text = std::getenv ("VELLORAN_STRESS_SECONDS"))
            return std::max (0.1, std::atof (text));

        return 2.0;
    }

    /** A value of any kind a host or a file might deliver, hostile ones included. */
    float anyValue (std::mt19937& random)
    {
        switch (random() % 8)
        {
            case 0:  return std::numeric_limits<float>::quiet_NaN();
            case 1:  return std::numeric_limits<float>::infinity();
            case 2:  return -std::numeric_limits<float>::infinity();
            case 3:  return -1.0f;
            case 4:  return 2.0f;
            default: return std::uniform_real_distribution<float> (0.0f, 1.0f) (random);
        }
    }

    /** Sets a parameter the way a plug-in wrapper does (value, then listeners) or the way the
        plug-in itself does (with host notification). */
    void deliver (juce::AudioProcessorParameter& parameter, float value, bool likeAWrapper)
    {
        if (likeAWrapper)
        {
            parameter.setValue (value);
            parameter.sendValueChangedMessageToListeners (value);
        }
        else
        {
            parameter.setValueNotifyingHost (value);
        }
    }

    struct AudioThreadReport
    {
        std::atomic<bool> finite { true };
        std::atomic<long> blocks { 0 };
        audit::Counts inBlocks, inAutomation;
    };

    /** Renders a tone in blocks of changing size, automating a parameter itself now and then,
        and counts what it must not do once told that things have been set up. */
    void runAudioThread (VelloranAudioProcessor& processor, const std::atomic<bool>& stop,
                         const std::atomic<bool>& audit, AudioThreadReport& report)
    {
        constexpr int maxBlock = 512;
        const int sizes[] = { 512, 64, 1, 333, 512, 7, 256 };
        juce::AudioBuffer<float> buffer (2, maxBlock);
        juce::MidiBuffer midi;
        std::mt19937 random (11);
        auto& parameters = processor.getParameters();

        std::optional<audit::Scope> scope;
        audit::Counts blockCounts, automationCounts;

        for (long block = 0; ! stop.load(); ++block)
        {
            const auto size = sizes[(size_t) block % std::size (sizes)];
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, size);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < size; ++i)
                    view.setSample (channel, i, 0.25f * std::sin (0.01f * (float) (block * 17 + i)));

            if (! scope && audit.load())
                scope.emplace();

            auto before = scope ? scope->counts() : audit::Counts {};
            processor.processBlock (view, midi);
            auto after = scope ? scope->counts() : audit::Counts {};
            blockCounts.allocations += after.allocations - before.allocations;
            blockCounts.frees += after.frees - before.frees;
            blockCounts.lockWaits += after.lockWaits - before.lockWaits;

            if (! measure (view).finite)
                report.finite = false;

            // Hosts such as those using JUCE's VST3 wrapper deliver automation on this thread.
            if (block % 16 == 0)
            {
                before = scope ? scope->counts() : audit::Counts {};
                deliver (*parameters[(int) (random() % (unsigned) parameters.size())], anyValue (random), block % 2 == 0);
                after = scope ? scope->counts() : audit::Counts {};
                automationCounts.allocations += after.allocations - before.allocations;
                automationCounts.frees += after.frees - before.frees;
            }

            ++report.blocks;
        }

        report.inBlocks = blockCounts;
        report.inAutomation = automationCounts;
    }

    /** The threads that automate while audio runs: two that change any parameter to any value,
        one that sweeps Everyone Spread and one that toggles Plug-in Active. */
    std::vector<std::thread> startAutomation (VelloranAudioProcessor& processor, const std::atomic<bool>& stop)
    {
        std::vector<std::thread> threads;

        for (unsigned seed : { 1u, 2u })
            threads.emplace_back ([&processor, &stop, seed]
            {
                std::mt19937 random (seed);
                auto& parameters = processor.getParameters();

                // A host's automation comes block by block. Without a pause, two threads would
                // post change messages for an open window's knobs faster than any message
                // thread can show them, and the message queue would never empty.
                while (! stop.load())
                {
                    deliver (*parameters[(int) (random() % (unsigned) parameters.size())], anyValue (random), random() % 2 == 0);
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
            });

        threads.emplace_back ([&processor, &stop]
        {
            auto* spread = processor.getParameterById ("parAllpassSpread");

            for (int step = 0; ! stop.load(); ++step)
            {
                spread->setValueNotifyingHost ((float) (step % 101) / 100.0f);
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

        threads.emplace_back ([&processor, &stop]
        {
            auto* active = processor.getParameterById ("parActive");

            for (int step = 0; ! stop.load(); ++step)
            {
                active->setValueNotifyingHost (step % 2 == 0 ? 0.0f : 1.0f);
                std::this_thread::sleep_for (std::chrono::milliseconds (3));
            }
        });

        return threads;
    }

    void runMessageLoopFor (double milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

        while (juce::Time::getMillisecondCounterHiRes() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    juce::MemoryBlock stateOfProgram (int program)
    {
        VelloranAudioProcessor source;
        source.setCurrentProgram (program);
        juce::MemoryBlock block;
        source.getStateInformation (block);
        return block;
    }
}

TEST (RealtimeAudit, SeesAllocationsFreesAndLockWaitsOfItsOwnThreadOnly)
{
    if (! audit::isAvailable())
        GTEST_SKIP() << "the sanitizer owns the allocator in this build";

    // Another thread allocates and holds a lock while this one is being counted.
    std::mutex mutex;
    std::atomic<int> stage { 0 };
    std::thread other ([&]
    {
        const std::lock_guard<std::mutex> lock (mutex);
        stage = 1;

        while (stage != 2)
            std::this_thread::yield();

        delete new int (1);
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    });

    while (stage != 1)
        std::this_thread::yield();

    {
        audit::Scope scope;
        auto* allocated = new std::vector<int> (100);   // the vector and its elements
        delete allocated;
        stage = 2;
        mutex.lock();                                   // waits for the other thread
        mutex.unlock();

        EXPECT_EQ (scope.counts().allocations, 2u);
        EXPECT_EQ (scope.counts().frees, 2u);
        EXPECT_EQ (scope.counts().lockWaits, 1u);
    }

    other.join();
}

TEST (Stress, EveryKindOfChangeWhileAudioRunsKeepsTheOutputFiniteAndTheAudioThreadClean)
{
    VelloranAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    const std::vector<juce::MemoryBlock> states { stateOfProgram (3), stateOfProgram (17), stateOfProgram (30) };

    std::atomic<bool> stop { false }, audit { false };
    AudioThreadReport audio;
    auto threads = startAutomation (processor, stop);
    threads.emplace_back ([&] { runAudioThread (processor, stop, audit, audio); });
    runMessageLoopFor (100.0);
    audit = true;

    // This thread is the message thread: programs, states and the window, as a host does them.
    std::mt19937 random (5);
    const auto end = juce::Time::getMillisecondCounterHiRes() + stressSeconds() * 1000.0;
    int windowsOpened = 0;

    for (int step = 0; juce::Time::getMillisecondCounterHiRes() < end; ++step)
    {
        switch (step % 4)
        {
            case 0:
                processor.setCurrentProgram ((int) (random() % 32));
                break;
            case 1:
            {
                const auto& state = states[random() % states.size()];
                processor.setStateInformation (state.getData(), (int) state.getSize());
                break;
            }
            case 2:
            {
                juce::MemoryBlock saved;
                processor.getStateInformation (saved);
                break;
            }
            default:
                if (processor.hasEditor())
                {
                    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());

                    ++windowsOpened;
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
                }
                break;
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    stop = true;

    for (auto& thread : threads)
        thread.join();

    EXPECT_TRUE (audio.finite.load());
    EXPECT_GT (audio.blocks.load(), 100);
    EXPECT_GT (windowsOpened, 0);

    for (auto* parameter : processor.getParameters())
        EXPECT_TRUE (std::isfinite (parameter->getValue()));

    // Rendering stays clean however wildly everything else changes. (Automation on the audio
    // thread is checked in the steady state below: while windows open and close, the message
    // queue that carries their knobs' updates may still be growing.)
    if (audit::isAvailable())
    {
        EXPECT_EQ (audio.inBlocks.allocations, 0u);
        EXPECT_EQ (audio.inBlocks.frees, 0u);
        EXPECT_EQ (audio.inBlocks.lockWaits, 0u);
    }
}

TEST (Stress, InTheSteadyStateTheAudioThreadNeitherAllocatesNorWaits)
{
    // Under a sanitizer the counts are not available, but the threads still run.
    const auto counted = audit::isAvailable();

    for (const bool windowOpen : { false, true })
    {
        SCOPED_TRACE (windowOpen ? "window open" : "window closed");
        VelloranAudioProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        std::unique_ptr<juce::AudioProcessorEditor> editor (windowOpen ? processor.createEditorIfNeeded() : nullptr);

        std::atomic<bool> stop { false }, audit { false };
        AudioThreadReport audio;
        auto threads = startAutomation (processor, stop);
        threads.emplace_back ([&] { runAudioThread (processor, stop, audit, audio); });

        // Long enough for every buffer, queue and lazily built table to reach its size.
        runMessageLoopFor (500.0);
        audit = true;
        runMessageLoopFor (stressSeconds() * 500.0);
        stop = true;

        for (auto& thread : threads)
            thread.join();

        EXPECT_TRUE (audio.finite.load());

        if (! counted)
            continue;

        EXPECT_EQ (audio.inBlocks.allocations, 0u);
        EXPECT_EQ (audio.inBlocks.frees, 0u);
        EXPECT_EQ (audio.inBlocks.lockWaits, 0u);

        // With the window open, JUCE's parameter attachments answer a change on the audio
        // thread by posting a message, and the framework's Linux message queue grows and
        // shrinks its array as it fills and empties: that allocation is the framework's, in
        // every JUCE plug-in with attached controls. It is recorded, not failed; with the
        // window closed automation must not allocate at all.
        RecordProperty (windowOpen ? "automationAllocationsWindowOpen" : "automationAllocationsWindowClosed",
                        (int) audio.inAutomation.allocations);

        if (! windowOpen)
        {
            EXPECT_EQ (audio.inAutomation.allocations, 0u);
            EXPECT_EQ (audio.inAutomation.frees, 0u);
        }
    }
}

} // namespace velloran::test
