// One process per profile: an advisory lock on a file in the profile folder, held for the life
// of the process. The system drops it when the process ends, however it ends. Main thread.
#pragma once

#include <string>

namespace torvanel::platform::gtk {

class ProfileLock {
public:
    enum class State { Held, Taken, Unavailable };

    // Takes the lock of the profile folder |folder|, making the folder when it is missing.
    // Taken: another process holds it. Unavailable: no lock can be had there (the reason is
    // on stderr); the program runs without one then, as it would on a read-only profile.
    [[nodiscard]] static ProfileLock take(const std::string& folder);

    ProfileLock(ProfileLock&& other) noexcept;
    ProfileLock& operator=(ProfileLock&&) = delete;
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;
    ~ProfileLock();

    [[nodiscard]] State state() const { return m_state; }

private:
    ProfileLock(State state, int fd) : m_state(state), m_fd(fd) {}

    State m_state;
    int m_fd;
};

}  // namespace torvanel::platform::gtk
