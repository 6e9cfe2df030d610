/*
 * Runs the context builder on a pthread with its own stack size and hands the result back through
 * a Job on the caller's stack. The caller blocks in pthread_join before it reads or leaves the
 * Job, so the two threads need no lock.
 */
#include "shell/config_thread.h"

#include <pthread.h>

#include "shell/fatal.h"
#include "shell/stack_overflow_guard.h"
#include "util/thread_name.h"

namespace torvanel {
namespace {

struct Job {
    ShellContext (*build)();
    std::optional<ShellContext> context;
};

void* build_context(void* job_pointer) {
    auto& job = *static_cast<Job*>(job_pointer);
    set_current_thread_name(config_thread_name);
    // The kernel keeps 15 bytes of a thread name.
    pthread_setname_np(pthread_self(), std::string(config_thread_name).substr(0, 15).c_str());
    (void)guard_current_thread_stack();
    job.context = job.build();
    release_current_thread_stack_guard();
    return nullptr;
}

}  // namespace

std::optional<ShellContext> build_context_on_config_thread(ShellContext (*build)()) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return std::nullopt;
    }
    Job job{build, std::nullopt};
    pthread_t thread;
    // The && skips pthread_create when the stack size is refused, so the builder never runs on a
    // default-sized stack. |thread| holds a joinable thread only when |started| is true.
    bool started = pthread_attr_setstacksize(&attributes, config_thread_stack_bytes) == 0 &&
                   pthread_create(&thread, &attributes, build_context, &job) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) {
        return std::nullopt;
    }
    pthread_join(thread, nullptr);
    if (!job.context) {
        // The thread ended without a context: as fatal as a failure on the thread itself.
        fatal_error("the configuration thread produced no context");
    }
    return std::move(job.context);
}

}  // namespace torvanel
