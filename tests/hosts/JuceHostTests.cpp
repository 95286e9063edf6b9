// The built modules in host code we did not write: JUCE's own VST3, VST2 and LV2 hosting
// classes scan, describe, instantiate, play, save, restore and open the editor of each one.

#include "ExpectedIdentity.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <thread>

namespace velloran::hosts
{
namespace
{

/** One plug-in standard as JUCE hosts it, and what that standard shows of the plug-in. */
struct HostedFormat
{
    const char* formatName;            // AudioPluginFormat::getName()
    const char* folderToScan;          // the artefact folder that holds the module
    const char* identifier;            // what the scan reports as the module's file or URI
    const char* category;              // the category the host files the plug-in under
    const char* version;               // the version text the host shows, or nullptr if it reads none
    bool offersMono;                   // whether the host can ask for mono in / mono out
    bool keepsOrder;                   // whether the host lists parameters and programs in the plug-in's order
    std::vector<std::string> wrapperParameters; // parameters the wrapper adds to the plug-in's own
    bool savesOnlyWhatAudioDelivered = false;   // whether the host saves state before it has sent its changes
};

const HostedFormat vst3Format { "VST3", VELLORAN_VST3_FOLDER, VELLORAN_VST3_BUNDLE, "Fx|Spatial", versionText,
                                true, true, { "Bypass", "Program" } };

// JUCE's VST2 host shows the vendor version (0x00040101) as four numbers. On Linux it lists the
// module under its file name, so the file must be called "Velloran.so".
const HostedFormat vst2Format { "VST", VELLORAN_VST2_FOLDER, VELLORAN_VST2_MODULE, "Effect", fourNumberVersionText,
                                true, true, {} };

// An LV2 plug-in's audio ports are fixed in its Turtle description: JUCE's LV2 wrapper declares
// the default stereo buses there, so an LV2 host has no mono arrangement to ask for. Its
// parameters and presets are unordered sets of resources, which JUCE's LV2 host lists in lilv's
// order (parameters by URI, after the "Bypass" it makes of the enabled port); and it reads no
// version (lv2-checks.sh checks the version in the Turtle).
//
// JUCE's LV2 host sends parameter changes to a plug-in only with the next audio block, and saves
// or restores state without sending them first (FrameworkLimit.Lv2HostSavesBeforeItSendsChanges
// shows it with the framework's gain example).
const HostedFormat lv2Format { "LV2", VELLORAN_LV2_FOLDER, lv2Uri, "Spatial Plugin", nullptr,
                               false, false, { "Bypass" }, true };

void PrintTo (const HostedFormat& format, std::ostream* stream)
{
    *stream << format.formatName;
}

bool isWrapperParameter (const HostedFormat& format, const juce::AudioProcessorParameter& parameter)
{
    const auto name = parameter.getName (64).toStdString();
    return std::find (format.wrapperParameters.begin(), format.wrapperParameters.end(), name) != format.wrapperParameters.end();
}

/** The plug-in's own parameters as the host lists them, without those the wrapper adds. */
std::vector<juce::AudioProcessorParameter*> pluginParameters (const HostedFormat& format, juce::AudioProcessor& instance)
{
    std::vector<juce::AudioProcessorParameter*> result;

    for (auto* parameter : instance.getParameters())
        if (! isWrapperParameter (format, *parameter))
            result.push_back (parameter);

    return result;
}


/** The normalised values a factory program stores, by parameter name, read from the program
    document the plug-in embeds. */
std::map<std::string, float> storedProgramValues (int program)
{
    static const auto document = juce::XmlDocument::parse (juce::File (VELLORAN_FACTORY_PROGRAMS));
    std::map<std::string, float> values;

    if (document == nullptr)
    {
        ADD_FAILURE() << "cannot read " << VELLORAN_FACTORY_PROGRAMS;
        return values;
    }

    const auto* entry = document->getChildElement (program);

    if (entry == nullptr)
        return values;

    for (const auto& p : globalParameters)
        values[p.name] = (float) entry->getDoubleAttribute (p.id);

    for (int person = 0; person < 60; ++person)
        for (const auto& p : personParameters)
            values[personText (person, p.name)] = (float) entry->getDoubleAttribute (personText (person, p.id));

    return values;
}

/** The plug-in's own parameters as the host shows them, by name. */
std::map<std::string, juce::AudioProcessorParameter*> parametersByName (const HostedFormat& format, juce::AudioProcessor& instance)
{
    std::map<std::string, juce::AudioProcessorParameter*> result;

    for (auto* parameter : pluginParameters (format, instance))
        result[parameter->getName (64).toStdString()] = parameter;

    return result;
}

juce::AudioProcessorParameter* wrapperParameter (juce::AudioProcessor& instance, const char* name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (64) == name)
            return parameter;

