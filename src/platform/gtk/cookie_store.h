// Sets a damaged cookie store aside before the engine opens it, so that the engine starts a
// fresh one instead of failing on it at every start. Main thread, at start, before the engine
// has the file.
#pragma once

#include <array>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace torvanel::platform::gtk {

enum class CookieStore {
    Missing,    // nothing there yet: the engine makes it
    Sound,      // an SQLite database that passes SQLite's quick check (or an empty file)
    SetAside,   // damaged, renamed "<name>.damaged-<date>"; the engine starts a fresh one
    Unchecked,  // could not be judged (locked, a journal to replay, unreadable): left alone
};

// The files SQLite keeps beside a database ("cookies.sqlite-wal"...).
inline constexpr std::array<std::string_view, 3> journal_suffixes{"-journal", "-wal", "-shm"};

// How many damaged copies are kept, the newest.
inline constexpr std::size_t damaged_copies_kept = 3;

// Checks the store at |path| and sets it aside, with its journal files, when it is damaged,
// removing the oldest copies beyond the ones kept. Says on stderr what it did. |now| names
// the copy.
CookieStore set_aside_if_damaged(const std::string& path, std::time_t now);

// "<name>.damaged-YYYY-MM-DD-HHMMSS" in local time: copies sort by age.
[[nodiscard]] std::string damaged_copy_name(std::string_view name, std::time_t when);

// Of the folder's entries |names|, the damaged copies of |name| to remove so that only the
// |keep| newest are left, oldest first.
[[nodiscard]] std::vector<std::string> damaged_copies_beyond(std::vector<std::string> names,
                                                             std::string_view name,
                                                             std::size_t keep);

}  // namespace torvanel::platform::gtk
