#include "MessageThreadHold.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace velloran
{

MessageThreadHold::MessageThreadHold (int timeoutMilliseconds)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || messageManager->isThisTheMessageThread()
        || messageManager->currentThreadHasLockedMessageManager())
        return;

    // The framework's lock waits for the message thread without a limit. A watchdog ends the
    // wait after the timeout; the wait may also end early without the lock, so it is tried
    // again until either happens.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool timedOut = false;

    std::thread watchdog ([&]
    {
        std::unique_lock guard (mutex);

        if (! finished.wait_for (guard, std::chrono::milliseconds (timeoutMilliseconds), [&] { return done; }))
        {
            timedOut = true;
            lock.abort();
        }
    });

    for (;;)
    {
        locked = lock.tryEnter();

        const std::scoped_lock guard (mutex);

        if (locked || timedOut)
        {
            done = true;
            break;
        }
    }

    finished.notify_all();
    watchdog.join();
    holding = locked;
}

MessageThreadHold::~MessageThreadHold()
{
    if (locked)
        lock.exit();
}

} // namespace velloran
