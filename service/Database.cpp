#include "service/Database.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vardel::service
{
namespace
{
    // Entries must stay in rising order of version: migrate runs them as listed, and
    // latestSchemaVersion takes the last.
    struct Migration
    {
        int version;
        const char* sql;
    };

    // Each step runs once, in its own transaction with the user_version it reaches.
    const Migration migrations[] = {
        { 1, R"(
            CREATE TABLE accounts (
                id INTEGER PRIMARY KEY,
                email TEXT NOT NULL UNIQUE COLLATE NOCASE,
                password_hash TEXT NOT NULL DEFAULT '',
                date_joined TEXT NOT NULL,
                external_id TEXT NOT NULL);
            CREATE TABLE profiles (
                user_id INTEGER PRIMARY KEY REFERENCES accounts (id),
                accept_marketing INTEGER NOT NULL,
                updated_at INTEGER NOT NULL);
            CREATE TABLE refresh_tokens (
                token_hash TEXT PRIMARY KEY,
                user_id INTEGER NOT NULL REFERENCES accounts (id),
                expires_at INTEGER NOT NULL,
                used INTEGER NOT NULL DEFAULT 0);
            CREATE TABLE magic_links (
                token_hash TEXT PRIMARY KEY,
                email TEXT NOT NULL,
                expires_at INTEGER NOT NULL,
                used INTEGER NOT NULL DEFAULT 0);
            CREATE TABLE authorization_codes (
                code_hash TEXT PRIMARY KEY,
                user_id INTEGER NOT NULL REFERENCES accounts (id),
                challenge TEXT NOT NULL,
                redirect_uri TEXT NOT NULL,
                expires_at INTEGER NOT NULL,
                used INTEGER NOT NULL DEFAULT 0);
            CREATE TABLE analytics_events (
                id INTEGER PRIMARY KEY,
                kind TEXT NOT NULL,
                source TEXT NOT NULL,
                name TEXT NOT NULL,
                body TEXT NOT NULL,
                received_at INTEGER NOT NULL);
            CREATE TABLE error_reports (
                id INTEGER PRIMARY KEY,
                project TEXT NOT NULL,
                body BLOB NOT NULL,
                received_at INTEGER NOT NULL);
        )" },
    };

    // Row and done are the normal results of a step, so they pass along with OK. The text is the
    // connection's latest error and has to be read before another call replaces it.
    void check (sqlite3* connection, int result, const char* what)
    {
        if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW)
            throw DatabaseError (std::string (what) + ": " + (connection != nullptr ? sqlite3_errmsg (connection) : sqlite3_errstr (result)));
    }
}

//==============================================================================
Database::Statement::Statement (sqlite3* connection, std::string_view sql)
{
    // The length is passed, so the text needs no closing zero. Only its first statement is
    // compiled; a script of several goes through execute.
    check (connection, sqlite3_prepare_v2 (connection, sql.data(), (int) sql.size(), &statement, nullptr), "prepare");
}

Database::Statement::~Statement()
{
    sqlite3_finalize (statement);
}

// Parameters count from 1, while the columns read below count from 0. Returning the statement lets
// binds be chained.
Database::Statement& Database::Statement::bind (int index, std::int64_t value)
{
    check (sqlite3_db_handle (statement), sqlite3_bind_int64 (statement, index, value), "bind");
    return *this;
}

Database::Statement& Database::Statement::bind (int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's text may go away before the
    // step.
    check (sqlite3_db_handle (statement), sqlite3_bind_text (statement, index, text.data(), (int) text.size(), SQLITE_TRANSIENT), "bind");
    return *this;
}

// True while there is a row to read, false once the statement has finished.
bool Database::Statement::step()
{
    const auto result = sqlite3_step (statement);
    check (sqlite3_db_handle (statement), result, "step");
    return result == SQLITE_ROW;
}

std::int64_t Database::Statement::integer (int column) const
{
    return sqlite3_column_int64 (statement, column);
}

