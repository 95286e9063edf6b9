// The Windows VST3 module as our own host sees it under Wine: entry points, factory, classes,
// class IDs in GUID memory order, buses, the wrapper's parameters, audio and state.

#include "ExpectedIdentity.h"
#include "TestSignal.h"
#include "Vst3WindowsHost.h"

#include <gtest/gtest.h>

#include <memory>

namespace velloran::hosts::vst3::windows
{
namespace
{

using hosts::windows::blockSize;
using hosts::windows::sampleRate;

// Windows keeps class IDs as COM GUIDs: the first three groups little-endian.
static_assert (COM_COMPATIBLE == 1, "this suite expects the Windows (COM) class-ID byte order");

/** A class ID's text (32 hex digits, read as 8-4-4-8x2) in the byte order of a GUID in memory. */
std::string guidMemoryOrder (const std::string& text)
{
    // Takes the two digits of one byte. The groups of 4, 2 and 2 bytes are reversed and the last 8
    // bytes kept: "565354566C726E76..." gives 56 54 53 56, then 72 6C, then 76 6E. The text must
    // have all 32 digits.
    auto pair = [&] (size_t digit) { return text.substr (digit, 2); };
    return pair (6) + pair (4) + pair (2) + pair (0)
         + pair (10) + pair (8)
         + pair (14) + pair (12)
         + text.substr (16);
}

// Keeps one loaded and started module for the whole suite. A test that needs a plug-in builds its
// own Plugin as a local, so it is gone before TearDownTestSuite stops and unloads the module.
class Vst3WindowsModule : public ::testing::Test
{
protected:
    static void SetUpTestSuite()    { module = std::make_unique<Module> (VELLORAN_VST3_BINARY); }
    static void TearDownTestSuite() { module.reset(); }

    // Uses EXPECT because gtest's ASSERT macros work only in functions that return void. A failed
    // query is reported and the zeroed record returned, so the calling test goes on.
    static PClassInfo2 classInfo (int index)
    {
        PClassInfo2 info {};
        FUnknownPtr<IPluginFactory2> factory2 (module->getFactory());
        EXPECT_NE (factory2, nullptr);

        if (factory2 != nullptr)
        {
            EXPECT_EQ (factory2->getClassInfo2 (index, &info), kResultOk);
        }

        return info;
    }

