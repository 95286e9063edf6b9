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
    // The flag goes up before the timer starts, so a follow-up that stops the timer in between
    // still sees it and starts it again.
    requested = true;
    startTimer (1);
}

void HostAnnouncer::cancel()
{
    requested = false;
    stopTimer();
}

void HostAnnouncer::timerCallback()
{
    if (requested.exchange (false))
    {
        announce (false);
        blocksAtAnnouncement = blocksProcessed.load();
        announcedAt = juce::Time::getMillisecondCounter();
        startTimer (10);
        return;
    }

    const auto blocks = blocksProcessed.load() - blocksAtAnnouncement;

    if (blocks < (std::uint32_t) followUpBlocks && juce::Time::getMillisecondCounter() - announcedAt < followUpMilliseconds)
        return;

    stopTimer();
    announce (true);

    if (requested)
        startTimer (1);
}

void HostAnnouncer::announce (bool onlyWhatChanged)
{
    const auto& parameters = processor.getParameters();
    announcedValues.resize ((size_t) parameters.size(), -1.0f);
    bool anyChanged = false;

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto value = parameters[i]->getValue();
        auto& announced = announcedValues[(size_t) i];

        if (onlyWhatChanged && value == announced)
            continue;

        announced = value;
        anyChanged = true;
        parameters[i]->sendValueChangedMessageToListeners (value);
    }

    if (anyChanged || ! onlyWhatChanged)
        announceProgram();
}

void HostAnnouncer::announceProgram()
{
    const auto program = processor.getCurrentProgram();

    if (program >= 0 && program < processor.getNumPrograms())
        processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
}

} // namespace velloran
