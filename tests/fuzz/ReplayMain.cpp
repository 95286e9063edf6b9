// Runs a fuzz target once over every file of the folders and files it is given: the regression
// and smoke run for builds without the fuzzing engine.

#include <juce_core/juce_core.h>

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

int main (int argc, char** argv)
{
    int inputs = 0;

    for (int i = 1; i < argc; ++i)
    {
        const juce::File target (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]));
        auto files = target.isDirectory() ? target.findChildFiles (juce::File::findFiles, true)
                                          : juce::Array<juce::File> { target };
        files.sort();

        for (const auto& file : files)
        {
            juce::MemoryBlock data;

            if (! file.loadFileAsData (data))
            {
                std::fprintf (stderr, "cannot read %s\n", file.getFullPathName().toRawUTF8());
                return 1;
            }

            LLVMFuzzerTestOneInput (static_cast<const uint8_t*> (data.getData()), data.getSize());
            ++inputs;
        }
    }

    std::printf ("%d inputs ran\n", inputs);
    return inputs > 0 ? 0 : 1;
}
