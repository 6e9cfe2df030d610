#include "shell/config_thread.h"

#include <windows.h>

#include "shell/fatal.h"
#include "shell/stack_overflow_guard.h"
#include "util/thread_name.h"

namespace torvanel {
namespace {

struct Job {
    ShellContext (*build)();
    std::optional<ShellContext> context;
};

DWORD WINAPI build_context(void* job_pointer) {
    auto& job = *static_cast<Job*>(job_pointer);
    set_current_thread_name(config_thread_name);
    (void)guard_current_thread_stack();
    job.context = job.build();
    return 0;
}

}  // namespace

std::optional<ShellContext> build_context_on_config_thread(ShellContext (*build)()) {
    Job job{build, std::nullopt};
    // The size is reserved, not committed: the stack grows into it as it is used.
    HANDLE thread = CreateThread(nullptr, config_thread_stack_bytes, build_context, &job,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        return std::nullopt;
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    if (!job.context) {
        // The thread ended without a context: as fatal as a failure on the thread itself.
        fatal_error("the configuration thread produced no context");
    }
    return std::move(job.context);
}

}  // namespace torvanel
