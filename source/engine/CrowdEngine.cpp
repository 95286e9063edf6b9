#include "CrowdEngine.h"

#include "CrowdEngineImpl.h"
#include "HilbertPair.h"
#include "ParameterMapping.h"
#include "PeakKernel.h"
#include "TailEstimate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace velloran
{

namespace
{
    constexpr auto relaxed = std::memory_order_relaxed;

    /** The crowd is normalised by 5 / sqrt (population); a soloed person gets the full 5. */
    constexpr float crowdGain = 5.0f;

    /** Start phases come from the C library's rand, of which only 15 bits are used. */
    constexpr int randomPhaseMask = 0x7fff;
    constexpr float phasePerRandomStep = 6.2831855f / 32768.0f;

    /** The wobble's oscillator swings a hair beyond ±1; a delay reached with this margin covers it. */
    constexpr float wobbleOvershoot = 1.01f;

    constexpr float notReceived = std::numeric_limits<float>::quiet_NaN();

    float sanitise (float x) noexcept
    {
        // A NaN or infinity from upstream would stay in every recursion it reaches for good.
        return std::isfinite (x) ? x : 0.0f;
    }
}

//==============================================================================
CrowdEngine::Impl::Impl()
{
    for (auto& values : personValues)
        for (auto& value : values)
            value.store (notReceived, relaxed);

    for (auto& value : globalValues)
        value.store (notReceived, relaxed);
}

//==============================================================================
void CrowdEngine::Impl::applyPersonParameter (PersonVoice& person, PersonParameter which, float v, bool startFade) noexcept
{
    const float sr = sampleRate.load (relaxed);

    switch (which)
    {
        case PersonParameter::pitchShift:     person.shiftCoefficient.store (mapping::shiftCoefficient (v, sr), relaxed); break;
        case PersonParameter::pitchModGain:   person.pitchModDepth.store (mapping::pitchWobbleDepth (v), relaxed); break;
        case PersonParameter::pitchModSpeed:  person.pitchModCoefficient.store (mapping::pitchWobbleCoefficient (v, sr), relaxed); break;

        case PersonParameter::delayTime:
            // The target is published before the fade starts, so the end of the fade-out finds it.
            person.targetDelay.store (mapping::delaySamples (v, sr), relaxed);

            if (startFade)
                person.delayChangePending.store (true, std::memory_order_release);

            break;

        case PersonParameter::delayModGain:   person.delayModDepth.store (mapping::delayWobbleDepth (v), relaxed); break;
        case PersonParameter::delayModSpeed:  person.delayModCoefficient.store (mapping::delayWobbleCoefficient (v, sr), relaxed); break;

        case PersonParameter::pan:
            person.panLeft.store (mapping::panLeft (v), relaxed);
            person.panRight.store (mapping::panRight (v), relaxed);
            break;

        case PersonParameter::gain:           person.gain.store (mapping::personGain (v), relaxed); break;
    }

    // Published after the values: a block that sees the new count copies them all again.
    personSettingsVersion.fetch_add (1, std::memory_order_release);
}

void CrowdEngine::Impl::applyGlobalParameter (GlobalParameter which, float v)
{
    const float sr = sampleRate.load (relaxed);

    switch (which)
    {
        case GlobalParameter::population:       population.store (mapping::wholeSetting (v), relaxed); break;
        case GlobalParameter::personSelected:   personSelected.store (mapping::wholeSetting (v), relaxed); break;
        case GlobalParameter::globalWet:        wetGain.store (mapping::mixLevel (v), relaxed); break;
        case GlobalParameter::globalDry:        dryGain.store (mapping::mixLevel (v), relaxed); break;
        case GlobalParameter::solo:             solo.store (mapping::wholeSetting (v), relaxed); break;

        case GlobalParameter::allpassSpread:
            spreadAmount.store (v, relaxed);
            spread.publishDesign (v, sr);
            break;

        case GlobalParameter::pitchAll:         pitchAllCoefficient.store (mapping::pitchAllCoefficient (v, sr), relaxed); break;

        case GlobalParameter::reverbWet:        reverb.setWet (v); break;
        case GlobalParameter::reverbSize:       reverb.setSize (v); break;
        case GlobalParameter::reverbHighCut:    reverb.setHighCut (v); break;
        case GlobalParameter::reverbLowCut:     reverb.setLowCut (v); break;

        case GlobalParameter::active:
        {
            const bool on = mapping::isSwitchedOn (v);

            // The fade-in must start from an empty room, never from an old tail.
            if (on)
                requestReverbReset (reverbSampleRate.load (relaxed));

            activeStep.store (mapping::activeFadeStep (on, sr), relaxed);
            break;
        }

        case GlobalParameter::bassCut:
            for (auto& filter : bassCut)
                filter.setCorner (mapping::bassCutCorner (v));
            break;

        // The window's and the randomiser's settings: nothing in the signal path.
        case GlobalParameter::randLower:
        case GlobalParameter::randUpper:
        case GlobalParameter::axis:
            break;
    }
}

void CrowdEngine::Impl::requestReverbReset (float rate) noexcept
{
    pendingReverbRate.store (rate, relaxed);
    reverbResetPending.store (true, std::memory_order_release);
}

//==============================================================================
/** Maps every rate-dependent value again at the current rate. A Delay Time here moves the
    target only: prepare settles each person at its target right after, with no fade. */
void CrowdEngine::Impl::rederiveRateDependentSettings()
{
    constexpr std::array rateDependent { PersonParameter::pitchShift, PersonParameter::pitchModSpeed,
                                         PersonParameter::delayTime, PersonParameter::delayModSpeed };

    for (std::size_t p = 0; p < people.size(); ++p)
    {
        for (const auto which : rateDependent)
        {
            const float v = personValues[p][(std::size_t) which].load (relaxed);

            if (! std::isnan (v))
                applyPersonParameter (people[p], which, v, false);
        }
    }

    for (const auto which : { GlobalParameter::pitchAll, GlobalParameter::allpassSpread })
    {
        const float v = globalValues[(std::size_t) which].load (relaxed);

        if (! std::isnan (v))
            applyGlobalParameter (which, v);
    }

    // A Plug-in Active fade under way keeps its quarter of a second.
    const float step = activeStep.load (relaxed);

    if (step != 0.0f)
        activeStep.store (std::copysign (mapping::activeFadeStep (true, sampleRate.load (relaxed)), step), relaxed);
}

void CrowdEngine::Impl::settlePeople() noexcept
{
    const auto randomPoint = [] (float& x, float& y)
    {
        const float theta = (float) (std::rand() & randomPhaseMask) * phasePerRandomStep;
        x = std::sin (theta);
        y = std::cos (theta);
    };

    for (std::size_t p = 0; p < people.size(); ++p)
    {
        randomPoint (lanes.shifterX[p], lanes.shifterY[p]);
        randomPoint (lanes.pitchModX[p], lanes.pitchModY[p]);
        randomPoint (lanes.delayModX[p], lanes.delayModY[p]);
        lanes.currentDelay[p] = (float) people[p].targetDelay.load (relaxed);
        lanes.fadeLevel[p] = 1.0f;
        lanes.fadeStep[p] = 0.0f;
        people[p].delayChangePending.store (false, relaxed);
    }

    // The next block copies every setting afresh and works its runs out again.
    settingsTaken = false;
    runLengthPopulation = -1;
}

void CrowdEngine::Impl::setHilbertRate (float rate) noexcept
{
    HilbertPair pair;
    pair.setSampleRate (rate);

    for (int stage = 0; stage < HilbertLanes::numStages; ++stage)
    {
        const float a = pair.getCoefficient (stage);
        const float b = pair.getCoefficient (stage + HilbertPair::sectionsPerChain);
        hilbert.coefficients[(std::size_t) stage] = { a, b, a, b };
    }
}

void CrowdEngine::Impl::ensureDryCapacity (int capacity)
{
    if (capacity <= dryCapacity)
        return;

    for (auto& buffer : dry)
        buffer.assign ((std::size_t) capacity, 0.0f);

    dryCapacity = capacity;
}

/** Input samples of exact silence it takes for the ring to hold nothing else: a ring's length
    after the Hilbert pairs' slowest stage (about 5.4 Hz, a time constant of rate / 34 samples)
    has died away by 25 time constants. */
int CrowdEngine::Impl::silenceNeeded (float rate) noexcept
{
    return AnalyticDelayLine::ringSize + (int) std::min (25.0f * rate / 34.0f, 1.0e7f);
}

//==============================================================================
/** Returns true when an output sample reached full scale. */
bool CrowdEngine::Impl::render (float* const* inputs, float* const* outputs, int numInputs, int numOutputs, int numSamples)
{
    const int nIn = std::min (numInputs, maxChannels);
    const int nOut = std::min (numOutputs, maxChannels);

    if (numSamples <= 0 || nIn < 1 || nOut < 1)
        return false;

    if (reverbResetPending.exchange (false, std::memory_order_acquire))
        resetReverb (pendingReverbRate.load (relaxed));

    spread.adoptNewestDesign();
    takeSettings();

    const float blockGain = getBlockGain();

    ensureDryCapacity (numSamples);

    float loudest = 0.0f;

    for (std::size_t c = 0; c < (std::size_t) nIn; ++c)
    {
        std::copy (inputs[c], inputs[c] + numSamples, dry[c].begin());
        loudest = std::max (loudest, largestMagnitude (inputs[c], numSamples));
    }

    silentSamples = loudest == 0.0f ? std::min (silentSamples + numSamples, silenceThatEmptiesTheRing) : 0;

    // The Plug-in Active fade is worked out ahead: the spread stage runs while the level is
    // above zero, and a fade-out that ends inside the block resets the engine right there.
    const float startStep = activeStep.load (relaxed);
    const float startLevel = activeLevel.load (relaxed);
    float level = startLevel;
    float step = startStep;
    const int resetAt = findFadeOutEnd (level, step, numSamples);
    const bool spreadWanted = spreadAmount.load (relaxed) > 0.0f;
    const bool runningBeforeReset = startLevel > 0.0f || startStep > 0.0f;

    // Switched off for the whole block, with nothing but silence in the ring: the crowd
    // cannot be heard, so nobody reads the ring. Everything else keeps moving as usual, so
    // switching on again sounds exactly as it would have.
    const bool unheard = startLevel == 0.0f && startStep == 0.0f && silentSamples >= silenceThatEmptiesTheRing;

    renderSegment (outputs, nIn, nOut, 0, resetAt, spreadWanted && runningBeforeReset, blockGain, unheard);

    if (resetAt < numSamples)
    {
        reset();
        renderSegment (outputs, nIn, nOut, resetAt, numSamples, false, blockGain, unheard);
    }

    activeLevel.store (level, relaxed);

    // A step set by another thread during the block stays for the next one.
    if (step != startStep)
    {
        float expected = startStep;
        activeStep.compare_exchange_strong (expected, step, relaxed);
    }

    // A block gain of 0 silences the crowd, the room's input, and the room's output with it.
    if (level > 0.0f)
    {
        if (blockGain == 0.0f)
            reverb.passSilence (outputs, numSamples, nOut);
        else
            reverb.process (outputs, outputs, numSamples, blockGain, nOut);
    }

    const float dryLevel = dryGain.load (relaxed);
    float peak = 0.0f;

    for (int j = 0; j < nOut; ++j)
    {
        const float* dryChannel = dry[(std::size_t) std::min (j, nIn - 1)].data();
        float* out = outputs[j];

        if (level < 1.0f)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const float sample = dryChannel[i] * dryLevel + out[i];
                out[i] = (1.0f - level) * dryChannel[i] + level * sample;
            }
        }
        else
        {
            for (int i = 0; i < numSamples; ++i)
                out[i] = dryChannel[i] * dryLevel + out[i];
        }

        peak = std::max (peak, largestMagnitude (out, numSamples));
    }

    return peak >= 1.0f;
}

