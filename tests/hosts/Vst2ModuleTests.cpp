// The VST2 module as our own raw host sees it, on Linux and, cross-built, on Windows under Wine:
// the entry point, the effect record, the dispatcher's answers and the VST3 replacement ID in the
// platform's byte order; on Linux also the tail and program changes, on Windows audio and chunks.

#include "ExpectedIdentity.h"
#include "RawHostPlatform.h"
#include "TestSignal.h"
#include "Vst2RawHost.h"
#include "Vst3RawHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace velloran::hosts::vst2
{
namespace
{

// The suite's name: "Vst2Module" on Linux, "Vst2WindowsModule" on Windows.
#define VST2_MODULE VELLORAN_PLATFORM_NAME (Vst2Module, Vst2WindowsModule)

class VST2_MODULE : public ::testing::Test
{
protected:
    static void SetUpTestSuite()    { module = std::make_unique<Module> (VELLORAN_VST2_MODULE); }
    static void TearDownTestSuite() { module.reset(); }

    static std::unique_ptr<Module> module;
};

std::unique_ptr<Module> VST2_MODULE::module;

/** The VST2 entry point is there; the VST3 factory, which is another module's, is not. */
void expectTheVstEntryPointOnly (const Module& module)
{
    EXPECT_NE (module.symbol ("VSTPluginMain"), nullptr);
    EXPECT_EQ (module.symbol ("GetPluginFactory"), nullptr);
}

void expectTheIdentityInTheEffectRecord (const Instance& effect)
{
    EXPECT_EQ (effect->magic, 0x56737450);
    EXPECT_EQ (effect->magic, effectMagic);
    EXPECT_EQ (effect->uniqueID, 0x566C726E);
    EXPECT_EQ (effect->version, versionCode);
    EXPECT_EQ (effect->numPrograms, 32);
    EXPECT_EQ (effect->numParams, 496);
    EXPECT_EQ (effect->numInputs, 2);
    EXPECT_EQ (effect->numOutputs, 2);
    // Not "no sound in stop": the room and the people's delays sound on after the input stops,
    // and a host that believed otherwise would cut them off.
    EXPECT_EQ (effect->flags, 0x31);
    EXPECT_EQ (effect->flags, flagHasEditor | flagCanReplacing | flagProgramChunks);
    EXPECT_EQ (effect->flags & (flagIsSynth | flagCanDoubleReplacing), 0);
    EXPECT_EQ (effect->initialDelay, 0);
    EXPECT_NE (effect->processReplacing, nullptr);
}

void expectTheIdentityInTheDispatchersAnswers (const Instance& effect)
{
    EXPECT_EQ (effect.dispatch (effGetPlugCategory), categoryEffect);
    EXPECT_EQ (effect.text (effGetVendorString), "Tollvane");
    EXPECT_EQ (effect.text (effGetProductString), "Velloran");
    EXPECT_EQ (effect.text (effGetEffectName), "Velloran");
    EXPECT_EQ (effect.dispatch (effGetVendorVersion), versionCode);
    EXPECT_EQ (effect.dispatch (effGetVendorVersion), effect->version);
    EXPECT_EQ (effect.dispatch (effGetVstVersion), 2400);
    EXPECT_EQ (effect.dispatch (effGetNumMidiInputChannels), 16);

    for (int i = 0; i < numPrograms; ++i)
        EXPECT_EQ (effect.text (effGetProgramNameIndexed, i), programNames[(size_t) i]);
}

// The checks above under each platform's tests: Windows looks at the record and the answers in
// one test, Linux in two.
#if defined (_WIN32)
TEST_F (Vst2WindowsModule, ExportsTheVstEntryPointOnly)
{
    expectTheVstEntryPointOnly (*module);
}

TEST_F (Vst2WindowsModule, EffectRecordAndDispatcherCarryTheIdentity)
{
    Instance effect (*module);
    ASSERT_NE (effect.get(), nullptr);
    expectTheIdentityInTheEffectRecord (effect);
    expectTheIdentityInTheDispatchersAnswers (effect);
}
#else
TEST (Vst2ModuleFile, ExportsTheVstEntryPoint)
{
    expectTheVstEntryPointOnly (Module (VELLORAN_VST2_MODULE));
}

TEST_F (Vst2Module, EffectRecordCarriesTheIdentity)
{
    Instance effect (*module);
    ASSERT_NE (effect.get(), nullptr);
    expectTheIdentityInTheEffectRecord (effect);
}

TEST_F (Vst2Module, DispatcherAnswersIdentityQueries)
{
    Instance effect (*module);
    ASSERT_NE (effect.get(), nullptr);
    expectTheIdentityInTheDispatchersAnswers (effect);
}
#endif

TEST_F (VST2_MODULE, AnswersCanDoQueries)
{
    struct Case
    {
        const char* query;
        std::intptr_t answer;
    };

    const Case cases[] {
        { "receiveVstEvents",       1 },
        { "receiveVstMidiEvent",    1 },
        { "receiveVstMidiEvents",   1 },
        { "receiveVstTimeInfo",     1 },
        { "conformsToWindowRules",  1 },
        { "supportsViewDpiScaling", 1 },
        { "bypass",                 1 },
        { "sendVstEvents",          -1 },
        { "sendVstMidiEvent",       -1 },
        { "sendVstMidiEvents",      -1 },
        { "openCloseAnyThread",     -1 },
        { "hasCockosExtensions",    (std::intptr_t) (std::int32_t) 0xBEEF0000 },
        { "somethingNoHostAsks",    0 },
    };

    Instance effect (*module);
    ASSERT_NE (effect.get(), nullptr);

    for (const auto& c : cases)
        EXPECT_EQ (effect.canDo (c.query), c.answer) << c.query;
}

TEST_F (VST2_MODULE, VELLORAN_PLATFORM_NAME (WritesTheVst3ComponentClassIdWhenAskedForItsReplacement,
                                              NamesTheVst3ComponentInGuidMemoryOrderAsItsReplacement))
{
    Instance effect (*module);
    ASSERT_NE (effect.get(), nullptr);

    for (const auto index : { fourCC ("stCA"), fourCC ("stCa") })
    {
        std::uint8_t buffer[20];
        std::memset (buffer, 0xAA, sizeof (buffer));

        EXPECT_EQ (effect.dispatch (effVendorSpecific, index, fourCC ("FUID"), buffer), 1) << std::hex << index;
        // The component's class ID text, in this platform's byte order (a GUID's on Windows).
        EXPECT_EQ (hexText (buffer, 16), platform::componentClassIdInMemory) << std::hex << index;
        EXPECT_EQ (buffer[16], 0xAA) << "wrote past the 16 bytes of a class ID";
    }

    std::uint8_t untouched[16];
    std::memset (untouched, 0xAA, sizeof (untouched));
    EXPECT_EQ (effect.dispatch (effVendorSpecific, fourCC ("stCA"), fourCC ("XXXX"), untouched), 0);
    EXPECT_EQ (untouched[0], 0xAA);

    // The same bytes as the class ID the VST3 module registers.
    vst3::Module vst3Module (VELLORAN_VST3_BINARY);
    Steinberg::PClassInfo info {};
    ASSERT_EQ (vst3Module.getFactory()->getClassInfo (0, &info), Steinberg::kResultOk);

    std::uint8_t replacement[16] {};
    effect.dispatch (effVendorSpecific, fourCC ("stCA"), fourCC ("FUID"), replacement);
    EXPECT_EQ (hexText (replacement, 16), hexText (info.cid, 16));
}

TEST_F (VST2_MODULE, HostThatDoesNotTellItsVersionGetsNoEffect)
{
    Instance refused (*module, silentHost);
    EXPECT_EQ (refused.get(), nullptr);

    // The refusal leaves the module usable by the next host.
    Instance accepted (*module);
    EXPECT_NE (accepted.get(), nullptr);
}

#if ! defined (_WIN32)
// Linux only: the tail at two rates and for other programs (the Windows tests check program 0's
// at 48 kHz as they process), and program values from the factory program document in the
// source tree.
TEST_F (Vst2Module, TellsTheTailOfItsSettingsInSamplesAtTheHostsRate)
{
    Instance effect (*module);
    ASSERT_NE (effect.get(), nullptr);

    // The module works the tail out again on its own message thread a moment after a change.
    auto tailAt = [&] (float rate)
    {
        effect.dispatch (effMainsChanged, 0, 0);
        effect.dispatch (effSetSampleRate, 0, 0, nullptr, rate);
        effect.dispatch (effSetBlockSize, 0, 512);
        effect.dispatch (effMainsChanged, 0, 1);
        std::this_thread::sleep_for (std::chrono::seconds (1));
        return (double) effect.dispatch (effGetTailSize) / rate;
    };

    // Program 0's room rings for seconds; the seconds are the same at any rate.
    const auto at48k = tailAt (48000.0f);
    EXPECT_GT (at48k, 2.0);
    EXPECT_NEAR (tailAt (96000.0f) / at48k, 1.0, 0.1);

    // "Gated Layer" has no room; "Lost in the Wash" a big one behind the full spread.
    struct Case
    {
        int program;
        double atLeast, atMost;
    };

    for (const auto& c : { Case { 11, 0.0, 0.5 }, Case { 13, 10.0, 30.0 } })
    {
        effect.dispatch (effSetProgram, 0, c.program);
        const auto seconds = tailAt (48000.0f);
        EXPECT_GT (seconds, c.atLeast) << "program " << c.program;
        EXPECT_LT (seconds, c.atMost) << "program " << c.program;
    }

    effect.dispatch (effMainsChanged, 0, 0);
}

TEST_F (Vst2Module, ProgramChangeShowsTheProgramsValues)
{
    Instance instance (*module);
    ASSERT_NE (instance.get(), nullptr);

    // Host indices of the values read back: the globals in their order, then eight per person.
    struct Shown
    {
        int index;
        const char* id;
    };

    const Shown shown[] { { 0, "parPopulation" }, { 2, "parGlobalWet" }, { 16, "P0_parPitchShift" }, { 16 + 59 * 8 + 7, "P59_parGain" } };

    for (const auto program : { 0, 3, 21 })
    {
        SCOPED_TRACE ("program " + std::to_string (program));

        if (program != 0)
            instance.dispatch (effSetProgram, 0, program);

        EXPECT_EQ (instance.dispatch (effGetProgram), program);

        for (const auto& s : shown)
            EXPECT_FLOAT_EQ (instance->getParameter (instance.get(), s.index), (float) storedProgramValue (program, s.id)) << s.id;
    }
}

#else
// Windows only: on Linux, JUCE's own hosting classes run audio and state through this module
// (JuceHostTests.cpp).
TEST_F (Vst2WindowsModule, ProcessesAVoiceIntoAFiniteCrowd)
{
    Instance effect (*module);
    ASSERT_NE (effect.get(), nullptr);

    effect.dispatch (effSetSampleRate, 0, 0, nullptr, (float) audio::sampleRate);
    effect.dispatch (effSetBlockSize, 0, audio::blockSize);
    effect.dispatch (effMainsChanged, 0, 1);
    effect.dispatch (effStartProcess);

    const auto input = audio::stereoTestSignal();
    auto output = input;

    for (auto& channel : output)
        std::fill (channel.begin(), channel.end(), 0.0f);

    const auto numSamples = input.front().size();

    for (size_t start = 0; start < numSamples; start += (size_t) audio::blockSize)
    {
        const auto count = std::min ((size_t) audio::blockSize, numSamples - start);
        std::vector<float> left (input[0].begin() + (std::ptrdiff_t) start, input[0].begin() + (std::ptrdiff_t) (start + count));
        std::vector<float> right (input[1].begin() + (std::ptrdiff_t) start, input[1].begin() + (std::ptrdiff_t) (start + count));
        float* inputs[] { left.data(), right.data() };
        float* outputs[] { output[0].data() + start, output[1].data() + start };
        effect->processReplacing (effect.get(), inputs, outputs, (std::int32_t) count);
    }

    // Program 0's room rings for seconds after the voice: the host is told so, in samples.
    const auto tailSeconds = (double) effect.dispatch (effGetTailSize) / audio::sampleRate;
    EXPECT_GT (tailSeconds, 2.0);
    EXPECT_LT (tailSeconds, 30.0);

    effect.dispatch (effStopProcess);
    effect.dispatch (effMainsChanged, 0, 0);

    audio::expectACrowdFrom (input, output);
}

TEST_F (Vst2WindowsModule, ChunkRoundTripsIntoAFreshInstance)
{
    std::vector<float> saved ((size_t) numParameters);
    std::vector<char> chunk;

    {
        Instance first (*module);
        ASSERT_NE (first.get(), nullptr);

        for (int i = 0; i < numParameters; ++i)
            first->setParameter (first.get(), i, distinctiveValue (i));

        for (int i = 0; i < numParameters; ++i)
            saved[(size_t) i] = first->getParameter (first.get(), i);

        chunk = first.chunk (false);
        ASSERT_FALSE (chunk.empty());
    }

    Instance second (*module);
    ASSERT_NE (second.get(), nullptr);

    int differences = 0;

    for (int i = 0; i < numParameters; ++i)
        if (std::abs (second->getParameter (second.get(), i) - saved[(size_t) i]) > 1.0e-6f)
            ++differences;

    ASSERT_GT (differences, numParameters / 2) << "a fresh instance already holds these settings";

    second.setChunk (chunk, false);

    for (int i = 0; i < numParameters; ++i)
        EXPECT_NEAR (second->getParameter (second.get(), i), saved[(size_t) i], 1.0e-6f) << "parameter " << i;

    EXPECT_EQ (second.chunk (false), chunk);
}
#endif

} // namespace
} // namespace velloran::hosts::vst2
