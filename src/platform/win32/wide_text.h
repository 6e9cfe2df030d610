// UTF-8 to UTF-16 and back, for the system's wide-character calls.
#pragma once

#include <string>
#include <string_view>

namespace torvanel::platform::win32 {

[[nodiscard]] std::wstring widen(std::string_view text);
[[nodiscard]] std::string narrow(std::wstring_view text);

}  // namespace torvanel::platform::win32
