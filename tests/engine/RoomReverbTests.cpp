/*
 * Checks RoomReverb on its own: first its derived values (line lengths, permutations, oscillators,
 * gains, decay time, filter poles), then the sound it makes. ReferenceRoom copies a configured
 * room's values and recomputes its output one sample at a time in doubles, while the process
 * helper drives the real room in place, block by block. Both must start from the same state, so
 * the copy is taken after configure and before the first sample. Where a test changes the sample
 * rate, it calls reset straight after setSampleRate and sets the size afterwards. The last test
 * compares two real rooms instead, one processing silence and one skipping it.
 */
#include "EngineTestSupport.h"
#include "RoomReverb.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>

using namespace velloran;

namespace
{
    using LineLengths = std::array<int, RoomReverb::numLines>;

    LineLengths lineLengths (const RoomReverb& reverb)
    {
        LineLengths lengths {};

        for (int i = 0; i < RoomReverb::numLines; ++i)
            lengths[(size_t) i] = reverb.getLineLength (i);

        return lengths;
    }

    std::pair<float, float> gainRange (const RoomReverb& reverb)
    {
        // The starting values sit at the opposite ends of 0 to 1, so the first gain inside that
        // range replaces both. Gains all above 1 would leave low at 1, and gains all below 0 would
        // leave high at 0.
        float low = 1.0f, high = 0.0f;

        for (int i = 0; i < RoomReverb::numLines; ++i)
        {
            low = std::min (low, reverb.getFeedbackGain (i));
            high = std::max (high, reverb.getFeedbackGain (i));
        }

        return { low, high };
    }

    /** A slow, literal rendering of the room: full matrix products with explicit signs and
        positions that count down without bounds. The oracle for RoomReverb::process. */
    class ReferenceRoom
    {
    public:
        // Takes a snapshot: lengths, gains, oscillator states and filter poles are copied once,
        // and later changes to the room are not followed. The memory starts at zero, so the room
        // must not have processed any sound yet, or the two would begin with different contents.
        explicit ReferenceRoom (const RoomReverb& room)
            : memory (RoomReverb::numLines, std::vector<double> (RoomReverb::lineSize, 0.0))
        {
            for (int i = 0; i < RoomReverb::numLines; ++i)
            {
                auto& line = lines[(size_t) i];
                line.length = room.getLineLength (i);
                line.gain = room.getFeedbackGain (i);
                line.write = 0;
                // Write and tap both step down by one per sample, so they stay exactly length
                // apart. With a length of 784, the tap reaches position 0 at sample 784 and reads
                // what was written there at sample 0.
                line.tap = line.length;
                const auto& osc = room.getOscillator (i);
                line.twoCosW = osc.twoCosW;
                line.y1 = osc.y1;
                line.y2 = osc.y2;
            }

            for (int g = 0; g < 2; ++g)
                for (int k = 0; k < 8; ++k)
                    permutation[(size_t) g][(size_t) k] = room.getPermutation (g, k);

            wetGain = room.getWetGain();
            highT = room.getHighCutPole();
            lowT = room.getLowCutPole();
        }

