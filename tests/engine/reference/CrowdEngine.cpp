#include "CrowdEngine.h"

#include "AnalyticDelayLine.h"
#include "BassCutFilter.h"
#include "HilbertPair.h"
#include "RoomReverb.h"
#include "SpreadAllpass.h"
#include "SpreadDesignMailbox.h"
#include "SquareFracRandom.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace velloran::reference
{

namespace
{
    constexpr auto relaxed = std::memory_order_relaxed;

    constexpr int ringMask = AnalyticDelayLine::indexMask;

    /** Added where a decaying recursion would otherwise sink into denormal numbers. */
    constexpr float denormalGuard = 1.0e-10f;

    /** A delay change fades the person out and back in over 5000 rendered samples each way. */
    constexpr float delayFadeStep = 0.0002f;

    /** Plug-in Active fades over a quarter of a second: a step of 4 / sample rate. */
    constexpr float activeFadeRate = 4.0f;

    /** The crowd is normalised by 5 / sqrt (population); a soloed person gets the full 5. */
    constexpr float crowdGain = 5.0f;

    constexpr float initialSampleRate = 44100.0f;

    /** Start phases come from the C library's rand, of which only 15 bits are used. */
    constexpr int randomPhaseMask = 0x7fff;
    constexpr float phasePerRandomStep = 6.2831855f / 32768.0f;

    float sanitise (float x) noexcept
    {
        // A NaN or infinity from upstream would stay in every recursion it reaches for good.
        return std::isfinite (x) ? x : 0.0f;
    }

    /** Population, selected person and solo are read by truncating their value. The parameter
        range keeps it small; the clamp only keeps a wild value from overflowing the conversion. */
    int truncateSetting (float v) noexcept
    {
        constexpr float limit = 1.0e6f;
        return (int) std::clamp (v, -limit, limit);
    }

    /** Constant-power-like pan curve, folded so that g (1) is the peak. */
    float panCurve (float u) noexcept
    {
        if (u > 1.0f)
            u = 2.0f - u;

        return 1.5f * u - 0.5f * u * u * u;
    }

    /** An oscillator of the kind render runs turns by 2θ per sample for coefficient 2·sin θ. */
    float oscillatorCoefficient (float radiansPerSample) noexcept
    {
        return 2.0f * std::sin (radiansPerSample);
    }

    //==============================================================================
    enum class PersonParameter
    {
        pitchShift,
        pitchModGain,
        pitchModSpeed,
        delayTime,
        delayModGain,
        delayModSpeed,
        pan,
        gain
    };

    constexpr int numPersonParameters = 8;

    constexpr std::array<std::pair<std::string_view, PersonParameter>, numPersonParameters> personParameterIds {{
        { "parPitchShift",    PersonParameter::pitchShift },
        { "parPitchModGain",  PersonParameter::pitchModGain },
        { "parPitchModSpeed", PersonParameter::pitchModSpeed },
        { "parDelayTime",     PersonParameter::delayTime },
        { "parDelayModGain",  PersonParameter::delayModGain },
        { "parDelayModSpeed", PersonParameter::delayModSpeed },
        { "parPan",           PersonParameter::pan },
        { "parGain",          PersonParameter::gain }
    }};

    /** Global parameters with an engine effect; Rand Lower, Rand Upper and Axis have none. */
    enum class GlobalParameter
    {
        population,
        personSelected,
        globalWet,
        globalDry,
        solo,
        allpassSpread,
        pitchAll,
        reverbWet,
        reverbSize,
        reverbHighCut,
        reverbLowCut,
        active,
        bassCut
    };

    constexpr int numGlobalParameters = 13;

    constexpr std::array<std::pair<std::string_view, GlobalParameter>, numGlobalParameters> globalParameterIds {{
        { "parPopulation",     GlobalParameter::population },
        { "parPersonSelected", GlobalParameter::personSelected },
        { "parGlobalWet",      GlobalParameter::globalWet },
        { "parGlobalDry",      GlobalParameter::globalDry },
        { "parSolo",           GlobalParameter::solo },
        { "parAllpassSpread",  GlobalParameter::allpassSpread },
        { "parPitchAll",       GlobalParameter::pitchAll },
        { "parReverbWet",      GlobalParameter::reverbWet },
        { "parReverbSize",     GlobalParameter::reverbSize },
        { "parReverbHighCut",  GlobalParameter::reverbHighCut },
        { "parReverbLowCut",   GlobalParameter::reverbLowCut },
        { "parActive",         GlobalParameter::active },
        { "parBassCut",        GlobalParameter::bassCut }
    }};

    template <typename Enum, std::size_t size>
    const Enum* findParameter (const std::array<std::pair<std::string_view, Enum>, size>& table, std::string_view id) noexcept
    {
        for (const auto& entry : table)
            if (entry.first == id)
                return &entry.second;

        return nullptr;
    }

    /** The person index of a per-person ID ("P12" before the first underscore), or -1. */
    int decodePersonIndex (std::string_view prefix) noexcept
    {
        char digits[16] {};
        std::size_t numDigits = 0;

        for (const auto c : prefix)
        {
            if (c == 'P')
                continue;

            if (numDigits == sizeof (digits))
                return -1;

            digits[numDigits++] = c;
        }

        int index = -1;
        const auto [end, error] = std::from_chars (digits, digits + numDigits, index);

        if (error != std::errc() || end != digits + numDigits)
            return -1;

        return index;
    }

    constexpr float notReceived = std::numeric_limits<float>::quiet_NaN();
}

//==============================================================================
/** One person's settings (written by the mapping, read by render) and running state (touched
    only by render and prepare). */
struct PersonVoice
{
    std::atomic<float> shiftCoefficient { 0.0f };
    std::atomic<float> pitchModCoefficient { 0.0f };
    std::atomic<float> pitchModDepth { 0.0f };
    std::atomic<int> targetDelay { 0 };
    std::atomic<float> delayModCoefficient { 0.0f };
    std::atomic<float> delayModDepth { 0.0f };
    std::atomic<float> panLeft { 0.0f };
    std::atomic<float> panRight { 0.0f };
    std::atomic<float> gain { 0.0f };
    std::atomic<float> fadeStep { 0.0f };

    int currentDelay = 0;
    int readIndex = 0;
    float readFraction = 0.0f;
    float fadeLevel = 1.0f;
    float shifterX = 0.0f, shifterY = 0.0f;
    float pitchModX = 0.0f, pitchModY = 0.0f;
    float delayModX = 0.0f, delayModY = 0.0f;
};

//==============================================================================
struct CrowdEngine::Impl
{
    Impl()
    {
        reserveSpread (initialSampleRate);

        for (auto& values : personValues)
            for (auto& value : values)
                value.store (notReceived, relaxed);

        for (auto& value : globalValues)
            value.store (notReceived, relaxed);
    }

    //==============================================================================
    void applyPersonParameter (PersonVoice& person, PersonParameter which, float v, bool startFade) noexcept
    {
        const float sr = sampleRate.load (relaxed);

        switch (which)
        {
            case PersonParameter::pitchShift:
                // ±80 Hz; the constant is 160π.
                person.shiftCoefficient.store (oscillatorCoefficient ((v - 0.5f) * 502.65485f / sr), relaxed);
                break;

            case PersonParameter::pitchModGain:
                person.pitchModDepth.store (0.01f * v, relaxed);
                break;

            case PersonParameter::pitchModSpeed:
                // 2.6·v³ + 0.2 Hz.
                person.pitchModCoefficient.store (oscillatorCoefficient ((8.1681404f * v * v * v + 0.62831855f) / sr), relaxed);
                break;

            case PersonParameter::delayTime:
                // Up to a third of a second. The target is published before the fade starts, so
                // the end of the fade-out finds it.
                person.targetDelay.store ((int) (v * 0.3333333f * sr), relaxed);

                if (startFade)
                    person.fadeStep.store (-delayFadeStep, std::memory_order_release);

                break;

            case PersonParameter::delayModGain:
                // The same number of samples at every rate.
                person.delayModDepth.store (550.0f * v, relaxed);
                break;

            case PersonParameter::delayModSpeed:
                // 2·v⁴ + 0.1 Hz.
                person.delayModCoefficient.store (oscillatorCoefficient ((6.2831855f * v * v * v * v + 0.31415927f) / sr), relaxed);
                break;

            case PersonParameter::pan:
                person.panLeft.store (panCurve (v + 1.0f), relaxed);
                person.panRight.store (panCurve (v), relaxed);
                break;

            case PersonParameter::gain:
                person.gain.store (0.4f * v + 0.1f, relaxed);
                break;
        }
    }

    void applyGlobalParameter (GlobalParameter which, float v)
    {
        const float sr = sampleRate.load (relaxed);

        switch (which)
        {
            case GlobalParameter::population:       population.store (truncateSetting (v), relaxed); break;
            case GlobalParameter::personSelected:   personSelected.store (truncateSetting (v), relaxed); break;
            case GlobalParameter::globalWet:        wetGain.store (4.0f * v * v, relaxed); break;
            case GlobalParameter::globalDry:        dryGain.store (4.0f * v * v, relaxed); break;
            case GlobalParameter::solo:             solo.store (truncateSetting (v), relaxed); break;

            case GlobalParameter::allpassSpread:
                spreadAmount.store (v, relaxed);
                setSpread (v);
                break;

            case GlobalParameter::pitchAll:
                // ±440 Hz for everyone; the constant is 880π.
                pitchAllCoefficient.store (oscillatorCoefficient ((v - 0.5f) * 2764.6016f / sr), relaxed);
                break;

            case GlobalParameter::reverbWet:        reverb.setWet (v); break;
            case GlobalParameter::reverbSize:       reverb.setSize (v); break;
            case GlobalParameter::reverbHighCut:    reverb.setHighCut (v); break;
            case GlobalParameter::reverbLowCut:     reverb.setLowCut (v); break;

            case GlobalParameter::active:
                if (v == 0.0f)
                {
                    activeStep.store (-activeFadeRate / sr, relaxed);
                }
                else
                {
                    // The fade-in must start from an empty room, never from an old tail.
                    requestReverbReset (reverbSampleRate.load (relaxed));
                    activeStep.store (activeFadeRate / sr, relaxed);
                }
                break;

            case GlobalParameter::bassCut:
                for (auto& filter : bassCut)
                    filter.setCorner (v == 0.0f ? BassCutFilter::lowCorner : BassCutFilter::highCorner);
                break;
        }
    }

    /** Derives the sixteen section lengths on the calling thread and hands them to the audio
        thread, which adopts them at the start of its next block. Neither side waits. */
    void setSpread (float amount) noexcept
    {
        // Seeded afresh every time, so a generator of its own gives the same lengths.
        SquareFracRandom random;
        const auto primes = drawSpreadPrimes (amount, random);
        const float sr = sampleRate.load (relaxed);
        SpreadLengths lengths {};

        for (std::size_t i = 0; i < spread.size(); ++i)
            lengths[i] = spreadLengthForPrime (primes[i], sr);

        spreadDesigns.publish (lengths);
    }

    /** Runs on the audio thread between blocks (or in prepare): takes the newest design, if any
        arrived since the last one, and restarts every section from silence with it. */
    void adoptSpreadDesign() noexcept
    {
        const auto newest = spreadDesigns.newest();

        if (newest == adoptedSpreadDesign)
            return;

        SpreadLengths lengths {};

        if (! spreadDesigns.read (newest, lengths))
            return;

        for (std::size_t i = 0; i < spread.size(); ++i)
            spread[i].setLength (lengths[i]);

        adoptedSpreadDesign = newest;
    }

    /** Sizes every section for the longest length this rate allows (not on the audio thread). */
    void reserveSpread (float rate)
    {
        const int longest = longestSpreadLength (rate);

        for (auto& section : spread)
            section.reserve (longest);
    }

    int getSpreadLength (int section) const noexcept
    {
        const auto newest = spreadDesigns.newest();
        SpreadLengths lengths {};

        if (newest != adoptedSpreadDesign && spreadDesigns.read (newest, lengths))
            return lengths[(std::size_t) section];

        return spread[(std::size_t) section].getLength();
    }

    void requestReverbReset (float rate) noexcept
    {
        pendingReverbRate.store (rate, relaxed);
        reverbResetPending.store (true, std::memory_order_release);
    }

    //==============================================================================
    /** Maps every rate-dependent value again at the current rate. A Delay Time here moves the
        target only: prepare settles each person at its target right after, with no fade. */
    void rederiveRateDependentSettings()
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
            activeStep.store (std::copysign (activeFadeRate / sampleRate.load (relaxed), step), relaxed);
    }

    /** The reverb's cuts and decay depend on its own rate and line lengths, so they are mapped
        again whenever a reset brings it a new rate. */
    void resetReverb (float rate) noexcept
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

    void settlePeople() noexcept
    {
        const auto randomPoint = [] (float& x, float& y)
        {
            const float theta = (float) (std::rand() & randomPhaseMask) * phasePerRandomStep;
            x = std::sin (theta);
            y = std::cos (theta);
        };

        for (auto& person : people)
        {
            randomPoint (person.shifterX, person.shifterY);
            randomPoint (person.pitchModX, person.pitchModY);
            randomPoint (person.delayModX, person.delayModY);
            person.currentDelay = person.targetDelay.load (relaxed);
            person.fadeLevel = 1.0f;
            person.fadeStep.store (0.0f, relaxed);
            person.readIndex = 0;
        }
    }

    void reset() noexcept
    {
        for (auto& line : delayLines)
            line.clear();

        for (auto& section : spread)
            section.clear();

        for (auto& hilbert : hilberts)
            hilbert.clear();

        resetReverb (reverbSampleRate.load (relaxed));
    }

    void ensureDryCapacity (int capacity)
    {
        if (capacity <= dryCapacity)
            return;

        for (auto& buffer : dry)
            buffer.assign ((std::size_t) capacity, 0.0f);

        dryCapacity = capacity;
    }

    //==============================================================================
    /** The people of one sample, summed into out[0 .. numChannels - 1]. */
    template <int numChannels>
    void renderPeople (std::array<float, maxChannels>& out) noexcept
    {
        const int count = std::clamp (population.load (relaxed), 0, numPeople);
        const bool soloOn = solo.load (relaxed) != 0;
        const int selected = personSelected.load (relaxed);
        const float pitchAll = pitchAllCoefficient.load (relaxed);

        std::array<const float*, maxChannels> ringA {}, ringB {};

        for (std::size_t j = 0; j < (std::size_t) numChannels; ++j)
        {
            ringA[j] = delayLines[j].getA();
            ringB[j] = delayLines[j].getB();
        }

        for (int p = 0; p < count; ++p)
        {
            auto& person = people[(std::size_t) p];

            // Every person below the population moves its read position, soloed or not.
            const float delayK = person.delayModCoefficient.load (relaxed);
            person.delayModX -= delayK * person.delayModY;
            person.delayModY += delayK * person.delayModX;

            const float pitchK = person.pitchModCoefficient.load (relaxed);
            person.pitchModX -= pitchK * person.pitchModY;
            person.pitchModY += pitchK * person.pitchModX;

            const float delay = std::max (1.0f, person.delayModX * person.delayModDepth.load (relaxed) + (float) person.currentDelay);
            const auto whole = (int) delay;
            person.readFraction = delay - (float) whole;
            person.readIndex = (writeIndex - whole) & ringMask;

            // A person silenced by solo stands still: no shift, no fade.
            if (soloOn && p != selected)
                continue;

            const float k = person.pitchModX * person.pitchModDepth.load (relaxed)
                          + person.shiftCoefficient.load (relaxed) + pitchAll;
            person.shifterX -= k * person.shifterY;
            person.shifterY += k * person.shifterX;

            const float level = person.gain.load (relaxed) * person.fadeLevel;
            const auto r = (std::size_t) person.readIndex;
            const float x = person.shifterX;
            const float y = person.shifterY;
            const float fraction = person.readFraction;
            const float pans[maxChannels] { person.panLeft.load (relaxed), person.panRight.load (relaxed) };

            // Weight 1 - fraction on r + 1 and fraction on r: the person hears delay - 1
            // samples back, and a delay of 1 hears the sample just written.
            for (std::size_t j = 0; j < (std::size_t) numChannels; ++j)
            {
                const float u = x * ringA[j][r + 1] + y * ringB[j][r + 1];
                const float v = x * ringA[j][r] + y * ringB[j][r];
                out[j] += (u + (v - u) * fraction) * pans[j] * level;
            }

            advanceDelayFade (person);
        }
    }

    void advanceDelayFade (PersonVoice& person) noexcept
    {
        float step = person.fadeStep.load (std::memory_order_acquire);

        if (step == 0.0f)
            return;

        person.fadeLevel += step;

        if (person.fadeLevel < 0.0f)
        {
            // The jump happens at (nearly) zero level; the level rises from where it is.
            person.currentDelay = person.targetDelay.load (relaxed);
            person.fadeStep.compare_exchange_strong (step, delayFadeStep, relaxed);
        }
        else if (person.fadeLevel > 1.0f)
        {
            person.fadeLevel = 1.0f;

            // A delay change that slipped in while the old one was taking effect starts its own
            // fade instead of being lost; a change landing right now keeps its step.
            const float next = person.targetDelay.load (relaxed) != person.currentDelay ? -delayFadeStep : 0.0f;
            person.fadeStep.compare_exchange_strong (step, next, relaxed);
        }
    }

    template <int numChannels>
    void renderSamples (float* const* outputs, int numInputs, int numSamples, float blockGain, float& level) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            float step = activeStep.load (relaxed);

            if (step != 0.0f)
            {
                level += step;

                if (! (level > 0.0f))
                {
                    level = 0.0f;
                    reset();
                    activeStep.compare_exchange_strong (step, 0.0f, relaxed);
                }
                else if (level >= 1.0f)
                {
                    level = 1.0f;
                    activeStep.compare_exchange_strong (step, 0.0f, relaxed);
                }
            }

            std::array<float, maxChannels> x {};

            for (std::size_t j = 0; j < (std::size_t) numChannels; ++j)
                x[j] = sanitise (dry[(std::size_t) std::min ((int) j, numInputs - 1)][(std::size_t) i]);

            if (spreadAmount.load (relaxed) > 0.0f && level > 0.0f)
                for (std::size_t j = 0; j < (std::size_t) numChannels; ++j)
                    for (std::size_t s = 0; s < spreadSectionsPerChannel; ++s)
                        x[j] = spread[j * spreadSectionsPerChannel + s].step (x[j]) + denormalGuard;

            for (std::size_t j = 0; j < (std::size_t) numChannels; ++j)
            {
                const auto [a, b] = hilberts[j].process (x[j] + denormalGuard);
                delayLines[j].write (writeIndex, a, b);
            }

            if (writeIndex == 0)
                for (std::size_t j = 0; j < (std::size_t) numChannels; ++j)
                    delayLines[j].mirrorGuard();

            std::array<float, maxChannels> out {};
            renderPeople<numChannels> (out);

            for (std::size_t j = 0; j < (std::size_t) numChannels; ++j)
                outputs[j][i] = bassCut[j].process (out[j]) * blockGain;

            writeIndex = (writeIndex + 1) & ringMask;
        }
    }

    /** Returns true when an output sample reached full scale. */
    bool render (float* const* inputs, float* const* outputs, int numInputs, int numOutputs, int numSamples)
    {
        const int nIn = std::min (numInputs, maxChannels);
        const int nOut = std::min (numOutputs, maxChannels);

        if (numSamples <= 0 || nIn < 1 || nOut < 1)
            return false;

        if (reverbResetPending.exchange (false, std::memory_order_acquire))
            resetReverb (pendingReverbRate.load (relaxed));

        adoptSpreadDesign();

        // Population 0 has no finite normalisation; its crowd (and the room's input) is silent.
        const int count = population.load (relaxed);
        float blockGain = 0.0f;

        if (solo.load (relaxed) != 0)
            blockGain = crowdGain;
        else if (count > 0)
            blockGain = crowdGain / std::sqrt ((float) count);

        blockGain *= wetGain.load (relaxed);

        ensureDryCapacity (numSamples);

        for (std::size_t c = 0; c < (std::size_t) nIn; ++c)
            std::copy (inputs[c], inputs[c] + numSamples, dry[c].begin());

        float level = activeLevel.load (relaxed);

        if (nOut == 1)
            renderSamples<1> (outputs, nIn, numSamples, blockGain, level);
        else
            renderSamples<2> (outputs, nIn, numSamples, blockGain, level);

        activeLevel.store (level, relaxed);

        if (level > 0.0f)
            reverb.process (outputs, outputs, numSamples, blockGain, nOut);

        const float dryLevel = dryGain.load (relaxed);
        bool clipped = false;

        for (int j = 0; j < nOut; ++j)
        {
            const float* dryChannel = dry[(std::size_t) std::min (j, nIn - 1)].data();
            float* out = outputs[j];

            for (int i = 0; i < numSamples; ++i)
            {
                float sample = dryChannel[i] * dryLevel + out[i];

                if (level < 1.0f)
                    sample = (1.0f - level) * dryChannel[i] + level * sample;

                out[i] = sample;
                clipped = clipped || std::abs (sample) >= 1.0f;
            }
        }

        return clipped;
    }

    //==============================================================================
    std::atomic<float> sampleRate { initialSampleRate };
    std::atomic<float> reverbSampleRate { initialSampleRate };

    std::atomic<int> population { 0 };
    std::atomic<int> personSelected { 0 };
    std::atomic<float> wetGain { 0.0f };
    std::atomic<float> dryGain { 0.0f };
    std::atomic<int> solo { 0 };
    std::atomic<float> spreadAmount { 0.0f };
    std::atomic<float> pitchAllCoefficient { 0.0f };

    std::atomic<float> activeLevel { 1.0f };
    std::atomic<float> activeStep { 0.0f };

    std::array<PersonVoice, numPeople> people;

    // The last plain value received for every mapped parameter (NaN until one arrives), so that
    // a new sample rate can be mapped again without the parameter tree.
    std::array<std::array<std::atomic<float>, numPersonParameters>, numPeople> personValues;
    std::array<std::atomic<float>, numGlobalParameters> globalValues;

    std::array<AnalyticDelayLine, maxChannels> delayLines;
    std::array<HilbertPair, maxChannels> hilberts;
    std::array<BassCutFilter, maxChannels> bassCut;
    using SpreadLengths = std::array<int, numSpreadSections>;
    std::array<SpreadAllpass, numSpreadSections> spread;
    SpreadDesignMailbox<numSpreadSections> spreadDesigns;
    std::uint32_t adoptedSpreadDesign = 0;
    RoomReverb reverb;

    std::atomic<bool> reverbResetPending { false };
    std::atomic<float> pendingReverbRate { initialSampleRate };

    int writeIndex = 0;

    std::array<std::vector<float>, maxChannels> dry;
    int dryCapacity = 0;
};

