// Process entry and the run routine: guards, invoke key, invoke script, plug-ins,
// configuration, build, then the event loop.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/shell_config.h"

namespace torvanel {

inline constexpr std::size_t config_thread_stack_bytes = 8 * 1024 * 1024;
inline constexpr char config_thread_name[] = "generated kaveo context creation";

// Runs start-up on the calling (main) thread; gives 0 if the event loop ever hands back.
int process_entry(std::vector<std::string> arguments);

// Builds the shell context on a thread of its own with an 8 MiB stack and waits for it.
// Empty when the thread cannot be created.
[[nodiscard]] std::optional<ShellContext> build_context_on_config_thread();

}  // namespace torvanel
