#pragma once

// What differs between the raw hosts on Linux and on Windows (cross-built with MinGW-w64 and run
// under Wine): how a module file is opened (dlopen or LoadLibrary), the VST3 module's entry
// points, the byte order of class IDs in memory, and the names each platform's suites go by.
// Plain C++ over the system's own headers: the hosts, their tests and the Windows editor program
// all build on it.

#if defined (_WIN32)
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

#include <stdexcept>
#include <string>

/** A suite's or a test's name on each platform. The two test programs report under their own
    prefixes ("hosts." on Linux, "windows." under Wine), and each keeps its own names. */
#if defined (_WIN32)
 #define VELLORAN_PLATFORM_NAME(linuxName, windowsName) windowsName
#else
 #define VELLORAN_PLATFORM_NAME(linuxName, windowsName) linuxName
#endif

namespace velloran::hosts::platform
{

#if defined (_WIN32)
/** UTF-8 path to the UTF-16 one LoadLibraryW takes, with forward slashes made native. */
inline std::wstring widePath (const std::string& path)
{
    const auto length = MultiByteToWideChar (CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide ((size_t) (length > 0 ? length : 1), L'\0');
    MultiByteToWideChar (CP_UTF8, 0, path.c_str(), -1, wide.data(), length);
    wide.resize (wide.size() - 1);

    for (auto& c : wide)
        if (c == L'/')
            c = L'\\';

    return wide;
}
#endif

/** A module file, opened as this platform's hosts open one and closed when this goes away. */
class Library
{
public:
    explicit Library (const std::string& path)
    {
       #if defined (_WIN32)
        handle = reinterpret_cast<void*> (LoadLibraryW (widePath (path).c_str()));

        if (handle == nullptr)
            throw std::runtime_error ("cannot load " + path + ": LoadLibrary failed (Windows error "
                                      + std::to_string (GetLastError()) + ")");
       #else
        handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
            throw std::runtime_error ("cannot load " + path + ": " + dlerror());
       #endif
    }

    ~Library()
    {
       #if defined (_WIN32)
        FreeLibrary (static_cast<HMODULE> (handle));
       #else
        dlclose (handle);
       #endif
    }

    Library (const Library&) = delete;
    Library& operator= (const Library&) = delete;

    /** The exported function or object of this name, or nullptr. */
    void* symbol (const char* name) const
    {
       #if defined (_WIN32)
        return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (handle), name));
       #else
        return dlsym (handle, name);
       #endif
    }

    void* getHandle() const     { return handle; }

private:
    void* handle = nullptr;
};

/** The VST3 module's entry points on this platform, and the other platform's, which it lacks. */
#if defined (_WIN32)
inline constexpr const char* vst3EntryName = "InitDll";
inline constexpr const char* vst3ExitName = "ExitDll";
inline constexpr const char* otherVst3EntryName = "ModuleEntry";
inline constexpr const char* otherVst3ExitName = "ModuleExit";
#else
inline constexpr const char* vst3EntryName = "ModuleEntry";
inline constexpr const char* vst3ExitName = "ModuleExit";
inline constexpr const char* otherVst3EntryName = "InitDll";
inline constexpr const char* otherVst3ExitName = "ExitDll";
#endif

/** Starts a VST3 module as hosts do before they ask for its factory: Linux hosts hand the entry
    point the library's handle, Windows hosts call it with nothing. */
inline bool enterVst3Module (const Library& library)
{
   #if defined (_WIN32)
    auto entry = reinterpret_cast<bool (*)()> (library.symbol (vst3EntryName));
    return entry != nullptr && entry();
   #else
    auto entry = reinterpret_cast<bool (*) (void*)> (library.symbol (vst3EntryName));
    return entry != nullptr && entry (library.getHandle());
   #endif
}

/** Stops a VST3 module after its last object is released, before the library is closed. */
inline bool exitVst3Module (const Library& library)
{
    auto exit = reinterpret_cast<bool (*)()> (library.symbol (vst3ExitName));
    return exit != nullptr && exit();
}

/** Whether VST3 class IDs sit in memory as COM GUIDs, the first three groups little-endian
    (Windows), or in the order their text is written (Linux). The VST3 SDK's COM_COMPATIBLE says
    the same for the code built against it. */
#if defined (_WIN32)
inline constexpr bool guidByteOrder = true;
#else
inline constexpr bool guidByteOrder = false;
#endif

/** A class ID's text (32 hex digits, read as 8-4-4-8x2) in the byte order of a GUID in memory. */
inline std::string guidMemoryOrder (const std::string& text)
{
    auto pair = [&] (size_t digit) { return text.substr (digit, 2); };
    return pair (6) + pair (4) + pair (2) + pair (0)
         + pair (10) + pair (8)
         + pair (14) + pair (12)
         + text.substr (16);
}

/** The bytes of Velloran's VST3 component and controller class IDs as this platform keeps them
    in memory, in hex: their texts as they are on Linux, in GUID order on Windows. */
#if defined (_WIN32)
inline constexpr const char* componentClassIdInMemory  = "56545356726C766E656C6C6F72616E00";
inline constexpr const char* controllerClassIdInMemory = "56455356726C766E656C6C6F72616E00";
#else
inline constexpr const char* componentClassIdInMemory  = "565354566C726E76656C6C6F72616E00";
inline constexpr const char* controllerClassIdInMemory = "565345566C726E76656C6C6F72616E00";
#endif

} // namespace velloran::hosts::platform
