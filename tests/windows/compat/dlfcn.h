/*
 * Keeps failure text in one string per thread: dlopen fills it through setError, and dlerror hands
 * it out once and empties it. Handles are plain HMODULE values cast to void*, so they pass
 * unchanged between the calls.
 */
#pragma once

// The POSIX dynamic-loading calls, over LoadLibrary and GetProcAddress, so that host code written
// against dlopen builds unchanged as a Windows program.

#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#ifndef RTLD_LAZY
 #define RTLD_LAZY   1
 #define RTLD_NOW    2
 #define RTLD_LOCAL  0
 #define RTLD_GLOBAL 0
#endif

namespace velloran::hosts::dlfcn
{
    inline std::string& lastError()
    {
        static thread_local std::string text;
        return text;
    }

    inline void setError (const char* what)
    {
        lastError() = std::string (what) + " (Windows error " + std::to_string (GetLastError()) + ")";
    }

    /** UTF-8 path to the UTF-16 one LoadLibraryW takes, with forward slashes made native. */
    inline std::wstring widePath (const char* path)
    {
        // The length of -1 makes the count include the terminator: "a/b" gives 4, and the resize
        // below cuts the string back to 3. A path that cannot be converted gives 0, which ends as
        // an empty string.
        const auto length = MultiByteToWideChar (CP_UTF8, 0, path, -1, nullptr, 0);
        std::wstring wide ((size_t) (length > 0 ? length : 1), L'\0');
        MultiByteToWideChar (CP_UTF8, 0, path, -1, wide.data(), length);
        wide.resize (wide.size() - 1);

        for (auto& c : wide)
            if (c == L'/')
                c = L'\\';

        return wide;
    }
}

inline void* dlopen (const char* path, int)
{
    auto module = LoadLibraryW (velloran::hosts::dlfcn::widePath (path).c_str());

    if (module == nullptr)
        velloran::hosts::dlfcn::setError ("LoadLibrary failed");

    return reinterpret_cast<void*> (module);
}

inline void* dlsym (void* handle, const char* name)
{
    return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (handle), name));
}

inline int dlclose (void* handle)
{
    return FreeLibrary (static_cast<HMODULE> (handle)) ? 0 : -1;
}

inline char* dlerror()
{
    auto& text = velloran::hosts::dlfcn::lastError();
    static thread_local std::string reported;
    // The copy keeps the returned pointer valid after the text is cleared, until this thread's
    // next dlerror call.
    reported = text;
    text.clear();
    return reported.empty() ? nullptr : reported.data();
}
