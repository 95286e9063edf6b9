/*
 * Turns a JSON description of the factory programs into complete parameter values, and those into
 * the XML preset document. parseDesign checks the text and fills one ProgramDesign per program:
 * defaults come first, then the program's own globals and rules, then values for single persons.
 * Rules are evaluated per parameter with seeded random numbers, so the same design gives the same
 * values. A shared Reader carries the place being read and the first error up through the bool and
 * optional results. createProgramDocument then passes each program through a real processor and
 * copies out what that writes.
 */
#include "ProgramDesign.h"

#include "ParameterTable.h"
#include "VelloranAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace velloran::design
{

// parseDesign accepts exactly this many programs, and a program's place in the list becomes its
// number in the document.
static_assert (numPrograms == ProgramList::numPrograms, "the design describes every factory program");

namespace
{

using Column = std::array<double, numPeople>;

/** Collects the first problem found while reading, with where it was found. */
struct Reader
{
    // Prefixed to the message at the moment of failure, so it must name the current place before a
    // check runs.
    juce::String context;
    juce::String problem;

    bool fail (const juce::String& message)
    {
        // Only the first message is kept, as later ones may just follow from it. The constant
        // false lets callers report and leave in one statement.
        if (problem.isEmpty())
            problem = context + ": " + message;

        return false;
    }
};

// Does the same for functions that return a column instead of a bool.
std::optional<Column> failRule (Reader& reader, const juce::String& message)
{
    reader.fail (message);
    return std::nullopt;
}

bool isNumber (const juce::var& v)
{
    // A var would also convert text and booleans to a number, so the type is checked before any
    // conversion; "0.5" in quotes is refused.
    return v.isInt() || v.isInt64() || v.isDouble();
}

bool readUnit (Reader& reader, const juce::var& v, const juce::String& key, double& result)
{
    if (! isNumber (v))
        return reader.fail (key + " must be a number");

    // The result is written before the range check, so after a failure it may hold a value out of
    // range and must not be used.
    result = (double) v;

    // Written as a negated test so that NaN, which fails every comparison, is refused too.
    if (! (result >= 0.0 && result <= 1.0))
        return reader.fail (key + " = " + juce::String (result) + " lies outside 0 to 1");

    return true;
}

bool readInteger (Reader& reader, const juce::var& object, const juce::String& key, int low, int high, int& result)
{
    const auto& v = object[juce::Identifier (key)];

    // A missing key reads as void and fails here as well. So does 3.0, which the parser delivers
    // as a double.
    if (! (v.isInt() || v.isInt64()))
        return reader.fail ("\"" + key + "\" must be a whole number");

    // The range is checked at 64 bits, before narrowing, so 5000000000 is reported instead of
    // wrapping to some smaller number.
    const auto value = (juce::int64) v;

    if (value < low || value > high)
        return reader.fail ("\"" + key + "\" = " + juce::String (value) + " lies outside " + juce::String (low) + " to " + juce::String (high));

    result = (int) value;
    return true;
}

bool checkKeys (Reader& reader, const juce::var& object, const juce::StringArray& allowed)
{
    // Anything that is not an object passes, so the type has to be checked by the caller or by the
    // reads that follow.
    if (auto* dynamic = object.getDynamicObject())
        for (const auto& property : dynamic->getProperties())
            if (! allowed.contains (property.name.toString()))
                return reader.fail ("unknown key \"" + property.name.toString() + "\"");

    return true;
}

bool readPair (Reader& reader, const juce::var& v, const juce::String& key, double& first, double& second)
{
    if (! v.isArray() || v.size() != 2)
        return reader.fail (key + " needs two numbers");

    // The order of the two numbers is free: 0.8 followed by 0.2 is a valid pair and makes a spread
    // run downwards.
    return readUnit (reader, v[0], key, first) && readUnit (reader, v[1], key, second);
}

juce::StringArray personParameterIds()
{
    // A position in this list is also the column k in ProgramDesign::people, and
    // createProgramDocument turns k back into a parameter with ParameterSet::personAt. The two
    // orders must agree.
    juce::StringArray ids;

    for (const auto& row : ParameterTable::personRows)
        ids.add (row.id);

    return ids;
}

juce::StringArray designableGlobalIds()
{
    juce::StringArray ids;

    for (const auto& row : ParameterTable::globalRows)
        ids.add (row.id);

    // These two are whole numbers that every program states as "population" and "selected".
    ids.removeString (ParameterTable::parameterId (GlobalParameter::population));
    ids.removeString (ParameterTable::parameterId (GlobalParameter::personSelected));
    return ids;
}

/** Evaluates one per-person rule into values for all sixty people. */
std::optional<Column> evaluateRule (Reader& reader, const juce::var& rule, int population, juce::Random& random)
{
    // The random draws below happen in a fixed order. Adding, removing or moving one changes the
    // values that existing seeds produce.
    Column values {};

    if (isNumber (rule))
    {
        double value = 0.0;

        if (! readUnit (reader, rule, "value", value))
            return std::nullopt;

        values.fill (value);
        return values;
    }

    if (! rule.isObject())
        return failRule (reader, "a rule is a number or an object");

    // A new kind needs an entry here, in the allowed keys below and a branch further down; without
    // the branch its values would stay at zero.
    static const juce::StringArray kinds { "range", "spread", "shuffle", "steps", "cycle", "mirror" };

    if (! checkKeys (reader, rule, { "range", "spread", "shuffle", "steps", "cycle", "mirror", "jitter" }))
        return std::nullopt;

    juce::String kind;

    for (const auto& candidate : kinds)
    {
        if (rule.hasProperty (juce::Identifier (candidate)))
        {
            // Two kinds in one rule are refused, since only one could take effect. Jitter is not a
            // kind and may go with any of them.
            if (kind.isNotEmpty())
                return failRule (reader, "a rule has one of " + kinds.joinIntoString (", ") + ", not both \"" + kind + "\" and \"" + candidate + "\"");

            kind = candidate;
        }
    }

    if (kind.isEmpty())
        return failRule (reader, "a rule needs one of " + kinds.joinIntoString (", "));

    const auto& body = rule[juce::Identifier (kind)];
    // A population of 0 counts as 1, which keeps the divisions and the list of even values below
    // valid.
    const auto sounding = juce::jlimit (1, numPeople, population);
    auto between = [&random] (double a, double b) { return a + (b - a) * random.nextDouble(); };

    if (kind == "range")
    {
        double low = 0.0, high = 0.0;

        if (! readPair (reader, body, "range", low, high))
            return std::nullopt;

        for (auto& value : values)
            value = between (low, high);
    }
    else if (kind == "spread" || kind == "shuffle")
    {
        double from = 0.0, to = 0.0;

        if (! readPair (reader, body, kind, from, to))
            return std::nullopt;

        std::vector<double> evenly ((size_t) sounding);

        // Both ends are included: five people from 0.2 to 1.0 get 0.2, 0.4, 0.6, 0.8 and 1.0. One
        // person alone gets the first number, which also avoids dividing by zero.
        for (int k = 0; k < sounding; ++k)
            evenly[(size_t) k] = sounding == 1 ? from : from + (to - from) * k / (sounding - 1);

        // Swapping from the end down, each time with a random place from 0 to k, reorders the
        // values without losing or repeating one.
        if (kind == "shuffle")
            for (int k = sounding - 1; k > 0; --k)
                std::swap (evenly[(size_t) k], evenly[(size_t) random.nextInt (k + 1)]);

        // Only people within the population share the even steps; the rest get random values
        // between the same ends.
        for (int p = 0; p < numPeople; ++p)
            values[(size_t) p] = p < sounding ? evenly[(size_t) p] : between (from, to);
    }
    else if (kind == "steps")
    {
        // An empty list is refused because the index below is taken modulo its length.
        if (! body.isArray() || body.size() == 0)
            return failRule (reader, "steps needs a list of numbers");

        std::vector<double> steps;

        for (const auto& step : *body.getArray())
        {
            double value = 0.0;

            if (! readUnit (reader, step, "steps", value))
                return std::nullopt;

            steps.push_back (value);
        }

        // The list repeats over all the people whatever the population: with three steps, person 4
        // gets the second one.
        for (int p = 0; p < numPeople; ++p)
            values[(size_t) p] = steps[(size_t) p % steps.size()];
    }
    else if (kind == "cycle")
    {
        if (! checkKeys (reader, body, { "centre", "depth", "turns", "phase" }))
            return std::nullopt;

        double centre = 0.0, depth = 0.0;

        if (! readUnit (reader, body["centre"], "cycle centre", centre) || ! readUnit (reader, body["depth"], "cycle depth", depth))
            return std::nullopt;

        if (! isNumber (body["turns"]))
            return failRule (reader, "cycle needs \"turns\"");

        const auto turns = (double) body["turns"];
        // The phase is counted in turns, not radians, and is optional: 0.25 starts person 0 at the
        // peak.
        const auto phase = isNumber (body["phase"]) ? (double) body["phase"] : 0.0;

        // The turns are spread over the population. With four people, one turn, centre 0.5 and
        // depth 0.3 the values are 0.5, 0.8, 0.5 and 0.2; people beyond the population continue
        // the same wave.
        for (int p = 0; p < numPeople; ++p)
            values[(size_t) p] = centre + depth * std::sin (juce::MathConstants<double>::twoPi * (turns * p / sounding + phase));
    }
    else if (kind == "mirror")
    {
        if (! checkKeys (reader, body, { "centre", "range" }))
            return std::nullopt;

        double centre = 0.0, low = 0.0, high = 0.0;

        if (! readUnit (reader, body["centre"], "mirror centre", centre) || ! readPair (reader, body["range"], "mirror range", low, high))
            return std::nullopt;

        // Each even person and the next share one offset on opposite sides of the centre: 0.5 with
        // an offset of 0.2 gives 0.7 and 0.3. Writing p + 1 relies on an even number of people.
        for (int p = 0; p < numPeople; p += 2)
        {
            const auto offset = between (low, high);
            values[(size_t) p] = centre + offset;
            values[(size_t) p + 1] = centre - offset;
        }
    }

    if (rule.hasProperty ("jitter"))
    {
        double jitter = 0.0;

        if (! readUnit (reader, rule["jitter"], "jitter", jitter))
            return std::nullopt;

        // Each person is moved by up to the jitter either way: with 0.1, a draw of 0.75 adds 0.05.
        // These draws come last, so adding jitter to a rule keeps the pattern beneath it.
        for (auto& value : values)
            value += jitter * (2.0 * random.nextDouble() - 1.0);
    }

    // Cycle, mirror and jitter can leave the range. The cut can make a pair uneven: centre 0.8
    // with offset 0.3 ends as 1.0 and 0.5.
    for (auto& value : values)
        value = juce::jlimit (0.0, 1.0, value);

    return values;
}

// Overwrites only the entries the object names, which is how a program's values are laid over the
// defaults. An absent object changes nothing.
bool readGlobals (Reader& reader, const juce::var& object, std::map<juce::String, double>& globals)
{
    if (object.isVoid())
        return true;

    if (! object.isObject())
        return reader.fail ("\"global\" must be an object");

    const auto ids = designableGlobalIds();

    for (const auto& property : object.getDynamicObject()->getProperties())
    {
        const auto id = property.name.toString();

        if (! ids.contains (id))
            return reader.fail ("\"" + id + "\" is not a global parameter a program can set"
                                + (id == ParameterTable::parameterId (GlobalParameter::population)
                                   || id == ParameterTable::parameterId (GlobalParameter::personSelected) ? " (use \"population\" and \"selected\")" : ""));

        if (! readUnit (reader, property.value, id, globals[id]))
            return false;
    }

    return true;
}

// Checks only the parameter names and stores the rules unevaluated, because their values depend on
// a program's population and seed. A malformed default rule is therefore reported under the first
// program that uses it.
bool readRules (Reader& reader, const juce::var& object, std::map<juce::String, juce::var>& rules)
{
    if (object.isVoid())
        return true;

    if (! object.isObject())
        return reader.fail ("\"people\" must be an object");

    const auto ids = personParameterIds();

    for (const auto& property : object.getDynamicObject()->getProperties())
    {
        if (! ids.contains (property.name.toString()))
            return reader.fail ("\"" + property.name.toString() + "\" is not a per-person parameter");

        rules[property.name.toString()] = property.value;
    }

    return true;
}

// Fills one program in layers, each able to replace the one before. After a failure the program
// may be half filled and is to be dropped.
bool readProgram (Reader& reader,
                  const juce::var& object,
                  const std::map<juce::String, double>& defaultGlobals,
                  const std::map<juce::String, juce::var>& defaultRules,
                  ProgramDesign& program)
{
    if (! object.isObject())
        return reader.fail ("a program must be an object");

    program.name = object["name"].toString();

    // The type is tested too, because toString would turn a number into a usable-looking name.
    if (! object["name"].isString() || program.name.isEmpty())
        return reader.fail ("a program needs a \"name\"");

    // From here on, messages show the name as well as the number.
    reader.context << " \"" << program.name << "\"";

    // "idea" is accepted but not read.
    if (! checkKeys (reader, object, { "name", "idea", "population", "selected", "seed", "global", "people", "person" }))
        return false;

    int seed = 0;

    if (! readInteger (reader, object, "population", 0, numPeople, program.population)
        || ! readInteger (reader, object, "selected", 0, numPeople, program.selected)
        || ! readInteger (reader, object, "seed", 0, 1000000, seed))
        return false;

    program.globals = defaultGlobals;

    if (! readGlobals (reader, object["global"], program.globals))
        return false;

    // Each global must come from the program or the defaults; nothing is filled in silently.
    for (const auto& id : designableGlobalIds())
        if (program.globals.count (id) == 0)
            return reader.fail ("no value for \"" + id + "\" (give it here or in the defaults)");

    // A program's rule replaces the default for that parameter as a whole, so a default's jitter
    // does not carry over.
    auto rules = defaultRules;

    if (! readRules (reader, object["people"], rules))
        return false;

    const auto ids = personParameterIds();

    for (int k = 0; k < numPersonParameters; ++k)
    {
        const auto found = rules.find (ids[k]);

        if (found == rules.end())
            return reader.fail ("no rule for \"" + ids[k] + "\" (give it here or in the defaults)");

        // Each parameter has its own random sequence, so editing one rule leaves the others'
        // values alone: seed 7 and parameter 3 give 703. Moving a parameter in the table changes
        // its k and with it its draws.
        juce::Random random ((juce::int64) seed * 100 + k);
        // The parameter's name is added to the context for this rule only. Restoring it loses
        // nothing, as a failure has already built its message.
        const auto saved = reader.context;
        reader.context << ", " << ids[k];
        const auto column = evaluateRule (reader, found->second, program.population, random);
        reader.context = saved;

        if (! column.has_value())
            return false;

        for (int p = 0; p < numPeople; ++p)
            program.people[(size_t) p][(size_t) k] = (*column)[(size_t) p];
    }

    // Values for single persons are applied last and replace what the rules gave, jitter included.
    const auto& explicitPeople = object["person"];

    if (explicitPeople.isVoid())
        return true;

    if (! explicitPeople.isObject())
        return reader.fail ("\"person\" must be an object");

    for (const auto& person : explicitPeople.getDynamicObject()->getProperties())
    {
        const auto key = person.name.toString();
        const auto index = key.getIntValue();

        // An empty key passes the digits test, hence the separate check. The digits test also
        // rules out a minus sign.
        if (! key.containsOnly ("0123456789") || key.isEmpty() || index >= numPeople)
            return reader.fail ("\"person\" keys are person numbers 0 to 59, not \"" + key + "\"");

        if (! person.value.isObject())
            return reader.fail ("person " + key + " must be an object");

        for (const auto& value : person.value.getDynamicObject()->getProperties())
        {
            const auto k = ids.indexOf (value.name.toString());

            if (k < 0)
                return reader.fail ("person " + key + ": \"" + value.name.toString() + "\" is not a per-person parameter");

            if (! readUnit (reader, value.value, "person " + key + " " + ids[k], program.people[(size_t) index][(size_t) k]))
                return false;
        }
    }

    return true;
}

} // namespace

//==============================================================================
juce::Result parseDesign (const juce::String& jsonText, std::vector<ProgramDesign>& programs)
{
    // After a failure the list can still hold the programs read before the faulty one, so callers
    // must look at the result first.
    programs.clear();

    juce::var design;
    const auto parsed = juce::JSON::parse (jsonText, design);

    if (parsed.failed())
        return juce::Result::fail ("the design is not valid JSON: " + parsed.getErrorMessage());

    Reader reader { "design", {} };

    if (! design.isObject())
        return juce::Result::fail ("design: the top level must be an object");

    if (! checkKeys (reader, design, { "about", "defaults", "programs" }))
        return juce::Result::fail (reader.problem);

    std::map<juce::String, double> defaultGlobals;
    std::map<juce::String, juce::var> defaultRules;
    const auto& defaults = design["defaults"];

    reader.context = "defaults";

    // Defaults may be left out altogether; each program then has to state every global and rule
    // itself.
    if (! defaults.isVoid()
        && (! checkKeys (reader, defaults, { "global", "people" })
            || ! readGlobals (reader, defaults["global"], defaultGlobals)
            || ! readRules (reader, defaults["people"], defaultRules)))
        return juce::Result::fail (reader.problem);

    const auto& list = design["programs"];

    if (! list.isArray() || list.size() != numPrograms)
        return juce::Result::fail ("design: \"programs\" must list one program per factory program");

    for (int index = 0; index < list.size(); ++index)
    {
        // Set afresh for each program, since readProgram appends the name to it.
        reader.context = "program " + juce::String (index);
        ProgramDesign program;

        if (! readProgram (reader, list[index], defaultGlobals, defaultRules, program))
            return juce::Result::fail (reader.problem);

        programs.push_back (std::move (program));
    }

    return juce::Result::ok();
}

// One processor serves all programs in turn. The text is assigned only at the very end, so a
// failure leaves the caller's string as it was.
juce::Result createProgramDocument (const std::vector<ProgramDesign>& programs, juce::String& documentText)
{
    // The processor reads each program and writes it back, so every number in the document
    // is exactly what its settings writer produces for the value a parameter holds.
    VelloranAudioProcessor processor;
    juce::XmlElement document ("presets");

    for (int index = 0; index < (int) programs.size(); ++index)
    {
        const auto& program = programs[(size_t) index];

        juce::XmlElement request ("program");
        request.setAttribute ("currentProgram", index);
        request.setAttribute ("currentName", program.name);

        for (const auto& [id, value] : program.globals)
            request.setAttribute (id, value);

        for (int p = 0; p < numPeople; ++p)
            for (int k = 0; k < numPersonParameters; ++k)
                request.setAttribute (ParameterTable::personParameterId (p, ParameterSet::personAt (k)),
                                      program.people[(size_t) p][(size_t) k]);

        processor.setStateFromXml (&request);
        // Population and selected person are not among the globals, so they are set through their
        // own setters once the state has been loaded.
        processor.setPopulation (program.population);
        processor.setPersonSelected (program.selected);

        // Both are read back, so a whole number that does not survive being stored stops the run
        // instead of reaching the document.
        if (processor.getPopulation() != program.population || processor.getPersonSelected() != program.selected)
            return juce::Result::fail ("program \"" + program.name + "\": the stored population or selected person reads back differently");

        // A scratch element: its values are picked out by id below, so the processor's own writing
        // order does not matter.
        juce::XmlElement written ("settings");
        processor.writeStateToXml (written);

        // The document's order: index and name, the globals with the axis type held back,
        // every person, then the axis type.
        auto* entry = document.createNewChildElement ("program" + juce::String (index));
        entry->setAttribute ("currentProgram", index);
        entry->setAttribute ("currentName", program.name);

        // The value is copied as text, so its digits are not rounded or reformatted again. An id
        // the processor did not write would come out as an empty attribute, so its writer and the
        // table must agree.
        auto copy = [&] (const juce::String& id) { entry->setAttribute (id, written.getStringAttribute (id)); };

        for (const auto& row : ParameterTable::globalRows)
            if (juce::String (row.id) != ParameterTable::parameterId (GlobalParameter::axis))
                copy (row.id);

        for (int p = 0; p < numPeople; ++p)
            for (const auto& row : ParameterTable::personRows)
                copy (ParameterTable::personParameterId (p, row.id));

        copy (ParameterTable::parameterId (GlobalParameter::axis));
    }

    documentText = document.toString();
    return juce::Result::ok();
}

} // namespace velloran::design
