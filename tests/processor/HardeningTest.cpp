/*
 * Feeds the processor input it must refuse or survive: NaN and infinite parameter values, XML it
 * must not load, empty program names and program numbers outside the list. The helpers build a
 * small settings element and deliver it as a state chunk or a program file, while two further
 * paths set the parameter directly. The tests then check that the earlier values, name and program
 * are still there, and for non-finite values that rendered audio stays finite. The last test
 * counts allocations while a parameter changes between blocks.
 */
#include "HostileXml.h"
#include "ProcessorFixture.h"

#include "AllocationCounter.h"
#include "RenderHarness.h"

#include <limits>
#include <thread>

namespace velloran::test
{

namespace
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    /** One global, one integer, one per-person and the one two-state parameter. */
    const char* const exposedIds[] = { "parAllpassSpread", "parPopulation", "P0_parPan", "parBassCut" };

    juce::MemoryBlock stateOf (VelloranAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    /** Renders a second of noise in 512-sample blocks; true if every output sample is finite. */
    bool rendersFiniteOutput (VelloranAudioProcessor& processor)
    {
        // Preparing comes before rendering, with the same block size of 512. The 94 blocks make
        // 48128 samples, just over a second at 48000 Hz. The fixed seed repeats the same noise,
        // between -0.2 and 0.2, on each run.
        processor.prepareToPlay (48000.0, 512);
        juce::Random random (7);

        return renderBlocks (processor, { 512 }, 94 * 512,
                             [&random] (int, int) { return 0.2f * (random.nextFloat() * 2.0f - 1.0f); })
            .finite;
    }

    // Meant for non-finite values only: any finite value above zero would also come out as "inf".
    // NaN is tested first because a comparison with it is false, which would turn it into "-inf".
    juce::String attributeText (float value)
    {
        return std::isnan (value) ? "nan" : (value > 0 ? "inf" : "-inf");
    }

    // The id must not be parGlobalWet or currentName, because XML forbids the same attribute twice
    // in one element. The name and the wet value are valid, so a test can see whether the rest of
    // the element was applied.
    juce::String settingsWith (const juce::String& id, float value)
    {
        return "<VELLORAN_4.0 currentName=\"Odd\" parGlobalWet=\"0.25\" " + id + "=\"" + attributeText (value) + "\"/>";
    }

    /** How each way into the processor delivers one value for one parameter. */
    struct EntryPath
    {
        const char* name;
        std::function<void (VelloranAudioProcessor&, const juce::String& id, float value)> deliver;
    };

    // The first two paths carry the value as text inside settings, the other two as a float
    // straight to the parameter, so both the parsing and the setter have to hold it back.
    const std::vector<EntryPath> entryPaths {
        { "state chunk", [] (VelloranAudioProcessor& processor, const juce::String& id, float value)
          {
              // The chunk is a local that outlives the call, so the pointer passed on stays valid
              // while the state is read.
              const auto chunk = hostile::asStateChunk (settingsWith (id, value).toStdString());
              processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
          } },
        { "program file", [] (VelloranAudioProcessor& processor, const juce::String& id, float value)
          {
              // The temporary file is deleted when this object goes out of scope, so the load has
              // to happen inside the lambda.
              juce::TemporaryFile file (".pgm");
              file.getFile().replaceWithText (settingsWith (id, value));
              processor.loadProgramFile (file.getFile());
          } },
        { "host parameter call", [] (VelloranAudioProcessor& processor, const juce::String& id, float value)
          {
              // What JUCE's VST3 wrapper does with a host's value: set it, then tell the listeners.
              auto* parameter = processor.getParameterById (id);
              // Access is checked against the static type, so the cast uses the base class's
              // public setValue whatever a derived class declares; being virtual, the call still
              // runs the parameter's own override. It does not tell the listeners, hence the
              // separate call after it.
              static_cast<juce::AudioProcessorParameter*> (parameter)->setValue (value);
              parameter->sendValueChangedMessageToListeners (value);
          } },
        { "notifying parameter call", [] (VelloranAudioProcessor& processor, const juce::String& id, float value)
          {
              processor.getParameterById (id)->setValueNotifyingHost (value);
          } },
    };
}

TEST (NonFiniteValues, AreRefusedOnEveryEntryPathAndTheOutputStaysFinite)
{
    // Four paths, four ids and three values give 48 cases, each with a fresh processor so that one
    // delivery cannot hide the effect of another.
    for (const auto& path : entryPaths)
        for (const auto* id : exposedIds)
            for (const auto value : { nan, inf, -inf })
            {
                SCOPED_TRACE (juce::String (path.name) + ", " + id + " = " + attributeText (value));
                VelloranAudioProcessor processor;
                setNormalised (processor, "parAllpassSpread", 0.5f);
                // Only the parameter under test is compared: the two settings paths also carry a
                // valid parGlobalWet, which may rightly change.
                const auto before = normalisedValue (processor, id);

                path.deliver (processor, id, value);

                EXPECT_EQ (normalisedValue (processor, id), before);
                EXPECT_FALSE (std::isnan (processor.getParameterById (id)->getValue()));
                EXPECT_TRUE (rendersFiniteOutput (processor));
            }
}

TEST (NonFiniteValues, OtherAttributesOfTheSameSettingsStillApply)
{
    VelloranAudioProcessor processor;
    // One bad attribute must cost only itself. Dropping the whole element would lose the name and
    // the wet value checked below.
    const auto chunk = hostile::asStateChunk (settingsWith ("parAllpassSpread", nan).toStdString());
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());

