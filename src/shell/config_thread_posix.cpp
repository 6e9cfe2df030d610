#include "shell/config_thread.h"

#include <pthread.h>

#include "shell/fatal.h"
#include "shell/stack_overflow_guard.h"
#include "util/thread_name.h"

namespace torvanel {
namespace {

void* build_context(void* slot) {
    set_current_thread_name(config_thread_name);
    // The kernel keeps 15 bytes of a thread name.
    pthread_setname_np(pthread_self(), std::string(config_thread_name).substr(0, 15).c_str());
    (void)guard_current_thread_stack();
    *static_cast<std::optional<ShellContext>*>(slot) = make_shell_context();
    release_current_thread_stack_guard();
    return nullptr;
}

}  // namespace

std::optional<ShellContext> build_context_on_config_thread() {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return std::nullopt;
    }
    std::optional<ShellContext> context;
    pthread_t thread;
    bool started = pthread_attr_setstacksize(&attributes, config_thread_stack_bytes) == 0 &&
                   pthread_create(&thread, &attributes, build_context, &context) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) {
        return std::nullopt;
    }
    pthread_join(thread, nullptr);
    if (!context) {
        // The thread ended without a context: as fatal as a failure on the thread itself.
        fatal_error("the configuration thread produced no context");
    }
    return context;
}

}  // namespace torvanel