    return nullptr;
}

/** Names of the parameters whose value in the host's view differs from the expected one, with
    both values, at most a handful. */
std::string differencesFrom (const std::map<std::string, juce::AudioProcessorParameter*>& shown,
                             const std::map<std::string, float>& expected)
{
    std::string text;
    int count = 0;

    for (const auto& [name, value] : expected)
    {
        const auto it = shown.find (name);

        if (it == shown.end())
        {
            text += name + " missing; ";
            ++count;
            continue;
        }

        // A two-state parameter is on or off: a host may show the value it set or the state.
        const auto shownValue = it->second->getValue();
        const auto differs = it->second->getNumSteps() == 2 ? (shownValue >= 0.5f) != (value >= 0.5f)
                                                            : std::abs (shownValue - value) > 1.0e-6f;

        if (differs)
        {
            if (++count <= 6)
                text += name + " shows " + std::to_string (it->second->getValue()) + " instead of " + std::to_string (value) + "; ";
        }
    }

    if (count > 6)
        text += "and " + std::to_string (count - 6) + " more";

    return text;
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

class JuceHostedModule : public ::testing::TestWithParam<HostedFormat>
{
protected:
    void SetUp() override
    {
        manager.addFormat (new juce::VST3PluginFormat());
        manager.addFormat (new juce::VSTPluginFormat());
        manager.addFormat (new juce::LV2PluginFormat());

        for (int i = 0; i < manager.getNumFormats(); ++i)
            if (manager.getFormat (i)->getName() == GetParam().formatName)
                format = manager.getFormat (i);

        ASSERT_NE (format, nullptr);
        description = scan();
        ASSERT_TRUE (description.has_value()) << "the scan did not find the module in " << GetParam().folderToScan;
    }

    /** Scans the artefact folder the way JUCE hosts scan their plug-in folders. */
    std::optional<juce::PluginDescription> scan()
    {
        juce::KnownPluginList list;
        juce::PluginDirectoryScanner scanner (list, *format, juce::FileSearchPath (GetParam().folderToScan),
                                              true, juce::File());
        juce::String nameBeingScanned;

        while (scanner.scanNextFile (true, nameBeingScanned))
        {
        }

        std::optional<juce::PluginDescription> found;

        for (const auto& type : list.getTypes())
        {
            if (type.fileOrIdentifier == juce::String (GetParam().identifier))
            {
                EXPECT_FALSE (found.has_value()) << "the module was listed twice";
                found = type;
            }
        }

        return found;
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate)
    {
        juce::String error;
        auto instance = manager.createPluginInstance (*description, sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    struct Played
    {
        double outputEnergy = 0.0;
        double changeEnergy = 0.0;  // energy of output minus input: zero when audio passes untouched
    };

    /** Plays a 220 Hz tone through the instance for half a second. */
    static Played playTone (juce::AudioPluginInstance& instance, double sampleRate)
    {
        const auto inputs = instance.getTotalNumInputChannels();
        const auto outputs = instance.getTotalNumOutputChannels();
        juce::AudioBuffer<float> buffer (juce::jmax (inputs, outputs), blockSize);
        juce::MidiBuffer midi;
        Played played;
        int sample = 0;

        auto tone = [&] (int i)
        {
            return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * (sample + i) / sampleRate);
        };

        for (int block = 0; block < (int) (sampleRate / 2) / blockSize; ++block)
        {
            buffer.clear();

            for (int ch = 0; ch < inputs; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, tone (i));

            instance.processBlock (buffer, midi);

            for (int ch = 0; ch < outputs; ++ch)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto x = buffer.getSample (ch, i);

                    if (! std::isfinite (x))
                    {
                        ADD_FAILURE() << "sample " << sample + i << " of channel " << ch << " is not finite";
                        return {};
                    }

                    const auto change = x - (ch < inputs ? tone (i) : 0.0f);
                    played.outputEnergy += (double) x * x;
                    played.changeEnergy += (double) change * change;
                }
            }

            sample += blockSize;
        }

        return played;
    }

    static juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& set)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        return layout;
    }

    /** Where the host lists a factory program: at its own index where the standard keeps the
        plug-in's order, otherwise found by name. */
    static int hostProgramIndex (juce::AudioProcessor& instance, int program)
    {
        for (int i = 0; i < instance.getNumPrograms(); ++i)
            if (instance.getProgramName (i) == programNames[(size_t) program])
                return i;

        ADD_FAILURE() << "the host does not list " << programNames[(size_t) program];
        return program;
    }

    /** Plays silent blocks, letting the message thread run after each, as a host does while
        it shows the plug-in. */
    static void playAndWait (juce::AudioPluginInstance& instance, int blocks)
    {
        juce::AudioBuffer<float> buffer (juce::jmax (2, instance.getTotalNumOutputChannels()), blockSize);
        juce::MidiBuffer midi;

        for (int block = 0; block < blocks; ++block)
        {
            buffer.clear();
            instance.processBlock (buffer, midi);
            midi.clear();
            pumpMessages (10);
        }
    }

    /** A set of random normalised values for the plug-in's own parameters, by name. */
    static std::map<std::string, float> randomValues (juce::Random& random)
    {
        std::map<std::string, float> values;

        for (const auto& name : expectedParameterNames())
            values[name] = random.nextFloat();

        return values;
    }

    static void setAll (const std::map<std::string, juce::AudioProcessorParameter*>& shown,
                        const std::map<std::string, float>& values)
    {
        for (const auto& [name, value] : values)
            shown.at (name)->setValueNotifyingHost (value);
    }

    static std::map<std::string, float> readAll (const std::map<std::string, juce::AudioProcessorParameter*>& shown)
    {
        std::map<std::string, float> values;

        for (const auto& [name, parameter] : shown)
            values[name] = parameter->getValue();

        return values;
    }

    static constexpr int blockSize = 512;

    juce::AudioPluginFormatManager manager;
    juce::AudioPluginFormat* format = nullptr;
    std::optional<juce::PluginDescription> description;
};