    EXPECT_EQ (processor.getCurrentName(), "Odd");
    EXPECT_EQ (normalisedValue (processor, "parGlobalWet"), 0.25f);
}

TEST (NonFiniteValues, IntegerSettingsReadFromAParameterNeverBecomeNegative)
{
    VelloranAudioProcessor processor;
    processor.setPopulation (12);
    processor.setPersonSelected (3);

    // Converting NaN or an infinity to int is undefined in C++ and often yields a large negative
    // number, so the value must be stopped before these getters truncate it. A population of 12
    // must still read 12.
    for (const auto value : { nan, inf, -inf })
    {
        for (const auto* id : { "parPopulation", "parPersonSelected", "parAxis" })
            processor.getParameterById (id)->setValueNotifyingHost (value);

        EXPECT_EQ (processor.getPopulation(), 12);
        EXPECT_EQ (processor.getPersonSelected(), 3);
        EXPECT_EQ (processor.getAxisType(), 0);
    }
}

TEST (NonFiniteValues, AnAttachedSliderKeepsShowingTheKeptValue)
{
    // The wrappers pass the refused value on to the parameter's listeners; a slider that took
    // it would resend it to itself for ever and the message loop would never settle.
    VelloranAudioProcessor processor;
    setNormalised (processor, "P0_parPan", 0.25f);
    juce::Slider slider;
    // Declared after the slider so that it is destroyed first; the attachment detaches itself from
    // the slider in its destructor.
    juce::AudioProcessorValueTreeState::SliderAttachment attachment (processor.parameters, "P0_parPan", slider);
    auto* parameter = processor.getParameterById ("P0_parPan");

    auto deliverLikeAWrapper = [parameter]
    {
        static_cast<juce::AudioProcessorParameter*> (parameter)->setValue (nan);
        parameter->sendValueChangedMessageToListeners (nan);
    };

    deliverLikeAWrapper();              // on the message thread: the slider hears it at once
    std::thread host (deliverLikeAWrapper);
    // Joining before the message loop runs ensures that the other thread's update has been posted
    // by then.
    host.join();                        // from another thread: it hears it through a message
    runMessageLoopFor (50);

    EXPECT_EQ (slider.getValue(), 0.25);
    EXPECT_EQ (normalisedValue (processor, "P0_parPan"), 0.25f);
}

//==============================================================================
TEST (HostileXml, IsRefusedByTheStateChunkAndProgramFileReadersWithoutChangingAnything)
{
    for (const auto& document : hostile::refusedDocuments())
    {
        SCOPED_TRACE (document.what);
        VelloranAudioProcessor processor;
        setNormalised (processor, "parGlobalWet", 0.9f);
        // Cleared after the set above, so that only the two loads below could raise it again.
        processor.settingsEdited = false;
        // Taken with the wet value at 0.9, so a refused document that reset the parameters on its
        // way out would show.
        const auto before = parameterValues (processor);

        const auto chunk = hostile::asStateChunk (document.bytes);
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());

        juce::TemporaryFile file (".pgm");
        // Has to succeed before the load is judged: a file that was never written could make
        // loadProgramFile return false for the wrong reason.
        ASSERT_TRUE (file.getFile().replaceWithData (document.bytes.data(), document.bytes.size()));
        EXPECT_FALSE (processor.loadProgramFile (file.getFile()));

        EXPECT_EQ (parameterValues (processor), before);
        EXPECT_EQ (processor.getCurrentName(), "Many Monks");
        EXPECT_EQ (processor.getCurrentProgram(), 0);
        EXPECT_FALSE (processor.settingsEdited);
    }
}

