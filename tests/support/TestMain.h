#pragma once

namespace velloran::test
{

/** When a step of the test program's main runs: before the framework's runtime starts, or once
    it runs with the test thread as its message thread. */
enum class MainStage
{
    beforeFramework,
    afterFramework
};

/** A step that a test program's own sources add to the shared main (TestMain.cpp), declared at
    namespace scope:

        const velloran::test::MainStep offscreenScreen { MainStage::afterFramework, addScreen };

    Steps of one stage run in the order the program's initialisation registered them. */
struct MainStep
{
    MainStep (MainStage stage, void (*step)());
};

} // namespace velloran::test
