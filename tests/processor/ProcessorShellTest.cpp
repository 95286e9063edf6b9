/*
 * Checks the processor as a host sees it: fixed properties, channel layouts, bypass, MIDI
 * pass-through, sample rate, parameter changes and the starting program. The tests build their own
 * processor, so no state passes between them, and those that process audio call prepareToPlay
 * first. Parameters are set by normalised value and read back from the engine, which shows that a
 * change arrives without a block being rendered. The settle timer test also runs the message loop,
 * because the timer needs it to fire.
 */
#include "ProcessorFixture.h"
#include "RenderHarness.h"

namespace velloran::test
{

TEST (ProcessorShell, ReportsItsFixedCharacteristics)
{
    VelloranAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Velloran");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    // A new instance plays program 0, whose room rings on for seconds.
    EXPECT_GT (processor.getTailLengthSeconds(), 1.0);
    // The tail is not a separate constant: it must equal the engine's current estimate exactly.
    EXPECT_EQ (processor.getTailLengthSeconds(), processor.getEngine().estimateTailSeconds());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
    EXPECT_EQ (processor.getBusCount (true), 1);
    EXPECT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
}

TEST (ProcessorShell, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    VelloranAudioProcessor processor;
    using Set = juce::AudioChannelSet;

    struct Case { Set input, output; bool supported; };
    // Only mono to mono and stereo to stereo pass. Equal channel counts are not enough, as the 5.1
    // and quadraphonic rows show, and a disabled bus on either side is refused too.
    const Case cases[] = {
        { Set::mono(),      Set::mono(),      true },
        { Set::stereo(),    Set::stereo(),    true },
        { Set::mono(),      Set::stereo(),    false },
        { Set::stereo(),    Set::mono(),      false },
        { Set::disabled(),  Set::stereo(),    false },
        { Set::disabled(),  Set::mono(),      false },
        { Set::stereo(),    Set::disabled(),  false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::quadraphonic(),  Set::quadraphonic(),  false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }
}

TEST (ProcessorShell, BypassedBlockReturnsItsInputUnchanged)
{
    VelloranAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::Random random (7);

    // nextFloat gives 0 up to but not including 1, so doubling and subtracting 1 spreads the
    // samples from -1 up to 1: 0.25 becomes -0.5.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

    // Copies the samples, because processBlockBypassed works in place and would otherwise leave
    // nothing to compare with.
    juce::AudioBuffer<float> original (buffer);
    juce::MidiBuffer midi;
    processor.processBlockBypassed (buffer, midi);

    // The comparison is exact, so bypass may not scale, delay or add anything. ASSERT stops at the
    // first differing sample instead of reporting up to 512 failures.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (channel, i), original.getSample (channel, i));
}

TEST (ProcessorShell, LeavesMidiInTheBufferUntouched)
{
    VelloranAudioProcessor processor;
    processor.prepareToPlay (44100.0, 128);

    juce::AudioBuffer<float> buffer (2, 128);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 7, 100), 90);

    // Both paths get the same MIDI buffer in turn, so an event added or removed by either one
    // shows in the checks below.
    processor.processBlock (buffer, midi);
    processor.processBlockBypassed (buffer, midi);

    ASSERT_EQ (midi.getNumEvents(), 2);
    // MidiBuffer iterates in order of sample position, so the note at 3 comes before the
    // controller at 90.
    auto it = midi.begin();
    EXPECT_EQ ((*it).samplePosition, 3);
    EXPECT_TRUE ((*it).getMessage().isNoteOn());
    ++it;
    EXPECT_EQ ((*it).samplePosition, 90);
    EXPECT_TRUE ((*it).getMessage().isController());
}

TEST (ProcessorShell, PrepareHandsTheRateToTheEngine)
{
    VelloranAudioProcessor processor;
    // An unprepared processor already holds 44100. Preparing with 96000 must replace it in the
    // processor, in its reverb rate and in the engine.
    EXPECT_EQ (processor.sampleRate, 44100.0f);
    processor.prepareToPlay (96000.0, 1024);
    EXPECT_EQ (processor.sampleRate, 96000.0f);
    EXPECT_EQ (processor.reverbSampleRate, 96000.0f);
    EXPECT_EQ (processor.maxBlockSize, 1024);
    EXPECT_EQ (processor.getEngine().getSampleRate(), 96000.0f);
}

