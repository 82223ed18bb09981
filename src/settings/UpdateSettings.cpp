/*
 * Checks for a newer program version and shows the outcome in one row, with a download button when
 * there is something to get. A refresh starts a check through the web manager, and the result
 * returns to the message thread in showCheckResult. The checking flag, set at the start and
 * cleared there, allows one check at a time.
 */
#include "settings/UpdateSettings.h"

#include "app/VersionChecker.h"
#include "core/DataFolders.h"
#include "web/WebManager.h"
#include "web/WebRequest.h"

namespace
{
    const char* describe (int result)
    {
        switch (result)
        {
            case UpdateSettings::upToDate:     return "You're using the latest version.";
            case UpdateSettings::newerVersion: return "A new version of Vardel Studio is available.";
            default:                           return "Unable to check. Check your internet connection or try again later.";
        }
    }
}

UpdateSettings::UpdateSettings (WebManager& webClient)
    : web (webClient),
      versionRow (juce::String ("Vardel Studio ") + JucePlugin_VersionString, "Checking for updates...")
{
    downloadButton.setLookAndFeel (&controlsLookAndFeel);
    versionRow.setControl (&downloadButton, getSettingsButtonWidth (downloadButton), 32);
    downloadButton.setVisible (false);
    section.addRow (versionRow);
    addSection (section);

    // The same installer the update window downloads.
    downloadButton.onClick = [this]
    {
        if (web.openInBrowser)
            web.openInBrowser (juce::URL (vsweb::serviceAddresses().windowsInstallerUrl));
    };
}

UpdateSettings::~UpdateSettings()
{
    // Detaches the button from the look-and-feel member before either of them is destroyed.
    downloadButton.setLookAndFeel (nullptr);
}

void UpdateSettings::refresh()
{
    // A definite answer is kept for the life of the page; only a failed check is tried again.
    if (! lastResult.has_value() || *lastResult == unableToCheck)
        checkForUpdate();
}

void UpdateSettings::checkForUpdate()
{
    if (checking)
        return;

    checking = true;

    if (downloadButton.isVisible())
    {
        downloadButton.setVisible (false);
        versionRow.refreshLayout();
    }

    versionRow.setDescription ("Checking for updates...");

    const auto versionUrl = juce::URL (vsweb::serviceAddresses().versionNumberFileUrl);
    const auto folder = getProductDataFolder().getFullPathName();
    juce::WeakReference<UpdateSettings> page (this);

    // The task works on copies and merely carries the weak reference, which is not resolved until
    // the message thread runs the inner callback.
    const auto accepted = web.runAsync ([page, versionUrl, folder]
    {
        vardel::VersionChecker checker (JucePlugin_VersionString, versionUrl, {}, folder);
        const auto result = checker.checkForUpdate();

        juce::MessageManager::callAsync ([page, result]
        {
            if (auto* alive = page.get())
                alive->showCheckResult (result);
        });
    });

    // A refused task will never report back, so the failure is shown here; otherwise checking
    // would stay true and block later checks.
    if (! accepted)
        showCheckResult (unableToCheck);
}

void UpdateSettings::showCheckResult (int result)
{
    checking = false;
    lastResult = result;

    const auto showButton = result == newerVersion;
    // The row is laid out again only when the button appears or disappears.
    if (downloadButton.isVisible() != showButton)
    {
        downloadButton.setVisible (showButton);
        versionRow.refreshLayout();
    }

    versionRow.setDescription (describe (result));
}
