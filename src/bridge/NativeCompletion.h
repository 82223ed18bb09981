#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** The completion of one native function call: it settles the page's promise with the value
    it is given. Copies share one state, so that a handler may move or copy it into a posted
    message or a job; the first call delivers and every later one is ignored. Calls made on
    another thread are carried over to the message thread first. When the last copy goes
    without having been called, the page gets no reply (its promise never settles) and the
    drop callback runs, on the thread that let go of it. */
class NativeCompletion
{
public:
    using Delivery = std::function<void (const juce::var& value)>;

    NativeCompletion() = default;
    explicit NativeCompletion (Delivery delivery, std::function<void()> onDropped = {});

    /** Settles the call; juce::var::undefined() settles it with the undefined value. */
    void operator() (const juce::var& value) const;

    bool hasCompleted() const noexcept;
    explicit operator bool() const noexcept { return state != nullptr; }

private:
    struct State;
    std::shared_ptr<State> state;

    static void deliver (const std::shared_ptr<State>&, const juce::var&);
};
