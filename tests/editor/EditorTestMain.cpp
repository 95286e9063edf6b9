#include "OffscreenDisplay.h"

#include <gtest/gtest.h>

// Runs the tests with JUCE's runtime up and the test thread as the message thread. Without an X
// server the framework gets one offscreen screen, so alerts and menus can be built and measured.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    velloran::addOffscreenDisplayIfNone();
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
