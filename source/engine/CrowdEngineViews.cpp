// The engine's read-only views of its derived settings, for tests, tools and the processor's
// displays. Nothing here runs in the signal path.

#include "CrowdEngine.h"

#include "CrowdEngineImpl.h"

namespace velloran
{

namespace
{
    // Copies the engine's derived settings and running state out of Impl without changing either.
    // The mapped settings are atomics, loaded one by one with relaxed order, so a group of them
    // read during a parameter change can mix old and new values. The people's lanes are plain
    // memory that rendering writes back, so reads of them belong between blocks.
    constexpr auto relaxed = std::memory_order_relaxed;
}

float CrowdEngine::getSampleRate() const noexcept            { return impl->sampleRate.load (relaxed); }
int CrowdEngine::getPopulation() const noexcept              { return impl->population.load (relaxed); }
int CrowdEngine::getPersonSelected() const noexcept          { return impl->personSelected.load (relaxed); }
float CrowdEngine::getWetGain() const noexcept               { return impl->wetGain.load (relaxed); }
float CrowdEngine::getDryGain() const noexcept               { return impl->dryGain.load (relaxed); }
bool CrowdEngine::isSoloOn() const noexcept                  { return impl->solo.load (relaxed) != 0; }
float CrowdEngine::getSpreadAmount() const noexcept          { return impl->spreadAmount.load (relaxed); }
float CrowdEngine::getPitchAllCoefficient() const noexcept   { return impl->pitchAllCoefficient.load (relaxed); }
float CrowdEngine::getActiveLevel() const noexcept           { return impl->activeLevel.load (relaxed); }
float CrowdEngine::getActiveStep() const noexcept            { return impl->activeStep.load (relaxed); }
// A plain int, unlike the atomics above, so it must not be read while the buffers are being
// prepared.
int CrowdEngine::getDryCapacity() const noexcept             { return impl->dryCapacity; }
const RoomReverb& CrowdEngine::getReverb() const noexcept    { return impl->reverb; }

// The channel is not range-checked: it must lie from 0 to maxChannels - 1.
float CrowdEngine::getBassCutCoefficient (int channel) const noexcept
{
    return impl->bassCut[(std::size_t) channel].getCoefficient();
}

int CrowdEngine::getSpreadLength (int section) const noexcept
{
    return impl->spread.getLength (section);
}

// Joins what the mapping last asked for (PersonVoice) with where rendering has got to (the lanes).
// The target and current delay therefore differ until a fade-out reaches the bottom and the kernel
// jumps.
PersonSettings CrowdEngine::getPerson (int index) const noexcept
{
    const auto& person = impl->people[(std::size_t) index];
    PersonSettings settings;
    settings.shiftCoefficient = person.shiftCoefficient.load (relaxed);
    settings.pitchModCoefficient = person.pitchModCoefficient.load (relaxed);
    settings.pitchModDepth = person.pitchModDepth.load (relaxed);
    settings.targetDelay = person.targetDelay.load (relaxed);
    // The lanes keep the delay as a float because the kernel adds modulation to it.
    settings.currentDelay = (int) impl->lanes.currentDelay[(std::size_t) index];
    settings.delayModCoefficient = person.delayModCoefficient.load (relaxed);
    settings.delayModDepth = person.delayModDepth.load (relaxed);
    settings.panLeft = person.panLeft.load (relaxed);
    settings.panRight = person.panRight.load (relaxed);
    settings.gain = person.gain.load (relaxed);
    settings.fadeLevel = impl->lanes.fadeLevel[(std::size_t) index];

    // A Delay Time change waiting for the next block has already started its fade-out.
    settings.fadeStep = person.delayChangePending.load (relaxed) ? -Impl::delayFadeStep : impl->lanes.fadeStep[(std::size_t) index];
    return settings;
}

// Under solo, the kernel stores new shifter state for the selected person only, while both
// modulators advance for everyone below the population.
PersonOscillators CrowdEngine::getPersonOscillators (int index) const noexcept
{
    const auto& lanes = impl->lanes;
    const auto p = (std::size_t) index;
    // Filled by position, so the order must match the fields of PersonOscillators.
    return { lanes.shifterX[p], lanes.shifterY[p], lanes.pitchModX[p], lanes.pitchModY[p], lanes.delayModX[p], lanes.delayModY[p] };
}

} // namespace velloran
