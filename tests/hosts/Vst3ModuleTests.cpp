// The VST3 module as our own raw host sees it, on Linux and, cross-built, on Windows under Wine:
// entry points, factory, classes, class IDs in the platform's byte order, buses, the wrapper's
// parameters and the program list; on Linux also program changes, on Windows audio and state.

#include "ExpectedIdentity.h"
#include "RawHostPlatform.h"
#include "TestSignal.h"
#include "Vst3RawHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <thread>

namespace velloran::hosts::vst3
{
namespace
{

// Linux keeps a VST3 class ID's bytes in the order its text is written; Windows keeps class IDs
// as COM GUIDs (first three groups little-endian). The SDK was built for the same order.
static_assert ((COM_COMPATIBLE != 0) == platform::guidByteOrder, "the SDK's class-ID byte order is not this platform's");

// The suites' names: "Vst3Module" and "Vst3ModuleFile" on Linux, "Vst3WindowsModule" and
// "Vst3WindowsModuleFile" on Windows.
#define VST3_MODULE_FILE VELLORAN_PLATFORM_NAME (Vst3ModuleFile, Vst3WindowsModuleFile)
#define VST3_MODULE      VELLORAN_PLATFORM_NAME (Vst3Module, Vst3WindowsModule)

class VST3_MODULE : public ::testing::Test
{
protected:
    static void SetUpTestSuite()    { module = std::make_unique<Module> (VELLORAN_VST3_BINARY); }
    static void TearDownTestSuite() { module.reset(); }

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

std::unique_ptr<Module> VST3_MODULE::module;

TEST (VST3_MODULE_FILE, VELLORAN_PLATFORM_NAME (ExportsTheLinuxModuleEntryPoints, ExportsTheWindowsModuleEntryPoints))
{
    platform::Library library (VELLORAN_VST3_BINARY);

    EXPECT_NE (library.symbol ("GetPluginFactory"), nullptr);
    EXPECT_NE (library.symbol (platform::vst3EntryName), nullptr);
    EXPECT_NE (library.symbol (platform::vst3ExitName), nullptr);

    // ModuleEntry and ModuleExit are the Linux entry points, InitDll and ExitDll the Windows ones:
    // a module has its own platform's only.
    EXPECT_EQ (library.symbol (platform::otherVst3EntryName), nullptr);
    EXPECT_EQ (library.symbol (platform::otherVst3ExitName), nullptr);

    EXPECT_TRUE (platform::enterVst3Module (library));
    EXPECT_TRUE (platform::exitVst3Module (library));
}

TEST_F (VST3_MODULE, VELLORAN_PLATFORM_NAME (FactoryTellsVendorAndUnicode, FactoryIsOneObjectThatTellsVendorAndUnicode))
{
    // Asked again, the module hands out the factory it gave before, with one more reference.
    using FactoryFunction = IPluginFactory* (*)();
    auto getFactory = reinterpret_cast<FactoryFunction> (module->symbol ("GetPluginFactory"));
    ASSERT_NE (getFactory, nullptr);
    auto* again = getFactory();
    EXPECT_EQ (again, module->getFactory());
    again->release();

    PFactoryInfo info {};
    ASSERT_EQ (module->getFactory()->getFactoryInfo (&info), kResultOk);

    EXPECT_STREQ (info.vendor, "Tollvane");
    EXPECT_NE (std::string (info.url), "");
    EXPECT_NE (std::string (info.email).find ('@'), std::string::npos);
    EXPECT_EQ (info.flags, 16);
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
}

TEST_F (VST3_MODULE, RegistersComponentThenControllerWithTheSameIdentity)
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

        PClassInfoW wide {};
        ASSERT_EQ (factory3->getClassInfoUnicode (index, &wide), kResultOk);
        EXPECT_EQ (narrow (wide.name), "Velloran");
        EXPECT_EQ (narrow (wide.vendor), "Tollvane");
        EXPECT_EQ (narrow (wide.version), versionText);
        EXPECT_EQ (narrow (wide.sdkVersion), "VST 3.7.2");
        EXPECT_STREQ (wide.subCategories, "Fx|Spatial");
        EXPECT_EQ (std::memcmp (wide.cid, info.cid, sizeof (TUID)), 0);