        // Works in place on one or two channels and carries its state over from call to call. Each
        // sample goes through the same order: read the taps, mix them, turn the oscillators, write
        // the lines, then filter and add to the input.
        void process (std::vector<std::vector<float>>& channels, float blockGain)
        {
            const int numChannels = (int) channels.size();

            for (size_t n = 0; n < channels[0].size(); ++n)
            {
                double taps[2][8] {}, mixed[2][8] {};

                for (int c = 0; c < numChannels; ++c)
                    for (int k = 0; k < 8; ++k)
                        taps[c][permutation[(size_t) c][(size_t) k]] = at (c * 8 + k, lines[(size_t) (c * 8 + k)].tap) + 1.0e-10;

                for (int c = 0; c < numChannels; ++c)
                {
                    for (int row = 0; row < 8; ++row)
                    {
                        mixed[c][row] = 0.0;

                        for (int j = 0; j < 8; ++j)
                            mixed[c][row] += (std::popcount ((unsigned) (row & j)) % 2 == 0 ? 1.0 : -1.0) * taps[c][j];
                    }
                }

                // In stereo the first row of each group takes the negated tap sum of the other
                // group, which is the only path between the channels. In mono row 0 keeps its own
                // sum, as there is no second group to trade with.
                if (numChannels == 2)
                {
                    double sums[2] {};

                    for (int j = 0; j < 8; ++j)
                    {
                        sums[0] += taps[0][j];
                        sums[1] += taps[1][j];
                    }

                    mixed[0][0] = -sums[1];
                    mixed[1][0] = -sums[0];
                }

                double offsets[16] {};

                for (int i = 0; i < 16; ++i)
                {
                    auto& line = lines[(size_t) i];
                    // The oscillator swings between -1 and 1, which gives an offset of 0 to 55
                    // samples; at y1 = 0 it is 27.5. The value is read before the oscillator steps
                    // on, and goes through float so that it rounds to single precision first.
                    offsets[i] = ((double) (float) line.y1 + 1.0) * 27.5;
                    // A sine by recurrence: the next value is 2 cos(w) times the current one, less
                    // the one before. y2 must take the old y1 before y1 is overwritten.
                    const double y = line.twoCosW * line.y1 - line.y2;
                    line.y2 = line.y1;
                    line.y1 = y;
                }

                for (int c = 0; c < numChannels; ++c)
                {
                    // The dry sample is fetched before the output overwrites it, since it is
                    // needed twice more: as the input to all eight lines and as the dry part of
                    // the result.
                    const double in = channels[(size_t) c][n];
                    double sum = 0.0;

                    for (int k = 0; k < 8; ++k)
                    {
                        const int i = c * 8 + k;
                        auto& line = lines[(size_t) i];
                        const long p = line.tap--;
                        // The feedback written here came from the unmodulated taps. The moving
                        // offset only affects what is heard, so the loop time of a line never
                        // wobbles.
                        at (i, line.write--) = mixed[c][k] * line.gain + in;
                        const auto whole = (long) offsets[i];
                        const double fraction = offsets[i] - (double) whole;
                        // Positions count down, so a higher one is older and the offset reaches
                        // further back in time. An offset of 27.5 gives whole 27 and fraction 0.5,
                        // halfway between the samples 27 and 28 places behind the tap.
                        const double a = at (i, p + whole), b = at (i, p + whole + 1);
                        sum += a + (b - a) * fraction;
                    }

                    // A one-pole low-pass for the high cut, followed by a second one whose output
                    // is subtracted to form the low cut. A pole of 1 gives new input no weight at
                    // all, so high then moves by the tiny constant alone.
                    high[c] = highT * high[c] + (1.0 - highT) * sum + 1.0e-10;
                    low[c] = lowT * low[c] + (1.0 - lowT) * high[c];
                    channels[(size_t) c][n] = (float) ((high[c] - low[c]) * wetGain * blockGain + in);
                }
            }
        }

    private:
        double& at (int line, long position)
        {
            // The remainder of a negative position is negative in C++, so the size is added and
            // the remainder taken again. Position -1 becomes lineSize - 1, and a position already
            // in range comes back unchanged.
            const long wrapped = ((position % RoomReverb::lineSize) + RoomReverb::lineSize) % RoomReverb::lineSize;
            return memory[(size_t) line][(size_t) wrapped];
        }

        struct Line
        {
            int length = 0;
            double gain = 0.0;
            long write = 0, tap = 0;
            double twoCosW = 0.0, y1 = 0.0, y2 = 0.0;
        };

        std::vector<std::vector<double>> memory;
        std::array<Line, 16> lines;
        std::array<std::array<int, 8>, 2> permutation {};
        double wetGain = 0.0, highT = 0.0, lowT = 0.0;
        double high[2] {}, low[2] {};
    };

    // Runs the real room in place, with a shorter last block when the total is not a multiple of
    // blockSize. There is room for two channel pointers at most; in mono the second stays null.
    void process (RoomReverb& reverb, std::vector<std::vector<float>>& channels, float blockGain, int blockSize = 256)
    {
        const int total = (int) channels[0].size();

        for (int start = 0; start < total; start += blockSize)
        {
            float* pointers[2] {};

            for (size_t c = 0; c < channels.size(); ++c)
                pointers[c] = channels[c].data() + start;

            reverb.process (pointers, pointers, std::min (blockSize, total - start), blockGain, (int) channels.size());
        }
    }

