#pragma once

#include <juce_events/juce_events.h>

namespace velloran
{

/** Holds the framework's message thread between two messages for as long as it lives, when it is
    made on another thread: no timer, asynchronous update or other message callback runs until it
    goes. On the message thread itself, or with no message manager, it holds nothing, since
    nothing else can run there meanwhile.

    A host may free a plug-in on its own thread while the framework's message thread goes on
    running timers; an object torn down under a hold cannot be reached half-destroyed by one.

    If the message thread does not come to a stop within the given time (it may be waiting for
    the very thread that asks), the hold gives up rather than hang, and isHolding() says so. */
class MessageThreadHold
{
public:
    explicit MessageThreadHold (int timeoutMilliseconds = defaultTimeoutMilliseconds);
    ~MessageThreadHold();

    /** True if no message callback can run until this hold goes: the message thread is held, or
        this is the message thread, or there is none. */
    bool isHolding() const noexcept { return holding; }

    static constexpr int defaultTimeoutMilliseconds = 5000;

    MessageThreadHold (const MessageThreadHold&) = delete;
    MessageThreadHold& operator= (const MessageThreadHold&) = delete;

private:
    juce::MessageManager::Lock lock;
    bool locked = false;
    bool holding = true;
};

} // namespace velloran
