#pragma once

#include <juce_core/juce_core.h>

namespace vardel
{
    /** The gesture tips' names, in the order the tips are tried. */
    const juce::StringArray& getQuickTipNames();

    /** Whether quick tips are switched on: true while the setting is absent. */
    bool isQuickTipsEnabled();

    /** Switches quick tips on or off; switching on marks every tip unseen, so each shows again. */
    void setQuickTipsEnabled (bool on);

    /** Whether the tip of that name was shown: false while its setting is absent. */
    bool hasSeenQuickTip (const juce::String& name);

    void setQuickTipSeen (const juce::String& name, bool seen);
}
