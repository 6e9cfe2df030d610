// File names for downloads: safe to join to the download folder, and never an existing file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace torvanel::platform {

// The usual limit of one name on Linux file systems, in bytes.
constexpr std::size_t default_name_limit = 255;

// The server's suggestion reduced to one plain file name: no folders, no leading dots that
// would hide it, no control or bidirectional-override characters (which can make "exe.pdf"
// look like "fdp.exe"), at most |max_bytes| bytes with its extension kept, never empty.
[[nodiscard]] std::string safe_download_name(std::string_view suggested,
                                             std::size_t max_bytes = default_name_limit);

// "report.pdf" for n 0, "report (n).pdf" after that; the number goes before the last extension.
// The part before the extension is cut (on a character boundary) so the result fits |max_bytes|.
[[nodiscard]] std::string numbered_file_name(std::string_view name, unsigned n,
                                             std::size_t max_bytes = default_name_limit);

// The first numbered form of |name| for which |taken| says no.
[[nodiscard]] std::string first_free_file_name(std::string_view name,
                                               const std::function<bool(const std::string&)>& taken,
                                               std::size_t max_bytes = default_name_limit);

}  // namespace torvanel::platform
