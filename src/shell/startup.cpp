/*
 * Takes the main thread from its first call to the event loop, passing the key, script, plug-ins
 * and configuration by move into one Application. A failed step in run goes to fatal_error, and
 * the code after each check relies on that call not returning, since it dereferences the result at
 * once.
 */
#include "shell/startup.h"

#include <cstdio>
#include <memory>

#include "bridge/invoke_script.h"
#include "opener/opener_plugin.h"
#include "shell/application.h"
#include "shell/config_thread.h"
#include "shell/fatal.h"
#include "shell/invoke_key.h"
#include "shell/stack_overflow_guard.h"
#include "shell/startup_messages.h"
#include "util/thread_name.h"
#ifdef TORVANEL_EXIT_PROBE
#include "shell/exit_probe.h"
#endif

namespace torvanel {
namespace {

void run(std::vector<std::string> arguments) {
    auto invoke_key = generate_invoke_key();
    if (!invoke_key) {
        fatal_error(invoke_key.error().message);
    }
    AppBuilder builder;
    // Rendered while the key is still whole: the next line moves it out, so swapping the two would
    // build the script from a moved-from key.
    builder.invoke_script = bridge::render_invoke_script(*invoke_key);
    builder.invoke_key = std::move(*invoke_key);
    builder.plugins.push_back(opener::make_opener_plugin());
#ifdef TORVANEL_EXIT_PROBE
    builder.plugins.push_back(make_exit_probe_plugin());
#endif

    auto context = build_context_on_config_thread();
    if (!context) {
        fatal_error(startup_messages::config_thread_failed);
    }
    auto application =
        Application::build(std::move(builder), std::move(*context), std::move(arguments));
    if (!application) {
        fatal_error(std::string(startup_messages::build_failed) + ": " +
                    application.error().message);
    }
    // Ownership goes with the call, which finishes in exit_process with the loop's code.
    run_application(std::move(*application));
}

}  // namespace

int process_entry(std::vector<std::string> arguments) {
    // The stack overflow report prints this name, so it is set before the guard goes in.
    set_current_thread_name("main");
    // Without the guard an overflow is a bare SIGSEGV; start-up goes on regardless.
    (void)guard_current_thread_stack();
    run(std::move(arguments));
    std::fflush(stdout);
    return 0;
}

}  // namespace torvanel
