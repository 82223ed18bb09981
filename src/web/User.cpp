#include "web/User.h"

std::shared_ptr<User> User::getShared()
{
    static const auto user = std::make_shared<User>();
    return user;
}

bool User::isSignedIn() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return account.identity.isNotEmpty();
}

juce::String User::getUserEmail() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return account.email;
}

juce::String User::getDateJoined() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return account.dateJoined;
}

juce::String User::getExternalId() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return account.externalId;
}

User::Account User::getAccount() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return account;
}

void User::signIn (Account newAccount)
{
    const std::lock_guard<std::mutex> guard (lock);
    account = std::move (newAccount);
}

void User::signOut()
{
    const std::lock_guard<std::mutex> guard (lock);
    account = {};
}
