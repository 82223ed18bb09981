#pragma once

#include "constants/HelpTextPair.h"

#include <map>

namespace vardel::onboarding
{
    /** Empties the list and fills it, grown once, with the identifiers of the pairs in their
        order and with their repetitions; returns the list. */
    juce::StringArray& initialiseHelpComponentNames (juce::StringArray& names, const std::vector<constants::HelpTextPair>& pairs);

    /** The pairs inserted in order; a repeated identifier keeps its first text. */
    std::map<juce::String, juce::String> buildHelpTextMap (const std::vector<constants::HelpTextPair>& pairs);

    /** Every identifier that has a help text, in catalogue order, with repetitions. */
    const juce::StringArray& helpComponentNames();

    /** Help text by identifier. Its keys are exactly the entries of helpComponentNames. */
    const std::map<juce::String, juce::String>& helpTextMap();

    /** The help text of a control, found by its exact, case-sensitive identifier; empty for an
        identifier without one. */
    juce::String getComponentHelpText (const juce::String& componentId);
}
