// The configuration thread: builds the shell context with a large stack of its own.
#pragma once

#include <cstddef>
#include <optional>

#include "shell/shell_config.h"

namespace torvanel {

inline constexpr std::size_t config_thread_stack_bytes = 8 * 1024 * 1024;
inline constexpr char config_thread_name[] = "generated kaveo context creation";

// Builds the context with |build| on a thread with an 8 MiB stack and waits for it. Empty when
// the thread cannot be created. Tests pass a |build| that looks at the thread it runs on.
[[nodiscard]] std::optional<ShellContext> build_context_on_config_thread(
    ShellContext (*build)() = make_shell_context);

}  // namespace torvanel
