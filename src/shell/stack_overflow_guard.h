// Turns a stack overflow on a guarded thread into a one-line report instead of a bare
// segmentation fault. Other faults keep their default action.
#pragma once

#include "util/result.h"

namespace torvanel {

// Space the handler runs on once the thread's own stack is gone.
inline constexpr std::size_t stack_guarantee_bytes = 20480;

// Installs the process-wide fault handler (once) and gives the calling thread an alternate
// signal stack of at least stack_guarantee_bytes. Call on every thread that should be guarded.
[[nodiscard]] Result<> guard_current_thread_stack();

// Takes the calling thread's alternate stack back; for a guarded thread that is about to end.
void release_current_thread_stack_guard();

}  // namespace torvanel
