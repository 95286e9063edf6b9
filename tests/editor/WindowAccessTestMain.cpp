#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace velloran::test
{
void createWindowManagerAtoms();
}

// The window's tests on a real X display, with the test thread as the message thread.
int main (int argc, char** argv)
{
    velloran::test::createWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
