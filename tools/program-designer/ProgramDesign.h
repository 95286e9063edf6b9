#pragma once

#include <juce_core/juce_core.h>

#include "ParameterSet.h"

#include <array>
#include <map>
#include <vector>

namespace velloran::design
{

inline constexpr int numPrograms = 32;
inline constexpr int numPeople = ParameterSet::numPeople;
inline constexpr int numPersonParameters = ParameterSet::numPersonParameters;

/** One factory program as the design describes it, every value resolved. */
struct ProgramDesign
{
    juce::String name;
    int population = 0;
    int selected = 0;

    /** Normalised values of the global parameters other than population and selected person. */
    std::map<juce::String, double> globals;

    /** Normalised values of every person, in the order of the per-person parameters. */
    std::array<std::array<double, numPersonParameters>, numPeople> people {};
};

/**
    Reads a design description (JSON) and resolves every program's 496 values.

    The description holds "defaults" (global values and per-person rules shared by all
    programs) and "programs", one object per program in program order:

        { "name": "...", "idea": "...", "population": 50, "selected": 2, "seed": 1,
          "global": { "parGlobalWet": 0.46, ... },
          "people": { "parPan": { "shuffle": [0.1, 0.9] }, ... },
          "person": { "0": { "parPitchShift": 0.77, ... } } }

    A per-person rule is a plain number (everyone gets it) or an object with one of
        "range":   [lo, hi]      each person draws a value between lo and hi;
        "spread":  [from, to]    evenly from the first to the last sounding person;
        "shuffle": [lo, hi]      evenly spaced values dealt to the sounding people in random order;
        "steps":   [a, b, ...]   person p takes entry p modulo the number of entries;
        "cycle":   { "centre", "depth", "turns", "phase" }   a sine over the sounding people;
        "mirror":  { "centre", "range": [lo, hi] }   pairs of people at centre ± the same draw;
    and optionally "jitter": j, a random offset of up to ±j added to every person.
    People beyond the population (silent until the user adds them) draw "spread" and
    "shuffle" values at random between the two ends, so they still fit the program.

    Every parameter column draws from its own generator, seeded with seed × 100 + its
    position among the eight per-person parameters, so changing one rule never moves the
    values of another. Explicit "person" values are applied last.

    Returns an error naming the program and the key at fault when the description is wrong.
*/
juce::Result parseDesign (const juce::String& jsonText, std::vector<ProgramDesign>& programs);

/** The program document: a "presets" element with one child per program, written through
    the processor's own settings writer, in the XML writer's default text layout. Fails if a
    program's population or selected person would not read back as designed. */
juce::Result createProgramDocument (const std::vector<ProgramDesign>& programs, juce::String& documentText);

} // namespace velloran::design