std::string Database::Statement::text (int column) const
{
    // The text is asked for before its size, because this call may convert the value and the size
    // must be that of the converted text. NULL reads as empty.
    const auto* bytes = sqlite3_column_text (statement, column);
    return bytes != nullptr ? std::string (reinterpret_cast<const char*> (bytes), (std::size_t) sqlite3_column_bytes (statement, column))
                            : std::string();
}

//==============================================================================
Database::Transaction::Transaction (Database& owner, const char* begin)
    : database (owner)
{
    // If this throws, the destructor does not run, so no rollback is sent for a transaction that
    // never began.
    database.execute (begin);
}

Database::Transaction::~Transaction()
{
    // Goes to SQLite directly and ignores the result: execute could throw, and an exception
    // leaving a destructor ends the program.
    if (! done)
        sqlite3_exec (database.connection, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Database::Transaction::commit()
{
    database.execute ("COMMIT");
    // Set only after COMMIT succeeded, so a failed commit is still rolled back.
    done = true;
}

//==============================================================================
Database::Database (const std::filesystem::path& file)
{
    // Made 0600 before SQLite opens it: the -wal and -shm files take the database's mode.
    if (const auto made = ::open (file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); made >= 0)
    {
        ::fchmod (made, 0600);
        ::close (made);
    }

    // FULLMUTEX makes SQLite serialise calls, so threads may share the connection.
    const auto opened = sqlite3_open_v2 (file.c_str(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);

    if (opened != SQLITE_OK)
    {
        // The message belongs to the connection, so it is copied before the close. SQLite usually
        // gives a handle even when opening fails, and that has to be closed too.
        const std::string message = connection != nullptr ? sqlite3_errmsg (connection) : sqlite3_errstr (opened);
        sqlite3_close (connection);
        throw DatabaseError ("cannot open " + file.string() + ": " + message);
    }

    // Waits up to 5 seconds for another connection's lock. Set first, so that the statements below
    // wait as well.
    sqlite3_busy_timeout (connection, 5000);
    execute ("PRAGMA journal_mode=WAL");
    // In WAL mode, FULL syncs the log at each commit, so a committed transaction survives a power
    // cut.
    execute ("PRAGMA synchronous=FULL");
    // SQLite keeps this setting per connection and ignores a change inside a transaction, so it is
    // set on each open and before migrate.
    execute ("PRAGMA foreign_keys=ON");
    migrate();
}

Database::~Database()
{
    // sqlite3_close refuses while a prepared statement is still open.
    sqlite3_close (connection);
}

Database::Statement Database::prepare (std::string_view sql)
{
    return Statement (connection, sql);
}

// Runs all the statements in the text, which the migration scripts need, and discards rows.
void Database::execute (const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec (connection, sql, nullptr, nullptr, &error) != SQLITE_OK)
    {
        // SQLite allocated the message, so it is copied and then freed before the throw.
        const std::string message = error != nullptr ? error : "unknown error";
        sqlite3_free (error);
        throw DatabaseError (message);
    }
}

// Belongs to the connection, not to a statement: a later insert replaces it, so read it right
// after the one it is for.
std::int64_t Database::lastInsertId() const
{
    return sqlite3_last_insert_rowid (connection);
}

int Database::changes() const
{
    return sqlite3_changes (connection);
}

int Database::schemaVersion()
{
    return read ([this] { return currentVersion(); });
}

// A new database reports 0, below every migration. migrate calls this directly because it is
// already inside a write.
int Database::currentVersion()
{
    auto statement = prepare ("PRAGMA user_version");
    return statement.step() ? (int) statement.integer (0) : 0;
}

int Database::latestSchemaVersion()
{
    return std::end (migrations)[-1].version;
}

void Database::migrate()
{
    for (const auto& migration : migrations)
    {
        write ([&]
        {
            // Version and tables are checked and changed in the same write. A new file goes from 0
            // to 1; on the next start 1 >= 1 and the step is skipped.
            if (currentVersion() >= migration.version)
                return;

            execute (migration.sql);
            execute (("PRAGMA user_version=" + std::to_string (migration.version)).c_str());
        });
    }
}
}
