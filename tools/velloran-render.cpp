// velloran-render: runs the real Velloran processor offline on a WAV file or a built-in signal.

#include "RenderOptions.h"
#include "SettingsXml.h"
#include "VelloranAudioProcessor.h"
#include "WavInput.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <iostream>
#include <optional>
#include <unistd.h>

using velloran::RenderOptions;
using velloran::VelloranAudioProcessor;

namespace
{

// Carries a failed request up to main, which prints the message and exits with exitCode: 2 for a
// wrong command line, 1 for the rest.
struct Failure
{
    juce::String message;
    int exitCode = 1;
};

// Throws rather than exiting, so that destructors run on the way out: OutputFile deletes its
// partial file and ProgressBar ends its line before main prints the message. Being noreturn, it
// can also stand as the last statement of a function that returns a value.
[[noreturn]] void fail (const juce::String& message, int exitCode = 1)
{
    throw Failure { message, exitCode };
}

int findProgram (VelloranAudioProcessor& processor, const juce::String& text)
{
    // Up to three digits are read as an index, so "7" and "007" both mean program 7, and a program
    // whose name is such a number cannot be found by name. Longer digit strings go on to the name
    // search.
    if (text.containsOnly ("0123456789") && text.length() <= 3)
    {
        const auto index = text.getIntValue();

        if (index < 0 || index >= processor.getNumPrograms())
            fail ("no factory program " + text + " (there are " + juce::String (processor.getNumPrograms()) + ", from 0)");

        return index;
    }

    // Exact names are tried over the whole list first. Were both comparisons made in one pass, a
    // name differing only in case could win over a later exact match.
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        if (processor.getProgramName (i) == text)
            return i;

    for (int i = 0; i < processor.getNumPrograms(); ++i)
        if (processor.getProgramName (i).equalsIgnoreCase (text))
            return i;

    fail ("no factory program named \"" + text + "\" (see --list-programs)");
}

/** Reads a program file or a saved state chunk; fails unless it holds settings the processor
    would apply. */
std::unique_ptr<juce::XmlElement> readSettings (const juce::File& file)
{
    auto result = velloran::SettingsXml::readFile (file, true);

    if (result.element == nullptr)
        fail ("state file " + result.problem + ": " + file.getFullPathName());

    if (! velloran::SettingsXml::isApplicable (result.element.get()))
        fail ("state file holds no named settings, which Velloran ignores: " + file.getFullPathName());

    // The element is a member of result, so it would not be moved implicitly, and a unique_ptr
    // cannot be copied.
    return std::move (result.element);
}

/** The values juce::Random (seed).nextFloat() gives, in the same order and to the bit, worked
    out four at a time: four generators each jump four steps of the same linear congruential
    sequence (new state = a * state + c, modulo 2^48), so that no value waits for the one
    before it. */
class NoiseSequence
{
public:
    explicit NoiseSequence (std::uint64_t seed) noexcept
    {
        // The framework's generator steps before it gives a value, so stream 0 starts one step
        // after the seed, stream 1 two steps after it, and so on. The four streams thus hold the
        // states behind the first four values.
        auto state = seed & stateMask;

        for (auto& stream : streams)
        {
            state = (multiplier * state + increment) & stateMask;
            stream = state;
        }

        // Four steps in one: s becomes a^4 * s + c * (1 + a + a^2 + a^3). The loop leaves a^4 in
        // power and the bracket in sum. Both may wrap at 2^64, which does no harm, because 2^48
        // divides 2^64 and the masks below keep the low 48 bits.
        std::uint64_t power = 1, sum = 0;

        for (int i = 0; i < numStreams; ++i)
        {
            sum += power;
            power *= multiplier;
        }

        jumpMultiplier = power & stateMask;
        jumpIncrement = (increment * sum) & stateMask;
    }

    // Continues the sequence where the last call stopped, whatever the counts. From a fresh start,
    // a count of 6 takes four values in the fast loop and two singly, leaving next at 2; the
    // following call then takes two singly before it is back at stream 0.
    void fill (float* destination, int count) noexcept
    {
        int i = 0;

        for (; i < count && next != 0; ++i)
            destination[i] = take();

        // The fast loop writes streams 0 to 3 in that order, so it may start only when next is 0.
        // If the loop above ran out of count first, fewer than four values remain and this loop is
        // skipped. Each round moves every stream once, so next stays 0.
        std::uint64_t s0 = streams[0], s1 = streams[1], s2 = streams[2], s3 = streams[3];

        for (; i + numStreams <= count; i += numStreams)
        {
            destination[i] = toFloat (s0);
            destination[i + 1] = toFloat (s1);
            destination[i + 2] = toFloat (s2);
            destination[i + 3] = toFloat (s3);
            s0 = jump (s0);
            s1 = jump (s1);
            s2 = jump (s2);
            s3 = jump (s3);
        }

        streams[0] = s0;
        streams[1] = s1;
        streams[2] = s2;
        streams[3] = s3;

        for (; i < count; ++i)
            destination[i] = take();
    }

private:
    static constexpr int numStreams = 4;
    static constexpr std::uint64_t multiplier = 0x5deece66dull;
    static constexpr std::uint64_t increment = 11;
    static constexpr std::uint64_t stateMask = (std::uint64_t (1) << 48) - 1;