/** Samples start ... end - 1 of every processed channel: the input (or the spread stage's
    output) in, the crowd out. */
void CrowdEngine::Impl::renderSegment (float* const* outputs, int numInputs, int numOutputs, int start, int end,
                                       bool spreadOn, float blockGain, bool unheard) noexcept
{
    if (start >= end)
        return;

    for (int j = 0; j < numOutputs; ++j)
    {
        const float* in = dry[(std::size_t) std::min (j, numInputs - 1)].data();
        float* out = outputs[j];

        for (int i = start; i < end; ++i)
            out[i] = sanitise (in[i]);

        if (spreadOn)
            spread.process (j, out + start, end - start);
    }

    CrowdSegment segment;
    segment.channels = outputs;
    segment.numChannels = numOutputs;
    segment.population = population.load (relaxed);
    segment.soloOn = solo.load (relaxed) != 0;
    segment.selected = personSelected.load (relaxed);
    segment.pitchAll = pitchAllCoefficient.load (relaxed);
    segment.blockGain = blockGain;
    segment.writeIndex = &writeIndex;
    segment.people = &lanes;
    segment.ring = &ring;
    segment.hilbert = &hilbert;
    segment.bassCut = bassCut.data();
    segment.scratch = &scratch;
    segment.unheard = unheard;

    segment.start = start;
    segment.end = end;
    segment.runLength = exactRunLength (segment.population);
    renderCrowdSegment (segment);
}

