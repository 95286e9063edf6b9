#include "TailEstimate.h"

#include "HilbertPair.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace velloran
{

namespace
{
    /** The envelope's resolution. The finer the bins, the closer the energy bound comes to the
        loudest sample of a noisy stretch. */
    constexpr int binSamples = 64;

    /** Rounds of every spread section's echo train that are followed: after 40 the slowest one
        keeps 0.63^40 (about 1e-8) of its amplitude, below any threshold the estimate can meet. */
    constexpr int spreadRounds = 40;

    /** The first stage is followed until it has stayed this far below its loudest for a bin. */
    constexpr double firstStageFloor = 1.0e-9;

    constexpr float denormalGuard = 1.0e-10f;

    /** Shifter phases tried for the loudest sample of a person's first arrival. */
    constexpr int numPhases = 32;

    /** People share a simulated first stage with others whose shifters turn at a similar speed
        (within an octave), made at the fastest of them: the slower a shift, the more of the
        Hilbert pair's slow ringing stays near 0 Hz for the bass cut to take out. The octaves
        run from 1/64 of the bass cut's corner to 4 times it; above that the cut hardly
        matters, and people who are not shifted at all have a class of their own. */
    constexpr int lowestOctave = -6;
    constexpr int highestOctave = 2;
    constexpr int numTurnClasses = highestOctave - lowestOctave + 3;

    int turnClass (float turn, float cornerTurn) noexcept
    {
        if (! (turn > 0.0f))
            return 0;

        if (! (cornerTurn > 0.0f))
            return numTurnClasses - 1;

        const auto octave = (int) std::ceil (std::log2 (turn / cornerTurn));
        return std::clamp (octave - lowestOctave + 1, 1, numTurnClasses - 1);
    }

    /** Per bin: a bound of the loudest sample, and of the energy (worked out in double
        precision, stored in single: far more range than the estimate needs, in half the memory). */
    struct Envelope
    {
        std::vector<float> loudest;
        std::vector<float> energy;

        std::size_t size() const noexcept    { return loudest.size(); }

        void resize (std::size_t numBins)
        {
            loudest.resize (numBins, 0.0f);
            energy.resize (numBins, 0.0f);
        }
    };

    /** The bin that holds a time in samples, rounded up: energy is never placed early. */
    std::size_t binAfter (double samples) noexcept
    {
        return (std::size_t) std::ceil (std::max (0.0, samples) / binSamples);
    }

    /** The earlier of the two bins that a delay can move a sample into. */
    std::size_t binBefore (double samples) noexcept
    {
        return (std::size_t) std::floor (std::max (0.0, samples) / binSamples);
    }

    double energyRatio (double decibels) noexcept
    {
        return std::pow (10.0, decibels / 10.0);
    }

    /** One impulse through a Hilbert pair at this rate, recorded until it has stayed far below
        its loudest for a whole bin. */
    struct HilbertImpulse
    {
        std::vector<float> a, b;

        explicit HilbertImpulse (float sampleRate)
        {
            HilbertPair pair;
            pair.setSampleRate (sampleRate);

            const auto limit = (std::size_t) (sampleRate * 60.0f);
            double loudestSoFar = 0.0;
            int quietSamples = 0;

            a.reserve ((std::size_t) sampleRate / 2);
            b.reserve ((std::size_t) sampleRate / 2);

            for (std::size_t n = 0; n < limit && quietSamples < binSamples; ++n)
            {
                // The engine adds the same offset in front of the pair, which keeps its states
                // out of denormal numbers here too.
                const auto [x, y] = pair.process ((n == 0 ? 1.0f : 0.0f) + denormalGuard);
                a.push_back (x);
                b.push_back (y);

                const double envelope = std::sqrt ((double) x * x + (double) y * y);
                loudestSoFar = std::max (loudestSoFar, envelope);
                quietSamples = envelope < firstStageFloor * loudestSoFar ? quietSamples + 1 : 0;
            }
        }

        /** The loudest sample of the first arrival at the least favourable shifter phase, and
            for a person whose delay wobbles, at the least favourable point between two ring
            samples too: the reading in between smooths the first arrival's sharp start. */
        double loudestFirstArrival (bool readBetweenSamples) const
        {
            const auto early = std::min (a.size(), (std::size_t) (4 * binSamples));
            const int numFractions = readBetweenSamples ? numPhases : 1;
            double quietest = std::numeric_limits<double>::max();

            for (int k = 0; k < numPhases; ++k)
            {
                const double phase = 6.283185307179586 * k / numPhases;
                const double x = std::cos (phase), y = std::sin (phase);

                for (int f = 0; f < numFractions; ++f)
                {
                    const double fraction = (double) f / numFractions;
                    double loudest = 0.0, previous = 0.0;

                    for (std::size_t n = 0; n < early; ++n)
                    {
                        const double sample = a[n] * x + b[n] * y;
                        loudest = std::max (loudest, std::abs (sample + (previous - sample) * fraction));
                        previous = sample;
                    }

                    quietest = std::min (quietest, loudest);
                }
            }

            return quietest;
        }
    };

    /** The Hilbert pair's impulse, shifted and bass-cut. The shifter gives Re[e^(-jψ(n))·(a + jb)],
        ψ turning by ±turn per sample from any start; the bass cut is real, so the output is
        Re[e^(-jψ0)·cut (e^(∓j·turn·n)·(a + jb))], never louder than the magnitude of the cut
        complex signal. Both directions are followed. A slower shift leaves more of the pair's
        slow ringing near 0 Hz, where the bass cut takes it out. */
    Envelope shiftAndCut (const HilbertImpulse& impulse, float turn, float bassCutCoefficient)
    {
        using Complex = std::complex<double>;

        const double r = bassCutCoefficient;
        const Complex step[2] { std::polar (1.0, (double) turn), std::polar (1.0, -(double) turn) };
        Complex rotation[2] { 1.0, 1.0 }, previousInput[2] {}, previousOutput[2] {};

        Envelope envelope;
        envelope.resize (impulse.a.size() / binSamples + 1);

        for (std::size_t n = 0; n < impulse.a.size(); ++n)
        {
            double bound = 0.0;

            for (int direction = 0; direction < 2; ++direction)
            {
                const Complex x = rotation[direction] * Complex (impulse.a[n], impulse.b[n]);
                const Complex y = r * previousOutput[direction] + x - previousInput[direction];
                previousInput[direction] = x;
                previousOutput[direction] = y;
                rotation[direction] *= step[direction];
                bound = std::max (bound, std::sqrt (std::norm (y)));
            }

            const auto m = n / binSamples;
            envelope.loudest[m] = std::max (envelope.loudest[m], (float) bound);
            envelope.energy[m] += (float) (bound * bound);
        }

        return envelope;
    }

    /** One spread section, y[n] = -g·x[n] + (1 - g²)·Σ g^(k-1)·x[n - kL]: the echo trains run
        on in place. A sample delayed by kL lands in one of two neighbouring bins; the loudest
        bound takes both, the energy goes to the later one. */
    void applySpreadSection (Envelope& envelope, int length, Envelope& train)
    {
        constexpr double g = SpreadAllpass::feedbackGain;
        const auto numBins = envelope.size();
        const auto late = std::max<std::size_t> (1, binAfter (length));
        const auto early = binBefore (length);
        train.resize (numBins);
        auto& loudTrain = train.loudest;
        auto& energyTrain = train.energy;

        for (std::size_t m = 0; m < numBins; ++m)
        {
            const double loud = envelope.loudest[m];
            const double energy = envelope.energy[m];

            // What the train carried into this bin from earlier rounds; a section shorter than
            // a bin echoes within the bin itself, without end.
            double loudBefore = 0.0;

            if (early == 0)
                loudBefore = std::max (loud / (1.0 - g), m >= 1 ? (double) loudTrain[m - 1] : 0.0);
            else if (m >= early)
                loudBefore = std::max ((double) loudTrain[m - early], m >= early + 1 ? (double) loudTrain[m - early - 1] : 0.0);

            const double energyBefore = m >= late ? (double) energyTrain[m - late] : 0.0;

            loudTrain[m] = (float) (loud + g * loudBefore);
            energyTrain[m] = (float) (energy + g * g * energyBefore);
            envelope.loudest[m] = (float) (g * loud + (1.0 - g * g) * loudBefore);
            envelope.energy[m] = (float) (g * g * energy + (1.0 - g * g) * (1.0 - g * g) * energyBefore);
        }
    }

    /** How many bins the spread sections of one channel can stretch an envelope by. */
    std::size_t spreadReach (const TailSettings& settings, int channel) noexcept
    {
        std::size_t reach = 0;

        if (settings.spreadOn)
            for (int s = 0; s < spreadSectionsPerChannel; ++s)
                reach += spreadRounds * (binAfter (settings.spreadLengths[(std::size_t) (channel * spreadSectionsPerChannel + s)]) + 1);

        return reach;
    }

    /** Adds a copy of the first stage for every heard person of one turn class, at the latest
        delay its wobble reaches. */
    void addVoices (Envelope& crowd, const TailSettings& settings, const Envelope& firstStage, int channel,
                    int whichClass, float cornerTurn)
    {
        for (int v = 0; v < settings.numVoices; ++v)
        {
            const auto& voice = settings.voices[(std::size_t) v];
            const double level = std::abs (channel == 0 ? voice.levelLeft : voice.levelRight);

            if (level <= 0.0 || turnClass (voice.largestTurn, cornerTurn) != whichClass)
                continue;

            const auto early = binBefore (voice.latestDelay);
            const auto late = binAfter (voice.latestDelay);

            // A bin of the first stage straddles two bins of the output: each output bin takes
            // the louder of the two that can reach it.
            for (std::size_t m = 0; m <= firstStage.size(); ++m)
            {
                const float here = m < firstStage.size() ? firstStage.loudest[m] : 0.0f;
                const float before = m >= 1 ? firstStage.loudest[m - 1] : 0.0f;
                crowd.loudest[early + m] += (float) (level * std::max (here, before));
            }

            for (std::size_t m = 0; m < firstStage.size(); ++m)
                crowd.energy[late + m] += (float) (level * level * firstStage.energy[m]);
        }
    }

    /** The spread's loudest single path goes straight through every section, g each time. */
    double spreadDirectGain (const TailSettings& settings) noexcept
    {
        return settings.spreadOn ? std::pow ((double) SpreadAllpass::feedbackGain, spreadSectionsPerChannel) : 1.0;
    }

    /** The power that the room's output filters pass of a broad signal: the high cut's
        low-pass (1 - a)/(1 - a·z⁻¹), then the low cut, which takes away the low-pass
        (1 - b)/(1 - b·z⁻¹) of that, together K·(1 - z⁻¹)/((1 - a·z⁻¹)(1 - b·z⁻¹)) with
        K = (1 - a)·b. Split into A/(1 - a·z⁻¹) + B/(1 - b·z⁻¹), its impulse response
        K·(A·aⁿ + B·bⁿ) has the energy summed below. */
    double roomFilterPower (double a, double b) noexcept
    {
        a = std::clamp (a, 0.0, 1.0);
        b = std::clamp (b, 0.0, 1.0);

        if (! (a < 1.0))
            return 0.0;

        // Equal poles make a double pole; a hair apart, the sum comes out the same.
        if (std::abs (a - b) < 1.0e-6)
            b = a > 0.5 ? a - 1.0e-6 : a + 1.0e-6;

        const double k = (1.0 - a) * b;
        const double weightA = (a - 1.0) / (a - b);
        const double weightB = (b - 1.0) / (b - a);
        const double energy = weightA * weightA / (1.0 - a * a)
                            + 2.0 * weightA * weightB / (1.0 - a * b)
                            + (b < 1.0 ? weightB * weightB / (1.0 - b * b) : 0.0);
        return k * k * energy;
    }

    /** Energy per bin that the room puts out for each unit of energy it takes in, before its
        decay: every line carries the input and is read once per length, so the lines together
        give Σ 1/length per sample, which the output filters then shape. */
    double roomOutputPerInput (const TailSettings& settings) noexcept
    {
        double linesRead = 0.0;

        for (int group = 0; group < RoomReverb::numGroups; ++group)
        {
            double sum = 0.0;

            for (int k = 0; k < RoomReverb::linesPerGroup; ++k)
                sum += 1.0 / std::max (1, settings.roomLineLengths[(std::size_t) (group * RoomReverb::linesPerGroup + k)]);

            linesRead = std::max (linesRead, sum);
        }

        const double level = (double) settings.roomLevel;
        return level * level * linesRead * roomFilterPower (settings.roomHighCutPole, settings.roomLowCutPole) * binSamples;
    }
}

double estimateTailSeconds (const TailSettings& settings)
{
    if (! settings.active || ! (settings.sampleRate > 0.0f))
        return 0.0;

    const float cornerTurn = 1.0f - settings.bassCutCoefficient;
    std::array<float, numTurnClasses> classTurns {};
    std::array<bool, numTurnClasses> classUsed {};
    double loudestSteady = 0.0, loudestWobbling = 0.0;
    std::size_t latestBin = 0;

    for (int v = 0; v < settings.numVoices; ++v)
    {
        const auto& voice = settings.voices[(std::size_t) v];
        const auto c = (std::size_t) turnClass (voice.largestTurn, cornerTurn);
        classTurns[c] = std::max (classTurns[c], voice.largestTurn);
        classUsed[c] = true;
        auto& loudest = voice.wobbles ? loudestWobbling : loudestSteady;
        loudest = std::max ({ loudest, (double) std::abs (voice.levelLeft), (double) std::abs (voice.levelRight) });
        latestBin = std::max (latestBin, binAfter (voice.latestDelay));
    }

    // The loudest sample the response surely reaches: the dry one, or a person's first arrival.
    const HilbertImpulse impulse (settings.sampleRate);
    const double firstArrival = std::max (loudestSteady * impulse.loudestFirstArrival (false),
                                          loudestWobbling * impulse.loudestFirstArrival (true));
    const double reference = std::max ((double) settings.dryGain, firstArrival * spreadDirectGain (settings));
    const double threshold = reference * reference * energyRatio (silenceDecibels);

    if (! (threshold > 0.0))
        return 0.0;

    // Every person's first stage at its delay, then the channel's spread sections over the lot:
    // delays and sections follow one another in either order.
    std::array<Envelope, numTurnClasses> firstStages;

    for (int c = 0; c < numTurnClasses; ++c)
        if (classUsed[(std::size_t) c])
            firstStages[(std::size_t) c] = shiftAndCut (impulse, classTurns[(std::size_t) c], settings.bassCutCoefficient);

    std::array<Envelope, 2> crowd;
    Envelope train;
    const auto crowdBins = latestBin + impulse.a.size() / binSamples + 3;

    for (int channel = 0; channel < 2; ++channel)
    {
        auto& envelope = crowd[(std::size_t) channel];
        envelope.resize (crowdBins + spreadReach (settings, channel));

        for (int c = 0; c < numTurnClasses; ++c)
            if (classUsed[(std::size_t) c])
                addVoices (envelope, settings, firstStages[(std::size_t) c], channel, c, cornerTurn);

        if (settings.spreadOn)
            for (int s = 0; s < spreadSectionsPerChannel; ++s)
                applySpreadSection (envelope, settings.spreadLengths[(std::size_t) (channel * spreadSectionsPerChannel + s)], train);
    }

    const auto numBins = std::max (crowd[0].size(), crowd[1].size());
    crowd[0].resize (numBins);
    crowd[1].resize (numBins);

    // The room takes in the louder channel (its groups share their energy through the coupling
    // row) and keeps what it took in, fading by its decay.
    const double roomGain = roomOutputPerInput (settings);
    const double roomFade = std::pow (std::clamp (settings.roomDecayPerSample, 0.0, 1.0), 2.0 * binSamples);
    double roomStore = 0.0;
    long lastLoud = -1;

    for (std::size_t m = 0; m < numBins; ++m)
    {
        double crowdLoudest = 0.0, crowdEnergy = 0.0;

        for (const auto& channel : crowd)
        {
            const double loud = channel.loudest[m], energy = channel.energy[m];
            crowdLoudest = std::max (crowdLoudest, std::min (loud * loud, energy));
            crowdEnergy = std::max (crowdEnergy, energy);
        }

        roomStore = crowdEnergy + roomFade * roomStore;

        if (crowdLoudest + roomGain * roomStore >= threshold)
            lastLoud = (long) m;
    }

    // Past the crowd only the room is left, fading by the same amount every bin.
    const double roomLeft = roomGain * roomStore;

    if (roomLeft >= threshold)
    {
        if (! (roomFade < 1.0))
            return std::numeric_limits<double>::infinity();

        const double binsMore = std::ceil (std::log (roomLeft / threshold) / -std::log (roomFade));
        return ((double) numBins + binsMore) * binSamples / settings.sampleRate;
    }

    return (double) (lastLoud + 1) * binSamples / settings.sampleRate;
}

} // namespace velloran
