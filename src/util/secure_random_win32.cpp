#include "util/secure_random.h"

#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <string>

namespace torvanel {
namespace {

using ProcessPrngFunction = BOOL(WINAPI*)(PBYTE, SIZE_T);

// ProcessPrng is the system's own source on Windows 10 and later; it has no import library,
// so it is looked up by name once.
ProcessPrngFunction process_prng() {
    static const auto function = [] {
        HMODULE module =
            LoadLibraryExW(L"bcryptprimitives.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module == nullptr) {
            return ProcessPrngFunction{};
        }
        return reinterpret_cast<ProcessPrngFunction>(
            reinterpret_cast<void*>(GetProcAddress(module, "ProcessPrng")));
    }();
    return function;
}

}  // namespace

Result<> fill_secure_random(std::span<std::uint8_t> out) {
    if (auto prng = process_prng(); prng != nullptr) {
        // Documented never to fail.
        prng(out.data(), out.size());
        return {};
    }
    std::size_t filled = 0;
    while (filled < out.size()) {
        auto chunk = static_cast<ULONG>(std::min<std::size_t>(out.size() - filled, 1u << 30));
        NTSTATUS status =
            BCryptGenRandom(nullptr, out.data() + filled, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (status < 0) {
            return make_error("BCryptGenRandom failed: NTSTATUS " +
                              std::to_string(static_cast<unsigned long>(status)));
        }
        filled += chunk;
    }
    return {};
}

}  // namespace torvanel
