// The VST3 module as our own raw host sees it: exports, factory, classes, class IDs, buses,
// the wrapper's parameters and the program list.

#include "ExpectedIdentity.h"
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

// Linux keeps a VST3 class ID's bytes in the order its text is written; the COM GUID order
// (first three groups little-endian) is the Windows form.
static_assert (COM_COMPATIBLE == 0, "this suite expects the Linux (non-COM) class-ID byte order");

class Vst3Module : public ::testing::Test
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

std::unique_ptr<Module> Vst3Module::module;

TEST (Vst3ModuleFile, ExportsTheLinuxModuleEntryPoints)
{
    void* handle = dlopen (VELLORAN_VST3_BINARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr) << dlerror();

    EXPECT_NE (dlsym (handle, "GetPluginFactory"), nullptr);
    EXPECT_NE (dlsym (handle, "ModuleEntry"), nullptr);
    EXPECT_NE (dlsym (handle, "ModuleExit"), nullptr);

    // InitDll and ExitDll are the Windows entry points; a Linux module does not have them.
    EXPECT_EQ (dlsym (handle, "InitDll"), nullptr);
    EXPECT_EQ (dlsym (handle, "ExitDll"), nullptr);

    dlclose (handle);
}

TEST_F (Vst3Module, FactoryTellsVendorAndUnicode)
{
    PFactoryInfo info {};
    ASSERT_EQ (module->getFactory()->getFactoryInfo (&info), kResultOk);

    EXPECT_STREQ (info.vendor, "Tollvane");
    EXPECT_NE (std::string (info.url), "");
    EXPECT_NE (std::string (info.email).find ('@'), std::string::npos);
    EXPECT_EQ (info.flags, 16);
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
}

TEST_F (Vst3Module, RegistersComponentThenControllerWithTheSameIdentity)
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

TEST_F (Vst3Module, ClassIdsDeriveFromTheVst2IdAndTheName)
{
    const auto component = classInfo (0);
    const auto controller = classInfo (1);

    EXPECT_EQ (hexText (component.cid, 16), "565354566C726E76656C6C6F72616E00");
    EXPECT_EQ (hexText (controller.cid, 16), "565345566C726E76656C6C6F72616E00");

    // The SDK's own construction from the four 32-bit groups gives the same bytes here.
    EXPECT_TRUE (FUID (0x56535456, 0x6C726E76, 0x656C6C6F, 0x72616E00) == FUID::fromTUID (component.cid));
    EXPECT_TRUE (FUID (0x56534556, 0x6C726E76, 0x656C6C6F, 0x72616E00) == FUID::fromTUID (controller.cid));

    // The component names the controller class that the factory lists second.
    Plugin plugin (*module, component.cid);
    TUID named;
    ASSERT_EQ (plugin.component->getControllerClassId (named), kResultOk);
    EXPECT_EQ (std::memcmp (named, controller.cid, sizeof (TUID)), 0);
}

TEST_F (Vst3Module, ComponentAnswersTheJucePrivateInterface)
{
    // 0x0101ABAB, 0xABCDEF01, then the manufacturer and plug-in codes, in this platform's order.
    const std::uint8_t bytes[16] { 0x01, 0x01, 0xAB, 0xAB, 0xAB, 0xCD, 0xEF, 0x01,
                                   0x54, 0x6C, 0x76, 0x6E, 0x56, 0x6C, 0x72, 0x6E };
    TUID jucePrivate;
    std::memcpy (jucePrivate, bytes, sizeof (TUID));

    Plugin plugin (*module, classInfo (0).cid);
    void* object = nullptr;
    ASSERT_EQ (plugin.component->queryInterface (jucePrivate, &object), kResultOk);
    ASSERT_NE (object, nullptr);
    static_cast<FUnknown*> (object)->release();
}

TEST_F (Vst3Module, BusesAreStereoAudioAndOneMidiInput)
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

TEST_F (Vst3Module, ControllerAddsBypassAndProgramParametersAndTheFactoryPresetList)
{
    Plugin plugin (*module, classInfo (0).cid);
    auto& controller = *plugin.controller;

    // The plug-in's own parameters come first; the wrapper adds its two after them.
    ASSERT_EQ (controller.getParameterCount(), numParameters + 2);

    int bypassCount = 0, programCount = 0;
    Vst::UnitID programUnit = -1;

    for (int i = 0; i < controller.getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ (controller.getParameterInfo (i, info), kResultOk);

        const auto isBypass = (info.flags & Vst::ParameterInfo::kIsBypass) != 0;
        const auto isProgram = (info.flags & Vst::ParameterInfo::kIsProgramChange) != 0;
        EXPECT_EQ (isBypass || isProgram, i >= numParameters) << "parameter " << i;

        if (isBypass)
        {
            ++bypassCount;
            EXPECT_EQ (narrow (info.title), "Bypass");
            EXPECT_EQ (info.stepCount, 1);
        }

        if (isProgram)
        {
            ++programCount;
            programUnit = info.unitId;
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
    EXPECT_EQ (list.programCount, 32);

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

} // namespace
} // namespace velloran::hosts::vst3
