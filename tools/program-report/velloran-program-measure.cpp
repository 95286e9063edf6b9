// velloran-program-measure: measures the renders of the factory programs against the voice
// that went in and writes the program report's table (Markdown).
//
//     velloran-program-measure VOICE.wav PROGRAMS.tsv REPORT.md
//
// PROGRAMS.tsv has one line per program: index, name, rendered WAV, spectrogram PNG (the PNG
// path as the report should link it).

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <limits>
#include <vector>

namespace
{

// Reduces the voice to a few figures, measures each rendered program against them, then writes a
// Markdown table, a summary and the picture links. The voice has to come first: its sample rate
// fixes the window length, and a render at another rate is rejected. Each render passes through
// measure, which keeps a coarse spectrogram for later. Only when the whole list is measured does
// run compare those pictures pair by pair, since a program's nearest neighbour depends on all the
// others. A level of exactly zero becomes the floor below instead of minus infinity.
constexpr double silenceDb = -200.0;

double toDb (double gain) { return gain > 0.0 ? 20.0 * std::log10 (gain) : silenceDb; }
double powerToDb (double power) { return power > 0.0 ? 10.0 * std::log10 (power) : silenceDb; }

struct Audio
{
    juce::AudioBuffer<float> samples;
    double rate = 0.0;

    int length() const { return samples.getNumSamples(); }
    int channels() const { return samples.getNumChannels(); }

    /** The mean over channels of the square of sample i. */
    double power (int i) const
    {
        double sum = 0.0;

        for (int c = 0; c < channels(); ++c)
            sum += (double) samples.getSample (c, i) * samples.getSample (c, i);

        // Dividing by the channel count keeps mono and stereo comparable: the same signal on two
        // channels has the same power as on one.
        return sum / channels();
    }
};

// Returns false when the file cannot be opened, is not a readable WAV or fails while reading;
// audio may already be resized by then, so use it only after true.
bool readWav (const juce::File& file, Audio& audio)
{
    auto stream = file.createInputStream();

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    // The reader takes over the stream, hence release; the true flag has the stream deleted as
    // well when no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));

    if (reader == nullptr)
        return false;

    audio.rate = reader->sampleRate;
    audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    return reader->read (&audio.samples, 0, audio.length(), 0, true, true);
}

//==============================================================================
/** In-place radix-2 FFT; the size must be a power of two. */
void fft (std::vector<std::complex<double>>& data)
{
    const auto n = data.size();

    // Reorders the input by bit-reversed index, which the in-place passes below rely on. j counts
    // upwards with its carry running from the top bit down: for n = 8 it goes 0, 4, 2, 6, 1, 5, 3,
    // 7. The test i < j swaps each pair once; without it the second visit would undo the first.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        auto bit = n >> 1;

        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;

        j ^= bit;

        if (i < j)
            std::swap (data[i], data[j]);
    }

    // Each pass joins neighbouring transforms of half the length into one of full length, so the
    // lengths must run 2, 4, 8 up to n.
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const auto angle = -2.0 * juce::MathConstants<double>::pi / (double) length;
        const std::complex<double> step (std::cos (angle), std::sin (angle));

        for (size_t start = 0; start < n; start += length)
        {
            std::complex<double> w (1.0, 0.0);

            for (size_t k = 0; k < length / 2; ++k)
            {
                // Both inputs are copied before either slot is overwritten, because the two
                // results each need both of them.
                const auto even = data[start + k];
                const auto odd = data[start + k + length / 2] * w;
                data[start + k] = even + odd;
                data[start + k + length / 2] = even - odd;
                w *= step;
            }
        }
    }
}

