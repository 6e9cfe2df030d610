// The program's lines on stderr. Each starts "torvanel: ", which tells them apart from what the
// engine and the toolkit write there too. Any thread.
#pragma once

namespace torvanel {

// Writes "torvanel: ", the printf-style text and a newline in one call, so that lines of two
// threads do not mix.
[[gnu::format(printf, 1, 2)]] void log_line(const char* format, ...);

}  // namespace torvanel
