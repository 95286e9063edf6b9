#pragma once

#include <cstdint>

namespace velloran::reference
{

/**
    The engine's deterministic number generator: square the state, keep the fractional part,
    add 19. Everything drawn from it (spread and reverb lengths, reverb phases and rates) depends
    only on the seed count, so it comes out the same on every run and every machine.
*/
class SquareFracRandom
{
public:
    static constexpr double initialState = 19.19191919191919;

    /** Restarts from the initial state and takes the given number of steps. */
    void seed (int steps) noexcept
    {
        state = initialState;

        for (int i = 0; i < steps; ++i)
            next();
    }

    /** One step; returns the fractional part, in [0, 1). */
    double next() noexcept
    {
        const double square = state * state;
        const double fraction = square - static_cast<double> (static_cast<std::int32_t> (square));
        state = fraction + 19.0;
        return fraction;
    }

    void setState (double newState) noexcept     { state = newState; }
    double getState() const noexcept             { return state; }

private:
    double state = initialState;
};

} // namespace velloran::reference