/** Power spectra of Hann-windowed frames of the channel mean, one per hop. */
std::vector<std::vector<double>> frameSpectra (const Audio& audio, int frameSize, int hop)
{
    std::vector<std::vector<double>> frames;
    std::vector<std::complex<double>> buffer ((size_t) frameSize);

    // Only whole frames are taken: samples after the last full frame are left out, and audio
    // shorter than frameSize gives no frames at all.
    for (int start = 0; start + frameSize <= audio.length(); start += hop)
    {
        for (int i = 0; i < frameSize; ++i)
        {
            double mean = 0.0;

            for (int c = 0; c < audio.channels(); ++c)
                mean += audio.samples.getSample (c, start + i);

            // Divided by frameSize rather than frameSize - 1, so the window is periodic: 0 at the
            // first sample and 1 at the middle one.
            const auto window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / frameSize);
            buffer[(size_t) i] = { mean / audio.channels() * window, 0.0 };
        }

        fft (buffer);

        // The input is real, so the upper half of the spectrum mirrors the lower and only the
        // lower half is kept.
        std::vector<double> power ((size_t) frameSize / 2);

        for (size_t k = 0; k < power.size(); ++k)
            power[k] = std::norm (buffer[k]);

        frames.push_back (std::move (power));
    }

    return frames;
}

// The power-weighted mean frequency over all frames together, so loud passages count for more than
// quiet ones. Bin k stands for k × rate / 4096, about 11.7 Hz per bin at 48 kHz. Silence, or audio
// too short for one frame, gives 0.
double spectralCentroid (const Audio& audio)
{
    constexpr int frameSize = 4096;
    double weighted = 0.0, total = 0.0;

    for (const auto& frame : frameSpectra (audio, frameSize, frameSize / 2))
    {
        for (size_t k = 0; k < frame.size(); ++k)
        {
            weighted += (double) k * audio.rate / frameSize * frame[k];
            total += frame[k];
        }
    }

    return total > 0.0 ? weighted / total : 0.0;
}

/** A coarse picture of the sound: 50 ms frames by 24 log-spaced bands from 80 Hz to 12 kHz,
    in dB, limited to 80 dB below the loudest cell. Two programs that sound alike give
    pictures that differ by a few dB; programs that sound different, by much more. */
std::vector<double> coarseSpectrogram (const Audio& audio)
{
    constexpr int numBands = 24;
    const auto frameSize = 4096;
    const auto hop = (int) std::lround (0.05 * audio.rate);
    const auto binWidth = audio.rate / frameSize;

    std::vector<double> cells;

    for (const auto& frame : frameSpectra (audio, frameSize, hop))
    {
        for (int band = 0; band < numBands; ++band)
        {
            // The edges grow by a constant ratio, since 80 × 150 = 12000. Band 0 runs from 80 to
            // about 98.6 Hz.
            const auto low = 80.0 * std::pow (150.0, (double) band / numBands);
            const auto high = 80.0 * std::pow (150.0, (double) (band + 1) / numBands);
            // Starts just above zero so that an empty band comes out at -200 dB, the same floor as
            // silenceDb.
            double sum = 1.0e-20;

            // The lower edge is included and the upper one is not, so no bin falls into two bands.
            // At 48 kHz band 0 takes bins 7 and 8 (82 and 94 Hz); bin 9, at 105 Hz, belongs to the
            // next.
            for (auto k = (size_t) std::ceil (low / binWidth); k < frame.size() && (double) k * binWidth < high; ++k)
                sum += frame[k];

            cells.push_back (powerToDb (sum));
        }
    }

    const auto loudest = cells.empty() ? 0.0 : *std::max_element (cells.begin(), cells.end());

    // Without this floor, differences between nearly silent cells, such as -200 against -120 dB,
    // would outweigh the audible ones in pictureDistance.
    for (auto& cell : cells)
        cell = std::max (cell, loudest - 80.0);

    return cells;
}

// The root mean square of the cell differences, in dB. Cells are matched by position, so both
// pictures need the same hop and band layout; the surplus frames of the longer one are ignored.
// With no cells in common the result is 0.
double pictureDistance (const std::vector<double>& a, const std::vector<double>& b)
{
    const auto n = std::min (a.size(), b.size());
    double sum = 0.0;

    for (size_t i = 0; i < n; ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);

    return n > 0 ? std::sqrt (sum / (double) n) : 0.0;
}

/** Short-term level (10 ms windows) in dB. */
std::vector<double> envelope (const Audio& audio, int window)
{
    std::vector<double> levels;

    for (int start = 0; start < audio.length(); start += window)
    {
        double sum = 0.0;
        const auto end = std::min (audio.length(), start + window);

        for (int i = start; i < end; ++i)
            sum += audio.power (i);

        // The last window can be shorter than the rest, so the sum is divided by its real length;
        // otherwise its level would read too low.
        levels.push_back (powerToDb (sum / (end - start)));
    }

    return levels;
}