TEST_P (JuceHostedModule, ScanReportsTheIdentity)
{
    EXPECT_EQ (description->name, "Velloran");
    EXPECT_EQ (description->descriptiveName, "Velloran");
    EXPECT_EQ (description->manufacturerName, "Tollvane");
    EXPECT_EQ (description->pluginFormatName, GetParam().formatName);
    EXPECT_EQ (description->category, GetParam().category);
    EXPECT_FALSE (description->isInstrument);
    EXPECT_EQ (description->numInputChannels, 2);
    EXPECT_EQ (description->numOutputChannels, 2);

    if (GetParam().version != nullptr)
    {
        EXPECT_EQ (description->version, GetParam().version);
    }
}

TEST_P (JuceHostedModule, ListsEveryParameterAndProgramByName)
{
    auto instance = createInstance (48000.0);
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getName(), "Velloran");

    std::vector<std::string> names, wrapperNames;

    for (auto* parameter : instance->getParameters())
        (isWrapperParameter (GetParam(), *parameter) ? wrapperNames : names).push_back (parameter->getName (64).toStdString());

    auto expected = expectedParameterNames();
    ASSERT_EQ (names.size(), (size_t) numParameters);

    if (! GetParam().keepsOrder)
    {
        std::sort (names.begin(), names.end());
        std::sort (expected.begin(), expected.end());
    }

    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ (names[i], expected[i]) << "parameter " << i;

    EXPECT_EQ (wrapperNames, GetParam().wrapperParameters);

    if (GetParam().keepsOrder)
    {
        for (size_t i = 0; i < wrapperNames.size(); ++i)
            EXPECT_EQ (instance->getParameters()[numParameters + (int) i]->getName (64).toStdString(), wrapperNames[i])
                << "the wrapper's parameters come after the plug-in's own";
    }

    ASSERT_EQ (instance->getNumPrograms(), numPrograms);

    std::vector<std::string> programs, expectedPrograms (programNames.begin(), programNames.end());

    for (int i = 0; i < numPrograms; ++i)
        programs.push_back (instance->getProgramName (i).toStdString());

    if (! GetParam().keepsOrder)
    {
        std::sort (programs.begin(), programs.end());
        std::sort (expectedPrograms.begin(), expectedPrograms.end());
    }

    for (size_t i = 0; i < programs.size(); ++i)
        EXPECT_EQ (programs[i], expectedPrograms[i]) << "program " << i;
}

TEST_P (JuceHostedModule, PlaysAudioAtBothRatesInMonoAndStereo)
{
    struct Case
    {
        double sampleRate;
        juce::AudioChannelSet channels;
    };

    const Case cases[] {
        { 44100.0, juce::AudioChannelSet::mono() },
        { 44100.0, juce::AudioChannelSet::stereo() },
        { 48000.0, juce::AudioChannelSet::mono() },
        { 48000.0, juce::AudioChannelSet::stereo() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, " + c.channels.getDescription());

        auto instance = createInstance (c.sampleRate);
        ASSERT_NE (instance, nullptr);

        const auto wantsMono = c.channels == juce::AudioChannelSet::mono();

        if (wantsMono && ! GetParam().offersMono)
        {
            EXPECT_FALSE (instance->setBusesLayout (layoutOf (c.channels)));
            continue;
        }

        ASSERT_TRUE (instance->setBusesLayout (layoutOf (c.channels)));
        EXPECT_EQ (instance->getTotalNumInputChannels(), c.channels.size());
        EXPECT_EQ (instance->getTotalNumOutputChannels(), c.channels.size());

        instance->prepareToPlay (c.sampleRate, blockSize);
        const auto played = playTone (*instance, c.sampleRate);
        instance->releaseResources();

        EXPECT_GT (played.outputEnergy, 1.0e-3) << "the output stayed silent";
        EXPECT_GT (played.changeEnergy, 1.0e-3) << "the tone came out untouched";
    }
}

TEST_P (JuceHostedModule, StateRestoresEveryParameterInAFreshInstance)
{
    constexpr double sampleRate = 48000.0;
    auto source = createInstance (sampleRate);
    ASSERT_NE (source, nullptr);
    source->prepareToPlay (sampleRate, blockSize);

    const auto sourceParameters = pluginParameters (GetParam(), *source);
    ASSERT_EQ (sourceParameters.size(), (size_t) numParameters);

    for (int i = 0; i < numParameters; ++i)
        sourceParameters[(size_t) i]->setValueNotifyingHost (distinctiveValue (i));

    // Hosts play on after an edit; some standards deliver parameter changes with the audio.
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int block = 0; block < 4; ++block)
    {
        buffer.clear();
        source->processBlock (buffer, midi);
    }

    std::vector<float> saved;

    for (auto* parameter : sourceParameters)
        saved.push_back (parameter->getValue());

    juce::MemoryBlock state;
    source->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);
    source->releaseResources();

    auto restored = createInstance (sampleRate);
    ASSERT_NE (restored, nullptr);
    restored->prepareToPlay (sampleRate, blockSize);

    const auto restoredParameters = pluginParameters (GetParam(), *restored);
    ASSERT_EQ (restoredParameters.size(), (size_t) numParameters);

    int differencesBefore = 0;

    for (int i = 0; i < numParameters; ++i)
        if (std::abs (restoredParameters[(size_t) i]->getValue() - saved[(size_t) i]) > 1.0e-6f)
            ++differencesBefore;

    EXPECT_GT (differencesBefore, numParameters / 2) << "a fresh instance already holds these settings";

    restored->setStateInformation (state.getData(), (int) state.getSize());

    for (int block = 0; block < 4; ++block)
    {
        buffer.clear();
        restored->processBlock (buffer, midi);
    }

    pumpMessages (50);

    for (int i = 0; i < numParameters; ++i)
        EXPECT_NEAR (restoredParameters[(size_t) i]->getValue(), saved[(size_t) i], 1.0e-6f)
            << "parameter " << i << " (" << restoredParameters[(size_t) i]->getName (64) << ")";

    restored->releaseResources();
}

