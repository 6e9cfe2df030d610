#include "shell/fatal.h"

#include <windows.h>

#include "util/thread_name.h"

namespace torvanel {
namespace {

// The compiler intrinsic __fastfail, which this toolchain's headers leave out: interrupt 0x29
// with the code in RCX. The system ends the process at once, without running any exception
// handler, with STATUS_STACK_BUFFER_OVERRUN.
[[noreturn]] void fail_fast(unsigned code) {
    __asm__ volatile("int $0x29" : : "c"(static_cast<unsigned long long>(code)) : "memory");
    // Only reached on a system without the interrupt; end the same way.
    TerminateProcess(GetCurrentProcess(), 0xC0000409);  // STATUS_STACK_BUFFER_OVERRUN
    __builtin_unreachable();
}

}  // namespace

void fatal_error(std::string_view message, std::source_location where) {
    auto report = format_fatal_report(current_thread_name(), where, message);
    // Straight to the handle, past the C runtime: its buffers must not be flushed here.
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    std::size_t written = 0;
    while (error != nullptr && error != INVALID_HANDLE_VALUE && written < report.size()) {
        DWORD n = 0;
        if (!WriteFile(error, report.data() + written, static_cast<DWORD>(report.size() - written),
                       &n, nullptr) ||
            n == 0) {
            break;
        }
        written += n;
    }
    // Fail-fast: no exception handler, exit handler or buffer flush runs after this.
    fail_fast(FAST_FAIL_FATAL_APP_EXIT);
}

}  // namespace torvanel
