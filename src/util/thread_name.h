// The name each thread goes by in the program's own reports. Kept in-process: renaming
// the main thread in the OS would rename the process in ps and top.
#pragma once

#include <string>
#include <string_view>

namespace torvanel {

void set_current_thread_name(std::string_view name);
[[nodiscard]] std::string_view current_thread_name();  // "<unnamed>" until set

// The kernel's thread id, for reports.
[[nodiscard]] long current_thread_id();

}  // namespace torvanel