        PClassInfo plain {};
        ASSERT_EQ (module->getFactory()->getClassInfo (index, &plain), kResultOk);
        EXPECT_EQ (std::memcmp (plain.cid, info.cid, sizeof (TUID)), 0);
    }
}

TEST_F (VST3_MODULE, VELLORAN_PLATFORM_NAME (ClassIdsDeriveFromTheVst2IdAndTheName, ClassIdsAreTheVst2DerivedIdsInGuidMemoryOrder))
{
    EXPECT_EQ (platform::guidMemoryOrder (componentClassIdText),  "56545356726C766E656C6C6F72616E00");
    EXPECT_EQ (platform::guidMemoryOrder (controllerClassIdText), "56455356726C766E656C6C6F72616E00");

    const auto component = classInfo (0);
    const auto controller = classInfo (1);

    // The texts' bytes in this platform's order: as written on Linux, as a GUID on Windows.
    EXPECT_EQ (hexText (component.cid, 16), platform::componentClassIdInMemory);
    EXPECT_EQ (hexText (controller.cid, 16), platform::controllerClassIdInMemory);

    // The SDK's own construction from the four 32-bit groups, and its text form, agree.
    EXPECT_TRUE (FUID (0x56535456, 0x6C726E76, 0x656C6C6F, 0x72616E00) == FUID::fromTUID (component.cid));
    EXPECT_TRUE (FUID (0x56534556, 0x6C726E76, 0x656C6C6F, 0x72616E00) == FUID::fromTUID (controller.cid));

    char text[33] {};
    FUID::fromTUID (component.cid).toString (text);
    EXPECT_STREQ (text, componentClassIdText);
    FUID::fromTUID (controller.cid).toString (text);
    EXPECT_STREQ (text, controllerClassIdText);

    // The component names the controller class that the factory lists second.
    Plugin plugin (*module, component.cid);
    TUID named;
    ASSERT_EQ (plugin.component->getControllerClassId (named), kResultOk);
    EXPECT_EQ (std::memcmp (named, controller.cid, sizeof (TUID)), 0);
}

TEST_F (VST3_MODULE, VELLORAN_PLATFORM_NAME (ComponentAnswersTheJucePrivateInterface, ComponentAnswersTheJucePrivateInterfaceInGuidOrder))
{
    // 0x0101ABAB, 0xABCDEF01, then the manufacturer and plug-in codes: in the order they are
    // written on Linux, laid out as a GUID on Windows.
    const std::uint8_t bytes[2][16] {
        { 0x01, 0x01, 0xAB, 0xAB, 0xAB, 0xCD, 0xEF, 0x01, 0x54, 0x6C, 0x76, 0x6E, 0x56, 0x6C, 0x72, 0x6E },
        { 0xAB, 0xAB, 0x01, 0x01, 0xCD, 0xAB, 0x01, 0xEF, 0x54, 0x6C, 0x76, 0x6E, 0x56, 0x6C, 0x72, 0x6E },
    };
    TUID jucePrivate;
    std::memcpy (jucePrivate, bytes[platform::guidByteOrder ? 1 : 0], sizeof (TUID));
    EXPECT_TRUE (FUID (0x0101ABAB, 0xABCDEF01, 0x546C766E, 0x566C726E) == FUID::fromTUID (jucePrivate));

    Plugin plugin (*module, classInfo (0).cid);
    void* object = nullptr;
    ASSERT_EQ (plugin.component->queryInterface (jucePrivate, &object), kResultOk);
    ASSERT_NE (object, nullptr);
    static_cast<FUnknown*> (object)->release();
}

TEST_F (VST3_MODULE, BusesAreStereoAudioAndOneMidiInput)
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
        EXPECT_EQ (info.busType, Vst::kMain);
    }
}

TEST_F (VST3_MODULE, VELLORAN_PLATFORM_NAME (ControllerAddsBypassAndProgramParametersAndTheFactoryPresetList,
                                              ControllerListsTheParametersThenBypassAndProgram))
{
    Plugin plugin (*module, classInfo (0).cid);
    auto& controller = *plugin.controller;

    // The plug-in's own parameters come first, by name; the wrapper adds its two after them,
    // bypass then program.
    ASSERT_EQ (controller.getParameterCount(), numParameters + 2);

    const auto names = expectedParameterNames();
    int bypassCount = 0, programCount = 0;
    Vst::UnitID programUnit = -1;

    for (int i = 0; i < controller.getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ (controller.getParameterInfo (i, info), kResultOk);

        const auto isBypass = (info.flags & Vst::ParameterInfo::kIsBypass) != 0;
        const auto isProgram = (info.flags & Vst::ParameterInfo::kIsProgramChange) != 0;
        EXPECT_EQ (isBypass || isProgram, i >= numParameters) << "parameter " << i;

        if (i < numParameters)
        {
            EXPECT_EQ (narrow (info.title), names[(size_t) i]) << "parameter " << i;
        }

        if (isBypass)
        {
            ++bypassCount;
            EXPECT_EQ (i, numParameters);
            EXPECT_EQ (narrow (info.title), "Bypass");
            EXPECT_EQ (info.stepCount, 1);
        }

        if (isProgram)
        {
            ++programCount;
            programUnit = info.unitId;
            EXPECT_EQ (i, numParameters + 1);
            EXPECT_EQ (narrow (info.title), "Program");
            EXPECT_EQ (info.stepCount, numPrograms - 1);
        }
    }

    EXPECT_EQ (bypassCount, 1);
    EXPECT_EQ (programCount, 1);

    FUnknownPtr<Vst::IUnitInfo> units (plugin.controller);
    ASSERT_NE (units, nullptr);
    ASSERT_EQ (units->getProgramListCount(), 1);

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

    // The program-change parameter belongs to the unit that holds the list.
    bool found = false;

    for (int u = 0; u < units->getUnitCount(); ++u)
    {
        Vst::UnitInfo unit {};
        ASSERT_EQ (units->getUnitInfo (u, unit), kResultOk);

        if (unit.id == programUnit)
        {
            found = true;
            EXPECT_EQ (unit.programListId, list.id);
        }
    }

    EXPECT_TRUE (found);
}