/** Copies into the lanes what the mapping has published; a Delay Time change that arrived
    since the last block starts its fade-out here. */
void CrowdEngine::Impl::takeSettings() noexcept
{
    // Most blocks bring no change to anyone: then the lanes hold what they would copy.
    const auto version = personSettingsVersion.load (std::memory_order_acquire);

    if (settingsTaken && version == takenSettingsVersion)
        return;

    settingsTaken = true;
    takenSettingsVersion = version;
    runLengthPopulation = -1;

    for (std::size_t p = 0; p < people.size(); ++p)
    {
        auto& person = people[p];

        // The flag is read first: the target published before it is then the one seen.
        if (person.delayChangePending.load (relaxed) && person.delayChangePending.exchange (false, std::memory_order_acquire))
            lanes.fadeStep[p] = -delayFadeStep;

        lanes.shiftCoefficient[p] = person.shiftCoefficient.load (relaxed);
        lanes.pitchModCoefficient[p] = person.pitchModCoefficient.load (relaxed);
        lanes.pitchModDepth[p] = person.pitchModDepth.load (relaxed);
        lanes.delayModCoefficient[p] = person.delayModCoefficient.load (relaxed);
        lanes.delayModDepth[p] = person.delayModDepth.load (relaxed);
        lanes.targetDelay[p] = (float) person.targetDelay.load (relaxed);
        lanes.panLeft[p] = person.panLeft.load (relaxed);
        lanes.panRight[p] = person.panRight.load (relaxed);
        lanes.gain[p] = person.gain.load (relaxed);
    }
}

