/*
 * Converts text in two passes each way: the first call measures the result, the second fills a
 * string of that size.
 */
#include "platform/win32/wide_text.h"

#include <windows.h>

namespace torvanel::platform::win32 {

std::wstring widen(std::string_view text) {
    // Both system calls fail on a length of 0, so empty text returns early.
    if (text.empty()) {
        return {};
    }
    int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

std::string narrow(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    // The explicit length keeps a terminator out of the count; a failed measurement gives 0 and so
    // an empty string.
    int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                     nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length,
                        nullptr, nullptr);
    return utf8;
}

}  // namespace torvanel::platform::win32