    void configure (RoomReverb& reverb, float size, float wet, float highCut, float lowCut)
    {
        reverb.setSize (size);
        reverb.setWet (wet);
        reverb.setHighCut (highCut);
        reverb.setLowCut (lowCut);
    }
}

TEST (RoomReverb, LineLengthsMatchTheTableAtBothRates)
{
    const LineLengths at44k { 2779, 2951, 1827, 2514, 2148, 784, 1675, 428, 3543, 3328, 2884, 2223, 1429, 1958, 1016, 942 };
    // These are not the 44100 Hz lengths scaled and rounded: 784 * 48000 / 44100 is 853.3, yet the
    // entry is 854. Deriving one row from the other would fail here.
    const LineLengths at48k { 3025, 3212, 1989, 2736, 2338, 854, 1823, 466, 3856, 3623, 3139, 2419, 1556, 2131, 1106, 1025 };

    RoomReverb reverb;
    EXPECT_EQ (lineLengths (reverb), at44k);

    reverb.setSampleRate (48000.0f);
    reverb.reset();
    EXPECT_EQ (lineLengths (reverb), at48k);

    // The engine hands its rate over at prepare.
    auto engine = test::makeEngine();
    engine->prepare (48000.0f, 48000.0f);
    EXPECT_EQ (lineLengths (engine->getReverb()), at48k);
}

TEST (RoomReverb, PermutationsMatchTheShuffle)
{
    const std::array<std::array<int, 8>, 2> expected {{ { 1, 4, 7, 6, 5, 0, 3, 2 }, { 7, 5, 0, 1, 6, 3, 2, 4 } }};
    RoomReverb reverb;

    for (int g = 0; g < 2; ++g)
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ (reverb.getPermutation (g, k), expected[(size_t) g][(size_t) k]) << "group " << g << " entry " << k;
}

TEST (RoomReverb, ModulationRatesLieBetweenTheBoundsAndIgnoreTheRate)
{
    RoomReverb reverb;
    std::array<double, RoomReverb::numLines> rates {};

    for (int i = 0; i < RoomReverb::numLines; ++i)
    {
        const auto& osc = reverb.getOscillator (i);
        // w is an angle per sample, turned into Hz as if at 44100. The same constant is used after
        // the switch to 96000 Hz below, because w itself must stay exactly the same there.
        rates[(size_t) i] = osc.w * 44100.0 / (2.0 * std::numbers::pi);
        EXPECT_GE (rates[(size_t) i], 0.7655) << "line " << i;
        EXPECT_LE (rates[(size_t) i], 1.0717) << "line " << i;
        EXPECT_DOUBLE_EQ (osc.twoCosW, 2.0 * std::cos (osc.w));
        // For y1 = sin(a) and y2 = sin(a - w) this expression equals sin²(w) at any phase a, so it
        // holds only for a swing of exactly 1. A larger swing would push the read offset outside 0
        // to 55 samples.
        EXPECT_NEAR (osc.y1 * osc.y1 + osc.y2 * osc.y2 - osc.twoCosW * osc.y1 * osc.y2, std::sin (osc.w) * std::sin (osc.w), 1.0e-12)
            << "line " << i << " does not start on its circle";
    }

    auto sorted = rates;
    std::sort (sorted.begin(), sorted.end());
    EXPECT_TRUE (std::adjacent_find (sorted.begin(), sorted.end()) == sorted.end()) << "two lines share a rate";

    reverb.setSampleRate (96000.0f);
    reverb.reset();

    for (int i = 0; i < RoomReverb::numLines; ++i)
        EXPECT_EQ (reverb.getOscillator (i).w * 44100.0 / (2.0 * std::numbers::pi), rates[(size_t) i]);
}

