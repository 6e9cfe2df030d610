#include "util/thread_name.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace torvanel {
namespace {

// A fixed buffer rather than std::string so that a signal handler can read it safely.
thread_local std::array<char, 64> t_name{};

}  // namespace

void set_current_thread_name(std::string_view name) {
    auto length = std::min(name.size(), t_name.size() - 1);
    std::memcpy(t_name.data(), name.data(), length);
    t_name[length] = '\0';
}

std::string_view current_thread_name() {
    return t_name[0] == '\0' ? std::string_view("<unnamed>") : std::string_view(t_name.data());
}

long current_thread_id() {
    return syscall(SYS_gettid);
}

}  // namespace torvanel
