/*
 * Routes message boxes to a replaceable function kept in one static, or to a JUCE alert window
 * while that function is empty.
 */
#include "core/AlertSink.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vardel
{
namespace
{
    AlertSink::Function& currentSink()
    {
        static AlertSink::Function sink;
        return sink;
    }
}

void AlertSink::showMessageBoxAsync (const juce::String& title, const juce::String& message)
{
    if (const auto& sink = currentSink())
    {
        sink (title, message);
        return;
    }

    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, title, message);
}

// The replaced function is kept for the destructor, so nested scopes must end in reverse order.
AlertSink::Scoped::Scoped (Function sink)
    : previous (std::exchange (currentSink(), std::move (sink)))
{
}

AlertSink::Scoped::~Scoped()
{
    currentSink() = std::move (previous);
}
}
