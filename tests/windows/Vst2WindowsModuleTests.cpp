// The Windows VST2 module as our own host sees it under Wine: the entry point, the effect record,
// the dispatcher's answers, the VST3 replacement ID in GUID order, audio and chunks. The host is
// the raw Linux one; its dynamic-loading calls come from compat/dlfcn.h.

#include "ExpectedIdentity.h"
#include "TestSignal.h"
#include "Vst2RawHost.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <gtest/gtest.h>

#include <cmath>

namespace velloran::hosts::vst2
{
namespace
{

// Loads the VST2 module once for the suite and shares it. A test that needs an effect opens its
// own Instance on the module as a local, so the instances are gone before TearDownTestSuite
// unloads the code they run in.
class Vst2WindowsModule : public ::testing::Test
{
protected:
    static void SetUpTestSuite()    { module = std::make_unique<Module> (VELLORAN_VST2_MODULE); }
    static void TearDownTestSuite() { module.reset(); }

    static std::unique_ptr<Module> module;
};

std::unique_ptr<Module> Vst2WindowsModule::module;

TEST_F (Vst2WindowsModule, ExportsTheVstEntryPointOnly)
{
    EXPECT_NE (module->symbol ("VSTPluginMain"), nullptr);
    // A VST3 host looks for this symbol, so its absence keeps the file from being taken for a VST3
    // module.
    EXPECT_EQ (module->symbol ("GetPluginFactory"), nullptr);
}

TEST_F (Vst2WindowsModule, EffectRecordAndDispatcherCarryTheIdentity)
{
    Instance effect (*module);
    ASSERT_NE (effect.get(), nullptr);

    EXPECT_EQ (effect->magic, effectMagic);
    EXPECT_EQ (effect->uniqueID, 0x566C726E);
    EXPECT_EQ (effect->version, versionCode);
    EXPECT_EQ (effect->numPrograms, 32);
    EXPECT_EQ (effect->numParams, 496);
    EXPECT_EQ (effect->numInputs, 2);
    EXPECT_EQ (effect->numOutputs, 2);
    // Not "no sound in stop" (0x200): the room and the people's delays sound on after the input.
    EXPECT_EQ (effect->flags, 0x31);
    EXPECT_NE (effect->processReplacing, nullptr);

    EXPECT_EQ (effect.dispatch (effGetPlugCategory), categoryEffect);
    EXPECT_EQ (effect.text (effGetVendorString), "Tollvane");
    EXPECT_EQ (effect.text (effGetProductString), "Velloran");
    EXPECT_EQ (effect.text (effGetEffectName), "Velloran");
    EXPECT_EQ (effect.dispatch (effGetVendorVersion), versionCode);
    EXPECT_EQ (effect.dispatch (effGetVstVersion), 2400);
    EXPECT_EQ (effect.dispatch (effGetNumMidiInputChannels), 16);

    for (int i = 0; i < numPrograms; ++i)
        EXPECT_EQ (effect.text (effGetProgramNameIndexed, i), programNames[(size_t) i]);
}

TEST_F (Vst2WindowsModule, AnswersCanDoQueries)
{
    struct Case
    {
        const char* query;
        std::intptr_t answer;
    };

    // 1 means yes, -1 no and 0 don't know, so a query the effect has never heard of must give 0,
    // not -1. 0xBEEF0000 goes through a signed 32-bit type first: in a 64-bit build it becomes
    // 0xFFFFFFFFBEEF0000, a negative number, not 0x00000000BEEF0000.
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

TEST_F (Vst2WindowsModule, NamesTheVst3ComponentInGuidMemoryOrderAsItsReplacement)
{
    Instance effect (*module);
    ASSERT_NE (effect.get(), nullptr);

    // Both spellings of the last letter must get the same answer, whichever one a host sends.
    for (const auto index : { fourCC ("stCA"), fourCC ("stCa") })
    {
        // Four bytes longer than a class ID and filled with 0xAA, so an answer that runs on past
        // byte 15 changes byte 16 and is noticed.
        std::uint8_t buffer[20];
        std::memset (buffer, 0xAA, sizeof (buffer));

        EXPECT_EQ (effect.dispatch (effVendorSpecific, index, fourCC ("FUID"), buffer), 1) << std::hex << index;
        // "565354566C726E76656C6C6F72616E00" read as a GUID and laid out in memory.
        EXPECT_EQ (hexText (buffer, 16), "56545356726C766E656C6C6F72616E00") << std::hex << index;
        EXPECT_EQ (buffer[16], 0xAA) << "wrote past the 16 bytes of a class ID";
    }

    // The same bytes as the class ID the VST3 module registers.
    void* vst3 = dlopen (VELLORAN_VST3_BINARY, RTLD_NOW);
    ASSERT_NE (vst3, nullptr);
    using FactoryFunction = void* (*)();
    auto* factory = static_cast<Steinberg::IPluginFactory*> (
        reinterpret_cast<FactoryFunction> (dlsym (vst3, "GetPluginFactory"))());
    ASSERT_NE (factory, nullptr);
    Steinberg::PClassInfo info {};
    ASSERT_EQ (factory->getClassInfo (0, &info), Steinberg::kResultOk);

    // Starts zeroed, so a query that writes nothing cannot match the class ID through leftover
    // bytes.
    std::uint8_t buffer[16] {};
    effect.dispatch (effVendorSpecific, fourCC ("stCA"), fourCC ("FUID"), buffer);
    EXPECT_EQ (hexText (buffer, 16), hexText (info.cid, 16));

    // Gives back the reference GetPluginFactory handed over, while the module holding the
    // factory's code is still loaded.
    factory->release();
    dlclose (vst3);
}

TEST_F (Vst2WindowsModule, HostThatDoesNotTellItsVersionGetsNoEffect)
{
    // The module has to turn this host down by returning no effect. The second instance, on the
    // default host, shows that the refusal depends on the host and not on the module.
    Instance refused (*module, silentHost);
    EXPECT_EQ (refused.get(), nullptr);

    Instance accepted (*module);
    EXPECT_NE (accepted.get(), nullptr);
}

TEST_F (Vst2WindowsModule, ProcessesAVoiceIntoAFiniteCrowd)
{
    Instance effect (*module);
    ASSERT_NE (effect.get(), nullptr);

    // Rate and block size are set while the effect is still switched off; switching on comes next
    // and the start of processing last. The end of the test undoes the last two in reverse order.
    effect.dispatch (effSetSampleRate, 0, 0, nullptr, (float) hosts::windows::sampleRate);
    effect.dispatch (effSetBlockSize, 0, hosts::windows::blockSize);
    effect.dispatch (effMainsChanged, 0, 1);
    effect.dispatch (effStartProcess);

    const auto input = hosts::windows::stereoTestSignal();
    // The copy only gives the output the input's shape. It is cleared so that samples the effect
    // never writes stay silent instead of passing as a copy of the voice.
    auto output = input;

    for (auto& channel : output)
        std::fill (channel.begin(), channel.end(), 0.0f);

    const auto numSamples = input.front().size();

    for (size_t start = 0; start < numSamples; start += (size_t) hosts::windows::blockSize)
    {
        // The last block may be shorter: 1000 samples in blocks of 512 would go in as 512 and 488.
        const auto count = std::min ((size_t) hosts::windows::blockSize, numSamples - start);
        std::vector<float> left (input[0].begin() + (std::ptrdiff_t) start, input[0].begin() + (std::ptrdiff_t) (start + count));
        std::vector<float> right (input[1].begin() + (std::ptrdiff_t) start, input[1].begin() + (std::ptrdiff_t) (start + count));
        float* inputs[] { left.data(), right.data() };
        float* outputs[] { output[0].data() + start, output[1].data() + start };
        effect->processReplacing (effect.get(), inputs, outputs, (std::int32_t) count);
    }

    // Program 0's room rings for seconds after the voice: the host is told so, in samples.
    const auto tailSeconds = (double) effect.dispatch (effGetTailSize) / hosts::windows::sampleRate;
    EXPECT_GT (tailSeconds, 2.0);
    EXPECT_LT (tailSeconds, 30.0);

    effect.dispatch (effStopProcess);
    effect.dispatch (effMainsChanged, 0, 0);

    const auto in = hosts::windows::summarise (input, input);
    const auto out = hosts::windows::summarise (output, input);

    EXPECT_TRUE (out.allFinite);
    EXPECT_GT (out.rms, 0.1 * in.rms) << "the output is close to silent";
    EXPECT_LT (out.peak, 8.0) << "the output runs away";
    // An effect that merely passed the voice through could meet the three checks above, so the
    // distance from the input is checked as well.
    EXPECT_GT (out.rmsDifference, 0.1 * in.rms) << "the crowd adds nothing to the dry voice";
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

        // Reads the values back instead of keeping the ones sent, since the effect may round or
        // snap a value; the chunk has to restore what the effect holds.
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

    // If a new effect already held the saved values, the comparison after setChunk would pass
    // without anything being restored. With 496 parameters, at least 249 must differ here.
    ASSERT_GT (differences, numParameters / 2) << "a fresh instance already holds these settings";

    second.setChunk (chunk, false);

    for (int i = 0; i < numParameters; ++i)
        EXPECT_NEAR (second->getParameter (second.get(), i), saved[(size_t) i], 1.0e-6f) << "parameter " << i;

    // Saving what was just loaded has to give the same chunk byte for byte, so nothing in it may
    // vary from one instance to the next.
    EXPECT_EQ (second.chunk (false), chunk);
}

} // namespace
} // namespace velloran::hosts::vst2
