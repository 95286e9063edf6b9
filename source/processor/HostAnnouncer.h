#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace velloran
{

/** Tells the plug-in's wrapper again, from the message thread, what settings applied on another
    thread (a program, a restored state) set, and that the program changed.

    The VST3 wrapper passes a parameter change on to the host only when it happens on the message
    thread: from elsewhere it keeps the change for the next audio block, and changes that arrive
    with the audio are not echoed at all. A host that changes the program from its own thread
    would otherwise keep showing, automating and saving the values it had before. (The VST2 and
    LV2 wrappers pass every change on, whatever the thread, and need none of this.)

    An announcement is an echo: it reaches the host as edits, which the host may apply some time
    later. So it never says more than the settings set, and never after newer settings:
    - it waits until the settings are a moment old, so that a host's burst of calls (a flush of
      its values followed by a restore) is over before it speaks;
    - settings applied since (a state the host restored, another program) supersede it;
    - a parameter that no longer holds the value the settings gave it (the host set it since) is
      left out.
    Otherwise an echo could land after the host's own restore and undo it.

    A host may also deliver parameter values it queued before the program change with the next
    audio block; a look again after two blocks (or half a second without audio) tells the host
    whatever changed since, unless newer settings came in meanwhile. A look that told something
    may itself have crossed a value the host had just set, so it is followed by another, up to
    a few, until one finds nothing new. A host that saves meanwhile hears the look first. */
class HostAnnouncer final : private juce::Timer
{
public:
    HostAnnouncer (juce::AudioProcessor& processorToAnnounce, const std::atomic<std::uint32_t>& blockCounter);
    ~HostAnnouncer() override;

    /** Settings were applied off the message thread: notes the values they set and asks for an
        announcement on the message thread. Any thread. */
    void announceSoon();

    /** Settings were applied on the message thread, where the wrapper told the host each value
        as it was set. A host that hands over several values at once may hand over more after
        the program, which the wrapper does not tell back, while the host keeps what it was
        told for the program: a look after the next blocks (or before the host saves) tells what
        changed since. Drops whatever was pending. Message thread only. */
    void lookAgainSoon();

    /** Newer settings came in: whatever is pending or following up is dropped. Any thread. */
    void supersede();

    /** Tells every listener of the parameters each value, now, on the calling thread, and
        leaves nothing pending. For a wrapper that hears changes on any thread (LV2). */
    void announceAllNow();

    /** Before the host takes a state from a thread other than the message thread: a pending
        announcement, or a second look that is due, is told now, from the message thread, so
        that the host's view is what it is about to save. Waits for the message thread at most
        the given time. */
    void tellPendingBeforeHostReads (int timeoutMilliseconds = 1000);

    /** A parameter changed on a thread other than the message thread (with the audio, or from a
        host's thread). A look that was telling values while this happened may have told one
        just before the host's newer value arrived, and the host would keep the older one: so
        another look follows. Lock-free, for the audio thread too. */
    void parameterChangedElsewhere() noexcept { changesElsewhere.fetch_add (1, std::memory_order_relaxed); }

    /** Drops a pending announcement (when the processor goes away, or while nothing listens). */
    void cancel();

    /** Tells the wrapper, now, that the program may have changed, if the current program is one
        of the list: a wrapper that follows the program (VST3's program parameter) would turn
        "no program" into the first one and apply it. */
    void announceProgram();

    /** Delivers what the timer would deliver now (for tests that play the message thread). */
    void deliverNow() { timerCallback(); }

    static constexpr int settleMilliseconds = 50;
    static constexpr int followUpBlocks = 2;
    static constexpr juce::uint32 followUpMilliseconds = 500;
    static constexpr int maxFollowUps = 8;

private:
    void timerCallback() override;
    void tellRequest (bool evenIfEarly);
    void followUp (bool evenIfEarly);
    bool announce (bool onlyWhatChanged);
    void scheduleFollowUp();
    bool isSuperseded() const noexcept { return generation.load() != announcedGeneration; }

    juce::AudioProcessor& processor;
    const std::atomic<std::uint32_t>& blocksProcessed;
    std::atomic<bool> requested { false };
    std::atomic<bool> followUpDue { false };
    std::atomic<std::uint32_t> changesElsewhere { 0 };

    std::atomic<std::uint32_t> generation { 0 };

    // The values the program set, and the generation they belong to: written by the thread
    // that applied the program, read on the message thread.
    juce::CriticalSection valuesLock;
    std::vector<float> valuesSet;
    std::uint32_t generationOfValuesSet = 0;
    juce::uint32 requestedAt = 0;

    // Message thread only.
    std::vector<float> valuesToAnnounce;
    std::vector<float> announcedValues;
    std::uint32_t announcedGeneration = 0;
    std::uint32_t blocksAtAnnouncement = 0;
    juce::uint32 announcedAt = 0;
    int followUpsLeft = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (HostAnnouncer)
};

} // namespace velloran
