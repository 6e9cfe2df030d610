// File names for downloads: safe to join to the download folder, and never an existing file.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace torvanel::platform {

// The server's suggestion reduced to one plain file name: no folders, no leading dots that
// would hide it, never empty.
[[nodiscard]] std::string safe_download_name(std::string_view suggested);

// "report.pdf" for n 0, "report (n).pdf" after that; the number goes before the last extension.
[[nodiscard]] std::string numbered_file_name(std::string_view name, unsigned n);

// The first numbered form of |name| for which |exists| says no.
[[nodiscard]] std::string first_free_file_name(
    std::string_view name, const std::function<bool(const std::string&)>& exists);

}  // namespace torvanel::platform