    static std::unique_ptr<Module> module;
};

std::unique_ptr<Module> Vst3WindowsModule::module;

// Works on the bare file handle, without Module, so each missing export is reported separately
// instead of ending in one exception. The suite has its own name because gtest does not let TEST
// and TEST_F share one.
TEST (Vst3WindowsModuleFile, ExportsTheWindowsModuleEntryPoints)
{
    void* handle = dlopen (VELLORAN_VST3_BINARY, RTLD_NOW);
    ASSERT_NE (handle, nullptr) << dlerror();

    EXPECT_NE (dlsym (handle, "GetPluginFactory"), nullptr);
    EXPECT_NE (dlsym (handle, "InitDll"), nullptr);
    EXPECT_NE (dlsym (handle, "ExitDll"), nullptr);

    // ModuleEntry and ModuleExit are the Linux entry points.
    EXPECT_EQ (dlsym (handle, "ModuleEntry"), nullptr);
    EXPECT_EQ (dlsym (handle, "ModuleExit"), nullptr);

    using EntryFunction = bool (*)();
    EXPECT_TRUE (reinterpret_cast<EntryFunction> (dlsym (handle, "InitDll"))());
    EXPECT_TRUE (reinterpret_cast<EntryFunction> (dlsym (handle, "ExitDll"))());

    dlclose (handle);
}

TEST_F (Vst3WindowsModule, FactoryIsOneObjectThatTellsVendorAndUnicode)
{
    using FactoryFunction = IPluginFactory* (*)();
    auto getFactory = reinterpret_cast<FactoryFunction> (module->symbol ("GetPluginFactory"));
    // A second call must return the factory the fixture already holds. It also hands over another
    // reference, which release() gives back; otherwise the count would stay one too high.
    auto* again = getFactory();
    EXPECT_EQ (again, module->getFactory());
    again->release();

    PFactoryInfo info {};
    ASSERT_EQ (module->getFactory()->getFactoryInfo (&info), kResultOk);

    EXPECT_STREQ (info.vendor, "Tollvane");
    EXPECT_NE (std::string (info.url), "");
    EXPECT_NE (std::string (info.email).find ('@'), std::string::npos);
    // Compares the whole flag word, so any extra flag fails too.
    EXPECT_EQ (info.flags, 16);
}

// The order matters beyond this test: the others take index 0 as the component's class, and the
// class ID test takes index 1 as the controller's.
TEST_F (Vst3WindowsModule, RegistersComponentThenControllerWithTheSameIdentity)
{
    ASSERT_EQ (module->getFactory()->countClasses(), 2);

    FUnknownPtr<IPluginFactory3> factory3 (module->getFactory());
    ASSERT_NE (factory3, nullptr);

    const char* categories[] { "Audio Module Class", "Component Controller Class" };

    for (int index = 0; index < 2; ++index)
    {
        SCOPED_TRACE (categories[index]);
        const auto info = classInfo (index);

        EXPECT_STREQ (info.category, categories[index]);
        EXPECT_STREQ (info.name, "Velloran");
        EXPECT_EQ (info.cardinality, 0x7FFFFFFF);
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_STREQ (info.subCategories, "Fx|Spatial");
        EXPECT_STREQ (info.vendor, "Tollvane");
        EXPECT_STREQ (info.version, versionText);
        EXPECT_STREQ (info.sdkVersion, "VST 3.7.2");

        // The same class is described by three factory calls: the wide-character record must
        // repeat name, vendor and ID, and the plain one the ID.
        PClassInfoW wide {};
        ASSERT_EQ (factory3->getClassInfoUnicode (index, &wide), kResultOk);
        EXPECT_EQ (narrow (wide.name), "Velloran");
        EXPECT_EQ (narrow (wide.vendor), "Tollvane");
        EXPECT_EQ (std::memcmp (wide.cid, info.cid, sizeof (TUID)), 0);

        const auto plain = module->classInfo (index);
        EXPECT_EQ (std::memcmp (plain.cid, info.cid, sizeof (TUID)), 0);
    }
}

TEST_F (Vst3WindowsModule, ClassIdsAreTheVst2DerivedIdsInGuidMemoryOrder)
{
    // These two lines need no module: they check the identity constants and the helper against
    // literal bytes. The two IDs differ in one byte, 0x54 for the component and 0x45 for the
    // controller.
    EXPECT_EQ (guidMemoryOrder (componentClassIdText),  "56545356726C766E656C6C6F72616E00");
    EXPECT_EQ (guidMemoryOrder (controllerClassIdText), "56455356726C766E656C6C6F72616E00");

    const auto component = classInfo (0);
    const auto controller = classInfo (1);

    EXPECT_EQ (hexText (component.cid, 16), "56545356726C766E656C6C6F72616E00");
    EXPECT_EQ (hexText (controller.cid, 16), "56455356726C766E656C6C6F72616E00");

    // The SDK's own construction from the four 32-bit groups, and its text form, agree.
    EXPECT_TRUE (FUID (0x56535456, 0x6C726E76, 0x656C6C6F, 0x72616E00) == FUID::fromTUID (component.cid));
    EXPECT_TRUE (FUID (0x56534556, 0x6C726E76, 0x656C6C6F, 0x72616E00) == FUID::fromTUID (controller.cid));

    // Room for 32 hex digits and the terminating zero.
    char text[33] {};
    FUID::fromTUID (component.cid).toString (text);
    EXPECT_STREQ (text, componentClassIdText);

    Plugin plugin (*module, component.cid);
    // Plugin finds the controller through this answer, so it must be the very ID the factory
    // registers.
    TUID named;
    ASSERT_EQ (plugin.component->getControllerClassId (named), kResultOk);
    EXPECT_EQ (std::memcmp (named, controller.cid, sizeof (TUID)), 0);
}

TEST_F (Vst3WindowsModule, ComponentAnswersTheJucePrivateInterfaceInGuidOrder)
{
    // 0x0101ABAB, 0xABCDEF01, the manufacturer code and the plug-in code, laid out as a GUID.
    const std::uint8_t bytes[16] { 0xAB, 0xAB, 0x01, 0x01, 0xCD, 0xAB, 0x01, 0xEF,
                                   0x54, 0x6C, 0x76, 0x6E, 0x56, 0x6C, 0x72, 0x6E };
    // The second 32-bit group splits into two 16-bit halves that are swapped separately, so
    // 0xABCDEF01 becomes CD AB 01 EF and not 01 EF CD AB. The last eight bytes stay in reading
    // order. The table is checked against the SDK before the component is asked.
    TUID jucePrivate;
    std::memcpy (jucePrivate, bytes, sizeof (TUID));
    EXPECT_TRUE (FUID (0x0101ABAB, 0xABCDEF01, 0x546C766E, 0x566C726E) == FUID::fromTUID (jucePrivate));

    Plugin plugin (*module, classInfo (0).cid);
    void* object = nullptr;
    ASSERT_EQ (plugin.component->queryInterface (jucePrivate, &object), kResultOk);
    ASSERT_NE (object, nullptr);
    // A successful queryInterface adds a reference, which has to be given back before the plug-in
    // goes.
    static_cast<FUnknown*> (object)->release();
}

TEST_F (Vst3WindowsModule, BusesAreStereoAudioAndOneMidiInput)
{
    Plugin plugin (*module, classInfo (0).cid);
    auto& component = *plugin.component;

    struct Case
    {
        Vst::MediaType media;
        Vst::BusDirection direction;
        int count;
        const char* name;
        int channels;
    };

    // For the event bus the channel count is the number of MIDI channels. The last row expects no
    // bus, so its name and channel count are never compared.
    const Case cases[] {
        { Vst::kAudio, Vst::kInput,  1, "Input",      2 },
        { Vst::kAudio, Vst::kOutput, 1, "Output",     2 },
        { Vst::kEvent, Vst::kInput,  1, "MIDI Input", 16 },
        { Vst::kEvent, Vst::kOutput, 0, nullptr,      0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.media) + "/" + std::to_string (c.direction));
        ASSERT_EQ (component.getBusCount (c.media, c.direction), c.count);

        if (c.count == 0)
            continue;

        Vst::BusInfo info {};
        ASSERT_EQ (component.getBusInfo (c.media, c.direction, 0, info), kResultOk);
        EXPECT_EQ (narrow (info.name), c.name);
        EXPECT_EQ (info.channelCount, c.channels);
    }
}

TEST_F (Vst3WindowsModule, ControllerListsTheParametersThenBypassAndProgram)
{
    Plugin plugin (*module, classInfo (0).cid);
    auto& controller = *plugin.controller;

    // Plugin::parameterValues relies on this order: reading only the first numParameters entries
    // leaves out bypass and program. With 496 parameters, bypass sits at index 496 and program at
    // 497.
    ASSERT_EQ (controller.getParameterCount(), numParameters + 2);

    const auto names = expectedParameterNames();

    for (int i = 0; i < numParameters; ++i)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ (controller.getParameterInfo (i, info), kResultOk);
        EXPECT_EQ (narrow (info.title), names[(size_t) i]) << "parameter " << i;
    }