TEST_P (JuceHostedModule, EditorOpensAndClosesInTheHostedInstance)
{
    auto instance = createInstance (48000.0);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    auto* editor = instance->createEditorIfNeeded();
    ASSERT_NE (editor, nullptr);

    {
        juce::DocumentWindow window ("Velloran", juce::Colours::black, juce::DocumentWindow::closeButton, true);
        window.setUsingNativeTitleBar (true);
        window.setContentOwned (editor, true);
        window.setVisible (true);
        pumpMessages (500);

        EXPECT_TRUE (editor->isShowing());
        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_GT (editor->getHeight(), 0);
        EXPECT_EQ (instance->getActiveEditor(), editor);

        window.clearContentComponent();
        pumpMessages (100);
    }

    EXPECT_EQ (instance->getActiveEditor(), nullptr);

    // The instance keeps working once its window is gone, and can open it again.
    auto* again = instance->createEditorIfNeeded();
    ASSERT_NE (again, nullptr);
    delete again;
    pumpMessages (50);
}

TEST_P (JuceHostedModule, NewInstanceShowsProgramZero)
{
    auto instance = createInstance (48000.0);
    ASSERT_NE (instance, nullptr);

    const auto shown = parametersByName (GetParam(), *instance);
    const auto programZero = storedProgramValues (0);

    EXPECT_EQ (instance->getCurrentProgram(), 0);
    EXPECT_EQ (differencesFrom (shown, programZero), "") << "before any audio";

    instance->prepareToPlay (48000.0, blockSize);
    playAndWait (*instance, 4);

    EXPECT_EQ (differencesFrom (shown, programZero), "") << "after playing";
    instance->releaseResources();
}

TEST_P (JuceHostedModule, ProgramChangeFromTheHostShowsTheProgramsValues)
{
    for (const auto program : { 3, 21, 0 })
    {
        SCOPED_TRACE ("program " + std::to_string (program));

        auto instance = createInstance (48000.0);
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (48000.0, blockSize);
        playAndWait (*instance, 2);

        // Away from program 0 first, so that changing to it is a change too.
        if (program == 0)
        {
            instance->setCurrentProgram (hostProgramIndex (*instance, 5));
            playAndWait (*instance, 40);
        }

        const auto index = hostProgramIndex (*instance, program);
        instance->setCurrentProgram (index);
        playAndWait (*instance, 40);

        const auto shown = parametersByName (GetParam(), *instance);
        EXPECT_EQ (instance->getCurrentProgram(), index);
        EXPECT_EQ (instance->getProgramName (instance->getCurrentProgram()).toStdString(), programNames[(size_t) program]);
        EXPECT_EQ (differencesFrom (shown, storedProgramValues (program)), "");
        instance->releaseResources();
    }
}

TEST_P (JuceHostedModule, StateCycleGivesBackWhatTheHostSet)
{
    for (const auto seed : { 11, 12, 13 })
    {
        for (const auto blocksBetween : { 0, 4 })
        {
            SCOPED_TRACE ("seed " + std::to_string (seed) + ", " + std::to_string (blocksBetween) + " blocks between steps");

            if (blocksBetween == 0 && GetParam().savesOnlyWhatAudioDelivered)
                continue;

            auto instance = createInstance (48000.0);
            ASSERT_NE (instance, nullptr);
            instance->prepareToPlay (48000.0, blockSize);
            playAndWait (*instance, 2);

            const auto shown = parametersByName (GetParam(), *instance);
            juce::Random random (seed);
            const auto first = randomValues (random);
            const auto second = randomValues (random);

            setAll (shown, first);
            playAndWait (*instance, blocksBetween);

            juce::MemoryBlock state;
            instance->getStateInformation (state);

            setAll (shown, second);
            playAndWait (*instance, blocksBetween);

            instance->setStateInformation (state.getData(), (int) state.getSize());
            playAndWait (*instance, blocksBetween);

            EXPECT_EQ (differencesFrom (shown, first), "") << "restored";

            // What the host saves again is still what it set.
            juce::MemoryBlock again;
            instance->getStateInformation (again);
            setAll (shown, second);
            playAndWait (*instance, blocksBetween);
            instance->setStateInformation (again.getData(), (int) again.getSize());
            playAndWait (*instance, blocksBetween);
            EXPECT_EQ (differencesFrom (shown, first), "") << "restored a second time";

            instance->releaseResources();
        }
    }
}