TEST (RoomReverb, FeedbackGainsSpanTheTableAtSizeZeroAndOne)
{
    RoomReverb reverb;
    reverb.setSize (0.0f);
    const auto [low0, high0] = gainRange (reverb);
    EXPECT_NEAR (low0, 0.039f, 0.001f);
    EXPECT_NEAR (high0, 0.27f, 0.002f);

    reverb.setSize (1.0f);
    const auto [low1, high1] = gainRange (reverb);
    EXPECT_NEAR (low1, 0.345f, 0.001f);
    // The unscaled Hadamard mix in ReferenceRoom lengthens a vector by sqrt(8), about 2.83, so the
    // loop only dies away while the gains stay below 1 / sqrt(8), about 0.3536. The largest size
    // comes just short of that.
    EXPECT_NEAR (high1, 0.353f, 0.001f);

    std::printf ("[ figures  ] line gains: size 0 %.4f to %.4f, size 1 %.4f to %.4f\n", low0, high0, low1, high1);

    // The decay per second stays the same at another rate once the lengths follow it.
    reverb.setSampleRate (48000.0f);
    reverb.reset();
    reverb.setSize (1.0f);
    const auto [low48, high48] = gainRange (reverb);
    EXPECT_NEAR (low48, low1, 0.001f);
    EXPECT_NEAR (high48, high1, 0.001f);
}

TEST (RoomReverb, TheDecayTimeForASizeIsWhatTheLinesDoAtEveryRate)
{
    // The window's reading of Reverb Size and the host's tail both come from getDecaySeconds; the
    // lines must really fall 60 dB in that time.
    for (const auto rate : { 44100.0f, 48000.0f, 96000.0f })
    {
        RoomReverb reverb;
        reverb.setSampleRate (rate);
        reverb.reset();

        for (const auto size : { 0.0f, 0.3f, 0.75f, 1.0f })
        {
            reverb.setSize (size);
            // 60 dB is a factor of 1000, so this solves decay^n = 1/1000 for n samples and divides
            // by the rate. A decay of 0.9999 per sample gives about 69,074 samples, or 1.57 s at
            // 44100 Hz.
            const auto measured = 3.0 * std::log (10.0) / -std::log (reverb.getDecayPerSample()) / (double) rate;
            EXPECT_NEAR (RoomReverb::getDecaySeconds (size), measured, measured * 1.0e-4) << "size " << size << " at " << rate;
        }
    }

    EXPECT_NEAR (RoomReverb::getDecaySeconds (1.0f), 3.0 * std::log (10.0) / -std::log ((double) RoomReverb::getDecayFactor (1.0f)) * 0.10884354, 1.0e-6);
    // A size above 1 counts as 1 instead of lengthening the decay.
    EXPECT_EQ (RoomReverb::getDecaySeconds (2.0f), RoomReverb::getDecaySeconds (1.0f));
}

TEST (RoomReverb, CutPolesFollowTheCorner)
{
    RoomReverb reverb;
    reverb.setHighCut (0.0f);
    reverb.setLowCut (1.0f);
    // Compared exactly, because a pole even slightly below 1 would let some signal through the
    // closed high cut.
    EXPECT_EQ (reverb.getHighCutPole(), 1.0f);
    EXPECT_NEAR (reverb.getLowCutPole(), std::exp (-2.0 * std::numbers::pi * 16000.0 / 44100.0), 1.0e-6);

    reverb.setHighCut (0.5f);
    EXPECT_NEAR (reverb.getHighCutPole(), std::exp (-2.0 * std::numbers::pi * 4000.0 / 44100.0), 1.0e-6);
}

TEST (RoomReverb, MatchesTheReferenceRoomInStereoAndMono)
{
    for (const int numChannels : { 2, 1 })
    {
        RoomReverb reverb;
        configure (reverb, 0.8f, 0.7f, 0.9f, 0.1f);
        // Built between configure and the first process call, so it copies the final settings and
        // the oscillators at their starting phase.
        ReferenceRoom reference (reverb);

        std::vector<std::vector<float>> channels;

        // 12000 samples are more than three trips through the longest line (3543 at the default
        // rate), so errors in the feedback path have time to show.
        for (int c = 0; c < numChannels; ++c)
            channels.push_back (test::makeNoise (12000, 0.5f, (std::uint32_t) (7 + c)));

        auto expected = channels;
        process (reverb, channels, 1.3f);
        reference.process (expected, 1.3f);

        double worst = 0.0;

        for (int c = 0; c < numChannels; ++c)
            for (size_t n = 0; n < channels[0].size(); ++n)
                worst = std::max (worst, (double) std::abs (channels[(size_t) c][n] - expected[(size_t) c][n]));

        EXPECT_LT (worst, 2.0e-5) << numChannels << " channel(s)";
    }
}