void CrowdEngine::Impl::reset() noexcept
{
    ring.clear();
    spread.clear();
    hilbert.clear();
    resetReverb (reverbSampleRate.load (relaxed));
}

/** The reverb's cuts and decay depend on its own rate and line lengths, so they are mapped
    again whenever a reset brings it a new rate. */
void CrowdEngine::Impl::resetReverb (float rate) noexcept
{
    const bool rateChanged = rate != reverb.getSampleRate();
    reverb.setSampleRate (rate);
    reverb.reset();

    if (! rateChanged)
        return;

    const auto reapply = [this] (GlobalParameter which, void (RoomReverb::* setter) (float) noexcept)
    {
        const float v = globalValues[(std::size_t) which].load (relaxed);

        if (! std::isnan (v))
            (reverb.*setter) (v);
    };

    reapply (GlobalParameter::reverbSize, &RoomReverb::setSize);
    reapply (GlobalParameter::reverbHighCut, &RoomReverb::setHighCut);
    reapply (GlobalParameter::reverbLowCut, &RoomReverb::setLowCut);
}

/** longestExactRun for this population, worked out again only when the settings or the
    population changed since. In between, a person's delay only moves from where it was to its
    target (the end of a fade-out), and both are in the reach already. */
int CrowdEngine::Impl::exactRunLength (int populationNow) noexcept
{
    if (populationNow != runLengthPopulation)
    {
        runLength = longestExactRun (populationNow);
        runLengthPopulation = populationNow;
    }

    return runLength;
}

