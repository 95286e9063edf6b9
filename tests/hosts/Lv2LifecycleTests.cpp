// The LV2 bundle created, run and freed over and over through lilv, the way LV2 hosts and
// validators do it: with the framework's message thread inside the module busy with the
// changes each run sends, and the instance freed at a random moment of its timers. A plug-in
// torn down while one of its timers runs crashes or hangs here within a few hundred cycles.
//
// With the window open, the host's thread drives the module's message loop while the window
// is up, and the module's own message thread starts again when it closes, just before the
// instance is freed.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>

namespace
{

constexpr const char* pluginUri = "https://tollvane.com/plugins/velloran";
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr std::uint32_t sequenceCapacity = 1 << 16;

int cyclesFromEnvironment (int fallback)
{
    if (const auto* text = std::getenv ("VELLORAN_LV2_CYCLES"))
        return std::max (1, std::atoi (text));

    return fallback;
}

/** The URID map a host hands a plug-in: any thread may ask. */
class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        const std::scoped_lock lock (mutex);
        const auto [entry, inserted] = ids.try_emplace (uri, (LV2_URID) ids.size() + 1);
        return entry->second;
    }

    LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle handle, const char* uri)
                                 { return static_cast<UridMap*> (handle)->map (uri); } };

private:
    std::mutex mutex;
    std::map<std::string, LV2_URID> ids;
};

/** lilv's world with only our bundle in it, so an installed copy elsewhere cannot stand in. */
class Lv2Bundle
{
public:
    Lv2Bundle()
    {
        world = lilv_world_new();
        auto* bundle = lilv_new_file_uri (world, nullptr, (std::string (VELLORAN_LV2_BUNDLE) + "/").c_str());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);

        auto* uri = lilv_new_uri (world, pluginUri);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);

        audioPort = lilv_new_uri (world, LV2_CORE__AudioPort);
        controlPort = lilv_new_uri (world, LV2_CORE__ControlPort);
        atomPort = lilv_new_uri (world, LV2_ATOM__AtomPort);
        inputPort = lilv_new_uri (world, LV2_CORE__InputPort);
    }

    ~Lv2Bundle()
    {
        for (auto* node : { audioPort, controlPort, atomPort, inputPort })
            lilv_node_free (node);

        lilv_world_free (world);
    }

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvNode* audioPort = nullptr;
    LilvNode* controlPort = nullptr;
    LilvNode* atomPort = nullptr;
    LilvNode* inputPort = nullptr;
};

/** Every parameter the bundle describes, by its URI, with its range. */
struct Parameter
{
    std::string uri;
    float minimum = 0.0f, maximum = 1.0f;
};

std::vector<Parameter> describedParameters (Lv2Bundle& bundle)
{
    std::vector<Parameter> parameters;

    // lilv reads a plug-in's own Turtle when it is first asked about the plug-in.
    lilv_plugin_get_num_ports (bundle.plugin);

    auto* type = lilv_new_uri (bundle.world, LV2_CORE_PREFIX "Parameter");
    auto* rdfType = lilv_new_uri (bundle.world, "http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
    auto* minimum = lilv_new_uri (bundle.world, LV2_CORE__minimum);
    auto* maximum = lilv_new_uri (bundle.world, LV2_CORE__maximum);
    auto* found = lilv_world_find_nodes (bundle.world, nullptr, rdfType, type);

    LILV_FOREACH (nodes, i, found)
    {
        const auto* node = lilv_nodes_get (found, i);
        Parameter parameter { lilv_node_as_uri (node) };

        if (auto* value = lilv_world_get (bundle.world, node, minimum, nullptr))
        {
            parameter.minimum = lilv_node_as_float (value);
            lilv_node_free (value);
        }

        if (auto* value = lilv_world_get (bundle.world, node, maximum, nullptr))
        {
            parameter.maximum = lilv_node_as_float (value);
            lilv_node_free (value);
        }

        if (parameter.uri.rfind (pluginUri, 0) == 0)
            parameters.push_back (parameter);
    }

    lilv_nodes_free (found);

    for (auto* node : { type, rdfType, minimum, maximum })
        lilv_node_free (node);

    return parameters;
}

/** One instance with its ports connected, as a host keeps it while it plays. */
class Instance
{
public:
    Instance (Lv2Bundle& bundleToUse, UridMap& uridMap)
        : bundle (bundleToUse), urids (uridMap)
    {
        maxBlock = blockSize;
        sequenceSize = (std::int32_t) sequenceCapacity;
        const auto intType = urids.map (LV2_ATOM__Int);
        options = {
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t), intType, &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (std::int32_t), intType, &minBlock },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__sequenceSize), sizeof (std::int32_t), intType, &sequenceSize },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr }
        };

        mapFeature = { LV2_URID__map, &urids.feature };
        optionsFeature = { LV2_OPTIONS__options, options.data() };
        boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* features[] { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

        instance = lilv_plugin_instantiate (bundle.plugin, sampleRate, features);

        if (instance != nullptr)
            connectPorts();
    }

    ~Instance()
    {
        if (instance != nullptr)
            lilv_instance_free (instance);
    }

    bool isValid() const { return instance != nullptr; }
    LV2_Handle handle() const { return lilv_instance_get_handle (instance); }

    void activate() { lilv_instance_activate (instance); }
    void deactivate() { lilv_instance_deactivate (instance); }

    /** One block of a tone, with a patch:Set for each of the given parameters at a random value. */
    void run (const std::vector<Parameter>& parametersToSet, std::mt19937& random)
    {
        writeChanges (parametersToSet, random);

        for (auto& buffer : audio)
            for (int i = 0; i < blockSize; ++i)
                buffer[(size_t) i] = 0.25f * (float) std::sin (0.05 * (double) (phase + i));

        phase += blockSize;

        for (auto& output : atomOutputs)
        {
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (output.data());
            sequence->atom.size = sequenceCapacity - (std::uint32_t) sizeof (LV2_Atom);
            sequence->atom.type = urids.map (LV2_ATOM__Chunk);
        }

        lilv_instance_run (instance, blockSize);
    }

    /** Frees the instance now, as a host does when the user removes it. */
    void free()
    {
        lilv_instance_free (instance);
        instance = nullptr;
    }

