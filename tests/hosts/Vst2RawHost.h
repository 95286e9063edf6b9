#pragma once

// A small VST2 host of our own: it opens the module as the platform's hosts do (dlopen on Linux,
// LoadLibrary on Windows), calls its entry point with a host callback and talks to the effect
// record through the dispatcher, nothing else.

#include "RawHostPlatform.h"
#include "Vst2Abi.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace velloran::hosts::vst2
{

/** Host callback of an ordinary host: it tells its VST version and answers the few questions
    a plug-in asks while it is being created and used without a window. */
inline std::intptr_t answeringHost (Effect*, std::int32_t opcode, std::int32_t, std::intptr_t, void* ptr, float)
{
    switch (opcode)
    {
        case audioMasterVersion:          return vstVersion;
        case audioMasterGetSampleRate:    return 48000;
        case audioMasterGetBlockSize:     return 512;
        case audioMasterGetVendorString:  std::strcpy (static_cast<char*> (ptr), "Velloran tests"); return 1;
        case audioMasterGetProductString: std::strcpy (static_cast<char*> (ptr), "Raw VST2 host"); return 1;
        case audioMasterGetVendorVersion: return 1;
        default:                          return 0;
    }
}

/** Host callback of a host that answers nothing, not even the version query. */
inline std::intptr_t silentHost (Effect*, std::int32_t, std::int32_t, std::intptr_t, void*, float)
{
    return 0;
}

class Module
{
public:
    explicit Module (const std::string& path) : library (path) {}

    void* symbol (const char* name) const      { return library.symbol (name); }

    EntryPoint entryPoint() const
    {
        return reinterpret_cast<EntryPoint> (symbol ("VSTPluginMain"));
    }

private:
    platform::Library library;
};

/** One plug-in instance, opened as hosts open one and closed when this goes away. */
class Instance
{
public:
    Instance (const Module& module, HostCallback host = answeringHost)
    {
        if (auto entry = module.entryPoint())
            effect = entry (host);

        if (effect != nullptr)
            dispatch (effOpen);
    }

    ~Instance()
    {
        if (effect != nullptr)
            dispatch (effClose);
    }

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    Effect* get() const                         { return effect; }
    Effect* operator->() const                  { return effect; }

    std::intptr_t dispatch (std::int32_t opcode, std::int32_t index = 0, std::intptr_t value = 0,
                            void* ptr = nullptr, float opt = 0.0f) const
    {
        return effect->dispatcher (effect, opcode, index, value, ptr, opt);
    }

    /** Asks a question whose answer the plug-in copies into a host buffer. */
    std::string text (std::int32_t opcode, std::int32_t index = 0) const
    {
        std::vector<char> buffer (256, 0);
        dispatch (opcode, index, 0, buffer.data());
        return buffer.data();
    }

    std::intptr_t canDo (const std::string& what) const
    {
        return dispatch (effCanDo, 0, 0, const_cast<char*> (what.c_str()));
    }

    std::vector<char> chunk (bool onlyCurrentProgram) const
    {
        void* data = nullptr;
        const auto size = dispatch (effGetChunk, onlyCurrentProgram ? 1 : 0, 0, &data);

        if (data == nullptr || size <= 0)
            return {};

        const auto* bytes = static_cast<const char*> (data);
        return { bytes, bytes + size };
    }

    void setChunk (std::vector<char> data, bool onlyCurrentProgram) const
    {
        dispatch (effSetChunk, onlyCurrentProgram ? 1 : 0, (std::intptr_t) data.size(), data.data());
    }

private:
    Effect* effect = nullptr;
};

} // namespace velloran::hosts::vst2