/** Index of the last window within 40 dB of the loudest one. */
size_t lastWindowWithin40Db (const std::vector<double>& levels)
{
    // The list must hold at least one level, as the result of max_element is dereferenced.
    const auto loudest = *std::max_element (levels.begin(), levels.end());

    // Searching from the end means a pause in the middle does not count as the end of the sound.
    // The decrement inside the condition lets the unsigned index reach 0 without wrapping.
    for (auto i = levels.size(); i-- > 0;)
        if (levels[i] >= loudest - 40.0)
            return i;

    return 0;
}

//==============================================================================
struct Measurement
{
    int index = 0;
    juce::String name, picture;
    bool finite = true;
    double rmsDelta = 0.0, peakDb = 0.0, peakDelta = 0.0, correlation = 0.0, centroidShift = 0.0, tailSeconds = 0.0;
    bool tailReachedEnd = false;
    // The longest tail this render could have shown, printed as a lower bound when tailReachedEnd
    // is set.
    double tailLimit = 0.0;
    std::vector<double> coarse;
    // A position in the results list, not the index column of the program file; -1 until the
    // comparison in run.
    int nearest = -1;
    double nearestDistance = 0.0;
};

// The voice's side of each comparison. rms and peak are linear gains and are converted to dB where
// they are used; endWindow counts windows of the same length that is passed to measure.
struct VoiceFigures
{
    double rms = 0.0, peak = 0.0, centroid = 0.0;
    size_t endWindow = 0;
    int length = 0;
};

Measurement measure (const Audio& output, const VoiceFigures& voice, int window)
{
    Measurement m;
    double peak = 0.0, sumL = 0.0, sumR = 0.0, sumLL = 0.0, sumRR = 0.0, sumLR = 0.0, speaking = 0.0;
    const auto left = output.samples.getReadPointer (0);
    // For a mono render this is channel 0 again, so left and right are identical.
    const auto right = output.samples.getReadPointer (output.channels() - 1);

    for (int i = 0; i < output.length(); ++i)
    {
        for (int c = 0; c < output.channels(); ++c)
        {
            const auto x = output.samples.getSample (c, i);
            // Once false it stays false. This flag is what reveals a NaN, because std::max keeps
            // the old peak when compared with one.
            m.finite = m.finite && std::isfinite (x);
            peak = std::max (peak, (double) std::abs (x));
        }

        // Only the stretch during which the voice lasts counts towards the RMS, so a long reverb
        // tail does not change the level figure.
        if (i < voice.length)
            speaking += output.power (i);

        sumL += left[i];
        sumR += right[i];
        sumLL += (double) left[i] * left[i];
        sumRR += (double) right[i] * right[i];
        sumLR += (double) left[i] * right[i];
    }

    const auto n = (double) output.length();
    // Subtracting the product of the means removes any constant offset, which would otherwise look
    // like correlation.
    const auto covariance = sumLR / n - sumL / n * sumR / n;
    const auto spread = std::sqrt ((sumLL / n - sumL / n * sumL / n) * (sumRR / n - sumR / n * sumR / n));

    m.peakDb = toDb (peak);
    m.peakDelta = m.peakDb - toDb (voice.peak);
    m.rmsDelta = powerToDb (speaking / voice.length) - toDb (voice.rms);
    // The spread is 0 when a channel is constant, as in silence; this is reported as 1, like mono,
    // instead of dividing by zero.
    m.correlation = spread > 0.0 ? covariance / spread : 1.0;
    m.centroidShift = spectralCentroid (output) - voice.centroid;

    const auto levels = envelope (output, window);
    const auto end = lastWindowWithin40Db (levels);
    m.tailReachedEnd = end + 1 >= levels.size();
    // Both indices become double before subtracting, since size_t would wrap if the output died
    // away before the voice did. With windows of 480 samples at 48 kHz, end 350 and endWindow 200
    // give 1.5 s.
    m.tailSeconds = ((double) end - (double) voice.endWindow) * window / output.rate;
    m.tailLimit = ((double) levels.size() - (double) voice.endWindow) * window / output.rate;
    m.coarse = coarseSpectrogram (output);
    return m;
}

