#include "RenderHarness.h"
#include "VelloranAudioProcessor.h"

#include <gtest/gtest.h>

namespace velloran::test
{

namespace
{
    /** Renders a tone through the processor in blocks of the given sizes, in turn, for about
        a tenth of a second; true if every output sample is finite. */
    bool rendersFinite (VelloranAudioProcessor& processor, double rate, std::initializer_list<int> blockSizes)
    {
        const auto largest = *std::max_element (blockSizes.begin(), blockSizes.end());
        const auto total = std::max ((int) (rate / 10.0), largest * (int) blockSizes.size());

        return renderBlocks (processor, blockSizes, total,
                             [] (int, int position) { return 0.3f * (float) std::sin (0.05 * (double) position); })
            .finite;
    }

    /** A sixty-person program with the spread stage and the room reverb in use. */
    void setFullCrowd (VelloranAudioProcessor& processor)
    {
        processor.setPopulation (60);
        processor.getParameterById ("parAllpassSpread")->setValueNotifyingHost (0.7f);
        processor.getParameterById ("parReverbWet")->setValueNotifyingHost (0.5f);
        processor.getParameterById ("parReverbSize")->setValueNotifyingHost (0.8f);

        for (int person = 0; person < 60; ++person)
        {
            processor.getParameterById ("P" + juce::String (person) + "_parDelayTime")->setValueNotifyingHost ((float) person / 59.0f);
            processor.getParameterById ("P" + juce::String (person) + "_parPitchModGain")->setValueNotifyingHost (0.5f);
            processor.getParameterById ("P" + juce::String (person) + "_parDelayModGain")->setValueNotifyingHost (0.5f);
        }
    }

    const double commonRates[] = { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0,
                                   88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0 };
}

TEST (RatesAndBlocks, EveryCommonRateAndBlockSizeGivesFiniteOutput)
{
    for (const auto rate : commonRates)
        for (const int blockSize : { 1, 7, 64, 4096, 8192 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + juce::String (blockSize));
            VelloranAudioProcessor processor;
            setFullCrowd (processor);
            processor.prepareToPlay (rate, blockSize);
            EXPECT_TRUE (rendersFinite (processor, rate, { blockSize }));
        }
}

TEST (RatesAndBlocks, BlocksThatChangeSizeOrExceedTheAnnouncedMaximumAreRendered)
{
    for (const auto rate : { 8000.0, 44100.0, 192000.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        VelloranAudioProcessor processor;
        setFullCrowd (processor);
        processor.prepareToPlay (rate, 512);

        EXPECT_TRUE (rendersFinite (processor, rate, { 512, 1, 300, 7, 512, 64 }));
        EXPECT_TRUE (rendersFinite (processor, rate, { 513, 2048, 8192, 1, 9000 }));

        // A host may also prepare again at another rate and block size between blocks.
        processor.prepareToPlay (rate == 8000.0 ? 96000.0 : 22050.0, 64);
        EXPECT_TRUE (rendersFinite (processor, rate, { 64, 4096, 3 }));
    }
}

} // namespace velloran::test
