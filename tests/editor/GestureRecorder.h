#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace velloran::test
{

/** What a host hears of one processor: gesture starts, values and gesture ends, in order. */
class GestureRecorder : public juce::AudioProcessorListener
{
public:
    enum class Kind { begin, value, end };

    struct Event
    {
        Kind kind;
        int index;
        float value;
    };

    explicit GestureRecorder (juce::AudioProcessor& processorToHear) : processor (processorToHear) { processor.addListener (this); }
    ~GestureRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { events.push_back ({ Kind::value, index, value }); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.push_back ({ Kind::begin, index, 0.0f }); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.push_back ({ Kind::end, index, 0.0f }); }

    /** One parameter's events as letters: "b" a start, "v" a value, "e" an end. */
    std::string pattern (int index) const
    {
        std::string letters;

        for (const auto& event : events)
            if (event.index == index)
                letters += event.kind == Kind::begin ? 'b' : (event.kind == Kind::value ? 'v' : 'e');

        return letters;
    }

    void clear() { events.clear(); }

    std::vector<Event> events;

private:
    juce::AudioProcessor& processor;
};

} // namespace velloran::test
