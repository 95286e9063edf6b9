#include "Vst3HostEdits.h"

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

namespace velloran
{
namespace
{
// IComponentHandler's interface ID, spelled out so that no SDK source has to be linked in.
const Steinberg::TUID componentHandlerIid = INLINE_UID (0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);

Steinberg::Vst::IComponentHandler* asHandler (void* pointer)
{
    return static_cast<Steinberg::Vst::IComponentHandler*> (pointer);
}
} // namespace

Vst3HostEdits::~Vst3HostEdits()
{
    detach();
}

void Vst3HostEdits::attach (void* componentHandlerUnknown)
{
    void* found = nullptr;

    if (auto* unknown = static_cast<Steinberg::FUnknown*> (componentHandlerUnknown))
        if (unknown->queryInterface (componentHandlerIid, &found) != Steinberg::kResultOk)
            found = nullptr;

    // queryInterface counted a reference for us; the one we held before is given back.
    if (auto* previous = asHandler (handler.exchange (found)))
        previous->release();
}

void Vst3HostEdits::detach()
{
    if (auto* previous = asHandler (handler.exchange (nullptr)))
        previous->release();
}

bool Vst3HostEdits::tell (std::uint32_t parameterId, double normalisedValue) const
{
    auto* componentHandler = asHandler (handler.load());
    return componentHandler != nullptr
           && componentHandler->performEdit (parameterId, normalisedValue) == Steinberg::kResultOk;
}

} // namespace velloran
