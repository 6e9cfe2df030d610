// The one way start-up failures end the process: a report on stderr, then abort, so that
// no exit handler runs and nothing half-initialised is flushed.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace torvanel {

// The report's text: thread name, source location and message.
[[nodiscard]] std::string format_fatal_report(std::string_view thread_name,
                                              const std::source_location& where,
                                              std::string_view message);

[[noreturn]] void fatal_error(std::string_view message,
                              std::source_location where = std::source_location::current());

}  // namespace torvanel
