#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>

namespace vardel
{
    /** A failure with a sentence for the user (what()) and the step that failed (context). */
    class ContextException : public std::runtime_error
    {
    public:
        ContextException (const juce::String& message, const juce::String& contextText)
            : std::runtime_error (message.toStdString()), context (contextText) {}

        const juce::String context;
    };

    /** Failures of the data-folder and asset services. */
    class AssetException : public ContextException
    {
    public:
        using ContextException::ContextException;
    };

    /** Failures of preset reading and writing, preset bundles and the init preset. */
    class PresetException : public ContextException
    {
    public:
        using ContextException::ContextException;
    };
}
