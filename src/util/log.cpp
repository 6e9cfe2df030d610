#include "util/log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace torvanel {

void log_line(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length >= 0) {
        std::string line = "torvanel: ";
        const std::size_t start = line.size();
        line.resize(start + static_cast<std::size_t>(length));
        // Its terminating null lands on the string's own.
        std::vsnprintf(line.data() + start, static_cast<std::size_t>(length) + 1, format,
                       arguments);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    va_end(arguments);
}

}  // namespace torvanel
