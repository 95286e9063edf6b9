#pragma once

// The test programs' precompiled header: the framework's headers and GoogleTest's.

#include "../../cmake/VelloranPrecompiled.h"

#include <gtest/gtest.h>
