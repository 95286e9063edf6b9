// What velloran-render spends around the processor: reading its WAV input (16-bit, 24-bit and
// float, stereo at 48 kHz) a stretch at a time through WavInput, next to reading the whole file
// in one call of the framework's reader as it did before, and writing its output; each as a
// real-time factor and as a share of the processor's own time for the full crowd (factory
// program 0 with all 60 people, Everyone Spread and the room) over the same audio.
//
// The files sit in a temporary folder and are read back from the system's cache, as a file
// rendered right after it was made is.

#include "VelloranAudioProcessor.h"
#include "WavInput.h"

#include "RealTimeReporting.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <map>
#include <string>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int numChannels = 2;
    constexpr int blockSize = 512;

    /** As the renderer's loop: whole blocks, about 8192 frames. */
    constexpr int stretchLength = 8192;

    /** The length of each input file. */
    constexpr int fileFrames = 20 * (int) sampleRate;

    /** A noise stretch at a quarter of full scale, the same every time. */
    juce::AudioBuffer<float> makeNoise (int numFrames)
    {
        juce::AudioBuffer<float> noise (numChannels, numFrames);
        juce::Random random (7);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numFrames; ++i)
                noise.setSample (channel, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));

        return noise;
    }

    class Files
    {
    public:
        static Files& get()
        {
            static Files files;
            return files;
        }

        /** A WAV file of fileFrames frames in the sample format of that many bits (32: float). */
        juce::File input (int bits)
        {
            const auto file = folder.getChildFile ("in-" + juce::String (bits) + ".wav");

            if (! file.existsAsFile())
            {
                const auto noise = makeNoise (stretchLength);
                juce::WavAudioFormat wav;
                std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(),
                                                                                      sampleRate, numChannels, bits, {}, 0));

                for (int done = 0; done < fileFrames; done += stretchLength)
                    writer->writeFromAudioSampleBuffer (noise, 0, juce::jmin (stretchLength, fileFrames - done));
            }

            return file;
        }

        juce::File output() const    { return folder.getChildFile ("out.wav"); }

        ~Files()    { folder.deleteRecursively(); }

    private:
        Files()     { folder.createDirectory(); }

        juce::File folder = juce::File::createTempFile ("velloran-render-bench");
    };

    void countAudio (benchmark::State& state, double framesPerIteration)
    {
        state.counters["audio_s"] = benchmark::Counter ((double) state.iterations() * framesPerIteration / sampleRate);
    }

    /** Argument: bits per sample (32: float). Opens the file and reads all of it. */
    void wavRead (benchmark::State& state)
    {
        const auto file = Files::get().input ((int) state.range (0));
        juce::AudioBuffer<float> stretch (numChannels, stretchLength);

        for (auto _ : state)
        {
            auto input = velloran::WavInput::open (file.createInputStream());

            if (input.getProblem().isNotEmpty())
            {
                state.SkipWithError (("input " + input.getProblem()).toRawUTF8());
                return;
            }

            while (input.readNext (stretch, stretchLength) > 0)
                benchmark::DoNotOptimize (stretch.getReadPointer (0));

            state.SetLabel (input.readsDirectly() ? "converted here" : "converted by the framework");
        }

        countAudio (state, fileFrames);
    }

    /** Argument: bits per sample (32: float). The whole file in one call of the framework's
        reader into one buffer, as the renderer read its input before it streamed it. */
    void wavReadWhole (benchmark::State& state)
    {
        const auto file = Files::get().input ((int) state.range (0));
        juce::WavAudioFormat wav;

        for (auto _ : state)
        {
            std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
            juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
            audio.clear();
            reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
            benchmark::DoNotOptimize (audio.getReadPointer (0));
        }

        countAudio (state, fileFrames);
    }

    /** Argument: bits per sample (32: float). Writes fileFrames frames to a new file, as the
        renderer's output is written. */
    void wavWrite (benchmark::State& state)
    {
        const auto file = Files::get().output();
        const auto noise = makeNoise (stretchLength);
        juce::WavAudioFormat wav;

        for (auto _ : state)
        {
            file.deleteFile();
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(),
                                                                                  sampleRate, numChannels, (int) state.range (0), {}, 0));

            for (int done = 0; done < fileFrames; done += stretchLength)
                writer->writeFromAudioSampleBuffer (noise, 0, juce::jmin (stretchLength, fileFrames - done));

            writer->flush();
        }

        file.deleteFile();
        countAudio (state, fileFrames);
    }

    /** The processor as the renderer runs it for the full crowd: one stretch of 512-frame
        blocks an iteration. */
    void crowdRender (benchmark::State& state)
    {
        velloran::VelloranAudioProcessor processor;
        processor.setCurrentProgram (0);
        processor.getParameterById ("parPopulation")->setValueNotifyingHost (1.0f);

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        processor.setBusesLayout (layout);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        const auto noise = makeNoise (stretchLength);
        juce::AudioBuffer<float> stretch (numChannels, stretchLength);
        juce::MidiBuffer midi;

        for (auto _ : state)
        {
            stretch.makeCopyOf (noise, true);

            for (int start = 0; start < stretchLength; start += blockSize)
            {
                float* pointers[numChannels] = { stretch.getWritePointer (0, start), stretch.getWritePointer (1, start) };
                juce::AudioBuffer<float> block (pointers, numChannels, blockSize);
                processor.processBlock (block, midi);
            }

            benchmark::DoNotOptimize (stretch.getReadPointer (0));
        }

        processor.releaseResources();
        countAudio (state, stretchLength);
    }

    /** Google Benchmark's usual lines, then the real-time factors and the shares of the
        processor's time. */
    class ShareReporter : public velloran::bench::RealTimeReporting
    {
    public:
        void Finalize() override
        {
            ConsoleReporter::Finalize();

            const auto render = factor ("crowdRender");
            std::printf ("\nvelloran-render at 48 kHz, stereo, 512-sample blocks, %d-frame stretches\n", stretchLength);
            std::printf ("processor, full crowd (program 0, 60 people): %.1fx real time\n", render);
            std::printf ("%-8s %12s %12s %12s %12s %12s %12s\n", "format", "read", "read share",
                         "whole", "whole share", "write", "write share");

            for (const int bits : { 16, 24, 32 })
            {
                const auto suffix = "/bits:" + std::to_string (bits);
                const auto read = factor ("wavRead" + suffix), whole = factor ("wavReadWhole" + suffix), write = factor ("wavWrite" + suffix);
                std::printf ("%-8s %11.0fx %11.2f%% %11.0fx %11.2f%% %11.0fx %11.2f%%\n",
                             bits == 32 ? "float" : (std::to_string (bits) + "-bit").c_str(),
                             read, share (render, read), whole, share (render, whole), write, share (render, write));
            }

            std::printf ("read: a stretch at a time through WavInput; whole: the file in one call of the framework's reader, "
                         "as the renderer read it before\n");
        }

    private:
        /** The time of a part over the processor's time for the same audio, in percent. */
        static double share (double processorFactor, double partFactor)
        {
            return partFactor > 0.0 ? 100.0 * processorFactor / partFactor : 0.0;
        }
    };
}

BENCHMARK (wavRead)->ArgName ("bits")->Arg (16)->Arg (24)->Arg (32)->Unit (benchmark::kMillisecond);
BENCHMARK (wavReadWhole)->ArgName ("bits")->Arg (16)->Arg (24)->Arg (32)->Unit (benchmark::kMillisecond);
BENCHMARK (wavWrite)->ArgName ("bits")->Arg (16)->Arg (24)->Arg (32)->Unit (benchmark::kMillisecond);
BENCHMARK (crowdRender)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // Timers and parameter notifications need JUCE's runtime, as in the renderer.
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    ShareReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
