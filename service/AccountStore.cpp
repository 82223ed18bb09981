/*
 * Keeps accounts, single-use secrets and marketing preferences in SQL tables, with queries run
 * inside database.read or database.write. A password sign-in takes what it needs in one read,
 * hashes outside the lock and then writes under a condition that is tested again, since the data
 * may have changed in between. Refresh tokens, sign-in links and authorisation codes arrive here
 * already hashed and share redeem, which reads and spends a row within one write. Callers pass the
 * current time in, in seconds, so no method here reads a clock.
 */
#include "service/AccountStore.h"

#include "service/Crypto.h"

#include <ctime>
#include <functional>

namespace vardel::service
{
namespace
{
    // Writes the seconds as UTC text: 0 becomes 1970-01-01T00:00:00Z. That is 20 characters with a
    // four-digit year, which fits the 32-byte buffer with its end mark.
    std::string isoTime (std::int64_t seconds)
    {
        const auto time = (std::time_t) seconds;
        std::tm parts {};
        // gmtime_r fills the local struct, where gmtime would use a buffer shared by all threads.
        gmtime_r (&time, &parts);
        char text[32];
        std::strftime (text, sizeof (text), "%Y-%m-%dT%H:%M:%SZ", &parts);
        return text;
    }

    // The column order is a contract with accountOf, which reads by position. The space at the end
    // lets a WHERE clause be appended directly.
    constexpr const char* accountColumns = "SELECT id, email, date_joined, external_id FROM accounts ";