// Formats with a fixed number of decimals, whatever the stream's own settings; withSign puts a
// plus before positive differences, so 3.0 with one decimal becomes +3.0.
std::string fixed (double value, int decimals, bool withSign = false)
{
    char text[64];
    std::snprintf (text, sizeof (text), withSign ? "%+.*f" : "%.*f", decimals, value);
    return text;
}

// Returns 2 for wrong usage, 1 when a file cannot be read or written or the list is faulty, 3 when
// the report was written but a program failed its checks, and 0 otherwise.
int run (const juce::StringArray& args)
{
    if (args.size() != 3)
    {
        std::cerr << "usage: velloran-program-measure VOICE.wav PROGRAMS.tsv REPORT.md\n";
        return 2;
    }

    const auto here = juce::File::getCurrentWorkingDirectory();
    Audio voiceAudio;

    if (! readWav (here.getChildFile (args[0]), voiceAudio))
    {
        std::cerr << "velloran-program-measure: cannot read " << args[0] << '\n';
        return 1;
    }

    // Ten milliseconds in samples, 480 at 48 kHz. The voice and every output share it, so their
    // window indices can be subtracted.
    const auto window = (int) std::lround (0.01 * voiceAudio.rate);
    VoiceFigures voice;
    voice.length = voiceAudio.length();
    voice.peak = voiceAudio.samples.getMagnitude (0, voice.length);

    double voicePower = 0.0;

    for (int i = 0; i < voice.length; ++i)
        voicePower += voiceAudio.power (i);

    voice.rms = std::sqrt (voicePower / voice.length);
    voice.centroid = spectralCentroid (voiceAudio);
    voice.endWindow = lastWindowWithin40Db (envelope (voiceAudio, window));

    juce::StringArray lines;
    lines.addLines (here.getChildFile (args[1]).loadFileAsString());
    lines.removeEmptyStrings();

    std::vector<Measurement> results;

    for (const auto& line : lines)
    {
        juce::StringArray fields;
        fields.addTokens (line, "\t", {});

        if (fields.size() != 4)
        {
            std::cerr << "velloran-program-measure: a program line needs index, name, WAV and PNG: " << line << '\n';
            return 1;
        }

        Audio output;

        // Equal rates are required because the window length, the spectrogram hop and the bin
        // width all depend on the rate.
        if (! readWav (here.getChildFile (fields[2]), output) || output.rate != voiceAudio.rate)
        {
            std::cerr << "velloran-program-measure: cannot read " << fields[2] << " at the voice's rate\n";
            return 1;
        }

        auto m = measure (output, voice, window);
        m.index = fields[0].getIntValue();
        m.name = fields[1];
        m.picture = fields[3];
        results.push_back (std::move (m));
    }

    if (results.empty())
    {
        std::cerr << "velloran-program-measure: no programs listed\n";
        return 1;
    }

    std::pair<double, std::pair<int, int>> closest { std::numeric_limits<double>::max(), { -1, -1 } };

    for (size_t a = 0; a < results.size(); ++a)
    {
        results[a].nearestDistance = std::numeric_limits<double>::max();

        // Visits every ordered pair, so each distance is computed twice, but each program then
        // finds its own nearest in one pass. The strict comparison keeps the earlier program on a
        // tie.
        for (size_t b = 0; b < results.size(); ++b)
        {
            if (a == b)
                continue;

            const auto distance = pictureDistance (results[a].coarse, results[b].coarse);

            if (distance < results[a].nearestDistance)
            {
                results[a].nearestDistance = distance;
                results[a].nearest = (int) b;
            }

            if (distance < closest.first)
                closest = { distance, { (int) a, (int) b } };
        }
    }

    std::ostringstream md;
    md << "# Velloran factory programs\n\n"
       << "Each program renders the same spoken phrase (espeak-ng, 48 kHz, stereo, peak at −12 dBFS) through `velloran-render`.\n"
       << "The voice itself: RMS " << fixed (toDb (voice.rms), 1) << " dBFS, peak " << fixed (toDb (voice.peak), 1)
       << " dBFS, spectral centroid " << fixed (voice.centroid, 0) << " Hz ([spectrogram](voice.png)).\n\n"
       << "- **RMS Δ**: the output's RMS while the voice lasts, relative to the voice's RMS.\n"
       << "- **Peak** and **Peak Δ**: the output's highest sample in dBFS, and relative to the voice's peak.\n"
       << "- **L/R corr.**: correlation of the left and right output channels (1 = mono, 0 = unrelated).\n"
       << "- **Centroid Δ**: the output's spectral centroid minus the voice's.\n"
       << "- **Tail −40 dB**: from the moment the voice has fallen 40 dB below its loudest until the output has fallen 40 dB below its own loudest, for good.\n"
       << "- **Nearest**: the program whose output looks most alike, and how far apart they are: the RMS difference, in dB, of their spectrograms "
       << "(50 ms × 24 bands, 80 Hz–12 kHz).\n\n"
       << "| # | Program | RMS Δ (dB) | Peak (dBFS) | Peak Δ (dB) | L/R corr. | Centroid Δ (Hz) | Tail −40 dB (s) | Nearest (dB apart) | Finite |\n"
       << "|---:|---|---:|---:|---:|---:|---:|---:|---|:---:|\n";

    bool allFinite = true;
    // Points into results, which must not grow from here on or the pointer would dangle.
    const Measurement* loudest = &results.front();
    double lowestRms = 1.0e9, highestRms = -1.0e9;

    for (const auto& m : results)
    {
        allFinite = allFinite && m.finite;
        loudest = m.peakDb > loudest->peakDb ? &m : loudest;
        lowestRms = std::min (lowestRms, m.rmsDelta);
        highestRms = std::max (highestRms, m.rmsDelta);

        md << "| " << m.index << " | [" << m.name.toStdString() << "](" << m.picture.toStdString() << ") | " << fixed (m.rmsDelta, 1, true) << " | "
           << fixed (m.peakDb, 1) << " | " << fixed (m.peakDelta, 1, true) << " | " << fixed (m.correlation, 2) << " | "
           << fixed (m.centroidShift, 0, true) << " | " << (m.tailReachedEnd ? "> " + fixed (m.tailLimit, 1) : fixed (m.tailSeconds, 2)) << " | "
           << results[(size_t) m.nearest].name.toStdString() << " (" << fixed (m.nearestDistance, 1) << ") | " << (m.finite ? "yes" : "**no**") << " |\n";
    }

    md << "\n## Summary\n\n"
       << "- Finite: " << (allFinite ? "every sample of every program is finite." : "**some programs produce samples that are not finite.**") << "\n"
       << "- Clipping: the highest peak is " << fixed (loudest->peakDb, 1) << " dBFS (" << loudest->name.toStdString() << "); "
       << (loudest->peakDb < 0.0 ? "no program reaches full scale." : "**at least one program reaches full scale.**") << "\n"
       << "- Level: RMS Δ ranges from " << fixed (lowestRms, 1, true) << " to " << fixed (highestRms, 1, true) << " dB.\n"
       << "- Distinct: the two most alike programs are " << results[(size_t) closest.second.first].name.toStdString() << " and "
       << results[(size_t) closest.second.second].name.toStdString() << ", " << fixed (closest.first, 1) << " dB apart.\n\n"
       << "## Spectrograms\n\n";

    for (const auto& m : results)
        md << "### " << m.index << ". " << m.name.toStdString() << "\n\n![" << m.name.toStdString() << "](" << m.picture.toStdString() << ")\n\n";

    const auto text = md.str();

    if (! here.getChildFile (args[2]).replaceWithData (text.data(), text.size()))
    {
        std::cerr << "velloran-program-measure: cannot write " << args[2] << '\n';
        return 1;
    }

    // Decided after the report is written, so a failing set still leaves a table to read. A peak
    // of exactly 0 dBFS already counts as full scale.
    return allFinite && loudest->peakDb < 0.0 ? 0 : 3;
}

} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;

    // Skips the program's own name, so args[0] in run is the voice file.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return run (args);
}
