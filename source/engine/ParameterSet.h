#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace velloran
{

/** The global parameters, in host order. */
enum class GlobalParameter
{
    population,
    personSelected,
    globalWet,
    globalDry,
    randLower,
    randUpper,
    solo,
    axis,
    allpassSpread,
    pitchAll,
    reverbWet,
    reverbSize,
    reverbHighCut,
    reverbLowCut,
    active,
    bassCut
};

/** The parameters every person has, in host order. */
enum class PersonParameter
{
    pitchShift,
    pitchModGain,
    pitchModSpeed,
    delayTime,
    delayModGain,
    delayModSpeed,
    pan,
    gain
};

/**
    Every parameter the plug-in has, once: its ID, name, kind, range and default. Hosts see the
    global parameters first, then each person's eight in turn; saved states and automation rely
    on these IDs and on that order, so neither may change.

    The person parameters' IDs and names take the person's number in front ("P12_parPan",
    "P12_Pan"), counting from 0.
*/
namespace ParameterSet
{
    inline constexpr int numPeople = 60;
    inline constexpr int numGlobalParameters = 16;
    inline constexpr int numPersonParameters = 8;
    inline constexpr int numParameters = numGlobalParameters + numPeople * numPersonParameters;

    /** What a parameter's values stand for: a fraction, a head count (or a person's number),
        the axis type of the crowd display, or a switch. */
    enum class Kind { unit, population, axis, toggle };

    struct Range
    {
        float minimum;
        float maximum;
    };

    constexpr Range rangeOf (Kind kind) noexcept
    {
        switch (kind)
        {
            case Kind::population: return { 0.0f, (float) numPeople };
            case Kind::axis:       return { 0.0f, 2.0f };
            case Kind::unit:
            case Kind::toggle:     break;
        }

        return { 0.0f, 1.0f };
    }

    struct Row
    {
        const char* id;
        const char* name;
        Kind kind;
        float defaultValue; // plain

        constexpr Range range() const noexcept { return rangeOf (kind); }
    };

    inline constexpr std::array<Row, numGlobalParameters> globalRows {{
        { "parPopulation",     "Population",         Kind::population, 1.0f },
        { "parPersonSelected", "Person Selected",    Kind::population, 1.0f },
        { "parGlobalWet",      "Output Wet",         Kind::unit,       0.5f },
        { "parGlobalDry",      "Output Dry",         Kind::unit,       0.0f },
        { "parRandLower",      "Rand Lower",         Kind::unit,       0.0f },
        { "parRandUpper",      "Rand Upper",         Kind::unit,       1.0f },
        { "parSolo",           "Solo",               Kind::unit,       0.0f },
        { "parAxis",           "Axis type",          Kind::axis,       0.0f },
        { "parAllpassSpread",  "Everyone Spread",    Kind::unit,       0.0f },
        { "parPitchAll",       "Everyone Frequency", Kind::unit,       0.5f },
        { "parReverbWet",      "Reverb Wet",         Kind::unit,       0.0f },
        { "parReverbSize",     "Reverb Size",        Kind::unit,       0.0f },
        { "parReverbHighCut",  "Reverb High Cut",    Kind::unit,       0.0f },
        { "parReverbLowCut",   "Reverb Low Cut",     Kind::unit,       0.0f },
        { "parActive",         "Plug-in Active",     Kind::unit,       1.0f },
        { "parBassCut",        "Bass Cut",           Kind::toggle,     0.0f },
    }};

    inline constexpr std::array<Row, numPersonParameters> personRows {{
        { "parPitchShift",    "Pitch Shift",     Kind::unit, 0.5f },
        { "parPitchModGain",  "Pitch Mod Gain",  Kind::unit, 0.0f },
        { "parPitchModSpeed", "Pitch Mod Speed", Kind::unit, 0.0f },
        { "parDelayTime",     "Delay Time",      Kind::unit, 0.0f },
        { "parDelayModGain",  "Delay Mod Gain",  Kind::unit, 0.0f },
        { "parDelayModSpeed", "Delay Mod Speed", Kind::unit, 0.0f },
        { "parPan",           "Pan",             Kind::unit, 0.5f },
        { "parGain",          "Gain",            Kind::unit, 0.5f },
    }};

    constexpr const Row& row (GlobalParameter which) noexcept  { return globalRows[(std::size_t) which]; }
    constexpr const Row& row (PersonParameter which) noexcept  { return personRows[(std::size_t) which]; }

    /** The parameter at this position among the global (or per-person) ones. */
    constexpr GlobalParameter globalAt (int index) noexcept   { return (GlobalParameter) index; }
    constexpr PersonParameter personAt (int index) noexcept   { return (PersonParameter) index; }

    /** Where a parameter stands in host order. */
    constexpr int hostIndex (GlobalParameter which) noexcept  { return (int) which; }
    constexpr int hostIndex (int person, PersonParameter which) noexcept
    {
        return numGlobalParameters + person * numPersonParameters + (int) which;
    }

    /** The ID of the global parameter, as hosts and saved states know it. */
    constexpr const char* id (GlobalParameter which) noexcept  { return row (which).id; }

    /** "P12_parPan" for person 12's Pan. */
    std::string personId (int person, PersonParameter which);

    // Each enum has exactly one row, in the same order.
    static_assert (std::string_view (row (GlobalParameter::bassCut).id) == "parBassCut" && (int) GlobalParameter::bassCut == numGlobalParameters - 1);
    static_assert (std::string_view (row (PersonParameter::gain).id) == "parGain" && (int) PersonParameter::gain == numPersonParameters - 1);
}

} // namespace velloran