TEST_P (JuceHostedModule, ProgramParameterAmongTheHostsChangesIsWhatItSaves)
{
    auto instance = createInstance (48000.0);
    ASSERT_NE (instance, nullptr);

    auto* programParameter = wrapperParameter (*instance, "Program");

    if (programParameter == nullptr)
        GTEST_SKIP() << GetParam().formatName << " shows no program parameter";

    instance->prepareToPlay (48000.0, blockSize);
    playAndWait (*instance, 2);

    const auto shown = parametersByName (GetParam(), *instance);

    // The host sets every parameter and then the program, with or without the audio running
    // in between. Once the program has been applied in between blocks, the program's values are
    // what the host shows; either way, what it saves and restores is what it shows.
    for (const auto& [seed, program] : { std::pair { 21, 3 }, { 22, 21 }, { 23, 30 }, { 24, 7 } })
    {
        const auto blockBeforeProgram = seed % 2 == 0;
        SCOPED_TRACE ("seed " + std::to_string (seed) + ", program " + std::to_string (program)
                      + (blockBeforeProgram ? ", a block before the program" : ""));
        juce::Random random (seed);

        setAll (shown, randomValues (random));

        if (blockBeforeProgram)
            playAndWait (*instance, 1);

        programParameter->setValueNotifyingHost ((float) program / (float) (numPrograms - 1));
        playAndWait (*instance, 40);

        EXPECT_EQ (instance->getCurrentProgram(), program);

        if (blockBeforeProgram)
        {
            EXPECT_EQ (differencesFrom (shown, storedProgramValues (program)), "") << "after the program parameter";
        }

        const auto seen = readAll (shown);
        juce::MemoryBlock state;
        instance->getStateInformation (state);

        setAll (shown, randomValues (random));
        playAndWait (*instance, 4);
        instance->setStateInformation (state.getData(), (int) state.getSize());
        playAndWait (*instance, 40);

        EXPECT_EQ (differencesFrom (shown, seen), "") << "restored into the same instance";

        auto fresh = createInstance (48000.0);
        ASSERT_NE (fresh, nullptr);
        fresh->setStateInformation (state.getData(), (int) state.getSize());
        pumpMessages (50);
        EXPECT_EQ (differencesFrom (parametersByName (GetParam(), *fresh), seen), "") << "restored into a new instance";
    }

    instance->releaseResources();
}

/** Runs a host's steps on a thread of their own, as validators and many hosts do, while the
    message thread goes on delivering the plug-in's and the host's timers until they are done. */
void runOnHostThread (const std::function<void()>& steps)
{
    std::atomic<bool> done { false };
    std::thread thread ([&] { steps(); done = true; });

    while (! done)
        pumpMessages (2);

    thread.join();
}

/** Calls a function on the message thread from another thread and waits for it. */
void callOnMessageThread (std::function<void()> function)
{
    juce::MessageManager::getInstance()->callFunctionOnMessageThread (
        [] (void* data) -> void*
        {
            (*static_cast<std::function<void()>*> (data)) ();
            return nullptr;
        },
        &function);
}

void sleepUpTo (juce::Random& random, int milliseconds)
{
    std::this_thread::sleep_for (std::chrono::milliseconds (random.nextInt (milliseconds + 1)));
}

TEST_P (JuceHostedModule, StateRestoredAfterProgramChangesAndAudioHoldsEveryValue)
{
    // A validator's run, step by step: program changes from the host's own thread, audio, then
    // for each parameter a random value, the state saved at the start restored, and the value
    // checked, with the message loop running timers in between and short random pauses. VST3
    // state goes through the message thread, as that standard asks; the others through the
    // host's thread. The host's view must be the plug-in's at every check.
    if (GetParam().savesOnlyWhatAudioDelivered)
        GTEST_SKIP() << GetParam().formatName << " saves state before it sends changes";

    const auto stateOnMessageThread = GetParam().formatName == std::string ("VST3");

    for (const auto seed : { 0x704b896, 0x1277423, 0x5655697, 31, 32 })
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        auto instance = createInstance (44100.0);
        ASSERT_NE (instance, nullptr);
        callOnMessageThread ([&] { instance->prepareToPlay (44100.0, 64); });

        const auto getState = [&]
        {
            juce::MemoryBlock state;

            if (stateOnMessageThread)
                callOnMessageThread ([&] { instance->getStateInformation (state); });
            else
                instance->getStateInformation (state);

            return state;
        };

        const auto setState = [&] (const juce::MemoryBlock& state)
        {
            if (stateOnMessageThread)
                callOnMessageThread ([&] { instance->setStateInformation (state.getData(), (int) state.getSize()); });
            else
                instance->setStateInformation (state.getData(), (int) state.getSize());
        };

        std::vector<juce::AudioProcessorParameter*> automatable;

        for (auto* parameter : instance->getParameters())
            if (parameter->isAutomatable() && parameter != instance->getBypassParameter())
                automatable.push_back (parameter);

        runOnHostThread ([&]
        {
            juce::Random random (seed);
            const auto numPrograms = instance->getNumPrograms();
            const auto program = instance->getCurrentProgram();

            for (int i = 0; i < 5; ++i)
            {
                instance->setCurrentProgram (random.nextInt (numPrograms));
                sleepUpTo (random, 3);
            }

            instance->setCurrentProgram (program);
            sleepUpTo (random, 20);

            juce::AudioBuffer<float> buffer (2, 1024);
            juce::MidiBuffer midi;

            for (const auto blockLength : { 64, 512, 1024 })
            {
                callOnMessageThread ([&] { instance->prepareToPlay (44100.0, blockLength); });

                for (int block = 0; block < 10; ++block)
                {
                    juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, blockLength);

                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < blockLength; ++i)
                            view.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

                    instance->processBlock (view, midi);
                }
            }

            // Every parameter at a random value, then the state from before.
            auto state = getState();

            for (auto* parameter : automatable)
                parameter->setValue (random.nextFloat());

            setState (state);

            // One parameter at a time, as the validator's restoration test goes.
            state = getState();

            for (auto* parameter : automatable)
            {
                const auto before = parameter->getValue();
                parameter->setValue (random.nextFloat());

                if (random.nextInt (8) == 0)
                    sleepUpTo (random, 15);

                setState (state);
                EXPECT_NEAR (parameter->getValue(), before, 1.0e-6f) << parameter->getName (64) << " not restored";
            }
        });

        callOnMessageThread ([&] { instance->releaseResources(); });
    }
}

