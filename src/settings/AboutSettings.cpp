/*
 * Builds a page with one section of links and one of build details. The constructor gives each
 * fixed row its button and wires the clicks, and the build section holds just the copy row until
 * setBuildInformation receives a text. That method keeps the raw text for the clipboard and makes
 * new rows and value labels from it.
 */
#include "settings/AboutSettings.h"

#include "core/DataFolders.h"
#include "settings/SettingsAddresses.h"
#include "settings/SettingsHooks.h"

namespace
{
    void openDocumentationFolder (const juce::String& name)
    {
        const auto folder = getProductDataFolder().getChildFile ("Documentation").getChildFile (name);
        // With no such folder on disk the click does nothing.
        if (folder.isDirectory())
            getSettingsHooks().openFolder (folder);
    }
}

AboutSettings::AboutSettings()
{
    const std::pair<SettingsRow*, juce::TextButton*> attached[] = {
        { &manualRow, &manualButton }, { &licenceRow, &licenceButton }, { &websiteRow, &websiteButton }, { &copyRow, &copyButton }
    };

    for (auto [row, button] : attached)
    {
        button->setLookAndFeel (&controlsLookAndFeel);
        row->setControl (button, getSettingsButtonWidth (*button), 32);
    }

    resourcesSection.addRow (manualRow);
    resourcesSection.addRow (licenceRow);
    resourcesSection.addRow (websiteRow);
    buildSection.addRow (copyRow);
    addSection (resourcesSection);
    addSection (buildSection);

    setupButtonActions();
}

AboutSettings::~AboutSettings()
{
    for (auto* button : { &manualButton, &licenceButton, &websiteButton, &copyButton })
        button->setLookAndFeel (nullptr);
}

void AboutSettings::setupButtonActions()
{
    manualButton.onClick = [] { openDocumentationFolder ("Manual"); };
    licenceButton.onClick = [] { openDocumentationFolder ("EULA"); };
    websiteButton.onClick = [this]
    {
        if (openLink)
            openLink (getProductWebsiteAddress());
    };
    copyButton.onClick = [this] { juce::SystemClipboard::copyTextToClipboard (buildInformation); };
}

void AboutSettings::setBuildInformation (const juce::String& text)
{
    buildInformation = text;

    // The section lets go of its rows before buildRows destroys them, and the rows go before the
    // labels they hold as controls. The copy row is a member, so it is simply added again at the
    // top.
    buildSection.clearRows();
    buildSection.addRow (copyRow);
    buildRows.clear();
    valueLabels.clear();

    juce::StringArray lines;
    lines.addLines (text);

    for (const auto& line : lines)
    {
        const auto trimmed = line.trim();
        if (trimmed.isEmpty())
            continue;

        // The first ": " splits the line, so "Path: a: b" gives the key "Path" and the value "a:
        // b". A line without one becomes a row with no value.
        const auto separator = trimmed.indexOf (": ");
        auto row = std::make_unique<SettingsRow> (separator < 0 ? trimmed : trimmed.substring (0, separator).trim());

        if (separator >= 0)
        {
            auto label = std::make_unique<juce::Label> (juce::String(), trimmed.substring (separator + 2).trim());
            const juce::Font font (16.0f);
            label->setFont (font);
            label->setColour (juce::Label::textColourId, juce::Colour (0xffbdc0c3));
            label->setJustificationType (juce::Justification::centredRight);
            label->setBorderSize ({});
            label->setMinimumHorizontalScale (1.0f);

            // The extra pixel makes up for rounding down: 100.4 gives 101. A text 400 wide is held
            // to widestValue, 320.
            const auto textWidth = juce::roundToInt (font.getStringWidthFloat (label->getText()));
            row->setControl (label.get(), juce::jmin (textWidth + 1, widestValue), juce::roundToInt (font.getHeight()));
            valueLabels.push_back (std::move (label));
        }

        buildSection.addRow (*row);
        buildRows.push_back (std::move (row));
    }

    updateLayout();
}
