#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>

namespace velloran
{

/*  The framework's float and bool parameters store whatever a host hands to setValue: JUCE's
    VST2 and VST3 wrappers pass NaN through their clamps, a float parameter then holds NaN and a
    bool parameter reads it back unchanged. These two keep the framework's classes (hosts, the
    value tree state and the tests see an AudioParameterFloat and an AudioParameterBool) but hold
    their value themselves, so that a NaN or an infinity is refused where it arrives and the
    parameter keeps the value it had.

    The framework's own storage stays at the default and is never read: every access goes
    through the virtual getValue/setValue, and get() is redeclared here to read ours. */
class FiniteParameterFloat : public juce::AudioParameterFloat
{
public:
    FiniteParameterFloat (const juce::ParameterID& parameterId, const juce::String& parameterName,
                          juce::NormalisableRange<float> normalisableRange, float defaultValue)
        : AudioParameterFloat (parameterId, parameterName, snappingToKeptValue (normalisableRange), defaultValue),
          plainValue (defaultValue)
    {
    }

    float get() const noexcept { return plainValue.load (std::memory_order_relaxed); }
    operator float() const noexcept { return get(); }

    float getValue() const override { return convertTo0to1 (get()); }

    void setValue (float newValue) override
    {
        if (! std::isfinite (newValue))
            return;

        plainValue.store (convertFrom0to1 (newValue), std::memory_order_relaxed);
        valueChanged (get());
    }

private:
    /** The wrappers hand the value they were given to the parameter's listeners even when the
        parameter refused it, and an attached slider that receives NaN keeps resending it to
        itself for ever (NaN never equals its last value), freezing the window. Every slider
        attachment snaps values through the parameter's range, so here a value that is not a
        number snaps to the one the parameter kept. The range must be linear without steps,
        as all of ours are. */
    juce::NormalisableRange<float> snappingToKeptValue (const juce::NormalisableRange<float>& linear)
    {
        jassert (linear.interval == 0.0f && linear.skew == 1.0f);

        return { linear.start, linear.end, {}, {}, [this] (float start, float end, float proposed)
                 {
                     return std::isfinite (proposed) ? juce::jlimit (start, end, proposed) : get();
                 } };
    }

    std::atomic<float> plainValue;
};

class FiniteParameterBool : public juce::AudioParameterBool
{
public:
    FiniteParameterBool (const juce::ParameterID& parameterId, const juce::String& parameterName, bool defaultValue)
        : AudioParameterBool (parameterId, parameterName, defaultValue),
          storedValue (defaultValue ? 1.0f : 0.0f)
    {
    }

    bool get() const noexcept { return getValue() >= 0.5f; }
    operator bool() const noexcept { return get(); }

    float getValue() const override { return storedValue.load (std::memory_order_relaxed); }

    void setValue (float newValue) override
    {
        if (! std::isfinite (newValue))
            return;

        // Like the framework's bool parameter, the value is kept as given (hosts may read back
        // what they wrote), only limited to the normalised range.
        storedValue.store (juce::jlimit (0.0f, 1.0f, newValue), std::memory_order_relaxed);
        valueChanged (get());
    }

private:
    std::atomic<float> storedValue;
};

} // namespace velloran
