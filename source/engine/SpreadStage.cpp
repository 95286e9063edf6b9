/*
 * Spread lengths are worked out on the publishing thread and travel through the design mailbox to
 * the thread that runs the sections. Adoption compares design numbers, so a block with nothing new
 * costs one comparison. Processing lends the section states to the chain kernel and takes them
 * back, so adopting or reserving must not overlap it.
 */
#include "SpreadStage.h"

#include "SquareFracRandom.h"

#include <cstddef>
#include <utility>

namespace velloran
{

namespace
{
    /** Added to every section's output, so that a decaying recursion never sinks into
        denormal numbers. */
    constexpr float denormalGuard = 1.0e-10f;

    // The comma expression drops each index and yields one section per index, since the array
    // needs every element built with maxLength.
    template <std::size_t... index>
    std::array<SpreadAllpass, sizeof... (index)> makeSections (int maxLength, std::index_sequence<index...>)
    {
        return { ((void) index, SpreadAllpass (maxLength))... };
    }
}

SpreadStage::SpreadStage (float sampleRate)
    : sections (makeSections (longestSpreadLength (sampleRate), std::make_index_sequence<numSpreadSections>()))
{
}

SpreadStage::Lengths SpreadStage::lengthsFor (float amount, float sampleRate) noexcept
{
    // Seeded afresh every time, so a generator of its own gives the same lengths.
    SquareFracRandom random;
    const auto primes = drawSpreadPrimes (amount, random);
    Lengths lengths {};

    // The conversion truncates: a prime of 2003 at 48 kHz gives 48.07, so 48 samples.
    for (std::size_t i = 0; i < lengths.size(); ++i)
        lengths[i] = spreadLengthForPrime (primes[i], sampleRate);

    return lengths;
}

void SpreadStage::publishDesign (float amount, float sampleRate) noexcept
{
    designs.publish (lengthsFor (amount, sampleRate));
}

void SpreadStage::adoptNewestDesign() noexcept
{
    const auto newest = designs.newest();

    if (newest == adoptedDesign)
        return;

    Lengths lengths {};

    // A failed read leaves adoptedDesign untouched, so the old lengths keep running and the next
    // call tries again.
    if (! designs.read (newest, lengths))
        return;

    for (std::size_t i = 0; i < sections.size(); ++i)
        sections[i].setLength (lengths[i]);

    adoptedDesign = newest;
}

void SpreadStage::reserve (float sampleRate)
{
    const int longest = longestSpreadLength (sampleRate);

    for (auto& section : sections)
        section.reserve (longest);
}

void SpreadStage::clear() noexcept
{
    for (auto& section : sections)
        section.clear();
}

void SpreadStage::process (int channel, float* samples, int numSamples) noexcept
{
    std::array<SpreadChainSection, spreadSectionsPerChannel> chain;
    // Channel 1 starts at section 8.
    auto* first = sections.data() + channel * spreadSectionsPerChannel;

    for (std::size_t s = 0; s < chain.size(); ++s)
        chain[s] = first[s].toChain();

    processSpreadChain (chain.data(), spreadSectionsPerChannel, samples, numSamples, denormalGuard);

    // The kernel wrote the delay memory through the buffer pointers; only position and last output
    // need copying back.
    for (std::size_t s = 0; s < chain.size(); ++s)
        first[s].fromChain (chain[s]);
}

int SpreadStage::getLength (int section) const noexcept
{
    const auto newest = designs.newest();
    Lengths lengths {};

    if (newest != adoptedDesign && designs.read (newest, lengths))
        return lengths[(std::size_t) section];

    return sections[(std::size_t) section].getLength();
}

} // namespace velloran
