#include "RealtimeAudit.h"

#include <cerrno>
#include <dlfcn.h>
#include <pthread.h>

// The allocation functions are replaced at the C level (glibc lets a program define malloc and
// friends and reach its own through the __libc_ names), so JUCE's HeapBlock and std::malloc are
// seen as well as operator new, which glibc's libstdc++ builds on malloc. pthread_mutex_lock is
// replaced by one that first tries the lock: a failed try is a wait.

#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define VELLORAN_AUDIT_AVAILABLE 0
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer) || __has_feature (memory_sanitizer)
  #define VELLORAN_AUDIT_AVAILABLE 0
 #endif
#endif

#ifndef VELLORAN_AUDIT_AVAILABLE
 #define VELLORAN_AUDIT_AVAILABLE 1
#endif

namespace
{
    thread_local bool auditing = false;
    thread_local velloran::audit::Counts counts;
}

namespace velloran::audit
{

bool isAvailable() noexcept { return VELLORAN_AUDIT_AVAILABLE != 0; }

Scope::Scope() noexcept
{
    ::counts = {};
    auditing = true;
}

Scope::~Scope() { auditing = false; }

Counts Scope::counts() const noexcept { return ::counts; }

} // namespace velloran::audit

#if VELLORAN_AUDIT_AVAILABLE

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);

    void* malloc (size_t size)
    {
        if (auditing)
            ++counts.allocations;

        return __libc_malloc (size);
    }

    void* calloc (size_t n, size_t size)
    {
        if (auditing)
            ++counts.allocations;

        return __libc_calloc (n, size);
    }

    void* realloc (void* p, size_t size)
    {
        if (auditing)
            ++counts.allocations;

        return __libc_realloc (p, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        if (auditing)
            ++counts.allocations;

        return __libc_memalign (alignment, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        if (auditing)
            ++counts.allocations;

        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        if (auditing)
            ++counts.allocations;

        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }

    void free (void* p)
    {
        if (auditing && p != nullptr)
            ++counts.frees;

        __libc_free (p);
    }

    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        using LockFunction = int (*) (pthread_mutex_t*);
        static const auto realLock = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));

        if (auditing)
        {
            if (pthread_mutex_trylock (mutex) == 0)
                return 0;

            ++counts.lockWaits;
        }

        return realLock (mutex);
    }
}

#endif
