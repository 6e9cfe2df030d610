#include "shell/stack_overflow_guard.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

#include "util/thread_name.h"

namespace torvanel {
namespace {

// The lowest address of the thread's stack, and the size of its guard area below it.
thread_local std::uintptr_t t_stack_low = 0;
thread_local std::uintptr_t t_guard_size = 0;
thread_local void* t_alternate_stack = nullptr;
// The main thread's bounds are found only when it faults: the C library would read
// /proc/self/maps for them, and with the engine's libraries loaded the kernel takes a
// millisecond of start-up to write that file. An address on its stack, and the stack limit.
thread_local std::uintptr_t t_main_stack_address = 0;
thread_local std::uintptr_t t_main_stack_limit = 0;

struct sigaction g_previous_segv {};
struct sigaction g_previous_bus {};

void write_all(const char* text, std::size_t length) {
    while (length > 0) {
        auto n = ::write(STDERR_FILENO, text, length);
        if (n <= 0) {
            return;
        }
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

void write_text(const char* text) {
    write_all(text, std::strlen(text));
}

void write_number(long value) {
    char digits[24];
    std::size_t n = 0;
    bool negative = value < 0;
    auto magnitude =
        negative ? -static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        digits[sizeof digits - 1 - n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0 && n < sizeof digits - 1);
    if (negative) {
        digits[sizeof digits - 1 - n++] = '-';
    }
    write_all(digits + sizeof digits - n, n);
}

void pass_to_default_action(int signal) {
    struct sigaction& previous = signal == SIGSEGV ? g_previous_segv : g_previous_bus;
    sigaction(signal, &previous, nullptr);
    // A fault re-runs its instruction on return and meets the default action then; a signal
    // that was sent needs sending again. The signal is blocked here, so it waits until then.
    raise(signal);
}

// The main thread's lowest stack address as the C library works it out: the mapping that holds
// the stack, grown down as far as the limit lets it and never into the mapping below. Only
// calls that are safe in a signal handler; 0 when /proc/self/maps cannot tell.
std::uintptr_t main_stack_low_from_maps() {
    const int saved_errno = errno;
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    std::uintptr_t low = 0;
    if (fd >= 0) {
        // Each line starts "from-to " in hex; the rest of it is skipped.
        enum class Field { from, to, rest } field = Field::from;
        std::uintptr_t from = 0, to = 0, below_end = 0;
        char buffer[1024];
        bool found = false;
        while (!found) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            for (ssize_t i = 0; i < n && !found; ++i) {
                const char c = buffer[i];
                if (c == '\n') {
                    if (from <= t_main_stack_address && t_main_stack_address < to) {
                        low = to - std::min(t_main_stack_limit, to - below_end);
                        found = true;
                    }
                    below_end = to;
                    field = Field::from;
                    from = to = 0;
                } else if (field != Field::rest) {
                    auto& value = field == Field::from ? from : to;
                    if (c == '-' || c == ' ') {
                        field = field == Field::from ? Field::to : Field::rest;
                    } else {
                        value = value * 16 + static_cast<std::uintptr_t>(
                                                 c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
                    }
                }
            }
        }
        close(fd);
    }
    errno = saved_errno;
    return low;
}

void on_fault(int signal, siginfo_t* info, void*) {
    auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    // A fault just below the lowest stack address is a push or frame that ran off the end;
    // the window covers the guard pages and the kernel's stack gap.
    constexpr std::uintptr_t gap = 1024 * 1024;
    bool sent = info->si_code <= 0;  // kill, raise, tgkill: no faulting address
    if (!sent && t_stack_low == 0 && t_main_stack_address != 0) {
        t_stack_low = main_stack_low_from_maps();
    }
    bool in_guard = !sent && t_stack_low != 0 && address < t_stack_low &&
                    t_stack_low - address <= std::max(t_guard_size, gap);
    if (!in_guard) {
        pass_to_default_action(signal);
        return;
    }
    auto name = current_thread_name();
    write_text("\nthread '");
    write_all(name.data(), name.size());
    write_text("' (");
    write_number(current_thread_id());
    write_text(") has overflowed its stack\n");
    write_text("fatal runtime error: stack overflow, aborting\n");
    std::abort();
}

Result<> install_handler() {
    struct sigaction action {};
    action.sa_sigaction = on_fault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGSEGV, &action, &g_previous_segv) != 0 ||
        sigaction(SIGBUS, &action, &g_previous_bus) != 0) {
        return make_error(std::string("sigaction failed: ") + std::strerror(errno));
    }
    return {};
}

Result<> record_stack_bounds() {
    if (getpid() == static_cast<pid_t>(current_thread_id())) {
        rlimit limit{};
        if (getrlimit(RLIMIT_STACK, &limit) == 0) {
            t_main_stack_address = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
            t_main_stack_limit = limit.rlim_cur == RLIM_INFINITY
                                     ? std::numeric_limits<std::uintptr_t>::max()
                                     : static_cast<std::uintptr_t>(limit.rlim_cur);
            return {};
        }
    }
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) {
        return make_error("pthread_getattr_np failed");
    }
    void* low = nullptr;
    std::size_t size = 0;
    std::size_t guard = 0;
    pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_getguardsize(&attributes, &guard);
    pthread_attr_destroy(&attributes);
    t_stack_low = reinterpret_cast<std::uintptr_t>(low);
    t_guard_size = guard;
    return {};
}

}  // namespace

Result<> guard_current_thread_stack() {
    static std::once_flag installed;
    Result<> handler_result;
    std::call_once(installed, [&] { handler_result = install_handler(); });
    if (!handler_result) {
        return handler_result;
    }
    auto size = std::max<std::size_t>(stack_guarantee_bytes, static_cast<std::size_t>(SIGSTKSZ));
    // Kept for the life of the thread: the handler may need it at any moment.
    stack_t alternate{};
    alternate.ss_sp = std::malloc(size);
    if (alternate.ss_sp == nullptr) {
        return make_error("cannot allocate the alternate signal stack");
    }
    alternate.ss_size = size;
    if (sigaltstack(&alternate, nullptr) != 0) {
        std::free(alternate.ss_sp);
        return make_error(std::string("sigaltstack failed: ") + std::strerror(errno));
    }
    t_alternate_stack = alternate.ss_sp;
    return record_stack_bounds();
}

void release_current_thread_stack_guard() {
    if (t_alternate_stack == nullptr) {
        return;
    }
    stack_t disabled{};
    disabled.ss_flags = SS_DISABLE;
    if (sigaltstack(&disabled, nullptr) == 0) {
        std::free(t_alternate_stack);
    }
    t_alternate_stack = nullptr;
    t_stack_low = 0;
    t_main_stack_address = 0;
}

}  // namespace torvanel
