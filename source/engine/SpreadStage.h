#pragma once

#include "SpreadAllpass.h"
#include "SpreadDesignMailbox.h"

#include <array>
#include <cstdint>

namespace velloran
{

/**
    The Everyone Spread stage: eight all-pass sections in series per channel, and the hand-off
    of new section lengths from whichever thread changed the amount to the audio thread.

    publishDesign derives the sixteen lengths on the calling thread and posts them, lock-free;
    the audio thread adopts the newest design between blocks and restarts every section from
    silence with it. Neither side waits. The sections' memory is sized before playback for the
    longest lengths the rate allows, so adopting a design never allocates.
*/
class SpreadStage
{
public:
    using Lengths = std::array<int, numSpreadSections>;

    /** Sections with room for the longest lengths of this rate from the outset. */
    explicit SpreadStage (float sampleRate);

    /** The sixteen section lengths an amount gives at a rate, in samples. */
    static Lengths lengthsFor (float amount, float sampleRate) noexcept;

    /** Derives the design for an amount and hands it to the audio thread. Any thread. */
    void publishDesign (float amount, float sampleRate) noexcept;

    /** Takes the newest design, if one arrived since the last one, and restarts every section
        from silence with it. Audio thread, between blocks (or while nothing renders). */
    void adoptNewestDesign() noexcept;

    /** Sizes every section for the longest length this rate allows (not on the audio thread). */
    void reserve (float sampleRate);

    /** Silences every section's memory. */
    void clear() noexcept;

    /** Runs one channel's stretch of samples through its sections, in place. */
    void process (int channel, float* samples, int numSamples) noexcept;

    /** The section's length, or the one it takes at the next block when a new design is on
        its way to the audio thread. */
    int getLength (int section) const noexcept;

private:
    std::array<SpreadAllpass, numSpreadSections> sections;
    SpreadDesignMailbox<numSpreadSections> designs;
    std::uint32_t adoptedDesign = 0;
};

} // namespace velloran