    std::uint64_t jump (std::uint64_t state) const noexcept    { return (jumpMultiplier * state + jumpIncrement) & stateMask; }

    /** The framework's float from a state: the state's upper 32 bits over 2^32, kept below 1. */
    static float toFloat (std::uint64_t state) noexcept
    {
        // The float sum max + 1 is exactly 2^32. The numerator is rounded to float as well, and
        // from 0xffffff80 upwards it rounds to 2^32, which makes the quotient 1; the next line
        // brings that case back below 1.
        const auto result = static_cast<float> (static_cast<std::uint32_t> (state >> 16))
                          / (static_cast<float> (std::numeric_limits<std::uint32_t>::max()) + 1.0f);
        return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
    }

    // One value from the stream whose turn it is; that stream then jumps four steps ahead, to the
    // value it owes after the other three have had their turns.
    float take() noexcept
    {
        const auto value = toFloat (streams[(std::size_t) next]);
        streams[(std::size_t) next] = jump (streams[(std::size_t) next]);
        next = (next + 1) % numStreams;
        return value;
    }

    std::uint64_t streams[numStreams] {};
    std::uint64_t jumpMultiplier = 1, jumpIncrement = 0;
    int next = 0;   // the stream that gives the next value
};

/** The samples handed to the processor, a stretch at a time: the built-in signal, worked out as
    it is needed, or the input file's audio, read as it is needed; either followed by the silence
    of the tail. */
class InputSource
{
public:
    /** The built-in signal the options ask for. */
    InputSource (const RenderOptions& options, double sampleRate)
        : numChannels (options.signalChannels),
          signalLength ((int) std::llround (options.signalSeconds * sampleRate)),
          rate (sampleRate)
    {
        // "sine:440" splits into the kind "sine" and the frequency 440. A name that matches none
        // of the three below leaves kind at silence.
        const auto kindName = options.inputSignal.upToFirstOccurrenceOf (":", false, false);

        if (kindName == "sine")
        {
            kind = Kind::sine;
            frequency = options.inputSignal.fromFirstOccurrenceOf (":", false, false).getDoubleValue();
        }
        else if (kindName == "noise")
        {
            kind = Kind::noise;
        }
        else if (kindName == "impulse")
        {
            kind = Kind::impulse;
        }
    }

    /** The audio of an input file, read as it is needed. */
    explicit InputSource (velloran::WavInput&& file)
        : numChannels (file.getNumChannels()),
          signalLength (file.getLength()),
          kind (Kind::file),
          input (std::move (file))
    {
    }

    // Lengthens what getTotalLength reports, so it has to be called before render reads the total.
    void addTail (int numSamples)    { tailLength = numSamples; }

    int getNumChannels() const noexcept    { return numChannels; }
    int getTotalLength() const noexcept    { return signalLength + tailLength; }

