#pragma once

// What every host must learn about Velloran, written out independently of the plug-in's own
// tables so that a slip in those tables shows up here. Plain C++: the raw hosts use it too.

#include "VelloranVersion.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velloran::hosts
{

inline constexpr const char* pluginName = "Velloran";
inline constexpr const char* manufacturerName = "Tollvane";
/** How hosts read a version as one number: the first of its three numbers in bits 16-23, the
    second in bits 8-15, the third in bits 0-7. */
constexpr std::int32_t packedVersion (int major, int minor, int patch)
{
    return (major << 16) | (minor << 8) | patch;
}

static_assert (packedVersion (4, 1, 1) == 0x00040101 && packedVersion (4, 1, 1) == 262401);
static_assert (packedVersion (12, 0, 255) == 0x000C00FF);

/** The project's version, which every module must show. */
inline constexpr const char* versionText = VELLORAN_VERSION_TEXT;
inline constexpr std::int32_t versionCode = packedVersion (VELLORAN_VERSION_MAJOR, VELLORAN_VERSION_MINOR,
                                                           VELLORAN_VERSION_PATCH);

/** The version as JUCE's VST2 host shows the packed number: four numbers, the last one 0. */
inline constexpr const char* fourNumberVersionText = VELLORAN_VERSION_TEXT ".0";
inline constexpr std::int32_t manufacturerCode = 0x546C766E; // 'Tlvn'
inline constexpr std::int32_t pluginCode = 0x566C726E;       // 'Vlrn'
inline constexpr const char* lv2Uri = "https://tollvane.com/plugins/velloran";

inline constexpr int numParameters = 496;
inline constexpr int numPrograms = 32;

struct ParameterName
{
    const char* id;
    const char* name;
};

inline constexpr std::array<ParameterName, 16> globalParameters {{
    { "parPopulation",     "Population" },
    { "parPersonSelected", "Person Selected" },
    { "parGlobalWet",      "Output Wet" },
    { "parGlobalDry",      "Output Dry" },
    { "parRandLower",      "Rand Lower" },
    { "parRandUpper",      "Rand Upper" },
    { "parSolo",           "Solo" },
    { "parAxis",           "Axis type" },
    { "parAllpassSpread",  "Everyone Spread" },
    { "parPitchAll",       "Everyone Frequency" },
    { "parReverbWet",      "Reverb Wet" },
    { "parReverbSize",     "Reverb Size" },
    { "parReverbHighCut",  "Reverb High Cut" },
    { "parReverbLowCut",   "Reverb Low Cut" },
    { "parActive",         "Plug-in Active" },
    { "parBassCut",        "Bass Cut" },
}};

inline constexpr std::array<ParameterName, 8> personParameters {{
    { "parPitchShift",    "Pitch Shift" },
    { "parPitchModGain",  "Pitch Mod Gain" },
    { "parPitchModSpeed", "Pitch Mod Speed" },
    { "parDelayTime",     "Delay Time" },
    { "parDelayModGain",  "Delay Mod Gain" },
    { "parDelayModSpeed", "Delay Mod Speed" },
    { "parPan",           "Pan" },
    { "parGain",          "Gain" },
}};

/** Host index of the one two-state parameter, "Bass Cut". */
inline constexpr int bassCutIndex = 15;

/** "P<person>_<base>": how each person's parameter IDs and names are formed from the base ones. */
inline std::string personText (int person, const char* base)
{
    std::string text ("P");
    text += std::to_string (person);
    text += '_';
    text += base;
    return text;
}

/** Parameter names in host order: the globals, then each person's eight, person by person. */
inline std::vector<std::string> expectedParameterNames()
{
    std::vector<std::string> names;

    for (const auto& p : globalParameters)
        names.emplace_back (p.name);

    for (int person = 0; person < 60; ++person)
        for (const auto& p : personParameters)
            names.push_back (personText (person, p.name));

    return names;
}

inline const std::array<const char*, numPrograms> programNames {{
    "Many Monks",      "Crowded Hall",   "Stadium Chant",  "Hello Planet!",
    "Alien Ripper",    "Bodiless Robot", "Busted Larynx",  "Choirish",
    "Descender",       "Evil Snake",     "Fat Pack",       "Gated Layer",
    "Ghost Maker",     "Lost in the Wash", "Mental Breakage", "Metal Ear Box",
    "Monster Pan",     "Mouse Delirium", "New species 1",  "New species 2",
    "Ocean Deep",      "Slow Mirror",    "Spin up",        "Up Tilt",
    "Down Fire",       "Pouring",        "Alien Vocal",    "Bearing Down",
    "Slap Happy",      "Complex Reflection", "Bubble Rap", "Stir",
}};

/** A spread of normalised values, different for every index and away from the defaults
    (0, 0.5, 1 and 1/60), used to prove that state carries each parameter on its own. */
inline float distinctiveValue (int index)
{
    const auto step = 0.6180339887 * (index + 1);
    return (float) (0.05 + 0.9 * (step - (double) (long long) step));
}

/** The VST3 class IDs as 32 hex digits: "565354" (VST) for the component or "565345" (VSE) for
    the controller, the VST2 unique ID in eight digits, then two digits for each of the first nine
    characters of the name in lower case, 00 past its end. */
inline constexpr const char* componentClassIdText  = "565354566C726E76656C6C6F72616E00";
inline constexpr const char* controllerClassIdText = "565345566C726E76656C6C6F72616E00";

/** Upper-case hex text of some bytes, in memory order. */
inline std::string hexText (const void* data, size_t numBytes)
{
    static constexpr const char* digits = "0123456789ABCDEF";
    std::string text;

    for (size_t i = 0; i < numBytes; ++i)
    {
        const auto byte = static_cast<const std::uint8_t*> (data)[i];
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }

    return text;
}

#ifdef VELLORAN_FACTORY_PROGRAMS
/** A normalised value as a factory program stores it in the program document the plug-in
    embeds (at VELLORAN_FACTORY_PROGRAMS, which the suites that need it define), or a negative
    number if the document or the value is missing. */
inline double storedProgramValue (int program, const std::string& parameterId)
{
    std::ifstream file (VELLORAN_FACTORY_PROGRAMS);
    std::stringstream text;
    text << file.rdbuf();
    const auto document = text.str();

    const auto start = document.find ("<program" + std::to_string (program) + " ");
    const auto end = document.find ("/>", start);

    if (start == std::string::npos || end == std::string::npos)
        return -1.0;

    const auto key = " " + parameterId + "=\"";
    const auto at = document.find (key, start);

    if (at == std::string::npos || at > end)
        return -1.0;

    return std::stod (document.substr (at + key.size()));
}
#endif

} // namespace velloran::hosts
