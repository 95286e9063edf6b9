#pragma once

// A small VST3 host of our own, built on the interface headers of the VST3 SDK only: it opens
// the module through the platform's entry points, walks its factory, creates the component and
// the controller, connects them as hosts do, hands state over in an in-memory stream and runs
// audio through the component. The same host loads the Linux module and, under Wine, the
// Windows one (RawHostPlatform.h holds what differs).

#include "RawHostPlatform.h"

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace velloran::hosts::vst3
{

using namespace Steinberg;

/** UTF-16 text from the SDK's fixed-size fields, as plain ASCII (all the texts checked here are). */
inline std::string narrow (const char16* text)
{
    std::string result;

    for (; *text != 0; ++text)
        result += *text < 128 ? (char) *text : '?';

    return result;
}

/** The host object the plug-in receives in initialize. */
class HostApplication final : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char* text = "Velloran raw VST3 host";
        size_t i = 0;

        for (; text[i] != 0; ++i)
            name[i] = (char16) text[i];

        name[i] = 0;
        return kResultOk;
    }

    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNotImplemented;
    }

    tresult PLUGIN_API queryInterface (const TUID interfaceId, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (interfaceId, Vst::IHostApplication::iid) || FUnknownPrivate::iidEqual (interfaceId, FUnknown::iid))
        {
            *obj = static_cast<Vst::IHostApplication*> (this);
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    // Lives as long as the host; plug-ins may count references but never own it.
    uint32 PLUGIN_API addRef() override  { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

/** A growable in-memory stream, with the size query that JUCE's wrapper uses to read at once. */
class MemoryStream final : public IBStream, public ISizeableStream
{
public:
    MemoryStream() = default;
    explicit MemoryStream (std::vector<char> initial) : data (std::move (initial)) {}

    const std::vector<char>& getData() const    { return data; }
    void rewind()                               { position = 0; }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto available = (int64) data.size() - position;
        const auto count = std::max<int64> (0, std::min<int64> (numBytes, available));
        std::memcpy (buffer, data.data() + position, (size_t) count);
        position += count;

        if (numBytesRead != nullptr)
            *numBytesRead = (int32) count;

        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return kInvalidArgument;

        if ((size_t) (position + numBytes) > data.size())
            data.resize ((size_t) (position + numBytes));

        std::memcpy (data.data() + position, buffer, (size_t) numBytes);
        position += numBytes;

        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;

        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64) data.size();
        const auto target = base + pos;

        if (target < 0)
            return kInvalidArgument;

        position = target;

        if (result != nullptr)
            *result = position;

        return kResultTrue;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;

        return kResultTrue;
    }

    tresult PLUGIN_API getStreamSize (int64& size) override
    {
        size = (int64) data.size();
        return kResultTrue;
    }

    tresult PLUGIN_API setStreamSize (int64 size) override
    {
        data.resize ((size_t) size);
        return kResultTrue;
    }

    tresult PLUGIN_API queryInterface (const TUID interfaceId, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (interfaceId, IBStream::iid) || FUnknownPrivate::iidEqual (interfaceId, FUnknown::iid))
        {
            *obj = static_cast<IBStream*> (this);
            addRef();
            return kResultOk;
        }

        if (FUnknownPrivate::iidEqual (interfaceId, ISizeableStream::iid))
        {
            *obj = static_cast<ISizeableStream*> (this);
            addRef();
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    // Owned by the test on the stack; references taken by the plug-in end before it does.
    uint32 PLUGIN_API addRef() override  { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<char> data;
    int64 position = 0;
};

/** The module file: opened, started through its entry point and asked for its factory; stopped
    through its exit point before it is closed. */
class Module
{
public:
    explicit Module (const std::string& binaryPath)
        : library (binaryPath)
    {
        using FactoryFunction = IPluginFactory* (*)();
        auto getFactory = reinterpret_cast<FactoryFunction> (symbol ("GetPluginFactory"));

        if (getFactory == nullptr || ! platform::enterVst3Module (library))
            throw std::runtime_error ("the module did not start");

        entered = true;
        factory = owned (getFactory());
    }

    ~Module()
    {
        factory = nullptr;

        if (entered)
            platform::exitVst3Module (library);
    }

    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    void* symbol (const char* name) const       { return library.symbol (name); }
    IPluginFactory* getFactory() const          { return factory; }

    template <typename Interface>
    IPtr<Interface> create (const TUID classId) const
    {
        void* object = nullptr;

        if (factory->createInstance (classId, Interface::iid, &object) != kResultOk || object == nullptr)
            return {};

        return owned (static_cast<Interface*> (object));
    }

private:
    platform::Library library;
    bool entered = false;
    IPtr<IPluginFactory> factory;
};

/** A component and its controller, initialised and connected the way hosts set them up, with
    the state and processing calls a host makes. */
class Plugin
{
public:
    Plugin (const Module& module, const TUID componentClassId)
    {
        component = module.create<Vst::IComponent> (componentClassId);

        if (component == nullptr || component->initialize (&host) != kResultOk)
            throw std::runtime_error ("the component could not be created");

        TUID controllerClassId;

        if (component->getControllerClassId (controllerClassId) != kResultOk)
            throw std::runtime_error ("the component names no controller");

        controller = module.create<Vst::IEditController> (controllerClassId);

        if (controller == nullptr || controller->initialize (&host) != kResultOk)
            throw std::runtime_error ("the controller could not be created");

        componentConnection = FUnknownPtr<Vst::IConnectionPoint> (component);
        controllerConnection = FUnknownPtr<Vst::IConnectionPoint> (controller);

        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            componentConnection->connect (controllerConnection);
            controllerConnection->connect (componentConnection);
        }
    }

    ~Plugin()
    {
        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            componentConnection->disconnect (controllerConnection);
            controllerConnection->disconnect (componentConnection);
        }

        componentConnection = nullptr;
        controllerConnection = nullptr;

        if (controller != nullptr)
            controller->terminate();

        if (component != nullptr)
            component->terminate();

        controller = nullptr;
        component = nullptr;
    }

    Plugin (const Plugin&) = delete;
    Plugin& operator= (const Plugin&) = delete;

    /** Hands state to the component and then to the controller, as hosts restore a project. */
    bool restoreState (std::vector<char> state)
    {
        MemoryStream stream (std::move (state));

        if (component->setState (&stream) != kResultOk)
            return false;

        // Hosts ignore "not implemented" here: JUCE's controller takes the values from the
        // processor it shares with the component, then returns the SDK base class's answer.
        stream.rewind();
        const auto controllerResult = controller->setComponentState (&stream);
        return controllerResult == kResultOk || controllerResult == kNotImplemented;
    }

    std::vector<char> saveState() const
    {
        MemoryStream stream;
        component->getState (&stream);
        return stream.getData();
    }

    /** The normalised values of the plug-in's own parameters, in the controller's order. */
    std::vector<double> parameterValues (int count) const
    {
        std::vector<double> values;

        for (int i = 0; i < count; ++i)
        {
            Vst::ParameterInfo info {};
            controller->getParameterInfo (i, info);
            values.push_back (controller->getParamNormalized (info.id));
        }

        return values;
    }

    /** Runs stereo blocks through the component as a real-time host does and returns the output,
        one vector per channel. */
    std::vector<std::vector<float>> process (const std::vector<std::vector<float>>& input, int blockSize, double sampleRate)
    {
        FUnknownPtr<Vst::IAudioProcessor> processor (component);

        if (processor == nullptr)
            throw std::runtime_error ("the component does not process audio");

        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };

        // Hosts switch on the buses they connect; the wrapper leaves unconnected ones silent.
        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);

        if (processor->setupProcessing (setup) != kResultOk || component->setActive (true) != kResultOk)
            throw std::runtime_error ("the component refused to start processing");

        processor->setProcessing (true);

        const auto numChannels = input.size();
        const auto numSamples = input.front().size();
        std::vector<std::vector<float>> output (numChannels, std::vector<float> (numSamples));
        std::vector<float*> inputPointers (numChannels), outputPointers (numChannels);

        for (size_t start = 0; start < numSamples; start += (size_t) blockSize)
        {
            const auto count = std::min ((size_t) blockSize, numSamples - start);
            std::vector<std::vector<float>> inputBlock (numChannels);

            for (size_t c = 0; c < numChannels; ++c)
            {
                inputBlock[c].assign (input[c].begin() + (std::ptrdiff_t) start, input[c].begin() + (std::ptrdiff_t) (start + count));
                inputPointers[c] = inputBlock[c].data();
                outputPointers[c] = output[c].data() + start;
            }

            Vst::AudioBusBuffers inputBus {}, outputBus {};
            inputBus.numChannels = (int32) numChannels;
            inputBus.channelBuffers32 = inputPointers.data();
            outputBus.numChannels = (int32) numChannels;
            outputBus.channelBuffers32 = outputPointers.data();

            Vst::ProcessData data;
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = (int32) count;
            data.numInputs = 1;
            data.numOutputs = 1;
            data.inputs = &inputBus;
            data.outputs = &outputBus;

            if (processor->process (data) != kResultOk)
                throw std::runtime_error ("process failed");
        }

        processor->setProcessing (false);
        component->setActive (false);
        return output;
    }

    HostApplication host;
    IPtr<Vst::IComponent> component;
    IPtr<Vst::IEditController> controller;
    IPtr<Vst::IConnectionPoint> componentConnection, controllerConnection;
};

} // namespace velloran::hosts::vst3
