/*
 * Turns command-line words into a checked RenderOptions in one pass from left to right. Each
 * option stores its value or stops the parse with a one-line reason, while words that are not
 * options are collected as file names. After the loop, the number of those names is checked
 * against what the options imply: none for listing or saving alone, one with a built-in signal,
 * two otherwise. File existence, parameter IDs and program names are not checked here.
 */
#include "RenderOptions.h"

namespace velloran
{

// The ranges and defaults in this text are written out by hand, as they are in the messages of
// parse, so a change to the limits or defaults in the header has to be repeated here.
juce::String RenderOptions::usage()
{
    return "usage: velloran-render [options] IN.wav OUT.wav\n"
           "       velloran-render [options] --input-signal SIGNAL OUT.wav\n"
           "\n"
           "Runs the Velloran processor offline on a WAV file (mono or stereo, at its own rate).\n"
           "Settings apply in this order: --program, then --state, then each --set in turn.\n"
           "\n"
           "  --program N|NAME     start from factory program N (0-31) or the program of that name\n"
           "  --state FILE         apply a program file (.pgm) or a saved state chunk\n"
           "  --set ID=VALUE       set parameter ID to the normalised VALUE (0-1); repeatable\n"
           "  --rate HZ            sample rate of the built-in signal (8000-192000); must match IN.wav\n"
           "  --block N            block size handed to the processor (1-65536, default 512)\n"
           "  --bits 16|24|32      sample format of OUT.wav (default 32: float)\n"
           "  --input-signal SIG   use a built-in signal instead of IN.wav: sine:HZ, noise, impulse, silence\n"
           "  --duration SECONDS   length of the built-in signal (default 2)\n"
           "  --channels 1|2       channels of the built-in signal (default 2)\n"
           "  --tail SECONDS       silence appended to the input so that the reverb can ring out\n"
           "  --list-parameters    print index, ID, name, default and current value of every parameter\n"
           "  --list-programs      print the factory programs\n"
           "  --save-program FILE  write the resulting settings as a program file\n"
           "  --timing             print to stderr the real-time factor of the processing alone and of\n"
           "                       the whole run, from start to OUT.wav written\n"
           "  --help               show this text\n"
           "  --version            print the program's name and version\n";
}

// Gives no value for text that is not entirely one finite number. "1e3" gives 1000, while "1.2.3"
// fails because strtod stops at the second point. The character filter keeps out forms strtod
// would otherwise take, such as "inf", "nan" and "0x10".
static std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty())
        return std::nullopt;

    // Accept plain decimal numbers only, so that typing mistakes are not read as 0.
    if (! trimmed.containsOnly ("0123456789.-+eE") || ! (juce::CharacterFunctions::isDigit (trimmed.getLastCharacter()) || trimmed.getLastCharacter() == '.'))
        return std::nullopt;

    char* end = nullptr;
    const auto value = std::strtod (trimmed.toRawUTF8(), &end);

    // A number too large for a double, such as "1e999", comes back infinite and is refused here.
    // The end pointer refers to the storage of trimmed, so trimmed must outlive this test.
    if (end == nullptr || *end != 0 || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

// Digits only, so a sign or a decimal point is refused. Nine digits at most keeps the largest
// value, 999999999, inside an int.
static std::optional<int> parseInteger (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789") || trimmed.length() > 9)
        return std::nullopt;

    return trimmed.getIntValue();
}

// Values are written to result as they are met, so after a failure it still holds the options
// before the bad one. A repeated option replaces its earlier value, except --set, which appends.
// Fields of options not given are left alone, so the caller should pass a fresh object to get the
// defaults.
std::optional<juce::String> RenderOptions::parse (const juce::StringArray& args, RenderOptions& result)
{
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it again as an option or a file name. The word is taken even if it starts with a
        // dash, which lets "--tail -1" reach the range check. At the end of the list it returns
        // false and leaves the output empty.
        auto value = [&] (juce::String& out) -> bool
        {
            if (i + 1 >= args.size())
                return false;

            out = args[++i];
            return true;
        };

        juce::String v;

        if (arg == "--help" || arg == "-h")
        {
            result.help = true;
        }
        else if (arg == "--version")
        {
            result.version = true;
        }
        else if (arg == "--list-parameters")
        {
            result.listParameters = true;
        }
        else if (arg == "--list-programs")
        {
            result.listPrograms = true;
        }
        else if (arg == "--timing")
        {
            result.timing = true;
        }
        else if (arg == "--program")
        {
            if (! value (v) || v.isEmpty())
                return "--program needs a program number or name";

            // Kept as text: whether it is a number or a name is not decided here.
            result.program = v;
        }
        else if (arg == "--state")
        {
            if (! value (v) || v.isEmpty())
                return "--state needs a file";

            // A relative path is resolved against the working directory, and an absolute one is
            // used as it stands.
            result.stateFile = juce::File::getCurrentWorkingDirectory().getChildFile (v);
        }
        else if (arg == "--save-program")
        {
            if (! value (v) || v.isEmpty())
                return "--save-program needs a file";

            result.saveProgram = juce::File::getCurrentWorkingDirectory().getChildFile (v);
        }
        else if (arg == "--set")
        {
            if (! value (v) || ! v.containsChar ('='))
                return "--set needs ID=VALUE";

            // The split is at the first equals sign, so "a=b=1" gives the ID "a" and the value
            // "b=1", which parseNumber then refuses.
            const auto id = v.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto number = parseNumber (v.fromFirstOccurrenceOf ("=", false, false));

            if (id.isEmpty())
                return "--set needs ID=VALUE";

            if (! number.has_value() || *number < 0.0 || *number > 1.0)
                return "value for " + id + " must be a number from 0 to 1: " + v.fromFirstOccurrenceOf ("=", false, false);

            // Order and duplicates are kept, because a later setting of the same ID is meant to
            // win when they are applied in turn.
            result.settings.emplace_back (id, (float) *number);
        }
        else if (arg == "--rate")
        {
            // A missing value and an unreadable one both end as no number, so one message covers
            // them, with v empty in the first case. The other numeric options use the same
            // pattern.
            const auto number = value (v) ? parseNumber (v) : std::nullopt;

            if (! number.has_value() || *number < minRate || *number > maxRate)
                return "--rate must be a sample rate from 8000 to 192000 Hz: " + v;

            result.rate = *number;
        }
        else if (arg == "--block")
        {
            const auto number = value (v) ? parseInteger (v) : std::nullopt;

            if (! number.has_value() || *number < minBlock || *number > maxBlock)
                return "--block must be a block size from 1 to 65536: " + v;

            result.blockSize = *number;
        }
        else if (arg == "--bits")
        {
            const auto number = value (v) ? parseInteger (v) : std::nullopt;

            if (! number.has_value() || (*number != 16 && *number != 24 && *number != 32))
                return "--bits must be 16, 24 or 32: " + v;

            result.bits = *number;
        }
        else if (arg == "--input-signal")
        {
            if (! value (v))
                return "--input-signal needs a signal (sine:HZ, noise, impulse, silence)";

            // Without a colon the whole text is the kind, so "noise" matches as it is. A bare
            // "sine" leaves nothing after the colon to parse and is refused below.
            const auto kind = v.upToFirstOccurrenceOf (":", false, false);

            if (kind == "sine")
            {
                const auto frequency = parseNumber (v.fromFirstOccurrenceOf (":", false, false));

                if (! frequency.has_value() || *frequency <= 0.0)
                    return "--input-signal sine needs a frequency in Hz, as in sine:1000";
            }
            else if (kind != "noise" && kind != "impulse" && kind != "silence")
            {
                return "unknown input signal: " + v;
            }

            // The whole text is stored, frequency included; the number parsed above served only as
            // a check.
            result.inputSignal = v;
        }
        else if (arg == "--duration")
        {
            const auto number = value (v) ? parseNumber (v) : std::nullopt;

            if (! number.has_value() || *number <= 0.0 || *number > 3600.0)
                return "--duration must be a number of seconds from 0 to 3600: " + v;

            result.signalSeconds = *number;
        }
        else if (arg == "--channels")
        {
            const auto number = value (v) ? parseInteger (v) : std::nullopt;

            if (! number.has_value() || (*number != 1 && *number != 2))
                return "--channels must be 1 or 2: " + v;

            result.signalChannels = *number;
        }
        else if (arg == "--tail")
        {
            const auto number = value (v) ? parseNumber (v) : std::nullopt;

            if (! number.has_value() || *number < 0.0 || *number > 60.0)
                return "--tail must be a number of seconds from 0 to 60: " + v;

            result.tailSeconds = *number;
        }
        else if (arg.startsWith ("-") && arg.length() > 1)
        {
            return "unknown option: " + arg;
        }
        else
        {
            // A lone "-" also counts as a file name, since the option test above needs more than
            // one character.
            positional.add (arg);
        }
    }

    // Tested after the loop, so a bad option is still reported even beside --help. The file names
    // are not looked at, and output stays unset.
    if (result.help || result.version)
        return std::nullopt;

    const int expected = result.inputSignal.isNotEmpty() ? 1 : 2;

    if (positional.size() == 0)
    {
        // Listing and saving a program need no audio, so they may come without file names;
        // wantsRender() is then false because output was never set.
        if (! result.listParameters && ! result.listPrograms && result.saveProgram == juce::File())
            return "nothing to do: give IN.wav OUT.wav (see --help)";

        return std::nullopt;
    }

    if (positional.size() != expected)
        return expected == 1 ? "with --input-signal give only OUT.wav"
                             : "give both IN.wav and OUT.wav";

    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (expected == 2)
        result.input = cwd.getChildFile (positional[0]);

    // The output is the last name: index 0 with a built-in signal, where input stays unset, and
    // index 1 after IN.wav.
    result.output = cwd.getChildFile (positional[expected - 1]);
    return std::nullopt;
}

} // namespace velloran
