#include "util/thread_name.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace torvanel {
namespace {

// A fixed buffer rather than std::string so that an exception handler can read it safely.
thread_local std::array<char, 64> t_name{};

using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PCWSTR);

// Windows 10 1607 and later only, so looked up by name at first use.
SetThreadDescriptionFunction set_thread_description() {
    static const auto function = [] {
        HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
        return kernel32 == nullptr
                   ? SetThreadDescriptionFunction{}
                   : reinterpret_cast<SetThreadDescriptionFunction>(
                         reinterpret_cast<void*>(GetProcAddress(kernel32, "SetThreadDescription")));
    }();
    return function;
}

std::wstring widen(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    auto length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

}  // namespace

void set_current_thread_name(std::string_view name) {
    auto length = std::min(name.size(), t_name.size() - 1);
    std::memcpy(t_name.data(), name.data(), length);
    t_name[length] = '\0';
    // Unlike Linux, the description does not rename the process, so the OS gets it too.
    if (auto describe = set_thread_description(); describe != nullptr) {
        (void)describe(GetCurrentThread(), widen(name).c_str());
    }
}

std::string_view current_thread_name() {
    return t_name[0] == '\0' ? std::string_view("<unnamed>") : std::string_view(t_name.data());
}

long current_thread_id() {
    return static_cast<long>(GetCurrentThreadId());
}

}  // namespace torvanel
