#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "CrowdEngine.h"

#include <atomic>

namespace velloran
{

/** Keeps the length of the processor's tail for its current settings, for the host to read.

    Settings change on any thread, the audio thread included, so a change only raises a flag;
    the tail is worked out again on the message thread, where a timer looks at the flag (the
    estimate allocates and takes a few milliseconds). The result is kept where any thread can
    read it, and the host is told (updateHostDisplay) whenever it has moved by more than a
    tenth from what it was told last. */
class TailReporter final : private juce::Timer
{
public:
    TailReporter (juce::AudioProcessor& processorToReport, const CrowdEngine& engineToAsk);
    ~TailReporter() override;

    /** The settings changed. Any thread; it neither waits nor allocates. */
    void settingsChanged() noexcept     { changed.store (true, std::memory_order_release); }

    /** The tail for the current settings, in seconds. Any thread. */
    double getSeconds() const noexcept  { return seconds.load (std::memory_order_relaxed); }

    /** Works the tail out now, and tells the host if it moved by more than a tenth. On the
        message thread, or while nothing else can run (construction); tests call it to play
        the timer. */
    void update();

    /** Starts and stops looking for changes (the processor stops it before it goes). */
    void start()                        { startTimer (pollMilliseconds); }
    void stop()                         { stopTimer(); }

    static constexpr int pollMilliseconds = 200;
    static constexpr double changeWorthTelling = 0.1;

private:
    void timerCallback() override;

    juce::AudioProcessor& processor;
    const CrowdEngine& engine;
    std::atomic<bool> changed { false };
    std::atomic<double> seconds { 0.0 };

    // Message thread only.
    double toldSeconds = 0.0;
};

} // namespace velloran