/** The kernel writes a run's analytic signal ahead of its people. That is exact while no
    one reads a ring position the run overwrites: the run must stay within the ring minus
    the longest delay anyone can reach in it. Usually that is far more than a run; delays
    near the ring's length (rates from about 96 kHz up) take shorter runs, down to one
    sample at a time. */
int CrowdEngine::Impl::longestExactRun (int populationNow) const noexcept
{
    const int count = std::clamp (populationNow, 0, numPeople);
    float longest = 0.0f;

    for (std::size_t p = 0; p < (std::size_t) count; ++p)
    {
        const float reach = std::max (lanes.currentDelay[p], lanes.targetDelay[p]) + std::abs (lanes.delayModDepth[p]) * wobbleOvershoot + 2.0f;
        longest = std::max (longest, reach);
    }

    const float room = (float) AnalyticDelayLine::ringSize + 1.0f - longest;
    return (int) std::clamp (room, 1.0f, (float) CrowdScratch::maxRun);
}

/** The first sample at which a Plug-in Active fade-out ends (and the engine resets), or
    numSamples; level and step come back as they stand at the end of the block. */
int CrowdEngine::Impl::findFadeOutEnd (float& level, float& step, int numSamples) noexcept
{
    int resetAt = numSamples;

    for (int i = 0; i < numSamples && step != 0.0f; ++i)
    {
        level += step;

        if (! (level > 0.0f))
        {
            level = 0.0f;
            step = 0.0f;
            resetAt = i;
        }
        else if (level >= 1.0f)
        {
            level = 1.0f;
            step = 0.0f;
        }
    }

    return resetAt;
}

//==============================================================================
/** The crowd's normalisation times its level, for the whole block. Population 0 has no
    finite normalisation; its crowd (and the room's input) is silent. */
float CrowdEngine::Impl::getBlockGain() const noexcept
{
    const int count = population.load (relaxed);
    float gain = 0.0f;

    if (solo.load (relaxed) != 0)
        gain = crowdGain;
    else if (count > 0)
        gain = crowdGain / std::sqrt ((float) count);

    return gain * wetGain.load (relaxed);
}

/** Whether a person is rendered at all: within the population, and the selected one while
    solo is on. */
bool CrowdEngine::Impl::isHeard (int person) const noexcept
{
    const int count = std::clamp (population.load (relaxed), 0, numPeople);
    return person < count && (solo.load (relaxed) == 0 || person == personSelected.load (relaxed));
}

TailSettings CrowdEngine::Impl::getTailSettings() const noexcept
{
    TailSettings settings;
    const float rate = sampleRate.load (relaxed);
    const float blockGain = getBlockGain();
    settings.sampleRate = rate;
    settings.active = globalValues[(std::size_t) GlobalParameter::active].load (relaxed) != 0.0f;
    settings.dryGain = dryGain.load (relaxed);

    for (int p = 0; p < numPeople; ++p)
    {
        if (! isHeard (p))
            continue;

        const auto& person = people[(std::size_t) p];
        auto& voice = settings.voices[(std::size_t) settings.numVoices++];
        const float wobble = std::abs (person.delayModDepth.load (relaxed));
        voice.latestDelay = (float) person.targetDelay.load (relaxed) + wobble * wobbleOvershoot;
        voice.wobbles = wobble > 0.0f;
        voice.levelLeft = blockGain * person.gain.load (relaxed) * person.panLeft.load (relaxed);
        voice.levelRight = blockGain * person.gain.load (relaxed) * person.panRight.load (relaxed);

        // The shift swings by the pitch wobble's depth around the person's and everyone's.
        const float shift = person.shiftCoefficient.load (relaxed) + pitchAllCoefficient.load (relaxed);
        voice.largestTurn = mapping::turnOfCoefficient (std::abs (shift) + std::abs (person.pitchModDepth.load (relaxed)));
    }

    settings.spreadOn = spreadAmount.load (relaxed) > 0.0f;

    if (settings.spreadOn)
        settings.spreadLengths = SpreadStage::lengthsFor (spreadAmount.load (relaxed), rate);

    settings.bassCutCoefficient = bassCut[0].getCoefficient();

    settings.roomLevel = reverb.getWetGain() * blockGain;
    settings.roomHighCutPole = reverb.getHighCutPole();
    settings.roomLowCutPole = reverb.getLowCutPole();
    settings.roomDecayPerSample = reverb.getDecayPerSample();

    for (int line = 0; line < RoomReverb::numLines; ++line)
        settings.roomLineLengths[(std::size_t) line] = reverb.getLineLength (line);

    return settings;
}

