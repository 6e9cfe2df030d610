#include "shell/stack_overflow_guard.h"

#include <windows.h>

#include <cstring>
#include <mutex>

#include "util/thread_name.h"

namespace torvanel {
namespace {

void write_all(HANDLE out, const char* text, std::size_t length) {
    while (length > 0) {
        DWORD n = 0;
        if (!WriteFile(out, text, static_cast<DWORD>(length), &n, nullptr) || n == 0) {
            return;
        }
        text += n;
        length -= n;
    }
}

void write_text(HANDLE out, const char* text) {
    write_all(out, text, std::strlen(text));
}

void write_number(HANDLE out, unsigned long value) {
    char digits[24];
    std::size_t n = 0;
    do {
        digits[sizeof digits - 1 - n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && n < sizeof digits);
    write_all(out, digits + sizeof digits - n, n);
}

// Runs on what is left of the overflowing thread's stack (the guarantee below): no allocation,
// no C runtime, only the handle and the thread's fixed name buffer.
LONG CALLBACK on_exception(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    HANDLE out = GetStdHandle(STD_ERROR_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE) {
        auto name = current_thread_name();
        write_text(out, "\nthread '");
        write_all(out, name.data(), name.size());
        write_text(out, "' (");
        write_number(out, GetCurrentThreadId());
        write_text(out, ") has overflowed its stack\n");
    }
    // The overflow stays unhandled, so the system ends the process with its code.
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

Result<> guard_current_thread_stack() {
    static std::once_flag installed;
    bool handler_added = true;
    // Registered last: every other handler sees an exception first.
    std::call_once(installed, [&] {
        handler_added = AddVectoredExceptionHandler(0, on_exception) != nullptr;
    });
    if (!handler_added) {
        return make_error("AddVectoredExceptionHandler failed");
    }
    ULONG guarantee = stack_guarantee_bytes;
    if (!SetThreadStackGuarantee(&guarantee)) {
        return make_error("SetThreadStackGuarantee failed: error " +
                          std::to_string(GetLastError()));
    }
    return {};
}

void release_current_thread_stack_guard() {
    // The guarantee is part of the thread's stack and goes with it.
}

}  // namespace torvanel