#if ! defined (_WIN32)
// Linux only: the values come from the factory program document in the source tree.
TEST_F (Vst3Module, ProgramListParameterChangesWhatTheControllerShows)
{
    Plugin plugin (*module, classInfo (0).cid);
    auto& controller = *plugin.controller;

    // As hosts open a plug-in: the controller learns the component's state first.
    ASSERT_TRUE (plugin.restoreState (plugin.saveState()));

    std::map<std::string, Vst::ParamID> ids;
    Vst::ParamID programId = Vst::kNoParamId;

    for (int i = 0; i < controller.getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ (controller.getParameterInfo (i, info), kResultOk);
        ids[narrow (info.title)] = info.id;

        if ((info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
            programId = info.id;
    }

    ASSERT_NE (programId, Vst::kNoParamId);

    struct Shown
    {
        const char* name;
        const char* id;
    };

    const Shown shown[] { { "Population", "parPopulation" },
                          { "Output Wet", "parGlobalWet" },
                          { "P0_Pitch Shift", "P0_parPitchShift" },
                          { "P59_Gain", "P59_parGain" } };

    auto differences = [&] (int program)
    {
        std::string text;

        for (const auto& s : shown)
        {
            const auto value = controller.getParamNormalized (ids.at (s.name));
            const auto expected = storedProgramValue (program, s.id);

            if (std::abs (value - expected) > 1.0e-6)
                text += std::string (s.name) + " shows " + std::to_string (value) + " instead of " + std::to_string (expected) + "; ";
        }

        return text;
    };

    EXPECT_EQ (differences (0), "") << "a new instance";

    for (const auto program : { 3, 21, 0 })
    {
        SCOPED_TRACE ("program " + std::to_string (program));
        controller.setParamNormalized (programId, program / (double) (numPrograms - 1));

        // The plug-in tells its controller from its own message thread.
        for (int waited = 0; waited < 300 && ! differences (program).empty(); ++waited)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        EXPECT_EQ (differences (program), "");
        EXPECT_NEAR (controller.getParamNormalized (programId), program / (double) (numPrograms - 1), 1.0e-9);
    }
}

#else
// Windows only: on Linux, JUCE's own hosting classes run audio and state through this module
// (JuceHostTests.cpp).
TEST_F (Vst3WindowsModule, ProcessesAVoiceIntoAFiniteCrowd)
{
    Plugin plugin (*module, classInfo (0).cid);

    const auto input = audio::stereoTestSignal();
    const auto output = plugin.process (input, audio::blockSize, audio::sampleRate);
    audio::expectACrowdFrom (input, output);

    // Program 0's room rings for seconds after the voice: the host is told so, in samples.
    FUnknownPtr<Vst::IAudioProcessor> processor (plugin.component);
    ASSERT_NE (processor, nullptr);
    const auto tailSeconds = processor->getTailSamples() / audio::sampleRate;
    EXPECT_GT (tailSeconds, 2.0);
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

        Plugin probe (*module, classInfo (0).cid);
        ASSERT_TRUE (probe.restoreState (saved));
        values = probe.parameterValues (numParameters);
    }

    int distinct = 0;

    for (int i = 0; i < numParameters; ++i)
        if (std::abs (values[(size_t) i] - (double) distinctiveValue (i)) < 1.0e-6)
            ++distinct;

    EXPECT_GT (distinct, numParameters - 2) << "the state did not carry the parameters";

    Plugin second (*module, classInfo (0).cid);
    ASSERT_TRUE (second.restoreState (saved));
    const auto restored = second.parameterValues (numParameters);

    for (int i = 0; i < numParameters; ++i)
        EXPECT_NEAR (restored[(size_t) i], values[(size_t) i], 1.0e-6) << "parameter " << i;

    EXPECT_EQ (second.saveState(), saved);

    // A chunk with a foreign magic leaves the settings as they were.
    auto foreign = saved;
    foreign[0] ^= 0x5A;
    second.restoreState (foreign);
    const auto after = second.parameterValues (numParameters);

    for (int i = 0; i < numParameters; ++i)
        EXPECT_NEAR (after[(size_t) i], values[(size_t) i], 1.0e-6) << "parameter " << i;
}
#endif

} // namespace
} // namespace velloran::hosts::vst3
