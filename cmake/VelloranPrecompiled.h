#pragma once

// The framework's headers, precompiled once for a target's own sources (see velloran_precompile
// in VelloranSettings.cmake): nearly all of a source's compile time was spent reading them.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
