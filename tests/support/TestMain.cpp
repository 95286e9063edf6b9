#include "TestMain.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <vector>

// The main of every test program that runs the plug-in's code: the framework's runtime up and the
// test thread as its message thread, so that timers and parameter notifications behave as they do
// in a host. A program adds what it needs around that with MainStep (TestMain.h).

namespace velloran::test
{
namespace
{
    struct Steps
    {
        std::vector<void (*)()> beforeFramework, afterFramework;
    };

    Steps& steps()
    {
        static Steps registered;
        return registered;
    }
}

MainStep::MainStep (MainStage stage, void (*step)())
{
    (stage == MainStage::beforeFramework ? steps().beforeFramework : steps().afterFramework).push_back (step);
}

} // namespace velloran::test

int main (int argc, char** argv)
{
    for (auto* step : velloran::test::steps().beforeFramework)
        step();

    juce::ScopedJuceInitialiser_GUI juceRuntime;

    for (auto* step : velloran::test::steps().afterFramework)
        step();

    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