    // Reads columns 0 to 3 as id, email, date and external id. A query that needs more has to add
    // its columns after these four, as signInWithPassword does with the hash at 4.
    Account accountOf (const Database::Statement& row)
    {
        return { row.integer (0), row.text (1), row.text (2), row.text (3) };
    }
}

AccountStore::AccountStore (Database& databaseToUse)
    : database (databaseToUse)
{
}

std::optional<Account> AccountStore::findById (std::int64_t id)
{
    return database.read ([&]() -> std::optional<Account>
    {
        auto row = database.prepare (std::string (accountColumns) + "WHERE id = ?");
        // Placeholders are counted from 1, while the result columns in accountOf are counted from
        // 0.
        row.bind (1, id);
        return row.step() ? std::optional (accountOf (row)) : std::nullopt;
    });
}

std::optional<Account> AccountStore::findByEmail (const std::string& email)
{
    return database.read ([&]() -> std::optional<Account>
    {
        // The address is compared as given; nothing here trims it or changes its case first.
        auto row = database.prepare (std::string (accountColumns) + "WHERE email = ?");
        row.bind (1, email);
        return row.step() ? std::optional (accountOf (row)) : std::nullopt;
    });
}

bool AccountStore::hasAnyAccount()
{
    return database.read ([&]
    {
        // EXISTS yields one row holding 0 or 1, so the table need not be counted.
        auto row = database.prepare ("SELECT EXISTS (SELECT 1 FROM accounts)");
        return row.step() && row.integer (0) != 0;
    });
}

// Makes an account only while the table is empty and returns nothing otherwise, even when the
// existing account has this very address. An empty passwordHash is allowed: it marks an account
// without a password, which signInWithPassword later fills in.
std::optional<Account> AccountStore::insertFirstAccount (const std::string& email, const std::string& passwordHash, std::int64_t now)
{
    // Checked again inside the write: two first sign-ins at once make one account.
    return database.write ([&]() -> std::optional<Account>
    {
        {
            // The inner block ends this statement's life before the insert is prepared.
            auto existing = database.prepare ("SELECT EXISTS (SELECT 1 FROM accounts)");
            if (existing.step() && existing.integer (0) != 0)
                return std::nullopt;
        }

        const auto externalId = crypto::randomToken().substr (0, 22);
        auto insert = database.prepare ("INSERT INTO accounts (email, password_hash, date_joined, external_id) VALUES (?, ?, ?, ?)");
        insert.bind (1, email).bind (2, passwordHash).bind (3, isoTime (now)).bind (4, externalId);
        insert.step();
        // The id has to be read inside the same write, before another insert can replace it. The
        // date is made from the same now as the stored one, so the returned account matches its
        // row.
        return Account { database.lastInsertId(), email, isoTime (now), externalId };
    });
}

// Four cases follow from one read. An account with a hash is verified; an account without one
// takes this password; an unknown address fails if there are other accounts; on an empty service
// it becomes the first account.
std::optional<Account> AccountStore::signInWithPassword (const std::string& email, const std::string& password, std::int64_t now)
{
    // Without this check an empty password could be stored as the first one of a new account or of
    // one made by a link.
    if (email.empty() || password.empty())
        return std::nullopt;

    // Carries the result of the read out of the lock, so that the slow hashing can work on copies.
    struct Found
    {
        std::optional<Account> account;
        std::string hash;
        // Tells an unknown address on a service in use from a service that has no accounts yet.
        bool any = false;
    };

    const auto found = database.read ([&]
    {
        Found result;
        auto row = database.prepare ("SELECT id, email, date_joined, external_id, password_hash FROM accounts WHERE email = ?");
        row.bind (1, email);
        if (row.step())
        {
            result.account = accountOf (row);
            result.hash = row.text (4);
        }
        auto any = database.prepare ("SELECT EXISTS (SELECT 1 FROM accounts)");
        result.any = any.step() && any.integer (0) != 0;
        return result;
    });

    // Hashing takes a while and much memory: never inside the database's lock.
    if (found.account && ! found.hash.empty())
        return crypto::verifyPassword (found.hash, password) ? found.account : std::nullopt;

    // Reached for an account without a password and for any unknown address. When other accounts
    // exist, the hash for an unknown address is dropped at the end, so that case still costs one
    // hashing.
    const auto hash = crypto::hashPassword (password);
    // An empty hash means that hashing failed. Stored, it would read as "no password yet" and let
    // a later sign-in choose one.
    if (hash.empty())
        return std::nullopt;

    if (found.account)
    {
        const bool set = database.write ([&]
        {
            // The condition on the empty hash repeats the earlier check inside the write. If two
            // sign-ins both saw no password, the first update changes one row and the second
            // changes none, so the second gets nothing and the first password stays.
            auto update = database.prepare ("UPDATE accounts SET password_hash = ? WHERE id = ? AND password_hash = ''");
            update.bind (1, hash).bind (2, found.account->id);
            update.step();
            return database.changes() == 1;
        });
        return set ? found.account : std::nullopt;
    }

    // The flag may be out of date by now; insertFirstAccount looks again inside its write.
    return found.any ? std::nullopt : insertFirstAccount (email, hash, now);
}

// Looks for the address first and creates second, so an existing account is returned unchanged. On
// a service with other accounts an unknown address falls through all three steps and gives
// nothing.
std::optional<Account> AccountStore::accountForLink (const std::string& email, std::int64_t now)
{
    if (auto account = findByEmail (email))
        return account;

    // The empty hash leaves the account without a password until its first password sign-in.
    if (auto created = insertFirstAccount (email, {}, now))
        return created;

    // Another sign-in made the first account in the meantime: it may be this address's.
    return findByEmail (email);
}

//==============================================================================
Redemption AccountStore::redeem (const char* table, const char* keyColumn, const std::string& hash, std::int64_t now,
                                 const char* columns, const std::function<void (Database::Statement&)>& readRow)
{
    return database.write ([&]
    {
        // The table and column names become part of the SQL text, so they must be fixed names from
        // the code, as in the three callers. The hash is bound as a value.
        const auto where = std::string (" FROM ") + table + " WHERE " + keyColumn + " = ?";
        std::int64_t expiresAt = 0, used = 0;
        {
            // The two fixed columns take positions 0 and 1, so the caller's own columns start at 2
            // in readRow.
            auto row = database.prepare (std::string ("SELECT expires_at, used, ") + columns + where);
            row.bind (1, hash);
            if (! row.step())
                return Redemption::unknown;

            expiresAt = row.integer (0);
            used = row.integer (1);
            // Runs before the checks below, so the caller's output is filled for a used or expired
            // secret too. Callers must go by the returned Redemption; for an unknown secret the
            // output stays untouched.
            readRow (row);
        }

        // Tested before the expiry: a secret that is both spent and out of date reports used.
        if (used != 0)
            return Redemption::used;

        // An expired secret is marked as well, so a first late attempt reports expired and a
        // second one reports used.
        auto mark = database.prepare (std::string ("UPDATE ") + table + " SET used = 1 WHERE " + keyColumn + " = ?");
        mark.bind (1, hash);
        mark.step();

        // The expiry second itself is too late: with expiresAt 100, now 99 is accepted and now 100
        // is expired.
        return now >= expiresAt ? Redemption::expired : Redemption::accepted;
    });
}

void AccountStore::storeRefreshToken (const std::string& tokenHash, std::int64_t userId, std::int64_t expiresAt)
{
    database.write ([&]
    {
        // The used column is left to the table's default; redeem treats the row as unspent while
        // that column reads 0.
        auto insert = database.prepare ("INSERT INTO refresh_tokens (token_hash, user_id, expires_at) VALUES (?, ?, ?)");
        insert.bind (1, tokenHash).bind (2, userId).bind (3, expiresAt);
        insert.step();
    });
}

Redemption AccountStore::redeemRefreshToken (const std::string& tokenHash, std::int64_t now, std::int64_t& userId)
{
    return redeem ("refresh_tokens", "token_hash", tokenHash, now, "user_id", [&] (Database::Statement& row) { userId = row.integer (2); });
}

void AccountStore::storeMagicLink (const std::string& tokenHash, const std::string& email, std::int64_t expiresAt)
{
    database.write ([&]
    {
        auto insert = database.prepare ("INSERT INTO magic_links (token_hash, email, expires_at) VALUES (?, ?, ?)");
        insert.bind (1, tokenHash).bind (2, email).bind (3, expiresAt);
        insert.step();
    });
}

Redemption AccountStore::redeemMagicLink (const std::string& tokenHash, std::int64_t now, std::string& email)
{
    return redeem ("magic_links", "token_hash", tokenHash, now, "email", [&] (Database::Statement& row) { email = row.text (2); });
}

void AccountStore::storeAuthorizationCode (const std::string& codeHash, const CodeGrant& grant, std::int64_t expiresAt)
{
    database.write ([&]
    {
        auto insert = database.prepare ("INSERT INTO authorization_codes (code_hash, user_id, challenge, redirect_uri, expires_at) VALUES (?, ?, ?, ?, ?)");
        insert.bind (1, codeHash).bind (2, grant.userId).bind (3, grant.challenge).bind (4, grant.redirectUri).bind (5, expiresAt);
        insert.step();
    });
}

Redemption AccountStore::redeemAuthorizationCode (const std::string& codeHash, std::int64_t now, CodeGrant& grant)
{
    // The three columns arrive as 2, 3 and 4 and fill CodeGrant in the order of its fields, so the
    // list and the struct must change together.
    return redeem ("authorization_codes", "code_hash", codeHash, now, "user_id, challenge, redirect_uri", [&] (Database::Statement& row)
    {
        grant = { row.integer (2), row.text (3), row.text (4) };
    });
}

//==============================================================================
void AccountStore::saveMarketingPreference (std::int64_t userId, bool accept, std::int64_t now)
{
    database.write ([&]
    {
        // Keeps one row for a user: a second save overwrites the first through excluded, the row
        // that could not be inserted. This relies on user_id being unique in the table.
        auto upsert = database.prepare ("INSERT INTO profiles (user_id, accept_marketing, updated_at) VALUES (?, ?, ?) "
                                        "ON CONFLICT (user_id) DO UPDATE SET accept_marketing = excluded.accept_marketing, updated_at = excluded.updated_at");
        upsert.bind (1, userId).bind (2, (std::int64_t) (accept ? 1 : 0)).bind (3, now);
        upsert.step();
    });
}

// Has three outcomes: true, false, or nothing when no choice was saved for this user, which
// callers should not mistake for a refusal.
std::optional<bool> AccountStore::marketingPreference (std::int64_t userId)
{
    return database.read ([&]() -> std::optional<bool>
    {
        auto row = database.prepare ("SELECT accept_marketing FROM profiles WHERE user_id = ?");
        row.bind (1, userId);
        return row.step() ? std::optional (row.integer (0) != 0) : std::nullopt;
    });
}
}
