// The VST2 module as our own raw host sees it: the effect record and the dispatcher's answers.

#include "ExpectedIdentity.h"
#include "Vst2RawHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace velloran::hosts::vst2
{
namespace
{

class Vst2Module : public ::testing::Test
{
protected:
    static void SetUpTestSuite()   { module = std::make_unique<Module> (VELLORAN_VST2_MODULE); }
    static void TearDownTestSuite() { module.reset(); }

    static std::unique_ptr<Module> module;
};

std::unique_ptr<Module> Vst2Module::module;

TEST (Vst2ModuleFile, ExportsTheVstEntryPoint)
{
    Module module (VELLORAN_VST2_MODULE);
    EXPECT_NE (module.symbol ("VSTPluginMain"), nullptr);
}

TEST_F (Vst2Module, EffectRecordCarriesTheIdentity)
{
    Instance effect (*module);
    ASSERT_NE (effect.get(), nullptr);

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

TEST_F (Vst2Module, DispatcherAnswersIdentityQueries)
{
    Instance effect (*module);
    ASSERT_NE (effect.get(), nullptr);

    EXPECT_EQ (effect.dispatch (effGetPlugCategory), categoryEffect);
    EXPECT_EQ (effect.text (effGetVendorString), "Tollvane");
    EXPECT_EQ (effect.text (effGetProductString), "Velloran");
    EXPECT_EQ (effect.text (effGetEffectName), "Velloran");
    EXPECT_EQ (effect.dispatch (effGetVendorVersion), versionCode);
    EXPECT_EQ (effect.dispatch (effGetVendorVersion), effect->version);
    EXPECT_EQ (effect.dispatch (effGetVstVersion), 2400);
    EXPECT_EQ (effect.dispatch (effGetNumMidiInputChannels), 16);
}

TEST_F (Vst2Module, AnswersCanDoQueries)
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

TEST_F (Vst2Module, WritesTheVst3ComponentClassIdWhenAskedForItsReplacement)
{
    Instance effect (*module);
    ASSERT_NE (effect.get(), nullptr);

    for (const auto index : { fourCC ("stCA"), fourCC ("stCa") })
    {
        std::uint8_t buffer[20];
        std::memset (buffer, 0xAA, sizeof (buffer));

        EXPECT_EQ (effect.dispatch (effVendorSpecific, index, fourCC ("FUID"), buffer), 1) << std::hex << index;
        EXPECT_EQ (hexText (buffer, 16), componentClassIdText) << std::hex << index;
        EXPECT_EQ (buffer[16], 0xAA) << "wrote past the 16 bytes of a class ID";
    }

    std::uint8_t untouched[16];
    std::memset (untouched, 0xAA, sizeof (untouched));
    EXPECT_EQ (effect.dispatch (effVendorSpecific, fourCC ("stCA"), fourCC ("XXXX"), untouched), 0);
    EXPECT_EQ (untouched[0], 0xAA);
}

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

TEST_F (Vst2Module, HostThatDoesNotTellItsVersionGetsNoEffect)
{
    Instance refused (*module, silentHost);
    EXPECT_EQ (refused.get(), nullptr);

    // The refusal leaves the module usable by the next host.
    Instance accepted (*module);
    EXPECT_NE (accepted.get(), nullptr);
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

} // namespace
} // namespace velloran::hosts::vst2
