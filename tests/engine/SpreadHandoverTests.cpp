#include "AllocationCounter.h"
#include "EngineTestSupport.h"
#include "SpreadAllpass.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

using namespace velloran;

namespace
{
    constexpr float handoverRate = 48000.0f;

    std::unique_ptr<CrowdEngine> busyEngine (int maxBlockSize)
    {
        auto engine = test::makeEngine();
        test::applyBusyCrowd (*engine);
        engine->allocateDryCopy (maxBlockSize);
        engine->prepare (handoverRate, handoverRate);
        return engine;
    }

    void renderBlock (CrowdEngine& engine, test::Channels& block)
    {
        std::array<float*, 2> pointers { block.data[0].data(), block.data[1].data() };
        engine.render (pointers.data(), pointers.data(), 2, 2, block.numSamples());
    }
}

TEST (SpreadHandover, ChangesFromTwoThreadsNeverAllocateAndTakeEffectAtTheNextBlock)
{
    auto engine = busyEngine (512);
    auto block = test::Channels::fromSignal (test::makeNoise (512), 2);
    renderBlock (*engine, block);

    std::atomic<bool> running { true };
    std::atomic<bool> started { false };
    std::atomic<int> changesElsewhere { 0 };

    std::thread changer ([&]
    {
        started = true;

        for (int i = 0; running.load(); ++i)
        {
            engine->applyGlobal (GlobalParameter::allpassSpread, (float) (i % 11) / 10.0f);
            changesElsewhere.fetch_add (1);
        }
    });

    // Counting starts once the thread exists: creating it is the test's own allocation.
    while (! started.load())
        std::this_thread::yield();

    const auto before = test::allocationCount();

    // The audio thread changes the spread too, the way a host's automation arrives inside its
    // callback, from silence up to the longest sections the rate allows.
    for (int i = 0; i < 400 || changesElsewhere.load() < 50; ++i)
    {
        if (i % 3 == 0)
            engine->applyGlobal (GlobalParameter::allpassSpread, (float) (i % 7) / 6.0f);

        renderBlock (*engine, block);
    }

    running = false;
    changer.join();

    EXPECT_EQ (test::allocationCount() - before, 0u);
    EXPECT_TRUE (test::allFinite (block.data[0]));
    EXPECT_TRUE (test::allFinite (block.data[1]));

    // Once the changes stop, the sections take the last design at the next block.
    engine->applyGlobal (GlobalParameter::allpassSpread, 1.0f);
    renderBlock (*engine, block);
    EXPECT_EQ (engine->getSpreadLength (0), longestSpreadLength (handoverRate));
    EXPECT_EQ (engine->getSpreadLength (15), 678);
}

TEST (SpreadHandover, AChangeFromAnotherThreadDoesNotWaitForTheBlockInProgress)
{
    // One very long block: while it renders, spread changes from another thread must keep
    // completing. A change that waited for the block would only return after it ends.
    constexpr int longBlock = 8 * 48000;
    auto engine = busyEngine (longBlock);
    auto block = test::Channels::fromSignal (test::makeNoise (longBlock), 2);

    int completedInsideBlock = 0;

    for (int attempt = 0; attempt < 3 && completedInsideBlock == 0; ++attempt)
    {
        std::atomic<bool> rendering { false };
        std::atomic<bool> finished { false };

        std::thread changer ([&]
        {
            while (! rendering.load())
                std::this_thread::yield();

            // Let the audio thread get well into its block before the first change.
            std::this_thread::sleep_for (std::chrono::milliseconds (5));

            for (int i = 0; ! finished.load(); ++i)
            {
                engine->applyGlobal (GlobalParameter::allpassSpread, (float) (i % 5) / 4.0f);

                if (! finished.load())
                    ++completedInsideBlock;
            }
        });

        rendering = true;
        renderBlock (*engine, block);
        finished = true;
        changer.join();
    }

    EXPECT_GT (completedInsideBlock, 0);
}

TEST (SpreadHandover, DesignMappedBeforePrepareIsInPlaceAtTheFirstBlock)
{
    auto engine = test::makeEngine();
    engine->applyGlobal (GlobalParameter::allpassSpread, 1.0f);
    engine->prepare (44100.0f, 44100.0f);

    // Prepare maps the spread again at its rate and adopts it; the buffers have room for it.
    EXPECT_EQ (engine->getSpreadLength (0), 13278);
    engine->prepare (96000.0f, 96000.0f);
    EXPECT_EQ (engine->getSpreadLength (0), longestSpreadLength (96000.0f));

    auto channels = test::Channels::fromSignal (test::makeNoise (96000), 2);
    test::renderInBlocks (*engine, channels);
    EXPECT_TRUE (test::allFinite (channels.data[0]));
}
