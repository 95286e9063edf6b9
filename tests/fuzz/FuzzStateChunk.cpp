// Any bytes a host may hand back as saved state.

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace velloran;
    auto& harness = fuzz::Harness::get();
    auto& processor = harness.processor();
    harness.resetSometimes();

    const fuzz::Snapshot before (processor);
    processor.setStateInformation (data, (int) std::min (size, (size_t) std::numeric_limits<int>::max()));

    // Whatever the reader refuses or ignores must leave every setting as it was.
    if (! SettingsXml::isApplicable (SettingsXml::readChunk (data, size).element.get()))
        fuzz::check (fuzz::Snapshot (processor) == before, "a refused chunk changes nothing");

    harness.checkSettings();
    harness.checkRenders();
    return 0;
}