    /** Samples start ... start + count - 1 into the first count samples of every channel of
        destination. Stretches must be asked for in order. */
    void read (juce::AudioBuffer<float>& destination, int start, int count)
    {
        // How much of this stretch is still signal. With a signal of 10000 samples, the stretch of
        // 8192 from 8192 gets 1808 from the signal and 6384 of silence; a stretch starting past
        // the end gets 0 from the signal.
        const auto fromSignal = juce::jlimit (0, count, signalLength - start);
        float* const first = destination.getWritePointer (0);

        if (kind == Kind::file)
        {
            // The file is read forwards without seeking, so a stretch skipped or asked for twice
            // would give the wrong samples. Past the end of the signal the position stays at
            // signalLength.
            jassert (input->getPosition() == juce::jmin (start, signalLength));
            input->readNext (destination, fromSignal);
        }
        else
        {
            // Every channel of the built-in signal is the same: the first one is worked out,
            // the others copy it.
            switch (kind)
            {
                case Kind::sine:
                    // The phase comes from the absolute position start + i, so the wave runs on
                    // without a jump from one stretch to the next.
                    for (int i = 0; i < fromSignal; ++i)
                        first[i] = 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (start + i) / rate);
                    break;

                case Kind::noise:
                    // The generator keeps its state between calls, so the noise is the same
                    // however the signal is cut into stretches. The loop below maps 0 ... 1 to
                    // -0.25 ... 0.25.
                    noise.fill (first, fromSignal);

                    for (int i = 0; i < fromSignal; ++i)
                        first[i] = 0.25f * (first[i] * 2.0f - 1.0f);
                    break;

                case Kind::impulse:
                    std::fill (first, first + fromSignal, 0.0f);

                    // Only the very first sample of the whole signal is 1; later stretches are all
                    // zeros.
                    if (start == 0 && fromSignal > 0)
                        first[0] = 1.0f;
                    break;

                // Files were dealt with in the branch above, so in practice this serves silence.
                case Kind::silence:
                case Kind::file:
                    std::fill (first, first + fromSignal, 0.0f);
                    break;
            }

            for (int channel = 1; channel < numChannels; ++channel)
                destination.copyFrom (channel, 0, first, fromSignal);
        }

        // The buffer is reused and processed in place, so without this the tail would be fed the
        // processor's own output from the stretch before.
        if (fromSignal < count)
            for (int channel = 0; channel < numChannels; ++channel)
                std::fill (destination.getWritePointer (channel, fromSignal), destination.getWritePointer (channel, count), 0.0f);
    }

private:
    enum class Kind { silence, sine, noise, impulse, file };

    // Members are initialised in this order. The file constructor depends on it: channel count and
    // length are read from the file before input, the last member, takes it over.
    int numChannels = 1;
    int signalLength = 0;
    int tailLength = 0;
    double rate = 48000.0;
    Kind kind = Kind::silence;
    double frequency = 0.0;
    NoiseSequence noise { 1 };   // as juce::Random (1)
    std::optional<velloran::WavInput> input;
};

// A missing file is reported apart from one that is there but cannot be used, for which WavInput
// supplies the reason.
velloran::WavInput openInput (const juce::File& file)
{
    if (! file.existsAsFile())
        fail ("input file not found: " + file.getFullPathName());

    auto input = velloran::WavInput::open (file.createInputStream());

    if (input.getProblem().isNotEmpty())
        fail ("input file " + input.getProblem() + ": " + file.getFullPathName());

    return input;
}

// Draws on standard error, and only when that is a terminal and the run has lasted a second, so
// short runs and redirected output stay free of it.
class ProgressBar
{
public:
    explicit ProgressBar (int numSamples) : total (numSamples) {}

    void update (int done)
    {
        if (! onTerminal || juce::Time::getMillisecondCounter() - startTime < 1000)
            return;

        const int width = 40;
        // 64-bit products, because 40 * done would overflow an int after about 53.7 million
        // samples, some 19 minutes at 48000 Hz. At half the total this gives 20 marks and 20 dots;
        // jmax avoids dividing by a total of zero.
        const int filled = (int) ((juce::int64) width * done / juce::jmax (1, total));
        std::cerr << "\rrendering [" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), '.')
                  << "] " << (int) (100 * (juce::int64) done / juce::jmax (1, total)) << "%" << std::flush;
        shown = true;
    }

    // Ends the bar's line, also when an error unwinds render, so that the next message starts on a
    // line of its own.
    ~ProgressBar()
    {
        if (shown)
            std::cerr << "\n";
    }

private:
    int total;
    bool onTerminal = isatty (STDERR_FILENO) != 0;
    juce::uint32 startTime = juce::Time::getMillisecondCounter();
    bool shown = false;
};

/** The WAV file being written, a stretch at a time. It is written beside the target and moved
    into place at the end, so that a failed run never leaves a half-written file under the
    requested name. */
class OutputFile
{
public:
    OutputFile (const juce::File& target, double rate, int numChannels, int bits)
        : output (target),
          temporary (target.getSiblingFile ("." + target.getFileName() + ".partial"))
    {
        // FileOutputStream appends to an existing file, so a leftover from an earlier run has to
        // go first. For out.wav the name is .out.wav.partial, in the same folder.
        temporary.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (temporary);

        if (! stream->openedOk())
            fail ("cannot write output file: " + output.getFullPathName());

        juce::WavAudioFormat wav;
        writer.reset (wav.createWriterFor (stream.get(), rate, (unsigned int) numChannels, bits, {}, 0));

        if (writer == nullptr)
        {
            // The destructor does not run when a constructor throws, so the cleanup is done here:
            // the stream is closed first, then its file deleted. Without a writer the stream still
            // belongs to this function.
            stream.reset();
            temporary.deleteFile();
            fail ("cannot write a " + juce::String (bits) + "-bit WAV file at " + juce::String (rate) + " Hz");
        }

        stream.release(); // the writer owns it now
    }

