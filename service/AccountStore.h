#pragma once

#include "service/Database.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vardel::service
{
    struct Account
    {
        std::int64_t id = 0;
        std::string email, dateJoined, externalId;
    };

    /** How a single-use secret (a refresh token, a sign-in link, an authorisation code) fared. */
    enum class Redemption { accepted, unknown, used, expired };

    /** The accounts and their single-use secrets. A secret is stored only as its SHA-256, so the
        database alone signs nobody in; every redemption marks it used in the same transaction
        that reads it. */
    class AccountStore
    {
    public:
        explicit AccountStore (Database& database);

        std::optional<Account> findById (std::int64_t id);
        std::optional<Account> findByEmail (const std::string& email);
        bool hasAnyAccount();

        /** The account of a password sign-in. The first sign-in on a service without accounts
            makes the account; an account made by a sign-in link takes its first password.
            Nothing for a wrong password or an unknown address. */
        std::optional<Account> signInWithPassword (const std::string& email, const std::string& password, std::int64_t now);

        /** The account of the address, made when the service has none yet. */
        std::optional<Account> accountForLink (const std::string& email, std::int64_t now);

        void storeRefreshToken (const std::string& tokenHash, std::int64_t userId, std::int64_t expiresAt);
        Redemption redeemRefreshToken (const std::string& tokenHash, std::int64_t now, std::int64_t& userId);

        void storeMagicLink (const std::string& tokenHash, const std::string& email, std::int64_t expiresAt);
        Redemption redeemMagicLink (const std::string& tokenHash, std::int64_t now, std::string& email);

        struct CodeGrant
        {
            std::int64_t userId = 0;
            std::string challenge, redirectUri;
        };
        void storeAuthorizationCode (const std::string& codeHash, const CodeGrant& grant, std::int64_t expiresAt);
        Redemption redeemAuthorizationCode (const std::string& codeHash, std::int64_t now, CodeGrant& grant);

        void saveMarketingPreference (std::int64_t userId, bool accept, std::int64_t now);
        std::optional<bool> marketingPreference (std::int64_t userId);

    private:
        std::optional<Account> insertFirstAccount (const std::string& email, const std::string& passwordHash, std::int64_t now);
        Redemption redeem (const char* table, const char* keyColumn, const std::string& hash, std::int64_t now,
                           const char* columns, const std::function<void (Database::Statement&)>& readRow);

        Database& database;
    };
}
