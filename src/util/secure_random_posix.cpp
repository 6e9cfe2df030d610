/*
 * Fills the caller's span from getrandom and turns a failed call into an Error, except EINTR,
 * which is retried.
 */
#include "util/secure_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace torvanel {

Result<> fill_secure_random(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return make_error(std::string("getrandom failed: ") + std::strerror(errno));
        }
        // A call may return fewer bytes than asked, so the next one continues after them.
        filled += static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace torvanel
