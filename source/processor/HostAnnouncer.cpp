#include "HostAnnouncer.h"

namespace velloran
{

HostAnnouncer::HostAnnouncer (juce::AudioProcessor& processorToAnnounce, const std::atomic<std::uint32_t>& blockCounter)
    : processor (processorToAnnounce), blocksProcessed (blockCounter)
{
}

HostAnnouncer::~HostAnnouncer()
{
    cancel();
}

void HostAnnouncer::announceSoon()
{
    {
        const juce::ScopedLock lock (valuesLock);
        const auto& parameters = processor.getParameters();
        valuesSet.resize ((size_t) parameters.size());

        for (int i = 0; i < parameters.size(); ++i)
            valuesSet[(size_t) i] = parameters[i]->getValue();

        generationOfValuesSet = ++generation;
        requestedAt = juce::Time::getMillisecondCounter();

        // The flag goes up before the timer starts, so a follow-up that stops the timer in
        // between still sees it and starts it again.
        requested = true;
    }

    startTimer (settleMilliseconds);
}

void HostAnnouncer::lookAgainSoon()
{
    {
        const juce::ScopedLock lock (valuesLock);
        requested = false;
    }

    const auto& parameters = processor.getParameters();
    announcedValues.resize ((size_t) parameters.size());

    for (int i = 0; i < parameters.size(); ++i)
        announcedValues[(size_t) i] = parameters[i]->getValue();

    announcedGeneration = generation.load();
    followUpsLeft = maxFollowUps;
    scheduleFollowUp();
}

void HostAnnouncer::supersede()
{
    ++generation;
}

void HostAnnouncer::announceAllNow()
{
    cancel();

    for (auto* parameter : processor.getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

void HostAnnouncer::tellPendingBeforeHostReads (int timeoutMilliseconds)
{
    if (! requested && ! followUpDue)
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        if (! requested)
            followUp (true);

        return;
    }

    // Posted rather than called, so that a message thread that waits for this one cannot hold
    // both up for longer than the timeout.
    auto told = std::make_shared<juce::WaitableEvent>();
    juce::WeakReference<HostAnnouncer> self (this);

    juce::MessageManager::callAsync ([self, told]
    {
        // A value that came in after the last announcement (with the audio, or from the host's
        // flush) is told by the second look; the host must hear it before it saves, or it would
        // show one value and save another.
        if (auto* announcer = self.get(); announcer != nullptr)
        {
            if (announcer->requested)
                announcer->tellRequest (true);
            else if (announcer->followUpDue)
                announcer->followUp (true);
        }

        told->signal();
    });

    told->wait (timeoutMilliseconds);
}

void HostAnnouncer::cancel()
{
    requested = false;
    followUpDue = false;
    ++generation;
    stopTimer();

    // A telling still posted to the message thread finds nothing to do.
    masterReference.clear();
}

void HostAnnouncer::timerCallback()
{
    if (requested)
        tellRequest (false);
    else
        followUp (false);
}

void HostAnnouncer::tellRequest (bool evenIfEarly)
{
    // The wait is measured, not left to the timer: a timer held up while the message thread was
    // busy fires as soon as it is free, which may be just after a new request. Taken under the
    // lock, the time and the values belong to the same request.
    {
        const juce::ScopedLock lock (valuesLock);
        const auto waited = juce::Time::getMillisecondCounter() - requestedAt;

        if (! evenIfEarly && waited < (juce::uint32) settleMilliseconds)
        {
            startTimer (juce::jmax (1, settleMilliseconds - (int) waited));
            return;
        }

        valuesToAnnounce = valuesSet;
        announcedGeneration = generationOfValuesSet;
        requested = false;
    }

    if (isSuperseded())
    {
        stopTimer();
        return;
    }

    announce (false);
    followUpsLeft = maxFollowUps;
    scheduleFollowUp();
}

void HostAnnouncer::scheduleFollowUp()
{
    blocksAtAnnouncement = blocksProcessed.load();
    announcedAt = juce::Time::getMillisecondCounter();
    followUpDue = true;
    startTimer (10);
}

void HostAnnouncer::followUp (bool evenIfEarly)
{
    const auto blocks = blocksProcessed.load() - blocksAtAnnouncement;

    if (! evenIfEarly && ! isSuperseded() && blocks < (std::uint32_t) followUpBlocks
        && juce::Time::getMillisecondCounter() - announcedAt < followUpMilliseconds)
        return;

    stopTimer();
    followUpDue = false;

    // Each look that told something is followed by another, which tells what changed since,
    // until one finds nothing to tell (or after a few, if the host keeps changing values).
    const auto mayHaveCrossed = ! isSuperseded() && announce (true);

    if (requested)
        startTimer (settleMilliseconds);
    else if (mayHaveCrossed && --followUpsLeft > 0)
        scheduleFollowUp();
}

bool HostAnnouncer::announce (bool onlyWhatChanged)
{
    const auto changesBefore = changesElsewhere.load (std::memory_order_relaxed);
    const auto& parameters = processor.getParameters();
    announcedValues.resize ((size_t) parameters.size(), -1.0f);
    bool anyChanged = false;

    for (int i = 0; i < parameters.size() && ! isSuperseded(); ++i)
    {
        const auto value = parameters[i]->getValue();
        auto& announced = announcedValues[(size_t) i];

        if (onlyWhatChanged && value == announced)
            continue;

        // Not the value the settings gave it any more: the host set it since, and knows it.
        if (! onlyWhatChanged && (size_t) i < valuesToAnnounce.size() && value != valuesToAnnounce[(size_t) i])
        {
            announced = value;
            continue;
        }

        announced = value;
        anyChanged = true;
        parameters[i]->sendValueChangedMessageToListeners (value);
    }

    if (! isSuperseded() && (anyChanged || ! onlyWhatChanged))
        announceProgram();

    // Whether the host may now hold an older value than the plug-in: a value told here may
    // have crossed a newer one the host had set but not yet handed over, which arrives later
    // (with the audio, or with the host's flush), or while this was telling.
    return anyChanged || changesElsewhere.load (std::memory_order_relaxed) != changesBefore;
}

void HostAnnouncer::announceProgram()
{
    const auto program = processor.getCurrentProgram();

    if (program >= 0 && program < processor.getNumPrograms())
        processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
}

} // namespace velloran
