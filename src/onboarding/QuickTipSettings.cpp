/*
 * Keeps the quick-tip switch and one seen flag per tip name in SettingsStore. Nothing is cached
 * here, so each query reads the store again.
 */
#include "onboarding/QuickTipSettings.h"

#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"

namespace vardel
{
namespace
{
    juce::Identifier seenKey (const juce::String& name)
    {
        return juce::String (settings_keys::quick_tip_seen_prefix) + name;
    }
}

const juce::StringArray& getQuickTipNames()
{
    static const juce::StringArray names { "Footsteps", "Whoosh", "Cloth", "Ambiences" };
    return names;
}

bool isQuickTipsEnabled()
{
    const auto value = SettingsStore::getInstance().getValue (settings_keys::quick_tips_enabled);
    // A void value means the setting is absent and counts as on; the cast alone would give false.
    return value.isVoid() || static_cast<bool> (value);
}

void setQuickTipsEnabled (bool on)
{
    auto& store = SettingsStore::getInstance();
    store.setValue (settings_keys::quick_tips_enabled, on);

    // Only names in getQuickTipNames() are reset, so a new tip must be listed there.
    if (on)
        for (const auto& name : getQuickTipNames())
            store.setValue (seenKey (name), false);
}

bool hasSeenQuickTip (const juce::String& name)
{
    // An absent setting is a void value, which casts to false, so the tip counts as unseen.
    return static_cast<bool> (SettingsStore::getInstance().getValue (seenKey (name)));
}

void setQuickTipSeen (const juce::String& name, bool seen)
{
    SettingsStore::getInstance().setValue (seenKey (name), seen);
}
}
