// A project moves from the VST2 module to the VST3 module, on Linux and, cross-built, on Windows
// under Wine: the host takes the state chunk it saved from the VST2 effect and hands it to the
// VST3 component wrapped the way VST3 hosts pass on VST2 state ("VstW" header, then the
// "CcnK"/"FBCh" bank holding the opaque chunk). On Linux, both modules also tell the same tail.

#include "ExpectedIdentity.h"
#include "RawHostPlatform.h"
#include "Vst2RawHost.h"
#include "Vst3RawHost.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

namespace velloran::hosts
{
namespace
{

void appendBigEndian (std::vector<char>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back ((char) ((value >> shift) & 0xFF));
}

/** The chunk in a bank record of 160 bytes, behind the 16-byte "VstW" header. */
std::vector<char> wrapVst2BankChunk (const std::vector<char>& chunk, std::int32_t numPrograms)
{
    std::vector<char> out;

    appendBigEndian (out, (std::uint32_t) vst2::fourCC ("VstW"));
    appendBigEndian (out, 8);     // header size after these two words
    appendBigEndian (out, 1);     // header version
    appendBigEndian (out, 0);     // not bypassed

    const auto bankStart = out.size();
    appendBigEndian (out, (std::uint32_t) vst2::fourCC ("CcnK"));
    appendBigEndian (out, (std::uint32_t) (160 - 8 + chunk.size()));
    appendBigEndian (out, (std::uint32_t) vst2::fourCC ("FBCh"));
    appendBigEndian (out, 2);     // bank format version
    appendBigEndian (out, (std::uint32_t) pluginCode);
    appendBigEndian (out, (std::uint32_t) versionCode);
    appendBigEndian (out, (std::uint32_t) numPrograms);
    appendBigEndian (out, 0);     // current program
    out.resize (bankStart + 156, 0);
    appendBigEndian (out, (std::uint32_t) chunk.size());
    out.insert (out.end(), chunk.begin(), chunk.end());
    return out;
}

// The suite's name: "Vst2StateIntoVst3" on Linux, "Vst2StateIntoVst3Windows" on Windows.
#define VST2_STATE_INTO_VST3 VELLORAN_PLATFORM_NAME (Vst2StateIntoVst3, Vst2StateIntoVst3Windows)

TEST (VST2_STATE_INTO_VST3, Vst3ModuleRestoresTheSettingsSavedByTheVst2Module)
{
    // Settings made in the VST2 build, read back as the host sees them.
    vst2::Module vst2Module (VELLORAN_VST2_MODULE);
    vst2::Instance effect (vst2Module);
    ASSERT_NE (effect.get(), nullptr);
    ASSERT_EQ (effect->numParams, numParameters);

    for (int i = 0; i < numParameters; ++i)
        effect->setParameter (effect.get(), i, distinctiveValue (i));

    std::vector<float> saved ((size_t) numParameters);

    for (int i = 0; i < numParameters; ++i)
        saved[(size_t) i] = effect->getParameter (effect.get(), i);

    const auto chunk = effect.chunk (false);
    ASSERT_FALSE (chunk.empty());

    // The VST3 build, as the host opens it for the moved project.
    vst3::Module vst3Module (VELLORAN_VST3_BINARY);
    Steinberg::PClassInfo info {};
    ASSERT_EQ (vst3Module.getFactory()->getClassInfo (0, &info), Steinberg::kResultOk);
    vst3::Plugin plugin (vst3Module, info.cid);
    auto& controller = *plugin.controller;

    auto countDifferences = [&]
    {
        int differences = 0;

        for (int i = 0; i < numParameters; ++i)
        {
            Steinberg::Vst::ParameterInfo parameter {};
            controller.getParameterInfo (i, parameter);

            if (std::abs (controller.getParamNormalized (parameter.id) - (double) saved[(size_t) i]) > 1.0e-6)
                ++differences;
        }

        return differences;
    };

    ASSERT_GT (countDifferences(), numParameters / 2) << "a fresh instance already holds these settings";

    ASSERT_TRUE (plugin.restoreState (wrapVst2BankChunk (chunk, effect->numPrograms)));

    for (int i = 0; i < numParameters; ++i)
    {
        Steinberg::Vst::ParameterInfo parameter {};
        ASSERT_EQ (controller.getParameterInfo (i, parameter), Steinberg::kResultOk);
        EXPECT_NEAR (controller.getParamNormalized (parameter.id), saved[(size_t) i], 1.0e-6)
            << "parameter " << i << " (" << vst3::narrow (parameter.title) << ")";
    }

    EXPECT_EQ (countDifferences(), 0);
}

#if ! defined (_WIN32)
// Linux only (the Windows tests check each module's tail as they process audio).
TEST (Vst2StateIntoVst3, BothModulesTellTheSameTailForTheSameSettings)
{
    vst2::Module vst2Module (VELLORAN_VST2_MODULE);
    vst2::Instance effect (vst2Module);
    ASSERT_NE (effect.get(), nullptr);

    vst3::Module vst3Module (VELLORAN_VST3_BINARY);
    Steinberg::PClassInfo info {};
    ASSERT_EQ (vst3Module.getFactory()->getClassInfo (0, &info), Steinberg::kResultOk);
    vst3::Plugin plugin (vst3Module, info.cid);
    Steinberg::FUnknownPtr<Steinberg::Vst::IAudioProcessor> processor (plugin.component);
    ASSERT_NE (processor, nullptr);

    constexpr double rate = 48000.0;

    // Each module works its tail out on its own message thread a moment after a change: both
    // are prepared at the host's rate, then asked once that moment has passed.
    auto tails = [&]
    {
        effect.dispatch (vst2::effMainsChanged, 0, 0);
        effect.dispatch (vst2::effSetSampleRate, 0, 0, nullptr, (float) rate);
        effect.dispatch (vst2::effSetBlockSize, 0, 512);
        effect.dispatch (vst2::effMainsChanged, 0, 1);

        plugin.component->setActive (false);
        Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, 512, rate };
        processor->setupProcessing (setup);
        plugin.component->setActive (true);

        std::this_thread::sleep_for (std::chrono::seconds (1));
        return std::make_pair ((double) effect.dispatch (vst2::effGetTailSize), (double) processor->getTailSamples());
    };

    // A new instance of each (program 0), then the VST2 module's "Lost in the Wash" moved into
    // the VST3 module. The VST2 wrapper rounds the samples down, the VST3 wrapper to the nearest.
    const auto [vst2New, vst3New] = tails();
    EXPECT_GT (vst2New, 2.0 * rate);
    EXPECT_NEAR (vst3New, vst2New, 1.0);

    effect.dispatch (vst2::effSetProgram, 0, 13);
    ASSERT_TRUE (plugin.restoreState (wrapVst2BankChunk (effect.chunk (false), effect->numPrograms)));

    const auto [vst2Moved, vst3Moved] = tails();
    EXPECT_GT (vst2Moved, 1.2 * vst2New);
    EXPECT_NEAR (vst3Moved, vst2Moved, 1.0);

    plugin.component->setActive (false);
    effect.dispatch (vst2::effMainsChanged, 0, 0);
}
#endif

} // namespace
} // namespace velloran::hosts
