#pragma once

#include "settings/SettingsLayout.h"

#include <functional>

class User;

/** "User Account": who is signed in, sign-out and the account page on the web site. */
class UserAccountSettings : public SettingsPane
{
public:
    /** The signed-in row: an avatar disc with the title's first letter before the texts. */
    class AccountRow : public SettingsRow
    {
    public:
        AccountRow();
        void paint (juce::Graphics&) override;
    };

    explicit UserAccountSettings (std::function<void()>& onLogOut);
    ~UserAccountSettings() override;

    /** Shows the user's e-mail when it has one; a null user changes nothing. */
    void updateFromUser (User* user);

    /** Opens the account page; the window binds it to the web client's browser opener. */
    std::function<bool (const juce::URL&)> openLink = [] (const juce::URL& url) { return url.launchInDefaultBrowser(); };

    const AccountRow& getAccountRow() const noexcept { return accountRow; }
    juce::TextButton& getLogOutButton() noexcept { return logOutButton; }
    juce::TextButton& getManageButton() noexcept { return manageButton; }
    const juce::URL& getAccountUrl() const noexcept { return accountUrl; }

private:
    std::function<void()>& onLogOut;
    juce::URL accountUrl;
    SettingsControlsLAF controlsLookAndFeel { 0 };

    SettingsSection accountSection;
    AccountRow accountRow;
    juce::TextButton logOutButton { "Log Out" };

    SettingsSection manageSection { "Account" };
    SettingsRow manageRow { "Manage account", "Your profile and subscription are managed on the Vardel Studio website." };
    juce::TextButton manageButton { "Manage Account" };
};