TEST_P (JuceHostedModule, CreatedPlayedAndFreedOverAndOverWhileItsTimersRun)
{
    // An instance freed at any moment of its timers: every parameter changed just before (so
    // the value tree state has catching up to do), now and then with its window open or just
    // closed, after a random pause with the message loop running.
    juce::Random random (20261214);
    const auto cycles = GetParam().formatName == std::string ("LV2") ? 40 : 60;

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        SCOPED_TRACE ("cycle " + std::to_string (cycle));
        auto instance = createInstance (48000.0);
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (48000.0, blockSize);

        const auto shown = parametersByName (GetParam(), *instance);
        setAll (shown, randomValues (random));
        playAndWait (*instance, 1);

        if (cycle % 3 == 0)
        {
            auto* editor = instance->createEditorIfNeeded();
            ASSERT_NE (editor, nullptr);
            juce::DocumentWindow window ("Velloran", juce::Colours::black, juce::DocumentWindow::closeButton, true);
            window.setContentOwned (editor, true);
            window.setVisible (true);
            setAll (shown, randomValues (random));
            playAndWait (*instance, 2);
            window.clearContentComponent();
        }

        setAll (shown, randomValues (random));
        pumpMessages (random.nextInt (60));
        instance->releaseResources();
        instance.reset();
    }
}

/** Hears every parameter of a hosted instance as the host shows it: its values and the
    plug-in's change gestures, in order. */
class HostGestureRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    explicit HostGestureRecorder (juce::AudioPluginInstance& instanceToHear) : instance (instanceToHear)
    {
        for (auto* parameter : instance.getParameters())
            parameter->addListener (this);
    }

    ~HostGestureRecorder() override
    {
        for (auto* parameter : instance.getParameters())
            parameter->removeListener (this);
    }

    std::vector<juce::String> valuesOutsideGestures, endsWithoutBegin;
    std::map<int, int> openGestures, valuesHeard;

    juce::String nameOf (int index) const { return instance.getParameters()[index]->getName (64); }

    std::vector<juce::String> stillOpen() const
    {
        std::vector<juce::String> open;

        for (const auto& [index, depth] : openGestures)
            if (depth > 0)
                open.push_back (nameOf (index));

        return open;
    }

    int valuesOf (const juce::String& name) const
    {
        int count = 0;

        for (const auto& [index, values] : valuesHeard)
            if (nameOf (index) == name)
                count += values;

        return count;
    }

private:
    void parameterValueChanged (int index, float) override
    {
        ++valuesHeard[index];

        if (openGestures[index] <= 0)
            valuesOutsideGestures.push_back (nameOf (index));
    }

    void parameterGestureChanged (int index, bool starting) override
    {
        if (starting)
            ++openGestures[index];
        else if (--openGestures[index] < 0)
            endsWithoutBegin.push_back (nameOf (index));
    }

    juce::AudioPluginInstance& instance;
};

/** The X pointer, moved and pressed as a user's mouse would be. */
class XPointer
{
public:
    XPointer()
    {
        // A display started just before the test may take a moment to accept connections.
        for (int attempt = 0; attempt < 50 && display == nullptr; ++attempt)
            if ((display = XOpenDisplay (nullptr)) == nullptr)
                juce::Thread::sleep (100);
    }
    ~XPointer() { if (display != nullptr) XCloseDisplay (display); }

    bool isOpen() const { return display != nullptr; }

    void moveTo (juce::Point<int> position)
    {
        XTestFakeMotionEvent (display, -1, position.x, position.y, CurrentTime);
        XFlush (display);
        pumpMessages (40);
    }

    void setButton (bool down)
    {
        XTestFakeButtonEvent (display, 1, down ? True : False, CurrentTime);
        XFlush (display);
        pumpMessages (60);
    }

