/*
 * Routes message boxes through one global pointer that scoped objects set and restore.
 */
#include "app/AlertSink.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vardel
{
namespace
{
    AlertSink* installedSink = nullptr;
}

void AlertSink::show (const juce::String& title, const juce::String& message)
{
    if (installedSink != nullptr)
        installedSink->showMessageBox (title, message);
    else
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, title, message);
}

AlertSink::ScopedSink::ScopedSink (AlertSink& sink)
    : previous (installedSink)
{
    installedSink = &sink;
}

AlertSink::ScopedSink::~ScopedSink()
{
    // Nested scopes must end in reverse order of creation, or this puts back a sink that may
    // already be gone.
    installedSink = previous;
}
}
