/*
 * Decides which theme key is current and keeps the settings, the shared theme value and the
 * look-and-feel in step with it. At start-up the stored key is read and then checked against the
 * seasonal rule; later changes are stored, applied and reported by the owner of the value. The key
 * used before the seasonal theme is remembered separately, so there is something to return to.
 * Each date decision goes through now(), which a ScopedClock can replace.
 */
#include "app/ThemeSelection.h"

#include "core/Analytics.h"
#include "core/SettingsStore.h"
#include "constants/ThemeCatalogue.h"
#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"

namespace theme_selection
{
namespace
{
    constexpr int changedThemeEvent = 62;

    // An empty function stands for the system clock. Being a local static, it is ready whenever it
    // is first called, even during static initialisation.
    std::function<juce::int64()>& clock()
    {
        static std::function<juce::int64()> current;
        return current;
    }

    const vardel::constants::ThemeCatalogue& keys()
    {
        return vardel::constants::themeCatalogue();
    }

    int currentLocalYear()
    {
        return juce::Time (now()).getYear();
    }
}

juce::int64 now()
{
    return clock() ? clock()() : juce::Time::currentTimeMillis();
}

// The earlier clock is kept and put back by the destructor, so nested replacements work as long as
// they end in reverse order.
ScopedClock::ScopedClock (std::function<juce::int64()> replacement)
    : previous (std::exchange (clock(), std::move (replacement)))
{
}

ScopedClock::~ScopedClock()
{
    clock() = std::move (previous);
}

juce::String readStartupTheme (SettingsStore& settings)
{
    const auto stored = settings.getValue (keys().themeKey).toString();
    const juce::String key = stored == "dark" ? keys().themeClassic : stored;

    // Written back just when the old name was translated. An empty setting stays empty, and the
    // default is merely returned.
    if (key != stored)
        settings.setValue (keys().themeKey, key);

    return key.isEmpty() ? keys().themeDarker : key;
}

void checkSeasonalTheme (juce::Value& themeValue, juce::Value& seasonalUnlocked, SettingsStore& settings)
{
    // Both conditions are needed: an unlock recorded in 2023 does not count in the period of 2024,
    // because the stored year then differs from the local year.
    const bool unlockedNow = isSeasonalPeriod (now())
                          && (int) settings.getValue (keys().halloweenUnlockedYearKey) == currentLocalYear();
    seasonalUnlocked = unlockedNow;

    const auto current = themeValue.toString();
    const auto before = settings.getValue (keys().themeBeforeHalloweenKey).toString();
    auto next = current;

    // A remembered key that is itself the seasonal one would lead straight back to the locked
    // theme, so it counts as missing.
    if (current == keys().themeHalloween && ! unlockedNow)
        next = (before.isEmpty() || before == keys().themeHalloween) ? keys().themeDarker : before;

    if (next != current)
    {
        // Stored here as well, because at start-up the processor is not yet listening to the value
        // and would not store the change.
        settings.setValue (keys().themeKey, next);
        themeValue = next;
    }
}

bool unlockSeasonalTheme (juce::Value& themeValue, juce::Value& seasonalUnlocked, SettingsStore& settings)
{
    if (! isSeasonalPeriod (now()))
        return false;

    settings.setValue (keys().halloweenUnlockedYearKey, currentLocalYear());

    const auto current = themeValue.toString();
    // A second unlock while the seasonal theme is active must not overwrite the remembered theme
    // with the seasonal one.
    if (current != keys().themeHalloween)
        settings.setValue (keys().themeBeforeHalloweenKey, current);

    seasonalUnlocked = true;
    // The theme key itself is not stored here; that happens when the owner of the value hears of
    // the change.
    themeValue = keys().themeHalloween;
    return true;
}

void setAnalyticsTheme (const Theme& theme)
{
    setAnalyticsThemeProperty (theme.name);
}

void storeChangedTheme (const juce::String& key, SettingsStore& settings)
{
    settings.setValue (keys().themeKey, key);

    if (key != keys().themeHalloween)
        settings.setValue (keys().themeBeforeHalloweenKey, key);
}

void reportChangedTheme (const Theme& theme)
{
    setAnalyticsTheme (theme);

    juce::StringPairArray properties;
    properties.set (keys().themeAnalyticsProperty, theme.name);
    logAnalyticsEvent (changedThemeEvent, properties);
}

void setDefaultLookAndFeel (juce::LookAndFeel* lookAndFeel)
{
    std::unique_ptr<juce::MessageManagerLock> lock;
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    // The lock is taken just when a message thread exists and this thread neither is it nor
    // already holds it. It lasts until the function returns, so it covers the change of default.
    if (messageManager != nullptr && ! messageManager->isThisTheMessageThread() && ! messageManager->currentThreadHasLockedMessageManager())
        lock = std::make_unique<juce::MessageManagerLock>();

    juce::Desktop::getInstance().setDefaultLookAndFeel (lookAndFeel);
}

void applyTheme (const juce::String& key, const std::shared_ptr<VardelStudio_LookAndFeel>& lookAndFeel)
{
    if (lookAndFeel == nullptr)
        return;

    // Table records live as long as the process, so the posted call may refer to them.
    const auto& colours = getTheme (key).colours;

    if (juce::MessageManager::existsAndIsCurrentThread())
        lookAndFeel->setTheme (colours);
    else
        juce::MessageManager::callAsync ([lookAndFeel, &colours] { lookAndFeel->setTheme (colours); });
}
}