    ~OutputFile()
    {
        // Reached without finish having succeeded, as when an error unwinds render. The writer
        // goes first, since it holds the file open.
        if (! finished)
        {
            writer.reset();
            temporary.deleteFile();
        }
    }

    void write (const juce::AudioBuffer<float>& audio, int numSamples)
    {
        if (! writer->writeFromAudioSampleBuffer (audio, 0, numSamples))
            fail ("cannot write output file: " + output.getFullPathName());
    }

    void finish()
    {
        // The result of flush is kept because destroying the writer reports none. The writer must
        // be gone before the move, so that the file is closed. If either step fails, finished
        // stays false and the destructor deletes the partial file.
        const auto flushed = writer->flush();
        writer.reset();

        if (! flushed || ! temporary.moveFileTo (output))
            fail ("cannot write output file: " + output.getFullPathName());

        finished = true;
    }

private:
    juce::File output, temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    bool finished = false;
};

using Clock = std::chrono::steady_clock;

/** Runs the whole input through the processor a stretch at a time and writes each stretch out
    while it is still in the cache; returns the seconds spent in processBlock. */
double render (VelloranAudioProcessor& processor, InputSource& source, double rate, int blockSize, const RenderOptions& options)
{
    const auto channels = source.getNumChannels();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    // The layout is settled before prepareToPlay and before the output file is opened, so a
    // refusal leaves nothing on disk.
    if (! processor.setBusesLayout (layout))
        fail ("the processor refused a " + juce::String (channels) + "-channel layout");

    OutputFile output (options.output, rate, channels, options.bits);

    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    // Whole blocks per stretch, so that the processor sees the same blocks as over one buffer.
    constexpr int stretchTarget = 8192;
    const auto total = source.getTotalLength();
    // A block size of 512 gives stretches of 8192, 3000 gives 6000, and 10000 gives a single block
    // of 10000. Only the last block of the whole run can be shorter than blockSize.
    const auto stretchLength = blockSize * juce::jmax (1, stretchTarget / blockSize);
    juce::AudioBuffer<float> stretch (channels, juce::jmin (stretchLength, juce::jmax (1, total)));

    juce::MidiBuffer midi;
    ProgressBar progress (total);
    Clock::duration processing {};

    // With a total of 0 the loop is skipped and a WAV file without samples is written.
    for (int first = 0; first < total; first += stretchLength)
    {
        const auto count = juce::jmin (stretchLength, total - first);
        source.read (stretch, first, count);

        for (int start = 0; start < count; start += blockSize)
        {
            const auto length = juce::jmin (blockSize, count - start);
            // For mono both entries point to channel 0, and the block uses only the first. The
            // block refers to the stretch's own memory, so processBlock replaces the input with
            // the output that is written below.
            float* pointers[2] = { stretch.getWritePointer (0, start), stretch.getWritePointer (channels - 1, start) };
            juce::AudioBuffer<float> block (pointers, channels, length);
            // The clock runs around processBlock alone; reading, writing and the progress bar are
            // left out.
            const auto before = Clock::now();
            processor.processBlock (block, midi);
            processing += Clock::now() - before;
            // Events the processor may have left in the buffer must not come back as input to the
            // next block.
            midi.clear();
            progress.update (first + start + length);
        }

        output.write (stretch, count);
    }

    processor.releaseResources();
    output.finish();
    return std::chrono::duration<double> (processing).count();
}

/** The real-time factors of the render loop and of the whole run, for --timing. */
void reportTiming (double audioSeconds, double processingSeconds, double runSeconds)
{
    // Audio seconds per second of work: 10 s of audio in 0.5 s gives 20. A time of zero gives 0
    // instead of a division by zero.
    const auto factor = [audioSeconds] (double seconds) { return seconds > 0.0 ? audioSeconds / seconds : 0.0; };
    std::cerr << "timing: " << juce::String (audioSeconds, 3) << " s of audio; processBlock "
              << juce::String (processingSeconds, 3) << " s (" << juce::String (factor (processingSeconds), 1)
              << "x real time); whole run " << juce::String (runSeconds, 3) << " s ("
              << juce::String (factor (runSeconds), 1) << "x real time)\n";
}

