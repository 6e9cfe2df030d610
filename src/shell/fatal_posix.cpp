#include "shell/fatal.h"

#include <unistd.h>

#include <cstdlib>

#include "util/thread_name.h"

namespace torvanel {

void fatal_error(std::string_view message, std::source_location where) {
    auto report = format_fatal_report(current_thread_name(), where, message);
    // write(2) rather than stdio: stdio buffers must not be flushed on this path.
    std::size_t written = 0;
    while (written < report.size()) {
        auto n = ::write(STDERR_FILENO, report.data() + written, report.size() - written);
        if (n <= 0) {
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    std::abort();
}

}  // namespace torvanel
