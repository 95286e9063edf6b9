#pragma once

#include <atomic>
#include <cstdint>

namespace velloran
{

/** A VST3 host's component handler, held so that the processor can tell the host a parameter's
    value itself, on the thread it is running on.

    JUCE's VST3 wrapper passes a parameter change on to the host only on the plug-in's message
    thread. On Linux, until a window attaches the host's run loop, that is a thread of the
    plug-in's own, so a program or state the host applies from its thread would reach the host's
    view only later, by a route the host applies later still. Told through the handler, on the
    host's own thread and while the host waits for the call that changed them, the values are in
    the host's view before that call returns.

    Kept free of framework headers: the SDK's interface headers and the framework's disagree on
    some names. */
class Vst3HostEdits
{
public:
    Vst3HostEdits() = default;
    ~Vst3HostEdits();

    /** The host's component handler, as the wrapper hands it over (an FUnknown), or null. */
    void attach (void* componentHandlerUnknown);
    void detach();
    bool isAttached() const noexcept { return handler.load() != nullptr; }

    /** Tells the host that the parameter with this VST3 ID now holds this normalised value.
        False when no handler is attached or the host refused it. */
    bool tell (std::uint32_t parameterId, double normalisedValue) const;

    /** The ID JUCE's VST3 wrapper gives a parameter with this ID text: the text's hash, kept
        positive for hosts that read IDs as signed. */
    static std::uint32_t parameterIdFor (int juceHashCode) noexcept
    {
        return (std::uint32_t) juceHashCode & 0x7fffffffu;
    }

    /** The ID of the wrapper's program-change parameter ('prst'). */
    static constexpr std::uint32_t programParameterId = 0x70727374u;

    Vst3HostEdits (const Vst3HostEdits&) = delete;
    Vst3HostEdits& operator= (const Vst3HostEdits&) = delete;

private:
    std::atomic<void*> handler { nullptr };
};

} // namespace velloran