//==============================================================================
CrowdEngine::CrowdEngine()
    : impl (std::make_unique<Impl>())
{
    allocateDryCopy (initialDryCapacity);
}

CrowdEngine::~CrowdEngine() = default;

void CrowdEngine::applyGlobal (GlobalParameter which, float plainValue)
{
    // A NaN or infinity maps to nothing sensible (a NaN population would truncate to INT_MIN):
    // the setting keeps what it had.
    if (! std::isfinite (plainValue) || (int) which < 0 || (int) which >= numGlobalParameters)
        return;

    impl->globalValues[(std::size_t) which].store (plainValue, relaxed);
    impl->applyGlobalParameter (which, plainValue);
}

void CrowdEngine::applyPerson (int person, PersonParameter which, float plainValue)
{
    if (! std::isfinite (plainValue) || person < 0 || person >= numPeople
        || (int) which < 0 || (int) which >= numPersonParameters)
        return;

    impl->personValues[(std::size_t) person][(std::size_t) which].store (plainValue, relaxed);
    impl->applyPersonParameter (impl->people[(std::size_t) person], which, plainValue, true);
}

void CrowdEngine::prepare (float sampleRate, float reverbSampleRate)
{
    impl->sampleRate.store (sampleRate, relaxed);
    impl->reverbSampleRate.store (reverbSampleRate, relaxed);

    // Before the people settle, so that each one starts at its new target with no fade. The
    // spread sections get room for this rate's longest lengths first, and the design mapped
    // here is taken over at once: nothing renders during prepare.
    impl->spread.reserve (sampleRate);
    impl->rederiveRateDependentSettings();
    impl->spread.adoptNewestDesign();

    for (auto& filter : impl->bassCut)
        filter.setSampleRate (sampleRate);

    impl->setHilbertRate (sampleRate);

    impl->writeIndex = 0;
    impl->silenceThatEmptiesTheRing = Impl::silenceNeeded (sampleRate);
    impl->silentSamples = 0;
    impl->settlePeople();

    // The reset below gives the reverb its rate; an earlier request has nothing left to do.
    impl->reverbResetPending.store (false, relaxed);
    impl->reset();
}

void CrowdEngine::reset()
{
    impl->reset();
}

void CrowdEngine::render (float* const* inputs, float* const* outputs, int numInputs, int numOutputs, int numSamples)
{
    if (impl->render (inputs, outputs, numInputs, numOutputs, numSamples))
        clipLevel.store (1.0f, relaxed);
}

TailSettings CrowdEngine::getTailSettings() const noexcept
{
    return impl->getTailSettings();
}

double CrowdEngine::estimateTailSeconds() const
{
    return velloran::estimateTailSeconds (impl->getTailSettings());
}

void CrowdEngine::requestReverbReset (float reverbSampleRate)
{
    impl->requestReverbReset (reverbSampleRate);
}

void CrowdEngine::allocateDryCopy (int capacity)
{
    impl->ensureDryCapacity (capacity);
}

void CrowdEngine::releaseBuffers()
{
    for (auto& buffer : impl->dry)
        std::vector<float>().swap (buffer);

    impl->dryCapacity = 0;
}

} // namespace velloran
