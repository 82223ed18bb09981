/*
 * Reports a request for a missing panel as a logic error.
 */
#include "modules/MissingPanel.h"

#include <stdexcept>

namespace vardel
{
void throwMissingPanel (const juce::String& type)
{
    throw std::logic_error ((type + " has no panel yet").toStdString());
}
}
