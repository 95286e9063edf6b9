#pragma once

#include <cstddef>

/** Counts what a thread must not do while it renders audio: reach the allocator (new, delete,
    malloc, free and their relatives) or wait for a lock that another thread holds. Counting is
    per thread: only the threads that have opened a Scope are counted. */
namespace velloran::audit
{

struct Counts
{
    std::size_t allocations = 0;
    std::size_t frees = 0;
    std::size_t lockWaits = 0;
};

/** False when the program was built with a sanitizer, which owns the allocator itself. */
bool isAvailable() noexcept;

class Scope
{
public:
    Scope() noexcept;
    ~Scope();

    /** What this thread has done since the scope opened. */
    Counts counts() const noexcept;

    Scope (const Scope&) = delete;
    Scope& operator= (const Scope&) = delete;
};

} // namespace velloran::audit
