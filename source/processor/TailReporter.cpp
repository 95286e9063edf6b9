#include "TailReporter.h"

#include <cmath>

namespace velloran
{

TailReporter::TailReporter (juce::AudioProcessor& processorToReport, const CrowdEngine& engineToAsk)
    : processor (processorToReport), engine (engineToAsk)
{
}

TailReporter::~TailReporter()
{
    stopTimer();
}

void TailReporter::timerCallback()
{
    if (changed.exchange (false, std::memory_order_acquire))
        update();
}

void TailReporter::update()
{
    changed.store (false, std::memory_order_relaxed);

    const double now = engine.estimateTailSeconds();
    seconds.store (now, std::memory_order_relaxed);

    // Nothing that hosts act on is lost in a small change, and each telling makes a VST2 host
    // refresh its view of the plug-in. An infinite tail differs from every finite one.
    const bool worthTelling = now != toldSeconds
                               && (toldSeconds == 0.0 || ! (std::abs (now - toldSeconds) <= changeWorthTelling * toldSeconds));

    if (! worthTelling)
        return;

    toldSeconds = now;

    // No flag of the framework's says "tail": the VST2 wrapper passes this on as
    // audioMasterUpdateDisplay, after which hosts ask again; the VST3 wrapper passes it on only
    // when a parameter's title changed, and VST3 hosts read getTailSamples when they need it.
    processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withParameterInfoChanged (true));
}

} // namespace velloran
