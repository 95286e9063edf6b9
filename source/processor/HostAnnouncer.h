#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace velloran
{

/** Tells the plug-in's wrapper again, from the message thread, what every parameter holds and
    that the program may have changed, after settings were applied on another thread.

    The wrappers pass a parameter change on to the host only when it happens on the message
    thread: from elsewhere the VST3 wrapper keeps it for the controller, and changes that arrive
    with the audio are not echoed at all. A host that changes the program from its own thread
    would otherwise keep showing, automating and saving the values it had before.

    A host may also deliver parameter values it queued before the program change with the next
    audio block; one look again after two blocks (or half a second without audio) tells the
    host whatever changed since, so its view and what the plug-in plays end up the same. */
class HostAnnouncer final : private juce::Timer
{
public:
    HostAnnouncer (juce::AudioProcessor& processorToAnnounce, const std::atomic<std::uint32_t>& blockCounter);
    ~HostAnnouncer() override;

    /** Asks for an announcement on the message thread. Any thread but the audio thread. */
    void announceSoon();

    /** Drops a pending announcement (when the processor goes away, or while nothing listens). */
    void cancel();

    /** Tells the wrapper, now, that the program may have changed, if the current program is one
        of the list: a wrapper that follows the program (VST3's program parameter) would turn
        "no program" into the first one and apply it. Message thread only. */
    void announceProgram();

    static constexpr int followUpBlocks = 2;
    static constexpr juce::uint32 followUpMilliseconds = 500;

private:
    void timerCallback() override;
    void announce (bool onlyWhatChanged);

    juce::AudioProcessor& processor;
    const std::atomic<std::uint32_t>& blocksProcessed;
    std::atomic<bool> requested { false };

    // Message thread only.
    std::vector<float> announcedValues;
    std::uint32_t blocksAtAnnouncement = 0;
    juce::uint32 announcedAt = 0;
};

} // namespace velloran
