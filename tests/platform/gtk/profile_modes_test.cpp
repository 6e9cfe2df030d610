/*
 * Tests the two functions that take group and other permissions off profile files and folders.
 * Each case makes an entry in a temporary folder, gives it a known mode with chmod so that the
 * umask does not matter, calls the function and compares both its answer and the mode on disk.
 * Tightened::Yes is expected only when bits were really removed.
 */
#include "platform/gtk/profile_modes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace torvanel::platform::gtk {
namespace {

namespace fs = std::filesystem;

// lstat reads the entry itself rather than a link's target, and the mask 07777 drops the file type
// bits, so a regular file with st_mode 0100600 gives 0600.
mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class ProfileModesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = fs::temp_directory_path() /
                 ("torvanel-modes-" + std::to_string(std::random_device{}()));
        fs::create_directories(m_root);
    }
    void TearDown() override { fs::remove_all(m_root); }
    fs::path m_root;
};

TEST_F(ProfileModesTest, JournalFilesAreTightenedOnlyWhereTheyAreTheUsersOwnRegularFiles) {
    auto journal = m_root / "cookies.sqlite-wal";
    std::ofstream(journal) << "x";
    chmod(journal.c_str(), 0644);
    EXPECT_EQ(keep_file_private(journal, IfMissing::Leave), Tightened::Yes);
    EXPECT_EQ(mode_of(journal), 0600);
    // Nothing left to take off: nothing said to have changed.
    EXPECT_EQ(keep_file_private(journal, IfMissing::Leave), Tightened::No);

    // A missing journal stays missing.
    auto missing = m_root / "cookies.sqlite-shm";
    EXPECT_EQ(keep_file_private(missing, IfMissing::Leave), Tightened::No);
    EXPECT_FALSE(fs::exists(missing));

    // A link planted in the profile is not followed to its target.
    auto target = m_root / "elsewhere";
    std::ofstream(target) << "y";
    chmod(target.c_str(), 0644);
    auto link = m_root / "cookies.sqlite-journal";
    fs::create_symlink(target, link);
    EXPECT_EQ(keep_file_private(link, IfMissing::Leave), Tightened::No);
    EXPECT_EQ(mode_of(target), 0644);

    // Nor is anything but a regular file changed.
    auto folder = m_root / "not-a-file";
    fs::create_directory(folder);
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(keep_file_private(folder, IfMissing::Leave), Tightened::No);
    EXPECT_EQ(mode_of(folder), 0755);
    // The same folder that keep_file_private left alone is changed here: 0755 becomes 0700.
    EXPECT_EQ(close_folder_to_others(folder), Tightened::Yes);
    EXPECT_EQ(mode_of(folder), 0700);
}

}  // namespace
}  // namespace torvanel::platform::gtk