//==============================================================================
CrowdEngine::CrowdEngine()
    : impl (std::make_unique<Impl>())
{
    allocateDryCopy (initialDryCapacity);
}

CrowdEngine::~CrowdEngine() = default;

void CrowdEngine::applyParameter (std::string_view parameterId, float plainValue)
{
    // A NaN or infinity maps to nothing sensible (a NaN population would truncate to INT_MIN):
    // the setting keeps what it had.
    if (! std::isfinite (plainValue))
        return;

    const auto underscore = parameterId.find ('_');

    if (underscore != std::string_view::npos)
    {
        const int index = decodePersonIndex (parameterId.substr (0, underscore));
        const auto* which = findParameter (personParameterIds, parameterId.substr (underscore + 1));

        if (which == nullptr || index < 0 || index >= numPeople)
            return;

        impl->personValues[(std::size_t) index][(std::size_t) *which].store (plainValue, relaxed);
        impl->applyPersonParameter (impl->people[(std::size_t) index], *which, plainValue, true);
        return;
    }

    if (const auto* which = findParameter (globalParameterIds, parameterId))
    {
        impl->globalValues[(std::size_t) *which].store (plainValue, relaxed);
        impl->applyGlobalParameter (*which, plainValue);
    }
}

void CrowdEngine::prepare (float sampleRate, float reverbSampleRate)
{
    impl->sampleRate.store (sampleRate, relaxed);
    impl->reverbSampleRate.store (reverbSampleRate, relaxed);

    // Before the people settle, so that each one starts at its new target with no fade. The
    // spread sections get room for this rate's longest lengths first, and the design mapped
    // here is taken over at once: nothing renders during prepare.
    impl->reserveSpread (sampleRate);
    impl->rederiveRateDependentSettings();
    impl->adoptSpreadDesign();

    for (auto& filter : impl->bassCut)
        filter.setSampleRate (sampleRate);

    for (auto& hilbert : impl->hilberts)
        hilbert.setSampleRate (sampleRate);

    impl->writeIndex = 0;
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

//==============================================================================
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
int CrowdEngine::getDryCapacity() const noexcept             { return impl->dryCapacity; }
const RoomReverb& CrowdEngine::getReverb() const noexcept    { return impl->reverb; }

float CrowdEngine::getBassCutCoefficient (int channel) const noexcept
{
    return impl->bassCut[(std::size_t) channel].getCoefficient();
}

int CrowdEngine::getSpreadLength (int section) const noexcept
{
    return impl->getSpreadLength (section);
}

PersonSettings CrowdEngine::getPerson (int index) const noexcept
{
    const auto& person = impl->people[(std::size_t) index];
    PersonSettings settings;
    settings.shiftCoefficient = person.shiftCoefficient.load (relaxed);
    settings.pitchModCoefficient = person.pitchModCoefficient.load (relaxed);
    settings.pitchModDepth = person.pitchModDepth.load (relaxed);
    settings.targetDelay = person.targetDelay.load (relaxed);
    settings.currentDelay = person.currentDelay;
    settings.delayModCoefficient = person.delayModCoefficient.load (relaxed);
    settings.delayModDepth = person.delayModDepth.load (relaxed);
    settings.panLeft = person.panLeft.load (relaxed);
    settings.panRight = person.panRight.load (relaxed);
    settings.gain = person.gain.load (relaxed);
    settings.fadeLevel = person.fadeLevel;
    settings.fadeStep = person.fadeStep.load (relaxed);
    return settings;
}

} // namespace velloran::reference
