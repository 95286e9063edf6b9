/*
 * Replaces the program's global operator new and delete with versions built on the C allocator,
 * and tallies requests in one atomic counter shared by all threads. Plain and over-aligned
 * requests take separate paths, and a delete must release through the path that matches its new.
 * The total is never reset, so a test compares readings taken before and after the code in
 * question. Direct calls to malloc are not counted.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined (_WIN32)
 #include <malloc.h>
#endif

// Every global allocation function of the test program is replaced by one that counts, so a
// test can show that a stretch of code never reaches the allocator.

namespace
{
    // Constant-initialised, so it is ready even for allocations made while other files' statics
    // are being constructed.
    std::atomic<std::size_t> allocations { 0 };

    void* allocate (std::size_t size)
    {
        // Counted before the attempt, so a failed request counts too. Relaxed order loses no
        // increments but orders no other memory between threads.
        allocations.fetch_add (1, std::memory_order_relaxed);

        // malloc (0) may return null, which would look like a failure here; one byte avoids that.
        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        allocations.fetch_add (1, std::memory_order_relaxed);
        const auto align = static_cast<std::size_t> (alignment);
        // Rounded up to a multiple of the alignment, as std::aligned_alloc expects: 100 bytes at
        // 64 become 163 / 64 * 64 = 128. Zero stays zero and is replaced by one full alignment
        // unit below.
        const auto rounded = (size + align - 1) / align * align;

       #if defined (_WIN32)
        if (void* p = _aligned_malloc (rounded == 0 ? align : rounded, align))
            return p;
       #else
        if (void* p = std::aligned_alloc (align, rounded == 0 ? align : rounded))
            return p;
       #endif

        throw std::bad_alloc();
    }

    void freeAligned (void* p) noexcept
    {
       #if defined (_WIN32)
        // Memory from _aligned_malloc must not go to free.
        _aligned_free (p);
       #else
        std::free (p);
       #endif
    }
}

std::size_t velloran::test::allocationCount() noexcept
{
    return allocations.load (std::memory_order_relaxed);
}

void* operator new (std::size_t size)                                            { return allocate (size); }
void* operator new[] (std::size_t size)                                          { return allocate (size); }
// The exception must not leave a noexcept function, so failure becomes null.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept            { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept          { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t align)                    { return allocateAligned (size, align); }
void* operator new[] (std::size_t size, std::align_val_t align)                  { return allocateAligned (size, align); }

void operator delete (void* p) noexcept                                          { std::free (p); }
void operator delete[] (void* p) noexcept                                        { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                             { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                           { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept                   { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept                 { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept                        { freeAligned (p); }
void operator delete[] (void* p, std::align_val_t) noexcept                      { freeAligned (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept           { freeAligned (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept         { freeAligned (p); }
