// The plug-in window: how long a host waits between asking for the editor and seeing it (480
// person knobs, 490 slider attachments), and what the window costs while it is open.
//
// Times are printed per operation; "of_100ms" is the share of the 100 ms within which a window
// still feels instant, and "of_frame" the share of one 60 Hz frame. The idle window's second is
// printed as "percent_of_core", the share of one core it keeps busy.

#include "OffscreenDisplay.h"
#include "RecordingWindow.h"
#include "VelloranAudioProcessorEditor.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{

using velloran::VelloranAudioProcessor;
using velloran::VelloranAudioProcessorEditor;

constexpr double instantSeconds = 0.1;
constexpr double frameSeconds = 1.0 / 60.0;

void reportShares (benchmark::State& state)
{
    // A rate over real time, inverted: seconds per iteration divided by the reference span.
    const auto iterations = (double) state.iterations();
    state.counters["of_100ms"] = benchmark::Counter (iterations * instantSeconds,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["of_frame"] = benchmark::Counter (iterations * frameSeconds,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

std::unique_ptr<VelloranAudioProcessorEditor> openEditor (VelloranAudioProcessor& processor)
{
    return std::unique_ptr<VelloranAudioProcessorEditor> (
        dynamic_cast<VelloranAudioProcessorEditor*> (processor.createEditorIfNeeded()));
}

// Construction alone: controls, artwork from the image cache, 60 figures, 480 knobs, attachments.
void BM_ConstructEditor (benchmark::State& state)
{
    VelloranAudioProcessor processor;

    for (auto _ : state)
    {
        auto editor = openEditor (processor);
        benchmark::DoNotOptimize (editor.get());

        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }

    reportShares (state);
}

// What the user waits for: construction, the first tick (selected person's knobs, labels, the
// crowd's layout) and the first full paint of the 681 × 474 window. Closing is not timed; with
// afterAWhile, neither is the framework's image cache letting go of images that nothing has used
// for a few seconds, as it does between a window's closing and its opening again later.
void openAndShow (benchmark::State& state, bool afterAWhile)
{
    VelloranAudioProcessor processor;

    for (auto _ : state)
    {
        if (afterAWhile)
        {
            state.PauseTiming();
            juce::ImageCache::releaseUnusedImages();
            state.ResumeTiming();
        }

        auto editor = openEditor (processor);
        editor->setVisible (true);
        editor->timerCallback();
        auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        benchmark::DoNotOptimize (image.getPixelData());

        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }

    reportShares (state);
}

void BM_OpenAndShowEditor (benchmark::State& state)       { openAndShow (state, false); }
void BM_ReopenEditorAfterAWhile (benchmark::State& state) { openAndShow (state, true); }

// Closing: 490 attachments detached, the looks released.
void BM_CloseEditor (benchmark::State& state)
{
    VelloranAudioProcessor processor;

    for (auto _ : state)
    {
        state.PauseTiming();
        auto editor = openEditor (processor);
        state.ResumeTiming();

        editor.reset();
    }

    reportShares (state);
}

// One repaint of the whole window at full size, the crowd display with 60 people.
void BM_PaintFullWindow (benchmark::State& state)
{
    VelloranAudioProcessor processor;
    processor.setPopulation (60);
    auto editor = openEditor (processor);
    editor->setHeightKeepingAspect (712);
    editor->timerCallback();

    for (auto _ : state)
    {
        auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        benchmark::DoNotOptimize (image.getPixelData());
    }

    reportShares (state);
}

// Choosing another person: the tick that switches two knob groups and re-lays the window.
void BM_SwitchShownPerson (benchmark::State& state)
{
    VelloranAudioProcessor processor;
    processor.setPopulation (60);
    auto editor = openEditor (processor);
    editor->timerCallback();
    int person = 0;

    for (auto _ : state)
    {
        person = (person + 1) % 60;
        processor.setPersonSelected (person);
        editor->timerCallback();
    }

    reportShares (state);
}

// A second of the open window that nobody touches: ten ticks of the window's timer and ten steps
// of the speaking figure, each followed, as on the screen, by the painting of what it invalidated.
// The crowd is the default one; "pixels" counts what was painted in the second.
void BM_IdleSecondOfOpenWindow (benchmark::State& state)
{
    VelloranAudioProcessor processor;
    auto editor = openEditor (processor);
    velloran::RecordingWindow window;
    window.show (*editor);
    editor->timerCallback();
    window.paintInvalidated();

    const auto person = processor.getPersonSelected();
    auto& speaker = editor->getPanel().getFigure (juce::jlimit (0, velloran::Panel::numFigures - 1, person));
    double pixels = 0.0;
    const auto started = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        for (int tick = 0; tick < 1000 / VelloranAudioProcessorEditor::timerMilliseconds; ++tick)
        {
            editor->timerCallback();
            pixels += window.paintInvalidated();
            speaker.timerCallback();
            pixels += window.paintInvalidated();
        }
    }

    // Each iteration stands for one second of the window's life.
    const auto busy = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    const auto iterations = juce::jmax (1.0, (double) state.iterations());
    state.counters["percent_of_core"] = 100.0 * busy / iterations;
    state.counters["pixels"] = pixels / iterations;
}

BENCHMARK (BM_ConstructEditor)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_OpenAndShowEditor)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ReopenEditorAfterAWhile)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_CloseEditor)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_PaintFullWindow)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_SwitchShownPerson)->Unit (benchmark::kMicrosecond)->UseRealTime();
BENCHMARK (BM_IdleSecondOfOpenWindow)->Unit (benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    velloran::addOffscreenDisplayIfNone();

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
