// A VST3 host that hands the plug-in its component handler hears a program or state it applied
// from its own thread through that handler, on that thread, before its call returns: its view of
// the parameters is right the moment it looks again.

#include "VelloranAudioProcessor.h"

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace velloran::test
{
namespace
{

/** The host's side: remembers every edit it is told, and on which thread. */
class RecordingComponentHandler final : public Steinberg::Vst::IComponentHandler
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        static const Steinberg::TUID handlerIid = INLINE_UID (0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
        static const Steinberg::TUID unknownIid = INLINE_UID (0x00000000, 0x00000000, 0xC0000000, 0x00000046);

        if (std::memcmp (iid, handlerIid, sizeof (Steinberg::TUID)) == 0
            || std::memcmp (iid, unknownIid, sizeof (Steinberg::TUID)) == 0)
        {
            addRef();
            *object = this;
            return Steinberg::kResultOk;
        }

        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --references; }

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32) override { return Steinberg::kResultOk; }

    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        told[id] = value;
        threads[id] = std::this_thread::get_id();
        return Steinberg::kResultOk;
    }

    std::map<Steinberg::Vst::ParamID, double> told;
    std::map<Steinberg::Vst::ParamID, std::thread::id> threads;
    std::mutex mutex;
    std::atomic<int> references { 1 };
};

/** A processor made as the VST3 wrapper makes it, with the host's handler handed over. */
class Vst3HostEdits : public ::testing::Test
{
protected:
    Vst3HostEdits()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        processor = std::make_unique<VelloranAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        processor->setIComponentHandler (&host);
        processor->prepareToPlay (48000.0, 256);
    }

    ~Vst3HostEdits() override { processor.reset(); }

    /** Runs on a thread of the host's, which is not the plug-in's message thread, and waits. */
    std::thread::id onHostThread (const std::function<void()>& call)
    {
        std::thread::id id;
        std::thread thread ([&] { id = std::this_thread::get_id(); call(); });
        thread.join();
        return id;
    }

    void expectHostToldEveryValueOn (std::thread::id thread, int program)
    {
        for (auto* parameter : processor->getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ASSERT_NE (ranged, nullptr);

            // The ID the VST3 wrapper gives a parameter: its ID text's hash, kept positive.
            const auto id = (Steinberg::Vst::ParamID) ranged->paramID.hashCode() & 0x7fffffffu;
            ASSERT_EQ (host.told.count (id), 1u) << ranged->paramID;
            EXPECT_EQ (host.told[id], (double) ranged->getValue()) << ranged->paramID;
            EXPECT_EQ (host.threads[id], thread) << ranged->paramID;
        }

        const Steinberg::Vst::ParamID programId = 0x70727374; // 'prst'
        ASSERT_EQ (host.told.count (programId), 1u);
        EXPECT_DOUBLE_EQ (host.told[programId], program / 31.0);
    }

    RecordingComponentHandler host;
    std::unique_ptr<VelloranAudioProcessor> processor;
};

TEST_F (Vst3HostEdits, AProgramAppliedOnTheHostsThreadIsToldThereBeforeTheCallReturns)
{
    ASSERT_TRUE (processor->canTellVst3HostDirectly());
    const auto thread = onHostThread ([&] { processor->setCurrentProgram (7); });

    expectHostToldEveryValueOn (thread, 7);
}

TEST_F (Vst3HostEdits, AStateRestoredOnTheHostsThreadIsToldThereBeforeTheCallReturns)
{
    processor->setCurrentProgram (12);
    juce::MemoryBlock state;
    processor->getStateInformation (state);

    processor->setCurrentProgram (3);
    host.told.clear();

    const auto thread = onHostThread ([&] { processor->setStateInformation (state.getData(), (int) state.getSize()); });

    EXPECT_EQ (processor->getCurrentProgram(), 12);
    expectHostToldEveryValueOn (thread, 12);
}

TEST_F (Vst3HostEdits, TheHandlerIsHeldWhileAttachedAndGivenBack)
{
    EXPECT_EQ (host.references.load(), 2);

    processor->setIComponentHandler (nullptr);
    EXPECT_EQ (host.references.load(), 1);
    EXPECT_FALSE (processor->canTellVst3HostDirectly());

    processor->setIComponentHandler (&host);
    processor.reset();
    EXPECT_EQ (host.references.load(), 1);
}

} // namespace
} // namespace velloran::test
