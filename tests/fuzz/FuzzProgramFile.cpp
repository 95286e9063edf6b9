// Any file a user may open as a program.

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace velloran;
    auto& harness = fuzz::Harness::get();
    auto& processor = harness.processor();
    harness.resetSometimes();

    // Static, so the name is chosen once per run and each later input overwrites the same file.
    static const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                 .getChildFile ("velloran-fuzz-" + juce::String (juce::Time::currentTimeMillis()) + ".pgm");
    fuzz::check (file.replaceWithData (data, size), "the input can be written to a file");

    // Must be taken before the load, as it is the reference a refusal is compared with.
    const fuzz::Snapshot before (processor);
    const auto loaded = processor.loadProgramFile (file);

    if (! loaded)
        fuzz::check (fuzz::Snapshot (processor) == before, "a refused program file changes nothing");

    // Checked on both paths, so a refused file must also leave the flag clear.
    fuzz::check (! processor.settingsEdited, "loading a program file clears the edited flag");
    harness.checkSettings();
    harness.checkRenders();
    return 0;
}
