/*
 * Checks that the service's SQLite store sets up its schema, survives reopening and undoes failed
 * writes whole. Both tests go through the two helpers: rows are added inside a write call and
 * counted inside a read call. Each database lives in a temporary folder declared before it, so it
 * closes before the folder is deleted.
 */
#include "ServiceTestSupport.h"

#include "service/Database.h"

namespace vardel::service::test
{
namespace
{
    std::int64_t countAccounts (Database& database)
    {
        return database.read ([&]
        {
            auto row = database.prepare ("SELECT count (*) FROM accounts");
            // count (*) yields a row even for an empty table, so -1 can't be mistaken for a real
            // count.
            return row.step() ? row.integer (0) : -1;
        });
    }

    // Opens no transaction itself; callers run it inside database.write, which makes several
    // inserts succeed or fail together.
    void addAccount (Database& database, const std::string& email)
    {
        auto insert = database.prepare ("INSERT INTO accounts (email, date_joined, external_id) VALUES (?, 'now', 'x')");
        insert.bind (1, email);
        insert.step();
    }
}

TEST (ServiceDatabase, MigratesOnceAndKeepsWhatWasWritten)
{
    TemporaryFolder folder;
    const auto file = folder.path / "service.sqlite3";
    {
        Database database (file);
        EXPECT_EQ (database.schemaVersion(), Database::latestSchemaVersion());
        database.write ([&] { addAccount (database, "ann@example.com"); });
    }

    // The first Database went out of scope above, so this one sees just what reached the disk.
    Database reopened (file);
    EXPECT_EQ (reopened.schemaVersion(), Database::latestSchemaVersion());
    EXPECT_EQ (countAccounts (reopened), 1);
    EXPECT_EQ (modeOf (file), 0600u);

    const auto mode = reopened.read ([&]
    {
        auto row = reopened.prepare ("PRAGMA journal_mode");
        return row.step() ? row.text (0) : std::string();
    });
    EXPECT_EQ (mode, "wal");
}

TEST (ServiceDatabase, AWriteThatFailsLeavesNothingBehind)
{
    TemporaryFolder folder;
    Database database (folder.path / "service.sqlite3");

    EXPECT_THROW (database.write ([&]
    {
        addAccount (database, "ann@example.com");
        throw std::runtime_error ("failed half-way");
    }), std::runtime_error);
    EXPECT_EQ (countAccounts (database), 0);

    // A constraint that fails in the second statement undoes the first one too.
    EXPECT_THROW (database.write ([&]
    {
        addAccount (database, "bob@example.com");
        addAccount (database, "BOB@example.com");
    }), DatabaseError);
    EXPECT_EQ (countAccounts (database), 0);

    // A good write after two failed ones shows that neither left a transaction open.
    database.write ([&] { addAccount (database, "bob@example.com"); });
    EXPECT_EQ (countAccounts (database), 1);
}
}