TEST (RoomReverb, WetZeroAddsExactlyNothingButKeepsRunning)
{
    RoomReverb reverb;
    configure (reverb, 1.0f, 0.0f, 1.0f, 0.0f);

    std::vector<std::vector<float>> channels { test::makeNoise (8000, 0.5f, 3), test::makeNoise (8000, 0.5f, 4) };
    const auto input = channels;
    process (reverb, channels, 5.0f);

    // Exact equality is intended: a wet gain of 0 must cancel the room's part completely, even at
    // a block gain of 5. The stored energy then shows that the lines were still being fed.
    EXPECT_EQ (channels, input);
    EXPECT_GT (reverb.getStoredEnergy(), 1.0);
}

TEST (RoomReverb, HighCutZeroPassesNoSignal)
{
    // With the high cut closed the room adds the same whatever goes in: only the tiny
    // anti-denormal offsets reach it. The differences are taken next to the input, hence
    // the float tolerance.
    auto added = [] (const std::vector<float>& in)
    {
        RoomReverb reverb;
        configure (reverb, 1.0f, 1.0f, 0.0f, 0.0f);
        std::vector<std::vector<float>> channels { in, in };
        process (reverb, channels, 5.0f);

        std::vector<float> difference (in.size());

        for (size_t n = 0; n < in.size(); ++n)
            difference[n] = channels[0][n] - in[n];

        return difference;
    };

    const auto fromNoise = added (test::makeNoise (8000, 0.9f));
    // The silent run is the yardstick because the room's own offsets add up: with a pole of 1,
    // ReferenceRoom's high grows by 1e-10 per sample, to 8e-7 after 8000, before any gain.
    const auto fromSilence = added (std::vector<float> (8000, 0.0f));

    for (size_t n = 0; n < fromNoise.size(); ++n)
        ASSERT_NEAR (fromNoise[n], fromSilence[n], 2.0e-7) << "sample " << n;
}

TEST (RoomReverb, InputOnChannelOneReachesChannelZeroThroughTheCoupling)
{
    RoomReverb reverb;
    configure (reverb, 0.7f, 1.0f, 1.0f, 0.0f);

    std::vector<std::vector<float>> channels { std::vector<float> (20000, 0.0f), test::makeNoise (20000) };
    process (reverb, channels, 1.0f);

    EXPECT_GT (test::rms (channels[0].data() + 10000, 10000), 1.0e-3);
}

TEST (RoomReverb, MonoUsesOnlyTheFirstGroup)
{
    RoomReverb reverb;
    configure (reverb, 0.7f, 1.0f, 1.0f, 0.0f);

    std::vector<std::vector<float>> channels { test::makeNoise (10000) };
    process (reverb, channels, 1.0f);

    for (int line = 0; line < RoomReverb::numLines; ++line)
    {
        if (line < RoomReverb::linesPerGroup)
            EXPECT_GT (reverb.getLineEnergy (line), 1.0) << "line " << line;
        else
            EXPECT_EQ (reverb.getLineEnergy (line), 0.0) << "line " << line;
    }
}

TEST (RoomReverb, ResetSilencesTheLinesButKeepsTheSettings)
{
    RoomReverb reverb;
    configure (reverb, 0.6f, 0.4f, 0.8f, 0.2f);
    const float gain = reverb.getFeedbackGain (3);

    std::vector<std::vector<float>> channels { test::makeNoise (5000), test::makeNoise (5000) };
    process (reverb, channels, 1.0f);
    ASSERT_GT (reverb.getStoredEnergy(), 0.0);

    reverb.reset();
    EXPECT_EQ (reverb.getStoredEnergy(), 0.0);
    EXPECT_EQ (reverb.getFeedbackGain (3), gain);
    // The wet gain is the cube of the setting, so 0.4 gives 0.064.
    EXPECT_FLOAT_EQ (reverb.getWetGain(), 0.4f * 0.4f * 0.4f);

    // Silence in after a reset: nothing but the anti-denormal offsets comes out.
    std::vector<std::vector<float>> silence { std::vector<float> (5000, 0.0f), std::vector<float> (5000, 0.0f) };
    process (reverb, silence, 1.0f);
    EXPECT_LT (test::rms (silence[0].data(), 5000), 1.0e-8);
}