private:
    void connectPorts()
    {
        const auto numPorts = lilv_plugin_get_num_ports (bundle.plugin);
        controls.assign (numPorts, 0.0f);

        for (std::uint32_t index = 0; index < numPorts; ++index)
        {
            const auto* port = lilv_plugin_get_port_by_index (bundle.plugin, index);
            const bool isInput = lilv_port_is_a (bundle.plugin, port, bundle.inputPort);

            if (lilv_port_is_a (bundle.plugin, port, bundle.audioPort))
            {
                audio.emplace_back ((size_t) blockSize, 0.0f);
                lilv_instance_connect_port (instance, index, audio.back().data());
            }
            else if (lilv_port_is_a (bundle.plugin, port, bundle.atomPort))
            {
                auto& buffers = isInput ? atomInputs : atomOutputs;
                buffers.emplace_back (sequenceCapacity / sizeof (std::uint64_t) * sizeof (std::uint64_t));
                lilv_instance_connect_port (instance, index, buffers.back().data());
            }
            else if (lilv_port_is_a (bundle.plugin, port, bundle.controlPort))
            {
                LilvNode* defaultValue = nullptr;
                lilv_port_get_range (bundle.plugin, port, &defaultValue, nullptr, nullptr);

                if (defaultValue != nullptr)
                {
                    controls[index] = lilv_node_as_float (defaultValue);
                    lilv_node_free (defaultValue);
                }

                lilv_instance_connect_port (instance, index, &controls[index]);
            }
            else
            {
                lilv_instance_connect_port (instance, index, nullptr);
            }
        }
    }

    void writeChanges (const std::vector<Parameter>& parametersToSet, std::mt19937& random)
    {
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        for (auto& input : atomInputs)
        {
            LV2_Atom_Forge forge;
            lv2_atom_forge_init (&forge, &urids.feature);
            lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (input.data()), input.size());

            LV2_Atom_Forge_Frame sequenceFrame;
            lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);

            for (const auto& parameter : parametersToSet)
            {
                LV2_Atom_Forge_Frame objectFrame;
                lv2_atom_forge_frame_time (&forge, 0);
                lv2_atom_forge_object (&forge, &objectFrame, 0, urids.map (LV2_PATCH__Set));
                lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
                lv2_atom_forge_urid (&forge, urids.map (parameter.uri.c_str()));
                lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
                lv2_atom_forge_float (&forge, parameter.minimum + unit (random) * (parameter.maximum - parameter.minimum));
                lv2_atom_forge_pop (&forge, &objectFrame);
            }

            lv2_atom_forge_pop (&forge, &sequenceFrame);
        }
    }

    Lv2Bundle& bundle;
    UridMap& urids;
    std::int32_t maxBlock = blockSize, minBlock = 1, sequenceSize = 0;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {}, optionsFeature {}, boundedFeature {};
    LilvInstance* instance = nullptr;
    std::vector<std::vector<float>> audio;
    std::vector<std::vector<std::uint8_t>> atomInputs, atomOutputs;
    std::vector<float> controls;
    int phase = 0;
};

