#include "platform/gtk/profile_lock.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "util/log.h"

namespace torvanel::platform::gtk {

ProfileLock ProfileLock::take(const std::string& folder) {
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
        log_line("running without the profile lock: cannot create %s: %s", folder.c_str(),
                 std::strerror(errno));
        return {State::Unavailable, -1};
    }
    gchar* path = g_build_filename(folder.c_str(), "lock", nullptr);
    // Never follows a link planted in the profile, and never hands the file to a child.
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        log_line("running without the profile lock: cannot open %s: %s", path,
                 std::strerror(errno));
        g_free(path);
        return {State::Unavailable, -1};
    }
    g_free(path);
    // flock, not fcntl: a lock of the open file, which no other descriptor of this process
    // (the engine's, say) can drop by closing the same file.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) {
            return {State::Taken, -1};
        }
        log_line("running without the profile lock: %s", std::strerror(error));
        return {State::Unavailable, -1};
    }
    return {State::Held, fd};
}

ProfileLock::ProfileLock(ProfileLock&& other) noexcept
    : m_state(other.m_state), m_fd(std::exchange(other.m_fd, -1)) {}

ProfileLock::~ProfileLock() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

}  // namespace torvanel::platform::gtk
