#include "EditorFixture.h"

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

                  for (int i = 0; i < 256; ++i)
                      finite = finite && std::isfinite (buffer.getSample (0, i)) && std::isfinite (buffer.getSample (1, i));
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
            editor->buttonClicked (&editor->presetsButton);    // the program menu opens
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

} // namespace
} // namespace velloran::test
