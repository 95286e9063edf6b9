// A project moves from the Windows VST2 module to the Windows VST3 module: the host hands the
// chunk it saved from the VST2 effect to the VST3 component, wrapped the way VST3 hosts pass on
// VST2 state ("VstW" header, then the "CcnK"/"FBCh" bank holding the opaque chunk).

#include "ExpectedIdentity.h"
#include "Vst2RawHost.h"
#include "Vst3WindowsHost.h"

#include <gtest/gtest.h>

#include <cmath>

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

TEST (Vst2StateIntoVst3Windows, Vst3ModuleRestoresTheSettingsSavedByTheVst2Module)
{
    vst2::Module vst2Module (VELLORAN_VST2_MODULE);
    vst2::Instance effect (vst2Module);
    ASSERT_NE (effect.get(), nullptr);
    ASSERT_EQ (effect->numParams, numParameters);

    for (int i = 0; i < numParameters; ++i)
        effect->setParameter (effect.get(), i, distinctiveValue (i));

    std::vector<double> saved;

    for (int i = 0; i < numParameters; ++i)
        saved.push_back (effect->getParameter (effect.get(), i));

    const auto chunk = effect.chunk (false);
    ASSERT_FALSE (chunk.empty());

    vst3::windows::Module vst3Module (VELLORAN_VST3_BINARY);
    vst3::windows::Plugin plugin (vst3Module, vst3Module.classInfo (0).cid);

    auto countDifferences = [&]
    {
        const auto values = plugin.parameterValues (numParameters);
        int differences = 0;

        for (size_t i = 0; i < values.size(); ++i)
            if (std::abs (values[i] - saved[i]) > 1.0e-6)
                ++differences;

        return differences;
    };

    ASSERT_GT (countDifferences(), numParameters / 2) << "a fresh instance already holds these settings";
    ASSERT_TRUE (plugin.restoreState (wrapVst2BankChunk (chunk, effect->numPrograms)));

    const auto restored = plugin.parameterValues (numParameters);

    for (int i = 0; i < numParameters; ++i)
        EXPECT_NEAR (restored[(size_t) i], saved[(size_t) i], 1.0e-6) << "parameter " << i;

    EXPECT_EQ (countDifferences(), 0);
}

} // namespace
} // namespace velloran::hosts
