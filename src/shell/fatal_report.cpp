/*
 * Builds the text that fatal_error writes before it ends the process.
 */
#include "shell/fatal.h"

#include <string>

namespace torvanel {

std::string format_fatal_report(std::string_view thread_name, const std::source_location& where,
                                std::string_view message) {
    // For example, "thread 'main' failed at a.cpp:12:", with the message on the next line.
    std::string report = "thread '";
    report += thread_name;
    report += "' failed at ";
    report += where.file_name();
    report += ':';
    report += std::to_string(where.line());
    report += ":\n";
    report += message;
    report += '\n';
    return report;
}

}  // namespace torvanel
