/*
 * Builds the account pane from two one-row sections and connects their buttons. The log-out button
 * calls the owner's function, while the manage button hands the account page's address, taken once
 * at construction, to openLink. Later user data reaches the pane through updateFromUser, which
 * changes only the row's title.
 */
#include "settings/UserAccountSettings.h"

#include "settings/SettingsAddresses.h"
#include "web/User.h"

UserAccountSettings::AccountRow::AccountRow() : SettingsRow ("Unknown", "Signed in")
{
    indent = 52;
}

void UserAccountSettings::AccountRow::paint (juce::Graphics& g)
{
    SettingsRow::paint (g);

    // Centred vertically by the row's height: in a row 60 high the disc starts at y = 10.
    const juce::Rectangle<float> disc (16.0f, (float) (getHeight() - 40) / 2.0f, 40.0f, 40.0f);
    g.setColour (juce::Colour (0xff376cf5));
    g.fillEllipse (disc);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (18.0f, juce::Font::bold));
    g.drawText (getTitle().substring (0, 1).toUpperCase(), disc, juce::Justification::centred, true);
}

UserAccountSettings::UserAccountSettings (std::function<void()>& logOut)
    : onLogOut (logOut), accountUrl (getAccountPageAddress())
{
    for (auto* button : { &logOutButton, &manageButton })
        button->setLookAndFeel (&controlsLookAndFeel);

    accountRow.setControl (&logOutButton, getSettingsButtonWidth (logOutButton), 32);
    manageRow.setControl (&manageButton, getSettingsButtonWidth (manageButton), 32);

    accountSection.addRow (accountRow);
    manageSection.addRow (manageRow);
    addSection (accountSection);
    addSection (manageSection);

    logOutButton.onClick = [this]
    {
        // The member refers to the owner's function object, so the click runs whatever it holds
        // then; that object must outlive the pane.
        if (onLogOut)
            onLogOut();
    };

    manageButton.onClick = [this]
    {
        if (openLink)
            openLink (accountUrl);
    };
}

UserAccountSettings::~UserAccountSettings()
{
    for (auto* button : { &logOutButton, &manageButton })
        button->setLookAndFeel (nullptr);
}

void UserAccountSettings::updateFromUser (User* user)
{
    if (user == nullptr)
        return;

    // An empty e-mail keeps the title shown before, "Unknown" at first. The disc's letter comes
    // from the same title.
    if (const auto email = user->getUserEmail(); email.isNotEmpty())
        accountRow.setTitle (email);
}
