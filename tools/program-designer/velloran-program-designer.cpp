// velloran-program-designer: turns the readable design of the factory programs into the
// program document that the plug-in embeds.
//
//     velloran-program-designer resources/programs/factory-programs.json resources/FactoryPrograms.xml

#include "ProgramDesign.h"

#include <juce_events/juce_events.h>

#include <iostream>

// Turns a JSON design into the program document in two steps and stops at the first failure.
// createProgramDocument runs only on the list that parseDesign filled, and one result carries the
// error of either step to a single report. The output file is touched only after both succeed, so
// a faulty design leaves an earlier document as it was. The exit code is 2 for wrong usage, 1 for
// a failure and 0 once the document is written.
int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    if (argc != 3)
    {
        std::cerr << "usage: velloran-program-designer DESIGN.json OUT.xml\n";
        return 2;
    }

    const juce::File designFile (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    const juce::File outputFile (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2])));

    // Checked apart from parsing, because loadFileAsString gives an empty string for a missing
    // file and the error would then blame the JSON.
    if (! designFile.existsAsFile())
    {
        std::cerr << "velloran-program-designer: design not found: " << designFile.getFullPathName() << '\n';
        return 1;
    }

    std::vector<velloran::design::ProgramDesign> programs;
    auto result = velloran::design::parseDesign (designFile.loadFileAsString(), programs);
    juce::String document;

    if (result.wasOk())
        result = velloran::design::createProgramDocument (programs, document);

    if (result.failed())
    {
        std::cerr << "velloran-program-designer: " << result.getErrorMessage() << '\n';
        return 1;
    }

    // Written byte for byte: the text already carries the writer's CRLF line ends.
    if (! outputFile.replaceWithData (document.toRawUTF8(), document.getNumBytesAsUTF8()))
    {
        std::cerr << "velloran-program-designer: cannot write " << outputFile.getFullPathName() << '\n';
        return 1;
    }

    std::cout << "wrote " << programs.size() << " programs, " << document.getNumBytesAsUTF8() << " bytes, to "
              << outputFile.getFullPathName() << '\n';
    return 0;
}