    void click (juce::Point<int> position)
    {
        moveTo (position);
        setButton (true);
        setButton (false);
        pumpMessages (150);
    }

    void dragBy (juce::Point<int> from, juce::Point<int> offset)
    {
        moveTo (from);
        setButton (true);

        for (int step = 1; step <= 6; ++step)
            moveTo (from + offset * step / 6);

        setButton (false);
        pumpMessages (150);
    }

private:
    Display* display = nullptr;
};

TEST_P (JuceHostedModule, EveryEditMadeWithThePointerReachesTheHostInsideAGesture)
{
    // The LV2 standard has no change gestures.
    if (GetParam().formatName == std::string ("LV2"))
        GTEST_SKIP() << "LV2 has no change gestures";

    XPointer pointer;
    ASSERT_TRUE (pointer.isOpen()) << "no X display";

    auto instance = createInstance (48000.0);
    ASSERT_NE (instance, nullptr);
    auto* editor = instance->createEditorIfNeeded();
    ASSERT_NE (editor, nullptr);

    juce::DocumentWindow window ("Velloran", juce::Colours::black, 0, true);
    window.setUsingNativeTitleBar (true);
    window.setContentOwned (editor, true);
    window.setTopLeftPosition (40, 40);
    window.setVisible (true);
    pumpMessages (1500);

    std::optional<HostGestureRecorder> host;
    host.emplace (*instance);

    // The window's controls where the plug-in lays them out, at the size it opened with.
    const auto origin = editor->getScreenPosition();
    const auto scale = (float) editor->getWidth() / 1024.0f;
    const auto at = [&] (float x, float y) { return origin + (juce::Point<float> (x, y) * scale).toInt(); };

    pointer.dragBy (at (284.0f, 225.0f), { 40, -30 });          // a figure dragged in the crowd display
    pointer.click (at (118.0f, 502.0f));                        // one more person
    pointer.click (at (807.0f, 80.0f));                         // the next person
    pointer.click (at (213.0f, 574.0f));                        // randomise
    pointer.dragBy (at (969.0f, 553.0f), { 0, -30 });           // the wet knob turned
    pumpMessages (300);

    const auto outside = host->valuesOutsideGestures;
    const auto unpaired = host->endsWithoutBegin;
    const auto open = host->stillOpen();

    EXPECT_TRUE (outside.empty()) << outside.size() << " values outside a gesture, the first of " << outside.front();
    EXPECT_TRUE (unpaired.empty()) << "an end without its beginning: " << unpaired.front();
    EXPECT_TRUE (open.empty()) << "a gesture never ended: " << open.front();

    for (const auto* name : { "Population", "Person Selected", "Output Wet" })
        EXPECT_GT (host->valuesOf (name), 0) << name << " was never changed";

    // The drag and the randomise moved people: many person parameters changed.
    int personValues = 0;

    for (const auto& [index, values] : host->valuesHeard)
        if (host->nameOf (index).containsChar ('_'))
            personValues += values;

    EXPECT_GT (personValues, 8);

    host.reset();
    window.clearContentComponent();
    pumpMessages (100);
}

INSTANTIATE_TEST_SUITE_P (Formats, JuceHostedModule, ::testing::Values (vst3Format, vst2Format, lv2Format),
                          [] (const ::testing::TestParamInfo<HostedFormat>& format)
                          {
                              return std::string (format.param.formatName == std::string ("VST") ? "VST2" : format.param.formatName);
                          });

//==================================================================================================
/** The tail as the host reads it: VST3's getTailSamples and VST2's effGetTailSize, turned into
    seconds by JUCE's hosting classes. (LV2 has no way to tell a tail.) */
class JuceHostedTail : public JuceHostedModule
{
protected:
    /** Counts what the plug-in asks the host to refresh. */
    struct RefreshCounter final : public juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override    { ++refreshes; }

        int refreshes = 0;
    };

    /** Plays an impulse and silence through the instance; returns the time after which the
        output stays more than 90 dB below its peak. */
    static double measureImpulseTail (juce::AudioPluginInstance& instance, double sampleRate, double seconds)
    {
        const auto numSamples = (int) (seconds * sampleRate);
        std::vector<std::vector<float>> output (2, std::vector<float> ((size_t) numSamples));
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int start = 0; start < numSamples; start += blockSize)
        {
            const auto count = juce::jmin (blockSize, numSamples - start);
            buffer.setSize (2, count, false, false, true);
            buffer.clear();

            if (start == 0)
                for (int channel = 0; channel < 2; ++channel)
                    buffer.setSample (channel, 0, 1.0f);

            instance.processBlock (buffer, midi);

            for (int channel = 0; channel < 2; ++channel)
                std::copy (buffer.getReadPointer (channel), buffer.getReadPointer (channel) + count, output[(size_t) channel].begin() + start);
        }

        float peak = 0.0f;

        for (const auto& channel : output)
            for (const auto x : channel)
                peak = std::max (peak, std::abs (x));

        const auto quiet = peak * std::pow (10.0f, -90.0f / 20.0f);
        int lastLoud = -1;

        for (const auto& channel : output)
            for (int i = numSamples - 1; i > lastLoud; --i)
                if (std::abs (channel[(size_t) i]) >= quiet)
                    lastLoud = i;

        return (lastLoud + 1) / sampleRate;
    }
};