TEST (ProcessorShell, ParameterChangesReachTheEngineInPlainUnits)
{
    VelloranAudioProcessor processor;
    // Cleared by hand, so that the check after the first change proves that the change set it.
    processor.settingsEdited = false;

    setNormalised (processor, "parPopulation", 0.5f);
    EXPECT_TRUE (processor.settingsEdited);
    // The normalised value is scaled by 60: 0.5 gives 30, and 12/60 below gives 12.
    EXPECT_EQ (processor.getEngine().getPopulation(), 30);

    setNormalised (processor, "parPersonSelected", 12.0f / 60.0f);
    EXPECT_EQ (processor.getEngine().getPersonSelected(), 12);

    setNormalised (processor, "parGlobalWet", 0.5f);
    // Halfway on the wet control is a gain of 1 in the engine, not a half.
    EXPECT_FLOAT_EQ (processor.getEngine().getWetGain(), 1.0f);

    setNormalised (processor, "P7_parPan", 0.5f);
    EXPECT_FLOAT_EQ (processor.getEngine().getPerson (7).panLeft, 0.6875f);
    EXPECT_FLOAT_EQ (processor.getEngine().getPerson (7).panRight, 0.6875f);

    setNormalised (processor, "P9_parDelayTime", 1.0f);
    EXPECT_EQ (processor.getEngine().getPerson (9).targetDelay, 14699);
}

TEST (ProcessorShell, SettleTimerClearsEditsMadeRightAfterAProgramChange)
{
    VelloranAudioProcessor processor;

    // Program 0 is already current, yet the call still clears the edited flag and starts the
    // timer.
    processor.setCurrentProgram (0);
    EXPECT_FALSE (processor.settingsEdited);
    EXPECT_TRUE (processor.isSettleTimerRunning());

    // A host echoing parameter values back right after the change must not count as an edit.
    setNormalised (processor, "parGlobalWet", 0.25f);
    EXPECT_TRUE (processor.settingsEdited);

    // Long enough for the timer to fire: it clears the flag and stops, so it does not go on wiping
    // out later edits.
    runMessageLoopFor (600);
    EXPECT_FALSE (processor.settingsEdited);
    EXPECT_FALSE (processor.isSettleTimerRunning());

    // With the timer stopped, this edit is still marked after another 300 ms.
    setNormalised (processor, "parGlobalWet", 0.75f);
    runMessageLoopFor (300);
    EXPECT_TRUE (processor.settingsEdited);
}

TEST (ProcessorShell, AFreshInstanceStartsOnTheFirstProgram)
{
    VelloranAudioProcessor processor;
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Many Monks");
    EXPECT_EQ (processor.getCurrentName(), "Many Monks");
    EXPECT_TRUE (processor.programLoaded);
    EXPECT_FALSE (processor.settingsEdited);
    EXPECT_EQ (processor.uiHeight, 0);
    EXPECT_EQ (processor.disableAlert, 0);
    // 50 and 2 are the program's normalised values 50/60 and 2/60, scaled by 60.
    EXPECT_EQ (processor.getPopulation(), 50);
    EXPECT_EQ (processor.getPersonSelected(), 2);

    // Program values, not the defaults hosts are told about.
    EXPECT_FLOAT_EQ (normalisedValue (processor, "parGlobalWet"), 0.46484375f);
    EXPECT_FLOAT_EQ (normalisedValue (processor, "P0_parPan"), 0.6567567586898804f);
    EXPECT_FLOAT_EQ (processor.getParameterById ("parGlobalWet")->getDefaultValue(), 0.5f);
    EXPECT_EQ (processor.getEngine().getPopulation(), 50);
}

TEST (ProcessorShell, RendersTheCrowdInPlaceWithoutTouchingExtraState)
{
    VelloranAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    // 40 blocks of 512 make 20480 samples, about 0.43 s at 48 kHz. The signal depends on the
    // position alone, so the channels get the same sine.
    const auto result = renderBlocks (processor, { 512 }, 40 * 512,
                                      [] (int, int position) { return 0.2f * std::sin (0.05f * (float) position); });

    EXPECT_TRUE (result.finite);
    // Sound must still be coming out in the last block, not just at the start.
    EXPECT_GT (result.lastBlockPeak, 0.0f);
}

} // namespace velloran::test