    Vst::ParameterInfo bypass {}, program {};
    ASSERT_EQ (controller.getParameterInfo (numParameters, bypass), kResultOk);
    ASSERT_EQ (controller.getParameterInfo (numParameters + 1, program), kResultOk);
    EXPECT_NE (bypass.flags & Vst::ParameterInfo::kIsBypass, 0);
    EXPECT_EQ (narrow (bypass.title), "Bypass");
    EXPECT_NE (program.flags & Vst::ParameterInfo::kIsProgramChange, 0);
    EXPECT_EQ (narrow (program.title), "Program");
    // Steps are the gaps between values, so 32 programs make 31 steps.
    EXPECT_EQ (program.stepCount, numPrograms - 1);

    FUnknownPtr<Vst::IUnitInfo> units (plugin.controller);
    ASSERT_NE (units, nullptr);
    ASSERT_EQ (units->getProgramListCount(), 1);

    // getProgramName below takes the list's ID, not its index, so this record has to be read
    // first.
    Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultOk);
    EXPECT_EQ (narrow (list.name), "Factory Presets");
    EXPECT_EQ (list.programCount, numPrograms);

    for (int i = 0; i < numPrograms; ++i)
    {
        Vst::String128 name {};
        ASSERT_EQ (units->getProgramName (list.id, i, name), kResultOk);
        EXPECT_EQ (narrow (name), programNames[(size_t) i]);
    }
}

