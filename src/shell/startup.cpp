#include "shell/startup.h"

#include <pthread.h>

#include <cstdio>
#include <memory>

#include "bridge/invoke_script.h"
#include "opener/opener_plugin.h"
#include "shell/application.h"
#include "shell/fatal.h"
#include "shell/invoke_key.h"
#include "shell/stack_overflow_guard.h"
#include "shell/startup_messages.h"
#include "util/thread_name.h"

namespace torvanel {
namespace {

void* build_context(void* slot) {
    set_current_thread_name(config_thread_name);
    // The kernel keeps 15 bytes of a thread name.
    pthread_setname_np(pthread_self(), std::string(config_thread_name).substr(0, 15).c_str());
    (void)guard_current_thread_stack();
    *static_cast<std::optional<ShellContext>*>(slot) = make_shell_context();
    return nullptr;
}

void run(std::vector<std::string> arguments) {
    auto invoke_key = generate_invoke_key();
    if (!invoke_key) {
        fatal_error(invoke_key.error().message);
    }
    AppBuilder builder;
    builder.invoke_script = bridge::render_invoke_script(*invoke_key);
    builder.invoke_key = std::move(*invoke_key);
    builder.plugins.push_back(opener::make_opener_plugin());

    auto context = build_context_on_config_thread();
    if (!context) {
        fatal_error(startup_messages::config_thread_failed);
    }
    auto application = Application::build(std::move(builder), std::move(*context), std::move(arguments));
    if (!application) {
        fatal_error(std::string(startup_messages::build_failed) + ": " + application.error().message);
    }
    run_application(std::move(*application));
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

int process_entry(std::vector<std::string> arguments) {
    set_current_thread_name("main");
    // Without the guard an overflow is a bare SIGSEGV; start-up goes on regardless.
    (void)guard_current_thread_stack();
    run(std::move(arguments));
    std::fflush(stdout);
    return 0;
}

}  // namespace torvanel
