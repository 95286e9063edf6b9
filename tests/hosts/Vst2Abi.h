/*
 * Fixes the memory layout and call numbers through which a raw host drives a loaded plug-in. The
 * host hands an EntryPoint its HostCallback and gets back an Effect. It then sends Opcode values
 * through the record's dispatcher and moves audio through its process pointers, while the plug-in
 * sends HostOpcode values back through the callback. Nothing checks these numbers at run time, so
 * the static_asserts pin the layout during compilation.
 */
#pragma once

// The VST 2.4 binary interface as a host sees it: the effect record's layout on a 64-bit
// platform and the numeric codes of the calls. Written out here, independently of the headers
// the plug-in was built with, so that a wrong code in those headers shows up as a wrong answer.

#include <cstddef>
#include <cstdint>

namespace velloran::hosts::vst2
{

// Declared ahead because the function types take an Effect* and the record itself stores pointers
// of those types.
struct Effect;

using Dispatcher = std::intptr_t (*) (Effect*, std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr, float opt);
using HostCallback = Dispatcher;
using ProcessFloat = void (*) (Effect*, float** inputs, float** outputs, std::int32_t numSamples);
using ProcessDouble = void (*) (Effect*, double** inputs, double** outputs, std::int32_t numSamples);
using SetParameter = void (*) (Effect*, std::int32_t index, float value);
using GetParameter = float (*) (Effect*, std::int32_t index);
using EntryPoint = Effect* (*) (HostCallback);

// Field order and widths are the contract: the plug-in fills this memory by offset, so moving or
// resizing a field makes the host read the wrong one.
struct Effect
{
    std::int32_t magic;
    // Sits at offset 8, not 4: the compiler pads after magic to align the pointer.
    Dispatcher dispatcher;
    ProcessFloat process;
    SetParameter setParameter;
    GetParameter getParameter;
    std::int32_t numPrograms;
    std::int32_t numParams;
    std::int32_t numInputs;
    std::int32_t numOutputs;
    std::int32_t flags;
    std::intptr_t reserved1;
    std::intptr_t reserved2;
    std::int32_t initialDelay;
    std::int32_t realQualities;
    std::int32_t offQualities;
    float ioRatio;
    void* object;
    void* user;
    std::int32_t uniqueID;
    std::int32_t version;
    ProcessFloat processReplacing;
    ProcessDouble processDoubleReplacing;
    // Fills the record from offset 136 to its full 192 bytes.
    char future[56];
};

static_assert (sizeof (void*) == 8, "the layout below is the 64-bit one");
// Five pointer-sized slots (magic with its padding, then four pointers) take 40 bytes and four
// 32-bit counts 16 more, giving 56.
static_assert (offsetof (Effect, flags) == 56);
static_assert (offsetof (Effect, uniqueID) == 112);
static_assert (offsetof (Effect, processReplacing) == 120);
static_assert (sizeof (Effect) == 192);

// Packs four characters with the first in the highest byte. The array of five admits a
// four-character literal plus its terminator, so a literal of another length does not compile.
constexpr std::int32_t fourCC (const char (&text)[5])
{
    // Going through uint8_t keeps a character above 0x7F from sign-extending over its neighbours.
    return (std::int32_t) (((std::uint32_t) (std::uint8_t) text[0] << 24)
                           | ((std::uint32_t) (std::uint8_t) text[1] << 16)
                           | ((std::uint32_t) (std::uint8_t) text[2] << 8)
                           | (std::uint32_t) (std::uint8_t) text[3]);
}

// Works out to 0x56737450.
inline constexpr std::int32_t effectMagic = fourCC ("VstP");

// Effect flags.
inline constexpr std::int32_t flagHasEditor = 1 << 0;
inline constexpr std::int32_t flagCanReplacing = 1 << 4;
inline constexpr std::int32_t flagProgramChunks = 1 << 5;
inline constexpr std::int32_t flagIsSynth = 1 << 8;
inline constexpr std::int32_t flagNoSoundInStop = 1 << 9;
// Bits combine with OR: editor, replacing and program chunks give 1 + 16 + 32 = 0x31.
inline constexpr std::int32_t flagCanDoubleReplacing = 1 << 12;

// Host to plug-in calls.
enum Opcode : std::int32_t
{
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effGetProgramName = 5,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    // The value argument carries the state: 1 switches processing on, 0 off.
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effGetProgramNameIndexed = 29,
    effGetPlugCategory = 35,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effGetVstVersion = 58,
    effStartProcess = 71,
    effStopProcess = 72,
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

// Plug-in to host calls.
enum HostOpcode : std::int32_t
{
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterIOChanged = 13,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterCanDo = 37,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
};

inline constexpr std::int32_t categoryEffect = 1;
// Typed as the dispatcher's return value, so it compares with or returns from a call without
// conversion.
inline constexpr std::intptr_t vstVersion = 2400;

// The names and strings the plug-in copies into host buffers are at most 64 characters long.
inline constexpr int maxStringLength = 64;

} // namespace velloran::hosts::vst2
