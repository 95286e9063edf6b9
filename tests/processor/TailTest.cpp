// The tail the processor reports: the engine's estimate for the current settings, worked out
// again on the message thread after a change from any thread, and told to the host when it has
// moved by more than a tenth since the host was last told.

#include "ProcessorFixture.h"
#include "TailEstimate.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace velloran::test
{
namespace
{
    /** Stands in for a wrapper: counts what the processor asks it to refresh. */
    struct DisplayRecorder final : public juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.parameterInfoChanged)
                ++refreshes;
        }

        std::atomic<int> refreshes { 0 };
    };
}

TEST (ProcessorTail, FollowsAChangeFromAnotherThreadOnceTheMessageThreadHasLooked)
{
    VelloranAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    processor.getTailReporter().update();
    const auto before = processor.getTailLengthSeconds();

    // A host thread automates the room; the tail is worked out on the message thread only.
    std::thread host ([&] { setNormalised (processor, "parReverbSize", 1.0f); });
    host.join();
    EXPECT_EQ (processor.getTailLengthSeconds(), before);

    runMessageLoopFor (3 * TailReporter::pollMilliseconds);
    EXPECT_GT (processor.getTailLengthSeconds(), 2.0 * before);
    EXPECT_EQ (processor.getTailLengthSeconds(), processor.getEngine().estimateTailSeconds());
}

TEST (ProcessorTail, PreparingAtAnotherRateIsLookedAtAgain)
{
    VelloranAudioProcessor processor;
    setNormalised (processor, "parAllpassSpread", 1.0f);
    processor.prepareToPlay (96000.0, 256);
    runMessageLoopFor (3 * TailReporter::pollMilliseconds);

    EXPECT_EQ (processor.getTailLengthSeconds(), processor.getEngine().estimateTailSeconds());
    EXPECT_EQ (processor.getEngine().getTailSettings().sampleRate, 96000.0f);
}

TEST (ProcessorTail, HostIsToldWhenTheTailHasMovedByMoreThanATenthSinceItWasLastTold)
{
    VelloranAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    auto& reporter = processor.getTailReporter();
    reporter.update();

    DisplayRecorder host;
    processor.addListener (&host);

    // Each step sets a value and plays the message thread's timer. Small steps of the room's
    // size add up: the host hears of them once they are a tenth away from what it was told.
    struct Step
    {
        const char* id;
        float value;
        bool told;
    };

    const Step steps[] {
        { "parReverbSize", 1.0f,   true },    // a much bigger room
        { "parReverbSize", 0.99f,  false },
        { "parReverbSize", 0.98f,  false },
        { "parReverbSize", 0.97f,  false },
        { "parReverbSize", 0.96f,  false },
        { "parReverbSize", 0.95f,  false },
        { "parReverbSize", 0.93f,  true },    // a tenth shorter than when told
        { "parRandUpper",  0.5f,   false },   // no bearing on the sound
        { "parReverbWet",  0.0f,   true },    // the room gone
        { "parActive",     0.0f,   true },    // switched off: no tail at all
        { "parActive",     1.0f,   true },
    };

    auto told = reporter.getSeconds();

    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.id) + " " + juce::String (step.value));

        const auto refreshesBefore = host.refreshes.load();
        setNormalised (processor, step.id, step.value);
        reporter.update();

        const auto now = processor.getTailLengthSeconds();
        const auto movedByATenth = std::abs (now - told) > 0.1 * told;
        EXPECT_EQ (movedByATenth, step.told) << "the table no longer moves the tail as it says: " << told << " s to " << now << " s";
        EXPECT_EQ (host.refreshes.load() - refreshesBefore, step.told ? 1 : 0);

        if (step.told)
            told = now;
    }

    processor.removeListener (&host);
}

} // namespace velloran::test
