/*
 * Shows two combo boxes that edit settings held elsewhere through shared juce::Value objects. A
 * choice in a box writes a key to its value, and a change to a value from any side comes back
 * through valueChanged, which updates the box without a notification so that the two cannot
 * trigger each other in a loop. A third value decides whether the seasonal theme is listed.
 */
#include "settings/AppearanceSettings.h"

#include "core/ThemeTable.h"

namespace
{
    const juce::StringArray iconSizes { "compact", "large" };
}

AppearanceSettings::AppearanceSettings (const juce::Value& theme, const juce::Value& seasonalTheme, const juce::Value& presetIconSize)
    : selectorLookAndFeel (theme)
{
    for (auto* box : { &themeBox, &iconSizeBox })
        box->setLookAndFeel (&selectorLookAndFeel);

    themeRow.setControl (&themeBox, 160, 32);
    iconSizeRow.setControl (&iconSizeBox, 160, 32);
    section.addRow (themeRow);
    section.addRow (iconSizeRow);
    addSection (section);

    // referTo shares the caller's source, so assigning to these members changes the caller's
    // setting too.
    themeValue.referTo (theme);
    seasonalThemeValue.referTo (seasonalTheme);
    iconSizeValue.referTo (presetIconSize);
    for (auto* value : { &themeValue, &seasonalThemeValue, &iconSizeValue })
        value->addListener (this);

    refreshThemeList();

    iconSizeBox.addItem ("Compact", 1);
    iconSizeBox.addItem ("Large", 2);
    selectCurrentIconSize();

    themeBox.onChange = [this]
    {
        // Item ids are positions in this filtered list plus one, so id 3 means keys[2]. The keys
        // must be built by the same rule as in refreshThemeList.
        const auto keys = getAvailableThemeKeys();
        const auto item = themeBox.getSelectedId();
        if (item >= 1 && item <= keys.size())
            themeValue = keys[item - 1];
    };

    iconSizeBox.onChange = [this]
    {
        const auto item = iconSizeBox.getSelectedId();
        if (item == 1 || item == 2)
            iconSizeValue = iconSizes[item - 1];
    };
}

AppearanceSettings::~AppearanceSettings()
{
    for (auto* value : { &themeValue, &seasonalThemeValue, &iconSizeValue })
        value->removeListener (this);

    for (auto* box : { &themeBox, &iconSizeBox })
        box->setLookAndFeel (nullptr);
}

juce::StringArray AppearanceSettings::getAvailableThemeKeys() const
{
    juce::StringArray keys;
    const auto seasonalOffered = (bool) seasonalThemeValue.getValue();

    for (const auto& theme : getThemes())
        if (seasonalOffered || theme.key != "halloween")
            keys.add (theme.key);

    return keys;
}

void AppearanceSettings::refreshThemeList()
{
    themeBox.clear (juce::dontSendNotification);

    const auto keys = getAvailableThemeKeys();
    for (int i = 0; i < keys.size(); ++i)
        themeBox.addItem (getTheme (keys[i]).name, i + 1);

    selectCurrentTheme();
}

void AppearanceSettings::selectCurrentTheme()
{
    const auto i = getAvailableThemeKeys().indexOf (themeValue.toString());
    // A key that is not offered gives -1 and shows the first theme; index 2 gives id 3. The stored
    // value stays as it is.
    themeBox.setSelectedId (i < 1 ? 1 : i + 1, juce::dontSendNotification);
}

void AppearanceSettings::selectCurrentIconSize()
{
    auto i = iconSizes.indexOf (iconSizeValue.toString());
    // An unknown stored size is shown as "large", id 2, without being written back.
    if (i < 0)
        i = iconSizes.indexOf ("large");

    iconSizeBox.setSelectedId (i + 1, juce::dontSendNotification);
}

void AppearanceSettings::valueChanged (juce::Value& value)
{
    // Values are compared by source because the listener may be handed a different Value object
    // than the member.
    if (value.refersToSameSourceAs (themeValue))
        selectCurrentTheme();
    else if (value.refersToSameSourceAs (seasonalThemeValue))
        refreshThemeList();
    else if (value.refersToSameSourceAs (iconSizeValue))
        selectCurrentIconSize();
}
