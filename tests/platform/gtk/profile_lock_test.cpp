/*
 * Tests ProfileLock::take for its three outcomes: held by the first taker, taken for others while
 * that holder lives, and unavailable when no lock file can be had. The fixture gives each test its
 * own temporary folder and deletes it afterwards. The lock belongs to the object take returns, so
 * scopes decide when it is let go.
 */
#include "platform/gtk/profile_lock.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace torvanel::platform::gtk {
namespace {

class ProfileLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        gchar* dir = g_dir_make_tmp("profile-lock-XXXXXX", nullptr);
        ASSERT_NE(dir, nullptr);
        m_root = dir;
        g_free(dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }
    std::string m_root;
};

TEST_F(ProfileLockTest, OneHolderAtATimeAndTheLockGoesWithIt) {
    auto profile = m_root + "/made/on/demand";
    {
        auto first = ProfileLock::take(profile);
        EXPECT_EQ(first.state(), ProfileLock::State::Held);
        EXPECT_EQ(ProfileLock::take(profile).state(), ProfileLock::State::Taken);
        // Another process sees the same.
        pid_t child = fork();
        if (child == 0) {
            // _exit ends the child at once, without running the parent's test teardown or flushing
            // copied buffers; the exit code carries the result back, 0 for Taken.
            _exit(ProfileLock::take(profile).state() == ProfileLock::State::Taken ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // first went out of scope above, so the same process can take the lock again.
    EXPECT_EQ(ProfileLock::take(profile).state(), ProfileLock::State::Held);
}

TEST_F(ProfileLockTest, NoLockWhereNoneCanBeHad) {
    // A file where the folder should be, and a link planted where the lock file goes.
    auto file = m_root + "/file";
    ASSERT_TRUE(g_file_set_contents(file.c_str(), "x", 1, nullptr));
    EXPECT_EQ(ProfileLock::take(file + "/profile").state(), ProfileLock::State::Unavailable);

    auto profile = m_root + "/profile";
    ASSERT_EQ(g_mkdir(profile.c_str(), 0700), 0);
    ASSERT_EQ(symlink(file.c_str(), (profile + "/lock").c_str()), 0);
    EXPECT_EQ(ProfileLock::take(profile).state(), ProfileLock::State::Unavailable);
    gchar* contents = nullptr;
    ASSERT_TRUE(g_file_get_contents(file.c_str(), &contents, nullptr, nullptr));
    EXPECT_STREQ(contents, "x");
    g_free(contents);
}

}  // namespace
}  // namespace torvanel::platform::gtk
