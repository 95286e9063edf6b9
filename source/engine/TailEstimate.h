#pragma once

#include "RoomReverb.h"
#include "SpreadAllpass.h"

#include <array>

namespace velloran
{

/** One person who can be heard, as far as the tail is concerned. */
struct TailVoice
{
    float latestDelay = 0.0f;     // samples: the delay plus the whole wobble
    float levelLeft = 0.0f;       // amplitude of the person on each channel: block gain · gain · pan
    float levelRight = 0.0f;
    float largestTurn = 0.0f;     // radians per sample: the fastest the person's shifter turns
    bool wobbles = false;         // the delay moves, so the ring is read between its samples
};

/** What the length of the engine's tail depends on, as the parameter mapping has left it. */
struct TailSettings
{
    static constexpr int maxVoices = 60;

    float sampleRate = 44100.0f;
    bool active = true;
    float dryGain = 0.0f;

    int numVoices = 0;
    std::array<TailVoice, maxVoices> voices {};

    bool spreadOn = false;
    std::array<int, numSpreadSections> spreadLengths {};

    float bassCutCoefficient = 0.0f;

    // The room: its output per unit of crowd (wet gain · block gain), its line lengths, cuts
    // and the decay of its network per sample.
    float roomLevel = 0.0f;
    std::array<int, RoomReverb::numLines> roomLineLengths {};
    float roomHighCutPole = 1.0f;
    float roomLowCutPole = 1.0f;
    double roomDecayPerSample = 0.0;
};

/**
    How long the output goes on sounding after the input falls silent: the time after which the
    impulse response stays more than silenceDecibels below its peak.

    The response is followed in bins of a few dozen samples, as two envelopes: the loudest sample
    a bin can hold if every path into it lined up, and the bin's energy with the paths added as
    unrelated (no sample louder than the root of it); the smaller of the two counts. The crowd
    goes through the Hilbert pair, the fastest shift and the bass cut (simulated), the spread
    sections (echo trains losing g per round) and every person at the latest delay its wobble
    reaches; the room takes in the crowd's energy and loses its decay per sample. The answer
    errs on the long side. The peak it is measured against is the dry sample or the loudest
    person's first arrival, whichever is louder.
*/
double estimateTailSeconds (const TailSettings& settings);

constexpr double silenceDecibels = -90.0;

} // namespace velloran
