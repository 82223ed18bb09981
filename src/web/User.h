#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>

/** The signed-in account that the web client shares with the rest of the program: a
    non-empty identity means signed in. Its fields are read and written under its own lock. */
class User
{
public:
    struct Account
    {
        juce::String identity;
        juce::String email;
        juce::String externalId;
        /** ISO 8601, as the web service gives it. */
        juce::String dateJoined;
    };

    /** The user of this process. */
    static std::shared_ptr<User> getShared();

    bool isSignedIn() const;
    juce::String getUserEmail() const;
    juce::String getDateJoined() const;
    juce::String getExternalId() const;
    Account getAccount() const;

    void signIn (Account account);
    void signOut();

private:
    mutable std::mutex lock;
    Account account;
};
