#include "EditorFixture.h"
#include "RenderHarness.h"

#include <atomic>
#include <thread>

namespace velloran::test
{
namespace
{

/** Renders on its own thread for as long as it lives, the way a host keeps audio running while
    the user opens and closes the window. */
class AudioThread
{
public:
    explicit AudioThread (VelloranAudioProcessor& processorToRun)
        : processor (processorToRun),
          thread ([this]
          {
              juce::AudioBuffer<float> buffer (2, 256);
              juce::MidiBuffer midi;

              for (int block = 0; ! stop.load(); ++block)
              {
                  for (int i = 0; i < 256; ++i)
                      buffer.setSample (0, i, 0.3f * std::sin (0.02f * (float) (block * 256 + i)));

                  buffer.copyFrom (1, 0, buffer, 0, 0, 256);
                  processor.processBlock (buffer, midi);

                  finite = finite && measure (buffer).finite;
              }
          })
    {
    }

    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

    bool allFinite() const { return finite.load(); }

private:
    VelloranAudioProcessor& processor;
    std::atomic<bool> stop { false }, finite { true };
    std::thread thread;
};

std::unique_ptr<VelloranAudioProcessorEditor> openWindow (VelloranAudioProcessor& processor)
{
    return std::unique_ptr<VelloranAudioProcessorEditor> (dynamic_cast<VelloranAudioProcessorEditor*> (processor.createEditorIfNeeded()));
}

TEST (EditorLifetime, OpeningAndClosingWhileAudioRunsAndProgramsChange)
{
    VelloranAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    AudioThread audio (processor);

    for (int round = 0; round < 40; ++round)
    {
        auto editor = openWindow (processor);
        ASSERT_NE (editor, nullptr);
        editor->timerCallback();
        processor.setCurrentProgram ((round * 7) % 32);
        editor->timerCallback();
        dispatchPendingMessages();
    }

    EXPECT_TRUE (audio.allFinite());
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}

TEST (EditorLifetime, ClosingWithTheProgramMenuOrAFileChooserOpen)
{
    VelloranAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    AudioThread audio (processor);

    for (int round = 0; round < 6; ++round)
    {
        {
            auto editor = openWindow (processor);
            editor->buttonClicked (&editor->getButton (WindowButton::presets));    // the program menu opens
            dispatchPendingMessages();
        }

        dispatchPendingMessages();
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

        {
            auto editor = openWindow (processor);
            editor->programMenuItemChosen (round % 2 == 0 ? VelloranAudioProcessorEditor::loadProgramItem
                                                          : VelloranAudioProcessorEditor::saveProgramItem);
            dispatchPendingMessages();
        }

        // The chooser may outlive the window on some systems; its answer must then go nowhere.
        dispatchPendingMessages();
    }

    EXPECT_TRUE (audio.allFinite());
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}

TEST (EditorLifetime, StatesAndProgramsArriveOnTheHostsThreadWhileTheWindowTicks)
{
    // A host restores states, changes programs and renames on its own thread, and loud audio
    // lights the clip light, while the window's timer reads the name, the program and the
    // clip level on the message thread. Built with ThreadSanitizer (make test-tsan), any
    // unguarded read or write of what they share is reported.
    VelloranAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    AudioThread audio (processor);
    auto editor = openWindow (processor);
    ASSERT_NE (editor, nullptr);

    std::vector<juce::MemoryBlock> states;

    for (const auto program : { 3, 14, 27 })
    {
        processor.setCurrentProgram (program);
        processor.getStateInformation (states.emplace_back());
    }

    std::atomic<bool> done { false };
    std::thread host ([&]
    {
        for (int round = 0; round < 60; ++round)
        {
            const auto& state = states[(size_t) round % states.size()];
            processor.setStateInformation (state.getData(), (int) state.getSize());

            if (round % 4 == 0)
                processor.setCurrentProgram ((round * 5) % 32);

            if (round % 7 == 0)
                processor.changeProgramName (processor.getCurrentProgram(), "Renamed " + juce::String (round));

            processor.getEngine().clipLevel.store (1.0f);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        done = true;
    });

    while (! done)
    {
        editor->timerCallback();
        dispatchPendingMessages();
    }

    host.join();
    editor->timerCallback();
    EXPECT_EQ (editor->getField (Field::programName).getText(), processor.getCurrentName());
    EXPECT_TRUE (audio.allFinite());
}

} // namespace
} // namespace velloran::test
