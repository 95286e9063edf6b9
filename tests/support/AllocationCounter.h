#pragma once

#include <cstddef>

namespace velloran::test
{

/** Number of calls to any global operator new in this test program so far. */
std::size_t allocationCount() noexcept;

} // namespace velloran::test
