#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

namespace velloran
{

/**
    A fixed-size float buffer that starts as zeros without being written: large blocks come
    straight from the operating system's zero pages, so creating an engine does not spend its
    time clearing a few megabytes that prepare clears again anyway.
*/
class ZeroedBuffer
{
public:
    ZeroedBuffer() = default;

    explicit ZeroedBuffer (std::size_t size)
        : values (static_cast<float*> (std::calloc (size == 0 ? 1 : size, sizeof (float)))),
          numValues (size)
    {
        if (values == nullptr)
            throw std::bad_alloc();
    }

    float* data() noexcept                          { return values.get(); }
    const float* data() const noexcept              { return values.get(); }
    std::size_t size() const noexcept               { return numValues; }
    float& operator[] (std::size_t i) noexcept      { return values[i]; }
    float operator[] (std::size_t i) const noexcept { return values[i]; }
    float* begin() noexcept                         { return data(); }
    float* end() noexcept                           { return data() + numValues; }
    const float* begin() const noexcept             { return data(); }
    const float* end() const noexcept               { return data() + numValues; }

private:
    struct Free
    {
        void operator() (float* p) const noexcept    { std::free (p); }
    };

    std::unique_ptr<float[], Free> values;
    std::size_t numValues = 0;
};

} // namespace velloran
