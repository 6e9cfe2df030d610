#include "shell/stack_overflow_guard.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "util/thread_name.h"

namespace torvanel {
namespace {

// The lowest address of the thread's stack, and the size of its guard area below it.
thread_local std::uintptr_t t_stack_low = 0;
thread_local std::uintptr_t t_guard_size = 0;
thread_local void* t_alternate_stack = nullptr;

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

void on_fault(int signal, siginfo_t* info, void*) {
    auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    // A fault just below the lowest stack address is a push or frame that ran off the end;
    // the window covers the guard pages and the kernel's stack gap.
    constexpr std::uintptr_t gap = 1024 * 1024;
    bool sent = info->si_code <= 0;  // kill, raise, tgkill: no faulting address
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
}

}  // namespace torvanel
