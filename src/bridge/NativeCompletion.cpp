/*
 * Hands one result to a delivery function at most once; copies work on the same State, whose
 * atomic flag decides which call wins and whose destructor reports a completion that was never
 * used.
 */
#include "bridge/NativeCompletion.h"

#include <juce_events/juce_events.h>

#include <atomic>

struct NativeCompletion::State
{
    Delivery delivery;
    std::function<void()> onDropped;
    std::atomic<bool> completed { false };

    ~State()
    {
        if (! completed.load() && onDropped)
            onDropped();
    }
};

NativeCompletion::NativeCompletion (Delivery delivery, std::function<void()> onDropped)
    : state (std::make_shared<State>())
{
    state->delivery = std::move (delivery);
    state->onDropped = std::move (onDropped);
}

void NativeCompletion::operator() (const juce::var& value) const
{
    if (state == nullptr)
        return;

    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && ! juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        // The posted lambda holds its own reference, so the state outlives the caller's copy while
        // the message waits.
        juce::MessageManager::callAsync ([s = state, value] { deliver (s, value); });
        return;
    }

    deliver (state, value);
}

void NativeCompletion::deliver (const std::shared_ptr<State>& s, const juce::var& value)
{
    // Setting the flag and reading its old value are one step, so of two racing calls just one
    // sees false.
    if (s->completed.exchange (true))
        return;

    if (s->delivery)
        s->delivery (value);
}

bool NativeCompletion::hasCompleted() const noexcept
{
    return state != nullptr && state->completed.load();
}
