/*
 * Runs the check for a damaged cookie store on real SQLite files in a temporary folder. A sound or
 * missing store is left alone; a damaged one is renamed with its journal to a dated name, and old
 * copies are pruned. Tests compare the folder's complete listing after a check, so a stray or lost
 * file shows up as well as a wrong result. The naming and pruning rules are also tested on plain
 * lists of names.
 */
#include "platform/gtk/cookie_store.h"

#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace torvanel::platform::gtk {
namespace {

namespace fs = std::filesystem;

class CookieStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, which
        // afterwards holds the folder's real name.
        std::string pattern = (fs::temp_directory_path() / "cookie-store-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        m_store = (m_folder / "cookies.sqlite").string();
    }
    void TearDown() override { fs::remove_all(m_folder); }

    void write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Expects no store at m_store. Each row holds 600 characters, since hex doubles the 300 random
    // bytes, so 100 rows already spread over many pages and leave room to damage one beyond the
    // header.
    void make_database(int rows) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(m_store.c_str(), &db), SQLITE_OK);
        sqlite3_exec(db, "CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, value TEXT)", nullptr,
                     nullptr, nullptr);
        // A single transaction spares a separate commit to disk for each row.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < rows; ++i) {
            sqlite3_exec(db, "INSERT INTO moz_cookies (value) VALUES (hex(randomblob(300)))",
                         nullptr, nullptr, nullptr);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    // Returns names of everything in the folder, journals included, so one comparison shows both
    // what was kept and what was removed.
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (auto& entry : fs::directory_iterator(m_folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    fs::path m_folder;
    std::string m_store;
};

TEST_F(CookieStoreTest, SoundStoresAreLeftAndDamagedOnesSetAsideWithTheirJournal) {
    // The second argument is the time that dates a damaged copy; zero serves where no copy is
    // expected.
    EXPECT_EQ(set_aside_if_damaged(m_store, 0), CookieStore::Missing);
    write(m_store, "");
    EXPECT_EQ(set_aside_if_damaged(m_store, 0), CookieStore::Sound) << "SQLite's empty database";
    fs::remove(m_store);
    make_database(100);
    EXPECT_EQ(set_aside_if_damaged(m_store, 0), CookieStore::Sound);
    EXPECT_EQ(entries(), (std::set<std::string>{"cookies.sqlite"})) << "the check wrote nothing";

    // Pages overwritten behind an intact header: only SQLite's own check sees it.
    {
        // Opening for both reading and writing keeps the existing content; writing alone would
        // empty the file first.
        std::fstream file(m_store, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(4096);
        file << std::string(3000, '\xa5');
    }
    std::time_t when = 1'700'000'000;
    EXPECT_EQ(set_aside_if_damaged(m_store, when), CookieStore::SetAside);
    auto copy = damaged_copy_name("cookies.sqlite", when);
    // The copy is the sole entry left: the store was moved, not duplicated, so a fresh one can be
    // created under the old name.
    EXPECT_EQ(entries(), (std::set<std::string>{copy}));

    // A journal left beside a damaged store goes with it, never into the fresh one.
    write(m_store, "not a database");
    write(m_store + "-journal", "its journal");
    EXPECT_EQ(set_aside_if_damaged(m_store, when), CookieStore::SetAside);
    // The time is the same as before, so the name is taken and the new copy gets -2. Its journal
    // takes the same new name with -journal at the end, which keeps the pair together.
    EXPECT_EQ(entries(), (std::set<std::string>{copy, copy + "-2", copy + "-2-journal"}));

    using namespace std::string_literals;
    // The s suffix keeps the zero byte and the text after it; a plain literal would end at that
    // byte when made into a string.
    for (const auto& bytes : {std::string(4096, '\0'), "SQLite format 2\0 and more"s}) {
        write(m_store, bytes);
        EXPECT_EQ(set_aside_if_damaged(m_store, when), CookieStore::SetAside) << bytes.size();
    }
    // Same second: each copy keeps a name of its own; the oldest beyond three go.
    EXPECT_EQ(entries(),
              (std::set<std::string>{copy + "-2", copy + "-2-journal", copy + "-3", copy + "-4"}));
}

TEST(DamagedCopies, NamesSortByAgeAndOnlyTheOldestBeyondTheKeptGo) {
    auto older = damaged_copy_name("cookies.sqlite", 1'700'000'000);
    // One day later than the other, 86,400 seconds, so the date in the name differs.
    auto newer = damaged_copy_name("cookies.sqlite", 1'700'086'400);
    EXPECT_TRUE(older.starts_with("cookies.sqlite.damaged-20"));
    // Plain text order must equal age order, because the names carry the time from year down to
    // second.
    EXPECT_LT(older, newer);
    std::vector<std::string> names{"cookies.sqlite",
                                   newer,
                                   "cookies.sqlite.damaged-2023-01-01-000000",
                                   "cookies.sqlite.damaged-2023-01-01-000000-journal",
                                   "other.damaged-2020-01-01-000000",
                                   older,
                                   "cookies.sqlite.damaged-2022-01-01-000000",
                                   "cookies.sqlite-journal"};
    // Four copies belong to this store: 2022, January 2023, older and newer. Keeping three drops
    // 2022. The store itself, the journals and the copy of another store do not count, and the
    // list need not arrive sorted.
    EXPECT_EQ(damaged_copies_beyond(names, "cookies.sqlite", 3),
              (std::vector<std::string>{"cookies.sqlite.damaged-2022-01-01-000000"}));
    EXPECT_EQ(damaged_copies_beyond(names, "cookies.sqlite", 4), std::vector<std::string>{});
}

// What the check costs at start, for a usual store and a heavy user's: printed, not asserted.
TEST_F(CookieStoreTest, CostOfTheCheck) {
    for (int rows : {100, 3000}) {
        make_database(rows);
        // Started after the database is built, so the time covers the check alone.
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(set_aside_if_damaged(m_store, 0), CookieStore::Sound);
        auto spent =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
        std::printf("checking a %ju-byte store took %.2f ms\n",
                    static_cast<std::uintmax_t>(fs::file_size(m_store)), spent.count());
        // Removed so that the next round builds a new store instead of adding rows to this one.
        fs::remove(m_store);
    }
}

}  // namespace
}  // namespace torvanel::platform::gtk
