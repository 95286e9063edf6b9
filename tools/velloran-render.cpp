// velloran-render: runs the real Velloran processor offline on a WAV file or a built-in signal.

#include "RenderOptions.h"
#include "SettingsXml.h"
#include "VelloranAudioProcessor.h"
#include "WavInput.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <iostream>
#include <unistd.h>

using velloran::RenderOptions;
using velloran::VelloranAudioProcessor;

namespace
{

struct Failure
{
    juce::String message;
    int exitCode = 1;
};

[[noreturn]] void fail (const juce::String& message, int exitCode = 1)
{
    throw Failure { message, exitCode };
}

int findProgram (VelloranAudioProcessor& processor, const juce::String& text)
{
    if (text.containsOnly ("0123456789") && text.length() <= 3)
    {
        const auto index = text.getIntValue();

        if (index < 0 || index >= processor.getNumPrograms())
            fail ("no factory program " + text + " (there are " + juce::String (processor.getNumPrograms()) + ", from 0)");

        return index;
    }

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

    return std::move (result.element);
}

juce::AudioBuffer<float> makeSignal (const RenderOptions& options, double rate)
{
    const auto length = (int) std::llround (options.signalSeconds * rate);
    juce::AudioBuffer<float> buffer (options.signalChannels, length);
    buffer.clear();

    const auto kind = options.inputSignal.upToFirstOccurrenceOf (":", false, false);
    juce::Random random (1);

    for (int i = 0; i < length; ++i)
    {
        float value = 0.0f;

        if (kind == "sine")
        {
            const auto frequency = options.inputSignal.fromFirstOccurrenceOf (":", false, false).getDoubleValue();
            value = 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate);
        }
        else if (kind == "noise")
        {
            value = 0.25f * (random.nextFloat() * 2.0f - 1.0f);
        }
        else if (kind == "impulse")
        {
            value = i == 0 ? 1.0f : 0.0f;
        }

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.setSample (channel, i, value);
    }

    return buffer;
}

juce::AudioBuffer<float> readInput (const juce::File& file, double& rate)
{
    if (! file.existsAsFile())
        fail ("input file not found: " + file.getFullPathName());

    auto input = velloran::WavInput::read (file.createInputStream());

    if (input.problem.isNotEmpty())
        fail ("input file " + input.problem + ": " + file.getFullPathName());

    rate = input.rate;
    return std::move (input.audio);
}

class ProgressBar
{
public:
    explicit ProgressBar (int numSamples) : total (numSamples) {}

    void update (int done)
    {
        if (! isatty (STDERR_FILENO) || juce::Time::getMillisecondCounter() - startTime < 1000)
            return;

        const int width = 40;
        const int filled = (int) ((juce::int64) width * done / juce::jmax (1, total));
        std::cerr << "\rrendering [" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), '.')
                  << "] " << (int) (100 * (juce::int64) done / juce::jmax (1, total)) << "%" << std::flush;
        shown = true;
    }

    ~ProgressBar()
    {
        if (shown)
            std::cerr << "\n";
    }

private:
    int total;
    juce::uint32 startTime = juce::Time::getMillisecondCounter();
    bool shown = false;
};

void render (VelloranAudioProcessor& processor, juce::AudioBuffer<float>& audio, double rate, int blockSize)
{
    const auto channels = audio.getNumChannels();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    if (! processor.setBusesLayout (layout))
        fail ("the processor refused a " + juce::String (channels) + "-channel layout");

    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    juce::MidiBuffer midi;
    ProgressBar progress (audio.getNumSamples());

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const auto length = juce::jmin (blockSize, audio.getNumSamples() - start);
        float* pointers[2] = { audio.getWritePointer (0, start), audio.getWritePointer (channels - 1, start) };
        juce::AudioBuffer<float> block (pointers, channels, length);
        processor.processBlock (block, midi);
        midi.clear();
        progress.update (start + length);
    }

    processor.releaseResources();
}

