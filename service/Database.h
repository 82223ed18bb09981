#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

struct sqlite3;
struct sqlite3_stmt;

namespace vardel::service
{
    struct DatabaseError : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };

    /** The service's SQLite file: WAL with synchronous=FULL, so that a committed transaction
        survives the process being killed (and the machine losing power), and the schema brought
        up to date by numbered migration steps recorded in PRAGMA user_version.

        One connection shared by the server's threads: every use goes through write() or read(),
        which hold its lock for the whole transaction. */
    class Database
    {
    public:
        explicit Database (const std::filesystem::path& file);
        ~Database();

        Database (const Database&) = delete;
        Database& operator= (const Database&) = delete;

        /** A prepared statement, finalised when it goes. */
        class Statement
        {
        public:
            Statement (sqlite3* connection, std::string_view sql);
            ~Statement();

            Statement& bind (int index, std::int64_t value);
            Statement& bind (int index, std::string_view text);

            /** True while a row is there to read; false once done. Throws on an error. */
            bool step();
            std::int64_t integer (int column) const;
            std::string text (int column) const;

        private:
            sqlite3_stmt* statement = nullptr;
        };

        /** Runs the function inside BEGIN IMMEDIATE ... COMMIT (ROLLBACK when it throws). */
        template <typename Function>
        auto write (Function&& function) -> decltype (function())
        {
            const std::lock_guard<std::mutex> guard (lock);
            Transaction transaction (*this, "BEGIN IMMEDIATE");
            if constexpr (std::is_void_v<decltype (function())>)
            {
                function();
                transaction.commit();
            }
            else
            {
                auto result = function();
                transaction.commit();
                return result;
            }
        }

        /** Runs the function inside a read transaction. */
        template <typename Function>
        auto read (Function&& function) -> decltype (function())
        {
            const std::lock_guard<std::mutex> guard (lock);
            Transaction transaction (*this, "BEGIN");
            return function();
        }

        /** Only inside write() or read(). */
        Statement prepare (std::string_view sql);
        void execute (const char* sql);
        std::int64_t lastInsertId() const;
        int changes() const;

        int schemaVersion();
        static int latestSchemaVersion();

    private:
        class Transaction
        {
        public:
            Transaction (Database& owner, const char* begin);
            ~Transaction();
            void commit();

        private:
            Database& database;
            bool done = false;
        };

        void migrate();
        int currentVersion();

        sqlite3* connection = nullptr;
        std::mutex lock;
    };
}
