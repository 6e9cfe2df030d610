#include "shell/config_thread.h"

#include <windows.h>

#include "shell/fatal.h"
#include "shell/stack_overflow_guard.h"
#include "util/thread_name.h"

namespace torvanel {
namespace {

DWORD WINAPI build_context(void* slot) {
    set_current_thread_name(config_thread_name);
    (void)guard_current_thread_stack();
    *static_cast<std::optional<ShellContext>*>(slot) = make_shell_context();
    return 0;
}

}  // namespace

std::optional<ShellContext> build_context_on_config_thread() {
    std::optional<ShellContext> context;
    // The size is reserved, not committed: the stack grows into it as it is used.
    HANDLE thread = CreateThread(nullptr, config_thread_stack_bytes, build_context, &context,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        return std::nullopt;
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    if (!context) {
        // The thread ended without a context: as fatal as a failure on the thread itself.
        fatal_error("the configuration thread produced no context");
    }
    return context;
}

}  // namespace torvanel