void writeOutput (const juce::File& output, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    // Written beside the target and moved into place at the end, so that a failed run never
    // leaves a half-written file under the requested name.
    const auto temporary = output.getSiblingFile ("." + output.getFileName() + ".partial");
    temporary.deleteFile();

    {
        auto stream = std::make_unique<juce::FileOutputStream> (temporary);

        if (! stream->openedOk())
            fail ("cannot write output file: " + output.getFullPathName());

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(),
                                                                              bits, {}, 0));

        if (writer == nullptr)
        {
            stream.reset();
            temporary.deleteFile();
            fail ("cannot write a " + juce::String (bits) + "-bit WAV file at " + juce::String (rate) + " Hz");
        }

        stream.release(); // the writer owns it now

        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) || ! writer->flush())
        {
            writer.reset();
            temporary.deleteFile();
            fail ("cannot write output file: " + output.getFullPathName());
        }
    }

    if (! temporary.moveFileTo (output))
    {
        temporary.deleteFile();
        fail ("cannot write output file: " + output.getFullPathName());
    }
}

int run (const juce::StringArray& args)
{
    RenderOptions options;

    if (auto problem = RenderOptions::parse (args, options))
        fail (*problem, 2);

    if (options.help)
    {
        std::cout << RenderOptions::usage();
        return 0;
    }

    // Everything that can be wrong with the request is found before anything is written.
    double rate = options.rate.value_or (48000.0);
    juce::AudioBuffer<float> audio;

    if (options.wantsRender())
    {
        if (options.input != juce::File() && options.input == options.output)
            fail ("OUT.wav must not be the input file");

        if (options.inputSignal.isNotEmpty())
        {
            audio = makeSignal (options, rate);
        }
        else
        {
            double fileRate = 0.0;
            audio = readInput (options.input, fileRate);

            if (options.rate.has_value() && std::abs (*options.rate - fileRate) > 0.5)
                fail ("--rate " + juce::String (*options.rate) + " contradicts the input file's rate of " + juce::String (fileRate) + " Hz");

            if (fileRate < RenderOptions::minRate || fileRate > RenderOptions::maxRate)
                fail ("the input file's rate of " + juce::String (fileRate) + " Hz is outside 8000-192000 Hz");

            rate = fileRate;
        }

        if (options.tailSeconds > 0.0)
        {
            const auto original = audio.getNumSamples();
            audio.setSize (audio.getNumChannels(), original + (int) std::llround (options.tailSeconds * rate), true, true);
            audio.clear (original, audio.getNumSamples() - original);
        }

        if (! options.output.getParentDirectory().isDirectory())
            fail ("output folder does not exist: " + options.output.getParentDirectory().getFullPathName());
    }

    VelloranAudioProcessor processor;

    const auto program = options.program.isNotEmpty() ? findProgram (processor, options.program) : -1;
    const auto settings = options.stateFile != juce::File() ? readSettings (options.stateFile) : nullptr;

    for (const auto& [id, value] : options.settings)
        if (processor.getParameterById (id) == nullptr)
            fail ("unknown parameter ID: " + id + " (see --list-parameters)");

    if (program >= 0)
        processor.setCurrentProgram (program);

    if (settings != nullptr)
        processor.setStateFromXml (settings.get());

    for (const auto& [id, value] : options.settings)
        processor.getParameterById (id)->setValueNotifyingHost (value);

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

    if (options.saveProgram != juce::File() && ! processor.saveProgramFile (options.saveProgram))
        fail ("cannot write program file: " + options.saveProgram.getFullPathName());

    if (options.wantsRender())
    {
        render (processor, audio, rate, options.blockSize);
        writeOutput (options.output, audio, rate, options.bits);
    }

    return 0;
}

} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        return run (args);
    }
    catch (const Failure& failure)
    {
        std::cerr << "velloran-render: " << failure.message << '\n';
        return failure.exitCode;
    }
}