TEST_P (JuceHostedTail, CoversTheImpulseResponseAndFollowsTheRoom)
{
    constexpr double sampleRate = 48000.0;
    auto instance = createInstance (sampleRate);
    ASSERT_NE (instance, nullptr);

    RefreshCounter host;
    instance->addListener (&host);

    // The plug-in works its tail out on the message thread a moment after it is prepared.
    instance->prepareToPlay (sampleRate, blockSize);
    playAndWait (*instance, 60);

    const auto reported = instance->getTailLengthSeconds();
    EXPECT_GT (reported, 1.0) << "program 0's room rings for seconds";

    const auto measured = measureImpulseTail (*instance, sampleRate, reported * 1.6 + 0.25);
    EXPECT_LE (measured, reported + 1.0 / sampleRate) << "the output is still above -90 dB after the tail the host was told";
    EXPECT_LE (reported, 1.5 * measured);

    // The host makes the room bigger: the tail grows, and a VST2 host is told to look again.
    const auto refreshesBefore = host.refreshes;
    parametersByName (GetParam(), *instance).at ("Reverb Size")->setValueNotifyingHost (1.0f);
    playAndWait (*instance, 60);

    EXPECT_GT (instance->getTailLengthSeconds(), 2.0 * reported);

    if (std::string (GetParam().formatName) == "VST")
    {
        EXPECT_GT (host.refreshes, refreshesBefore);
    }

    instance->removeListener (&host);
    instance->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, JuceHostedTail, ::testing::Values (vst3Format, vst2Format),
                          [] (const ::testing::TestParamInfo<HostedFormat>& format)
                          {
                              return std::string (format.param.formatName == std::string ("VST") ? "VST2" : format.param.formatName);
                          });


//==================================================================================================
/** Limits of JUCE 7.0.5's own hosting code, shown with the framework's gain example rather than
    Velloran. Each test asserts the limit as it stands; if one fails, the framework has changed
    and the exception made for it above can go. */
TEST (FrameworkLimit, Lv2HostSavesBeforeItSendsChanges)
{
    juce::AudioPluginFormatManager manager;
    manager.addFormat (new juce::LV2PluginFormat());
    juce::KnownPluginList list;
    juce::PluginDirectoryScanner scanner (list, *manager.getFormat (0), juce::FileSearchPath (VELLORAN_FRAMEWORK_GAIN_LV2_FOLDER),
                                          true, juce::File());
    juce::String name;

    while (scanner.scanNextFile (true, name))
    {
    }

    std::optional<juce::PluginDescription> example;

    for (const auto& type : list.getTypes())
        if (type.fileOrIdentifier == "https://tollvane.com/tests/framework-gain")
            example = type;

    ASSERT_TRUE (example.has_value()) << "the gain example was not found in " << VELLORAN_FRAMEWORK_GAIN_LV2_FOLDER;

    juce::String error;
    auto instance = manager.createPluginInstance (*example, 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    instance->prepareToPlay (48000.0, 512);

    juce::AudioProcessorParameter* gain = nullptr;

    for (auto* parameter : instance->getParameters())
        if (parameter->getName (16) == "Gain")
            gain = parameter;

    ASSERT_NE (gain, nullptr);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    auto cycle = [&] (bool blockBetween)
    {
        auto play = [&]
        {
            if (blockBetween)
            {
                buffer.clear();
                instance->processBlock (buffer, midi);
            }
        };

        gain->setValueNotifyingHost (0.8f);
        play();
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        gain->setValueNotifyingHost (0.2f);
        play();
        instance->setStateInformation (state.getData(), (int) state.getSize());
        buffer.clear();
        instance->processBlock (buffer, midi);
        pumpMessages (50);
        return gain->getValue();
    };

    EXPECT_NEAR (cycle (true), 0.8f, 1.0e-6f) << "with a block between the steps the cycle holds";
    EXPECT_GT (std::abs (cycle (false) - 0.8f), 0.1f) << "without blocks the host saved the value it had not sent yet";

    instance->releaseResources();
}

} // namespace
} // namespace velloran::hosts

namespace velloran::hosts
{

/** The tests run inside a JUCE application, as plug-ins run inside a JUCE host: on the message
    thread, with the X display set up for threads and with the application's X error handlers. */
class HostTestApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override    { return "Velloran host tests"; }
    const juce::String getApplicationVersion() override { return "1.0"; }

    void initialise (const juce::String&) override
    {
        arguments.add (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());
        arguments.addArray (getCommandLineParameterArray());

        for (auto& argument : arguments)
            argv.push_back (argument.getCharPointer().getAddress());

        argv.push_back (nullptr);
        auto argc = arguments.size();
        ::testing::InitGoogleTest (&argc, argv.data());

        // Run before the application's own loop starts, so that the tests' short message
        // loops are not nested inside a message callback.
        setApplicationReturnValue (RUN_ALL_TESTS());
        quit();
    }

    void shutdown() override {}

private:
    juce::StringArray arguments;
    std::vector<char*> argv;
};

} // namespace velloran::hosts

START_JUCE_APPLICATION (velloran::hosts::HostTestApplication)
