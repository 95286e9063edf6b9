/*
 * Loads a Windows VST3 module and drives one plug-in in it through the calls a host makes. Module
 * starts the file, holds its factory and creates objects from it; Plugin uses a Module to build a
 * component with its controller, joins the two, and offers state, parameter and audio calls.
 * Parameter values are read from the controller, while audio and saved state come from the
 * component. A Module must outlive the Plugins made from it, since their code lives in the loaded
 * file. Failures during setup or processing throw std::runtime_error.
 */
#pragma once

// A small VST3 host of our own for the Windows module, as Windows hosts load one: LoadLibrary,
// InitDll, GetPluginFactory, and ExitDll before FreeLibrary. The host object and the in-memory
// stream are the raw Linux host's; the dynamic-loading calls under them come from compat/dlfcn.h.

#include "Vst3RawHost.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <cmath>
#include <vector>

namespace velloran::hosts::vst3::windows
{

using namespace Steinberg;

/** The module file, started and stopped through its Windows entry points. */
class Module
{
public:
    explicit Module (const std::string& binaryPath)
        : handle (dlopen (binaryPath.c_str(), RTLD_NOW))
    {
        if (handle == nullptr)
            throw std::runtime_error ("cannot load " + binaryPath);

        using EntryFunction = bool (*)();
        using FactoryFunction = IPluginFactory* (*)();

        auto initDll = reinterpret_cast<EntryFunction> (symbol ("InitDll"));
        auto getFactory = reinterpret_cast<FactoryFunction> (symbol ("GetPluginFactory"));

        // Both symbols are checked before initDll runs, so a file that lacks either one is never
        // started.
        if (initDll == nullptr || getFactory == nullptr || ! initDll())
            throw std::runtime_error ("the module did not start");

        // Set once InitDll has succeeded, so that the destructor calls ExitDll only as its
        // counterpart.
        entered = true;
        // GetPluginFactory returns a reference that belongs to the caller; owned() takes it over
        // without adding another.
        factory = owned (getFactory());
    }

    ~Module()
    {
        // The factory is released first, because its code must still be loaded and started at that
        // point; ExitDll and the unloading follow in that order.
        factory = nullptr;

        using ExitFunction = bool (*)();

        if (entered)
            if (auto exitDll = reinterpret_cast<ExitFunction> (symbol ("ExitDll")))
                exitDll();

        dlclose (handle);
    }

    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    void* symbol (const char* name) const       { return dlsym (handle, name); }
    // A borrowed pointer: the Module keeps its reference, so the caller must not release it.
    IPluginFactory* getFactory() const          { return factory; }

    PClassInfo classInfo (int index) const
    {
        PClassInfo info {};
        factory->getClassInfo (index, &info);
        return info;
    }

    template <typename Interface>
    IPtr<Interface> create (const TUID classId) const
    {
        void* object = nullptr;

        // The object is asked for under Interface's own ID, which makes the cast from void* below
        // valid. A failure gives an empty pointer for the caller to check.
        if (factory->createInstance (classId, Interface::iid, &object) != kResultOk || object == nullptr)
            return {};

        return owned (static_cast<Interface*> (object));
    }

private:
    void* handle = nullptr;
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

        // A query for an interface the object lacks leaves the pointer null. The two are joined
        // only when both have a connection point, and then each side is told about the other.
        componentConnection = FUnknownPtr<Vst::IConnectionPoint> (component);
        controllerConnection = FUnknownPtr<Vst::IConnectionPoint> (controller);

        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            componentConnection->connect (controllerConnection);
            controllerConnection->connect (componentConnection);
        }
    }

    // Undoes the constructor in reverse: the two sides are disconnected and the connection
    // references dropped, then controller and component are terminated, and only then are their
    // references released.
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

        // The component has moved the read position, so without this the controller would not
        // start at the beginning of the state.
        stream.rewind();
        const auto controllerResult = controller->setComponentState (&stream);
        // kNotImplemented passes too, since a controller need not take the component's state.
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
            // The index only finds the parameter; its value is asked for by ID, which need not
            // equal the index.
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

        // VST3 takes a new setup only while the component is inactive, so setupProcessing comes
        // before setActive. The blockSize in the setup is the largest block; the last one may be
        // shorter.
        if (processor->setupProcessing (setup) != kResultOk || component->setActive (true) != kResultOk)
            throw std::runtime_error ("the component refused to start processing");

        processor->setProcessing (true);

        const auto numChannels = input.size();
        const auto numSamples = input.front().size();
        // The output pointers below point straight into these vectors, moved on by start, so each
        // block lands in its place without a copy. There must be at least one channel, and all
        // have to be as long as the first.
        std::vector<std::vector<float>> output (numChannels, std::vector<float> (numSamples));
        std::vector<float*> inputPointers (numChannels), outputPointers (numChannels);

        for (size_t start = 0; start < numSamples; start += (size_t) blockSize)
        {
            const auto count = std::min ((size_t) blockSize, numSamples - start);
            std::vector<std::vector<float>> inputBlock (numChannels);

            for (size_t c = 0; c < numChannels; ++c)
            {
                // The input is const but the bus takes non-const channel pointers, so the
                // component gets a copy that lasts for this one process call.
                inputBlock[c].assign (input[c].begin() + (std::ptrdiff_t) start, input[c].begin() + (std::ptrdiff_t) (start + count));
                inputPointers[c] = inputBlock[c].data();
                outputPointers[c] = output[c].data() + start;
            }

            Vst::AudioBusBuffers inputBus {}, outputBus {};
            inputBus.numChannels = (int32) numChannels;
            inputBus.channelBuffers32 = inputPointers.data();
            outputBus.numChannels = (int32) numChannels;
            outputBus.channelBuffers32 = outputPointers.data();

            // The constructor of ProcessData clears its pointers, so fields not set here, such as
            // the event and parameter-change lists, stay null.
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

    // Declared first and so destroyed last: component and controller are given its address in
    // initialize().
    HostApplication host;
    IPtr<Vst::IComponent> component;
    IPtr<Vst::IEditController> controller;
    IPtr<Vst::IConnectionPoint> componentConnection, controllerConnection;
};

} // namespace velloran::hosts::vst3::windows
