#pragma once

// The engine suites' precompiled header: GoogleTest's headers and the standard library's, which
// took most of each suite's compile time (the engine itself uses no framework).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>