TEST_F (Vst3WindowsModule, ProcessesAVoiceIntoAFiniteCrowd)
{
    Plugin plugin (*module, classInfo (0).cid);

    const auto input = hosts::windows::stereoTestSignal();
    const auto output = plugin.process (input, blockSize, sampleRate);
    // The input measured against itself gives the level from which the lower limits for the output
    // are scaled.
    const auto in = hosts::windows::summarise (input, input);
    const auto out = hosts::windows::summarise (output, input);

    EXPECT_TRUE (out.allFinite);
    EXPECT_GT (out.rms, 0.1 * in.rms) << "the output is close to silent";
    EXPECT_LT (out.peak, 8.0) << "the output runs away";
    EXPECT_GT (out.rmsDifference, 0.1 * in.rms) << "the crowd adds nothing to the dry voice";

    // Program 0's room rings for seconds after the voice: the host is told so, in samples.
    FUnknownPtr<Vst::IAudioProcessor> processor (plugin.component);
    ASSERT_NE (processor, nullptr);
    const auto tailSeconds = processor->getTailSamples() / sampleRate;
    EXPECT_GT (tailSeconds, 2.0);
    // The upper bound also rejects an endless tail, which VST3 reports as the largest unsigned
    // 32-bit number: at 48 kHz that would come out as about 89,478 seconds.
    EXPECT_LT (tailSeconds, 30.0);
}

TEST_F (Vst3WindowsModule, StateRoundTripsIntoAFreshInstance)
{
    // Distinctive values through the host's parameter path, then saved as the host saves them.
    std::vector<double> values ((size_t) numParameters);
    std::vector<char> saved;

    {
        Plugin first (*module, classInfo (0).cid);

        for (int i = 0; i < numParameters; ++i)
        {
            Vst::ParameterInfo info {};
            first.controller->getParameterInfo (i, info);
            first.controller->setParamNormalized (info.id, distinctiveValue (i));
        }

        // The processor holds what the wrapper made of each value (a two-state parameter snaps).
        saved = first.saveState();
        ASSERT_FALSE (saved.empty());

        // The expected values come from an instance that loaded the state, not from the numbers
        // sent, which may have been snapped.
        Plugin probe (*module, classInfo (0).cid);
        ASSERT_TRUE (probe.restoreState (saved));
        values = probe.parameterValues (numParameters);
    }

    int distinct = 0;

    for (int i = 0; i < numParameters; ++i)
        if (std::abs (values[(size_t) i] - (double) distinctiveValue (i)) < 1.0e-6)
            ++distinct;

    // Both sides of the comparison further down come from the saved state, so a state that had
    // lost the settings would still agree with itself. This check ties it to the values sent: of
    // 496 parameters, at most one may differ.
    EXPECT_GT (distinct, numParameters - 2) << "the state did not carry the parameters";

    Plugin second (*module, classInfo (0).cid);
    ASSERT_TRUE (second.restoreState (saved));
    const auto restored = second.parameterValues (numParameters);

    for (int i = 0; i < numParameters; ++i)
        EXPECT_NEAR (restored[(size_t) i], values[(size_t) i], 1.0e-6) << "parameter " << i;

    // Loading and saving again has to give the same bytes, so nothing in the state may differ from
    // one instance to the next.
    EXPECT_EQ (second.saveState(), saved);

    // A chunk with a foreign magic leaves the settings as they were.
    auto foreign = saved;
    // XOR with a non-zero value always changes the byte. The result of restoreState is left
    // unchecked, because the test asks only that the parameters stay put.
    foreign[0] ^= 0x5A;
    second.restoreState (foreign);
    const auto after = second.parameterValues (numParameters);

    for (int i = 0; i < numParameters; ++i)
        EXPECT_NEAR (after[(size_t) i], values[(size_t) i], 1.0e-6) << "parameter " << i;
}

} // namespace
} // namespace velloran::hosts::vst3::windows
