/*
 * Declares the process DPI-aware through the newest call the system offers, and reads a window's
 * DPI. The functions are looked up by name at run time, and each one found is wrapped in a
 * callable. A missing function leaves its callable empty, which is what moves the choice on to an
 * older call. The choice sees only these callables, so it can run without the system behind it.
 */
#include "platform/win32/dpi_awareness.h"

#include <windows.h>

namespace torvanel::platform::win32 {
namespace {

// Null when the module or the function is missing. A module loaded here is not freed, so the
// pointer stays good.
template <typename Function>
Function look_up(const wchar_t* module_name, const char* name) {
    HMODULE module = GetModuleHandleW(module_name);
    if (module == nullptr) {
        module = LoadLibraryExW(module_name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    if (module == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

DpiAwareness make_process_dpi_aware(const DpiAwarenessCalls& calls) {
    // The DPI_AWARENESS_CONTEXT handles are these small negative numbers.
    constexpr std::intptr_t per_monitor_v2 = -4;
    constexpr std::intptr_t per_monitor = -3;
    constexpr int shcore_per_monitor = 2;
    if (calls.set_process_dpi_awareness_context) {
        // A Windows that has this function may not know version 2 yet, hence the second try with
        // -3. If both are refused the result is Unaware; the older calls serve only where this
        // function is absent.
        if (calls.set_process_dpi_awareness_context(per_monitor_v2)) {
            return DpiAwareness::PerMonitorV2;
        }
        return calls.set_process_dpi_awareness_context(per_monitor) ? DpiAwareness::PerMonitor
                                                                    : DpiAwareness::Unaware;
    }
    if (calls.set_process_dpi_awareness) {
        return calls.set_process_dpi_awareness(shcore_per_monitor) ? DpiAwareness::ShcorePerMonitor
                                                                   : DpiAwareness::Unaware;
    }
    if (calls.set_process_dpi_aware) {
        return calls.set_process_dpi_aware() ? DpiAwareness::System : DpiAwareness::Unaware;
    }
    return DpiAwareness::Unaware;
}

DpiAwarenessCalls system_dpi_awareness_calls() {
    DpiAwarenessCalls calls;
    using ContextFunction = BOOL(WINAPI*)(HANDLE);
    using AwarenessFunction = HRESULT(WINAPI*)(int);
    using AwareFunction = BOOL(WINAPI*)();
    if (auto f = look_up<ContextFunction>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
        calls.set_process_dpi_awareness_context = [f](std::intptr_t context) {
            return f(reinterpret_cast<HANDLE>(context)) != FALSE;
        };
    }
    if (auto f = look_up<AwarenessFunction>(L"shcore.dll", "SetProcessDpiAwareness")) {
        calls.set_process_dpi_awareness = [f](int awareness) { return SUCCEEDED(f(awareness)); };
    }
    if (auto f = look_up<AwareFunction>(L"user32.dll", "SetProcessDPIAware")) {
        calls.set_process_dpi_aware = [f] { return f() != FALSE; };
    }
    return calls;
}

unsigned dpi_for_window(HWND window) {
    using Function = UINT(WINAPI*)(HWND);
    // Looked up once per process; a null result is kept too.
    static const auto function = look_up<Function>(L"user32.dll", "GetDpiForWindow");
    if (function != nullptr && window != nullptr) {
        if (auto dpi = function(window); dpi != 0) {
            return dpi;
        }
    }
    // Without a per-window answer, the screen's DPI stands in.
    HDC screen = GetDC(nullptr);
    auto dpi = static_cast<unsigned>(GetDeviceCaps(screen, LOGPIXELSX));
    ReleaseDC(nullptr, screen);
    // 96 is 100 % scaling, so the result is never 0.
    return dpi != 0 ? dpi : 96;
}

}  // namespace torvanel::platform::win32