TEST (HostileXml, ShallowDocumentsWithCommentsAndQuotedBracketsStillLoad)
{
    VelloranAudioProcessor processor;
    // Ten opening tags sit inside a comment and a bracket inside a quoted name, yet the document
    // has a single element. Counting those tags as nesting, or ending the element at the quoted
    // bracket, would misjudge it.
    const std::string text = "<?xml version=\"1.0\"?>\n<!-- <a><b><c><d><e><f><g><h><i><j> -->\n"
                             "<VELLORAN_4.0 currentName=\"a > b &lt; c\" parGlobalWet=\"0.25\"/>";
    const auto chunk = hostile::asStateChunk (text);
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());

    EXPECT_EQ (processor.getCurrentName(), "a > b < c");
    EXPECT_EQ (normalisedValue (processor, "parGlobalWet"), 0.25f);
}

//==============================================================================
TEST (ProgramNames, AnEmptyRenameIsRefusedAndTheProjectStillRestores)
{
    VelloranAudioProcessor source;
    scrambleParameters (source, 3);
    // The empty name leaves the old one in place, and the state saved afterwards must still
    // restore all the parameters.
    source.changeProgramName (0, "");
    EXPECT_EQ (source.getCurrentName(), "Many Monks");
    EXPECT_EQ (source.getProgramName (0), "Many Monks");

    const auto state = stateOf (source);
    VelloranAudioProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (parameterValues (restored), parameterValues (source));
    EXPECT_EQ (restored.getCurrentName(), "Many Monks");
}

TEST (ProgramNames, ANamelessElementLeavesTheNextSavedStateWhole)
{
    VelloranAudioProcessor source;
    scrambleParameters (source, 4);
    source.changeProgramName (0, "Mine");
    source.uiHeight = 500;

    // Each attribute differs from what the source holds: height 300 against 500, program 4 against
    // 0. If the element were applied in part, the saved state would carry the difference into the
    // restored processor.
    const auto nameless = juce::parseXML ("<VELLORAN_4.0 uiHeight=\"300\" currentProgram=\"4\" currentName=\"\" parGlobalWet=\"0.1\"/>");
    source.setStateFromXml (nameless.get());

    const auto state = stateOf (source);
    VelloranAudioProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (parameterValues (restored), parameterValues (source));
    EXPECT_EQ (restored.getCurrentName(), "Mine");
    EXPECT_EQ (restored.uiHeight, 500);
    EXPECT_EQ (restored.getCurrentProgram(), 0);
}

//==============================================================================
TEST (StoredProgramIndex, OutsideTheListMeansNoProgramIsCurrent)
{
    struct Case { const char* stored; int expected; };
    // The list holds programs 0 to 31, so 32 is the first index past its end. Anything outside
    // reads as -1 instead of being clamped to a neighbour.
    const Case cases[] = { { "99", -1 }, { "32", -1 }, { "-7", -1 }, { "-1", -1 }, { "31", 31 }, { "0", 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        VelloranAudioProcessor processor;
        const auto element = juce::parseXML (juce::String ("<VELLORAN_4.0 currentName=\"Stored\" currentProgram=\"")
                                             + c.stored + "\"/>");
        processor.setStateFromXml (element.get());
        EXPECT_EQ (processor.getCurrentProgram(), c.expected);

        // From no program, stepping forward starts the list again.
        if (c.expected == -1)
        {
            // From -1 the step lands on 0 and loads that program, which replaces the stored name.
            // An index kept as 99 would step to 100 instead.
            processor.setCurrentProgram (processor.getCurrentProgram() + 1);
            EXPECT_EQ (processor.getCurrentProgram(), 0);
            EXPECT_EQ (processor.getCurrentName(), "Many Monks");
        }
    }
}

//==============================================================================
TEST (EveryoneSpread, ChangingItOnTheAudioThreadNeverAllocates)
{
    VelloranAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Looked up before counting starts, so that nothing the lookup allocates is counted.
    auto* spread = processor.getParameterById ("parAllpassSpread");

    // The first block of a size may set things up.
    buffer.clear();
    processor.processBlock (buffer, midi);

    const auto before = allocationCount();

    for (int block = 0; block < 200; ++block)
    {
        // Sweeps from 0 to 1 in steps of 1/16 and drops back to 0 at block 17, so both small
        // changes and the full jump are covered. Setting the value lies inside the counted
        // stretch, as rendering does.
        spread->setValueNotifyingHost ((float) (block % 17) / 16.0f);
        buffer.setSample (0, 0, 0.5f);
        processor.processBlock (buffer, midi);
    }

    EXPECT_EQ (allocationCount(), before);
}

} // namespace velloran::test
