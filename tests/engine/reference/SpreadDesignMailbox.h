#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace velloran::reference
{

/**
    Hands the sixteen lengths of a new Everyone Spread design from whichever thread changed the
    parameter to the audio thread, without either side waiting or allocating.

    Writers fill one of a few slots (a sequence lock per slot) and then announce its sequence
    number; the audio thread looks at the newest announcement once per block and copies that
    slot if it is intact. A slot that a later writer is overwriting at that moment belongs to a
    newer design anyway: the reader simply tries again at its next block.
*/
template <int numLengths>
class SpreadDesignMailbox
{
public:
    using Lengths = std::array<int, (std::size_t) numLengths>;

    /** Publishes a design. Lock-free; safe from any thread, the audio thread included. */
    void publish (const Lengths& lengths) noexcept
    {
        const std::uint32_t sequence = counter.fetch_add (1, std::memory_order_relaxed) + 1;
        auto& slot = slots[sequence % numSlots];

        slot.sequence.store (0, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);

        for (std::size_t i = 0; i < lengths.size(); ++i)
            slot.lengths[i].store (lengths[i], std::memory_order_relaxed);

        slot.sequence.store (sequence, std::memory_order_release);

        // The newest announcement wins, whatever order concurrent writers finish in.
        auto newest = latest.load (std::memory_order_relaxed);

        while (isNewer (sequence, newest)
               && ! latest.compare_exchange_weak (newest, sequence, std::memory_order_release, std::memory_order_relaxed))
        {
        }
    }

    /** The sequence number of the newest design; 0 until one is published. */
    std::uint32_t newest() const noexcept    { return latest.load (std::memory_order_acquire); }

    /** Copies the design with this sequence number; false when its slot is being rewritten. */
    bool read (std::uint32_t sequence, Lengths& lengths) const noexcept
    {
        const auto& slot = slots[sequence % numSlots];

        if (slot.sequence.load (std::memory_order_acquire) != sequence)
            return false;

        for (std::size_t i = 0; i < lengths.size(); ++i)
            lengths[i] = slot.lengths[i].load (std::memory_order_relaxed);

        std::atomic_thread_fence (std::memory_order_acquire);
        return slot.sequence.load (std::memory_order_relaxed) == sequence;
    }

private:
    static constexpr std::uint32_t numSlots = 8;

    static bool isNewer (std::uint32_t a, std::uint32_t b) noexcept
    {
        return (std::int32_t) (a - b) > 0;
    }

    struct Slot
    {
        std::atomic<std::uint32_t> sequence { 0 };
        std::array<std::atomic<int>, (std::size_t) numLengths> lengths {};
    };

    std::array<Slot, numSlots> slots;
    std::atomic<std::uint32_t> counter { 0 };
    std::atomic<std::uint32_t> latest { 0 };
};

} // namespace velloran::reference