// Works through one request in a fixed order: parse, check, apply the settings, list, save,
// render. Problems are thrown as Failure; a normal return is 0.
int run (const juce::StringArray& args, Clock::time_point startOfRun)
{
    RenderOptions options;

    if (auto problem = RenderOptions::parse (args, options))
        fail (*problem, 2);

    if (options.help)
    {
        std::cout << RenderOptions::usage();
        return 0;
    }

    if (options.version)
    {
        std::cout << "velloran-render " << JucePlugin_VersionString << "\n";
        return 0;
    }

    // Everything that can be wrong with the request is found before anything is written.
    double rate = options.rate.value_or (48000.0);
    // Filled only when a render is wanted, the same condition under which it is used further down.
    std::optional<InputSource> source;

    if (options.wantsRender())
    {
        if (options.input != juce::File() && options.input == options.output)
            fail ("OUT.wav must not be the input file");

        if (options.inputSignal.isNotEmpty())
        {
            source.emplace (options, rate);
        }
        else
        {
            auto input = openInput (options.input);
            const auto fileRate = input.getSampleRate();

            // Half a hertz of difference is allowed, so --rate 44100 still fits a file at 44100.4
            // Hz.
            if (options.rate.has_value() && std::abs (*options.rate - fileRate) > 0.5)
                fail ("--rate " + juce::String (*options.rate) + " contradicts the input file's rate of " + juce::String (fileRate) + " Hz");

            if (fileRate < RenderOptions::minRate || fileRate > RenderOptions::maxRate)
                fail ("the input file's rate of " + juce::String (fileRate) + " Hz is outside 8000-192000 Hz");

            // The file's own rate replaces the default before the tail is worked out: 2 s of tail
            // are 88200 samples at 44100 Hz, not 96000.
            rate = fileRate;
            source.emplace (std::move (input));
        }

        if (options.tailSeconds > 0.0)
            source->addTail ((int) std::llround (options.tailSeconds * rate));

        if (! options.output.getParentDirectory().isDirectory())
            fail ("output folder does not exist: " + options.output.getParentDirectory().getFullPathName());
    }

    VelloranAudioProcessor processor;

    // The program is looked up and the state file read before either is applied; -1 and nullptr
    // mean that none was asked for.
    const auto program = options.program.isNotEmpty() ? findProgram (processor, options.program) : -1;
    const auto settings = options.stateFile != juce::File() ? readSettings (options.stateFile) : nullptr;

    // All IDs are checked before any value is set, which also lets the loop that sets them use the
    // pointer unchecked.
    for (const auto& [id, value] : options.settings)
        if (processor.getParameterById (id) == nullptr)
            fail ("unknown parameter ID: " + id + " (see --list-parameters)");

    // The order decides who wins: the program first, the state file over it, single parameter
    // values last.
    if (program >= 0)
        processor.setCurrentProgram (program);

    if (settings != nullptr)
        processor.setStateFromXml (settings.get());

    for (const auto& [id, value] : options.settings)
        processor.getParameterById (id)->setValueNotifyingHost (value);

    // Listed after the settings are applied, so the last column shows the resulting value beside
    // the default. Both are normalised, 0 to 1.
    if (options.listParameters)
    {
        int index = 0;

        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                std::cout << index++ << '\t' << ranged->paramID << '\t' << ranged->getName (100) << '\t'
                          << juce::String (ranged->getDefaultValue(), 7) << '\t' << juce::String (ranged->getValue(), 7) << '\n';
    }

    if (options.listPrograms)
        for (int i = 0; i < processor.getNumPrograms(); ++i)
            std::cout << i << '\t' << processor.getProgramName (i) << '\n';

    // Saved before the render, so the file holds the settings as requested, before any audio has
    // passed through the processor.
    if (options.saveProgram != juce::File() && ! processor.saveProgramFile (options.saveProgram))
        fail ("cannot write program file: " + options.saveProgram.getFullPathName());

    if (options.wantsRender())
    {
        const auto processingSeconds = render (processor, *source, rate, options.blockSize, options);

        if (options.timing)
            reportTiming (source->getTotalLength() / rate, processingSeconds,
                          std::chrono::duration<double> (Clock::now() - startOfRun).count());
    }

    return 0;
}

} // namespace

int main (int argc, char* argv[])
{
    // Taken before the framework starts, so the whole-run time of --timing includes its start-up.
    const auto startOfRun = Clock::now();
    // Must outlive the processor, which lives inside run and is gone before this is destroyed.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        return run (args, startOfRun);
    }
    catch (const Failure& failure)
    {
        std::cerr << "velloran-render: " << failure.message << '\n';
        return failure.exitCode;
    }
}
