/*
 * Judges the store in steps of rising cost: file type, header bytes, then SQLite's own check. Only
 * a verdict of damage leads to a rename; doubt at any step leaves the file where it is. After the
 * store itself has moved, its journals follow under the copy's name, and then the oldest copies
 * are removed. The marker in the file name is the only record of what is a copy, so naming and
 * pruning have to agree on it.
 */
#include "platform/gtk/cookie_store.h"

#include <dirent.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "util/log.h"

namespace torvanel::platform::gtk {
namespace {

// Both builds the names of copies and recognises them later; copies named with another marker
// would no longer be pruned.
constexpr std::string_view copy_marker = ".damaged-";

enum class Verdict { Sound, Damaged, Unknown };

// Every SQLite database begins with these 16 bytes.
constexpr char sqlite_header[] = "SQLite format 3";

// The array's size includes the closing zero byte, which is part of the header, so 16 bytes are
// compared. A file of 1 to 15 bytes cannot match and counts as damaged.
Verdict read_header(const std::string& path, off_t size) {
    if (size == 0) {
        return Verdict::Sound;  // SQLite's own empty database
    }
    FILE* file = std::fopen(path.c_str(), "rbe");
    if (file == nullptr) {
        return Verdict::Unknown;
    }
    std::array<char, sizeof(sqlite_header)> head{};
    auto got = std::fread(head.data(), 1, head.size(), file);
    std::fclose(file);
    return got == head.size() && std::memcmp(head.data(), sqlite_header, head.size()) == 0
               ? Verdict::Sound
               : Verdict::Damaged;
}

Verdict from_code(int code) {
    // The low byte is the primary code, so extended codes fall in with their family: 267
    // (SQLITE_CORRUPT_VTAB) & 0xff is 11, SQLITE_CORRUPT.
    switch (code & 0xff) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return Verdict::Damaged;
        default:
            // Busy, locked, a hot journal a reader may not replay, an I/O error: not proof of
            // damage, so the engine gets the file as it is.
            return Verdict::Unknown;
    }
}

// Read-only, so the check itself changes nothing; quick_check reads every page once but skips
// the index cross-checks of integrity_check.
Verdict quick_check(const std::string& path) {
    sqlite3* db = nullptr;
    int code = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    Verdict verdict = Verdict::Unknown;
    if (code == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        code = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr);
        if (code == SQLITE_OK) {
            code = sqlite3_step(statement);
            if (code == SQLITE_ROW) {
                const auto* first = sqlite3_column_text(statement, 0);
                bool ok = first != nullptr &&
                          std::strcmp(reinterpret_cast<const char*>(first), "ok") == 0;
                // A sound database answers with the single row "ok"; otherwise the rows describe
                // problems. The second step confirms that nothing follows the first row.
                verdict = ok && sqlite3_step(statement) == SQLITE_DONE ? Verdict::Sound
                                                                       : Verdict::Damaged;
            } else {
                verdict = from_code(code);
            }
        } else {
            verdict = from_code(code);
        }
        // Must come before the close: sqlite3_close refuses a connection that still has an open
        // statement.
        sqlite3_finalize(statement);
    } else {
        verdict = from_code(code);
    }
    // Runs after a failed open too, as SQLite usually hands back a handle even then; closing null
    // does nothing.
    sqlite3_close(db);
    return verdict;
}

std::string folder_of(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (auto* entry = readdir(dir)) {
            names.emplace_back(entry->d_name);
        }
        closedir(dir);
    }
    return names;
}

// Journals of a copy are left out, so that a copy with its "-wal" and "-shm" counts once against
// the number kept.
bool is_damaged_copy(std::string_view entry, std::string_view name) {
    return entry.size() > name.size() + copy_marker.size() && entry.starts_with(name) &&
           entry.substr(name.size(), copy_marker.size()) == copy_marker &&
           std::none_of(journal_suffixes.begin(), journal_suffixes.end(),
                        [&](std::string_view suffix) { return entry.ends_with(suffix); });
}

}  // namespace

std::string damaged_copy_name(std::string_view name, std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    std::array<char, 32> date{};
    std::strftime(date.data(), date.size(), "%Y-%m-%d-%H%M%S", &local);
    return std::string(name) + std::string(copy_marker) + date.data();
}

std::vector<std::string> damaged_copies_beyond(std::vector<std::string> names,
                                               std::string_view name, std::size_t keep) {
    std::erase_if(names, [&](const std::string& entry) { return !is_damaged_copy(entry, name); });
    // The date runs from year to second in fixed width, so sorting by text puts older dates first.
    // With five copies and |keep| 3, the first two are returned.
    std::sort(names.begin(), names.end());
    if (names.size() <= keep) {
        return {};
    }
    names.resize(names.size() - keep);
    return names;
}

CookieStore set_aside_if_damaged(const std::string& path, std::time_t now) {
    struct stat info {};
    // lstat does not follow a symbolic link, so a linked store fails the regular-file test below
    // and is left unchecked; a rename would move the link, not the database.
    if (lstat(path.c_str(), &info) != 0) {
        return errno == ENOENT ? CookieStore::Missing : CookieStore::Unchecked;
    }
    if (!S_ISREG(info.st_mode)) {
        return CookieStore::Unchecked;
    }
    auto verdict = read_header(path, info.st_size);
    // An empty file is already judged sound and skips the full read.
    if (verdict == Verdict::Sound && info.st_size > 0) {
        verdict = quick_check(path);
    }
    if (verdict != Verdict::Damaged) {
        return verdict == Verdict::Sound ? CookieStore::Sound : CookieStore::Unchecked;
    }

    auto folder = folder_of(path);
    auto name = base_of(path);
    // rename replaces an existing target without asking, so a free name is sought first: the plain
    // one, then "-2", "-3" and on.
    auto copy = damaged_copy_name(name, now);
    // Two in the same second keep both.
    for (int n = 2; access((folder + "/" + copy).c_str(), F_OK) == 0; ++n) {
        copy = damaged_copy_name(name, now) + "-" + std::to_string(n);
    }
    // The store moves before its journals, so a failure here leaves the whole set together under
    // its old names.
    if (std::rename(path.c_str(), (folder + "/" + copy).c_str()) != 0) {
        log_line("the cookie store %s is damaged and cannot be set aside: %s", path.c_str(),
                 std::strerror(errno));
        return CookieStore::Unchecked;
    }
    // A journal left for the damaged store must not be played into the fresh one.
    for (auto suffix : journal_suffixes) {
        // "cookies.sqlite-wal" gets the copy's name plus "-wal", the name SQLite looks for beside
        // that copy.
        auto journal = path + std::string(suffix);
        if (access(journal.c_str(), F_OK) == 0) {
            std::rename(journal.c_str(), (folder + "/" + copy + std::string(suffix)).c_str());
        }
    }
    log_line(
        "the cookie store %s was damaged; set aside as %s, starting a fresh one "
        "(sites will ask to log in again)",
        path.c_str(), copy.c_str());
    // The new copy is already in the folder and counts among those kept.
    for (auto& old : damaged_copies_beyond(entries(folder), name, damaged_copies_kept)) {
        auto old_path = folder + "/" + old;
        std::remove(old_path.c_str());
        // The list names only the copies themselves, so their journals are removed here; a missing
        // one does no harm.
        for (auto suffix : journal_suffixes) {
            std::remove((old_path + std::string(suffix)).c_str());
        }
    }
    return CookieStore::SetAside;
}

}  // namespace torvanel::platform::gtk