TEST (RoomReverb, SilenceThatNobodyHearsLeavesTheRoomAsRunningThroughItWould)
{
    // Two rooms take the same sound, then seconds of silence behind a block gain of 0 (nothing
    // of the room can be heard), then sound again. One runs through the silence, the other is
    // told it passes. Cases: a fresh room (empty from the start), and a short room whose tail
    // dies away inside the silence, in blocks that do and do not repeat their length.
    struct Case
    {
        const char* name;
        int soundBefore;
        float size;
        std::vector<int> silentBlocks;
    };

    const Case cases[] {
        { "fresh room", 0, 0.8f, std::vector<int> (400, 256) },
        { "tail dies away", 6000, 0.0f, std::vector<int> (300, 512) },
        { "tail dies away, uneven blocks", 6000, 0.0f, [] { std::vector<int> b; for (int i = 0; i < 500; ++i) b.push_back (i % 3 == 0 ? 97 : 480); return b; }() },
    };

    for (const auto& c : cases)
    {
        RoomReverb running, passing;

        for (auto* room : { &running, &passing })
        {
            room->setSampleRate (48000.0f);
            room->reset();
            configure (*room, c.size, 0.8f, 0.9f, 0.05f);
        }

        if (c.soundBefore > 0)
        {
            std::vector<std::vector<float>> a { test::makeNoise (c.soundBefore, 0.5f, 1), test::makeNoise (c.soundBefore, 0.5f, 2) };
            auto b = a;
            process (running, a, 1.0f);
            process (passing, b, 1.0f);
            // The rooms must agree bit for bit up to here, so that any later difference comes from
            // how the silence was handled.
            ASSERT_EQ (a, b) << c.name;
            EXPECT_FALSE (passing.isEmpty()) << c.name;
        }

        for (const int length : c.silentBlocks)
        {
            std::vector<float> left ((size_t) length, 0.0f), right ((size_t) length, 0.0f);
            float* pointers[2] { left.data(), right.data() };
            running.process (pointers, pointers, length, 0.0f, 2);
            // Both rooms use the same buffers, one after the other. At a block gain of 0 the
            // running room leaves them at zero, so this one is still handed silence, and the check
            // below covers both.
            passing.passSilence (pointers, length, 2);
            ASSERT_TRUE (std::all_of (left.begin(), left.end(), [] (float x) { return x == 0.0f; })) << c.name;
        }

        EXPECT_TRUE (passing.isEmpty()) << c.name;

        for (int line = 0; line < RoomReverb::numLines; ++line)
        {
            // The skipped oscillators must have turned as far as the running ones. Otherwise the
            // next sound would be read at different offsets, even though both rooms are empty.
            const auto a = running.getOscillator (line), b = passing.getOscillator (line);
            EXPECT_NEAR (a.y1, b.y1, 1.0e-7) << c.name << ", line " << line;
            EXPECT_NEAR (a.y2, b.y2, 1.0e-7) << c.name << ", line " << line;
        }

        std::vector<std::vector<float>> a { test::makeNoise (9000, 0.5f, 5), test::makeNoise (9000, 0.5f, 6) };
        auto b = a;
        process (running, a, 1.0f);
        process (passing, b, 1.0f);

        double worst = 0.0;

        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t n = 0; n < a[ch].size(); ++n)
                worst = std::max (worst, (double) std::abs (a[ch][n] - b[ch][n]));

        // The taps' offsets are floats: oscillators a hair apart can round an offset one float
        // step (about 4e-6 of a sample) apart, which moves a sample of the output by as much.
        const double level = test::rms (a[0].data(), 9000);
        // Guards the comparison below: without real sound in the output, the ratio to the level
        // would mean nothing.
        EXPECT_GT (level, 0.1) << c.name;
        EXPECT_LT (test::decibels (worst / level), -90.0) << c.name;
        std::printf ("[ figures  ] %s: the passed room differs by %.1f dB below its level\n", c.name, -test::decibels (worst / level));
    }
}