/** The bundle's window, opened in an X window of ours with the instance handed over directly
    (instance access), and driven by its idle interface, as LV2 hosts on Linux do. */
class PluginWindow
{
public:
    PluginWindow (Display* displayToUse, UridMap& uridMap, Instance& instance)
        : display (displayToUse), urids (uridMap)
    {
        module = dlopen ((std::string (VELLORAN_LV2_BUNDLE) + "/libVelloran.so").c_str(), RTLD_NOW | RTLD_LOCAL);

        if (module == nullptr)
            return;

        const auto uiDescriptorFunction = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (module, "lv2ui_descriptor"));
        descriptor = uiDescriptorFunction != nullptr ? uiDescriptorFunction (0) : nullptr;

        if (descriptor == nullptr)
            return;

        parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 800, 600, 0, 0, 0);
        XMapWindow (display, parent);
        XFlush (display);

        mapFeature = { LV2_URID__map, &urids.feature };
        instanceFeature = { LV2_INSTANCE_ACCESS_URI, instance.handle() };
        parentFeature = { LV2_UI__parent, reinterpret_cast<void*> (parent) };
        const LV2_Feature* features[] { &mapFeature, &instanceFeature, &parentFeature, nullptr };

        LV2UI_Widget widget = nullptr;
        ui = descriptor->instantiate (descriptor, pluginUri, VELLORAN_LV2_BUNDLE,
                                      [] (LV2UI_Controller, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {},
                                      this, &widget, features);

        if (ui != nullptr && descriptor->extension_data != nullptr)
            idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
    }

    ~PluginWindow()
    {
        if (ui != nullptr)
            descriptor->cleanup (ui);

        if (parent != 0)
        {
            XDestroyWindow (display, parent);
            XFlush (display);
        }

        if (module != nullptr)
            dlclose (module);
    }

    bool isOpen() const { return ui != nullptr && idle != nullptr; }

    void idleFor (std::chrono::milliseconds duration)
    {
        const auto end = std::chrono::steady_clock::now() + duration;

        while (std::chrono::steady_clock::now() < end)
        {
            idle->idle (ui);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

private:
    Display* display = nullptr;
    UridMap& urids;
    void* module = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle ui = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    ::Window parent = 0;
    LV2_Feature mapFeature {}, instanceFeature {}, parentFeature {};
};

class Lv2Lifecycle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (bundle.plugin, nullptr) << "no " << pluginUri << " in " << VELLORAN_LV2_BUNDLE;
        parameters = describedParameters (bundle);
        ASSERT_EQ (parameters.size(), 496u);
    }

    Lv2Bundle bundle;
    UridMap urids;
    std::vector<Parameter> parameters;
    std::mt19937 random { 20261214 };
};

TEST_F (Lv2Lifecycle, CreateRunAndFreeHundredsOfTimesWhileTheMessageThreadIsBusy)
{
    const auto cycles = cyclesFromEnvironment (300);
    std::uniform_int_distribution<int> pause (0, 120);

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        Instance instance (bundle, urids);
        ASSERT_TRUE (instance.isValid()) << "cycle " << cycle;
        instance.activate();

        // Every parameter changes in the first block: the message thread then has the value
        // tree to bring up to date, and its timer runs at some moment of the pause.
        instance.run (parameters, random);
        instance.run ({}, random);
        std::this_thread::sleep_for (std::chrono::milliseconds (pause (random)));

        if (cycle % 2 == 0)
            instance.deactivate();

        instance.free();
    }
}

TEST_F (Lv2Lifecycle, CreateRunAndFreeWithTheWindowOpenedAndClosedEachTime)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        GTEST_SKIP() << "no X display";

    // A bare X server has no window manager, so some of the properties the framework's window
    // sets name atoms nobody made. Hosts keep going past such errors; so does this one.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    const auto cycles = cyclesFromEnvironment (300) / 3;
    std::uniform_int_distribution<int> pause (0, 60);

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        Instance instance (bundle, urids);
        ASSERT_TRUE (instance.isValid()) << "cycle " << cycle;
        instance.activate();
        instance.run (parameters, random);

        {
            PluginWindow window (display, urids, instance);
            ASSERT_TRUE (window.isOpen()) << "cycle " << cycle;
            window.idleFor (std::chrono::milliseconds (20 + pause (random)));
            instance.run (parameters, random);
            window.idleFor (std::chrono::milliseconds (pause (random)));
        }

        // The window is gone and the module's own message thread runs again, busy with the
        // changes of the last block, when the instance goes.
        instance.run (parameters, random);
        std::this_thread::sleep_for (std::chrono::milliseconds (pause (random)));
        instance.deactivate();
        instance.free();
    }

    XCloseDisplay (display);
}

} // namespace
