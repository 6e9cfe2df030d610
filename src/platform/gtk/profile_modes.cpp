/*
 * Strips the group's and others' rights from a profile folder or file owned by the effective user.
 * Both entry points open the path first and pass the descriptor to one helper, which checks owner
 * and mode before changing anything. Yes means a mode was really changed; an object that was
 * already private, belongs to someone else or could not be handled gives No.
 */
#include "platform/gtk/profile_modes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/log.h"

namespace torvanel::platform::gtk {
namespace {

constexpr mode_t others_rights = S_IRWXG | S_IRWXO;

// Through the open descriptor, so the object checked is the object changed.
Tightened tighten(int fd, const std::string& path, mode_t wanted) {
    struct stat info {};
    // A mode of 0700 or 0600 shares no bit with 0077, so a later start ends here without a write.
    if (fstat(fd, &info) != 0 || info.st_uid != geteuid() || (info.st_mode & others_rights) == 0) {
        return Tightened::No;
    }
    if (fchmod(fd, wanted) != 0) {
        log_line("cannot close %s to other users: %s", path.c_str(), std::strerror(errno));
        return Tightened::No;
    }
    return Tightened::Yes;
}

}  // namespace

Tightened close_folder_to_others(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return Tightened::No;
    }
    auto result = tighten(fd, folder, S_IRWXU);
    close(fd);
    return result;
}

Tightened keep_file_private(const std::string& path, IfMissing missing) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
    int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = open(path.c_str(), missing == IfMissing::Create ? flags | O_CREAT : flags,
                  S_IRUSR | S_IWUSR);
    if (fd < 0) {
        if (errno == ENOENT && missing == IfMissing::Leave) {
            return Tightened::No;
        }
        log_line("cannot check who may read %s: %s", path.c_str(), std::strerror(errno));
        return Tightened::No;
    }
    // Only a regular file: anything else there is not ours to change.
    struct stat info {};
    // The owner's own bits are kept: 0644 becomes 0600, and 0444 becomes 0400.
    auto result = fstat(fd, &info) == 0 && S_ISREG(info.st_mode)
                      ? tighten(fd, path, info.st_mode & S_IRWXU)
                      : Tightened::No;
    close(fd);
    return result;
}

}  // namespace torvanel::platform::gtk
