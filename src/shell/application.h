// The built application: its configuration, invoke key, page-script inputs and plug-ins.
// Built once on the main thread at start-up and used there until the process exits.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/invoke_transport.h"
#include "bridge/plugin.h"
#include "shell/shell_config.h"
#include "util/result.h"

namespace torvanel {

// What the program hands to the shell: the run's key and rendered invoke script, and its own
// plug-ins. The rest keeps the shell's defaults: no commands of the program's own, a setup step
// that does nothing, no extra page scripts and no event callbacks.
struct AppBuilder {
    std::string invoke_key;
    std::string invoke_script;
    std::vector<std::unique_ptr<bridge::Plugin>> plugins;
};

class Application {
public:
    // Registers the builder's plug-ins, then the built-in ones and the channel plug-in, and
    // initialises them: built-ins first, the builder's last, in list order.
    [[nodiscard]] static Result<std::unique_ptr<Application>> build(
        AppBuilder builder, ShellContext context, std::vector<std::string> arguments);

    [[nodiscard]] const ShellContext& context() const { return m_context; }
    [[nodiscard]] const ShellConfig& config() const { return m_context.config; }
    [[nodiscard]] std::string_view invoke_key() const { return m_invoke_key; }
    [[nodiscard]] std::string_view invoke_script() const { return m_invoke_script; }
    // In registration order; the order page scripts and navigation checks follow.
    [[nodiscard]] std::span<const std::unique_ptr<bridge::Plugin>> plugins() const {
        return m_plugins;
    }
    [[nodiscard]] bridge::Plugin* find_plugin(std::string_view name) const;
    // The process arguments, recorded and never used.
    [[nodiscard]] const std::vector<std::string>& arguments() const { return m_arguments; }

    // Carries every page call of every web view to the host and answers it.
    [[nodiscard]] bridge::InvokeTransport& transport() const { return *m_transport; }

    // The application's setup step, run once the configured windows exist.
    [[nodiscard]] Result<> setup() { return {}; }

private:
    Application(ShellContext context, std::string invoke_key, std::string invoke_script,
                std::vector<std::string> arguments);

    ShellContext m_context;
    std::string m_invoke_key;
    std::string m_invoke_script;
    std::vector<std::unique_ptr<bridge::Plugin>> m_plugins;
    std::vector<std::string> m_arguments;
    std::unique_ptr<bridge::InvokeTransport> m_transport;
};

// The local schemes every web view registers.
inline constexpr std::string_view ipc_scheme = "ipc";
inline constexpr std::string_view app_scheme = "kaveo";

// Enters the event loop; the process ends from there with the loop's exit code.
[[noreturn]] void run_application(std::unique_ptr<Application> application);

}  // namespace torvanel
