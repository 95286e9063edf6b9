#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Runs the tests with JUCE's runtime up and the test thread as the message thread, so that
// timers and parameter notifications behave as they do in a host.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
