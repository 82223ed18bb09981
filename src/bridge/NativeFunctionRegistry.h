#pragma once

#include "bridge/NativeCompletion.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/** The native functions of one page, in registration order (the page lists them in that
    order). A handler runs on the message thread with the call's arguments by position and
    the call's completion, which it calls at most once: before returning (an immediate reply
    or acknowledgement), later on the message thread (a deferred reply), or never (no reply). */
class NativeFunctionRegistry
{
public:
    using Handler = std::function<void (const juce::Array<juce::var>& arguments, NativeCompletion completion)>;

    /** Adds a function; a name that is already registered keeps its place and gets the new handler. */
    void add (const juce::String& name, Handler handler);

    /** The handler of that name, or nullptr. */
    const Handler* find (const juce::String& name) const;

    juce::StringArray getNames() const;
    bool isEmpty() const noexcept { return functions.empty(); }

private:
    std::vector<std::pair<juce::String, Handler>> functions;
};
