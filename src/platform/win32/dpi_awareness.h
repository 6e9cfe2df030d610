// Makes the process DPI aware once, before any window exists, with the best call the system has.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

namespace torvanel::platform::win32 {

// The three system calls, each empty when the system lacks it. Each gives true on success.
struct DpiAwarenessCalls {
    std::function<bool(std::intptr_t context)> set_process_dpi_awareness_context;  // user32
    std::function<bool(int awareness)> set_process_dpi_awareness;                  // shcore
    std::function<bool()> set_process_dpi_aware;                                   // user32
};

enum class DpiAwareness { PerMonitorV2, PerMonitor, ShcorePerMonitor, System, Unaware };

// Per-monitor v2 (-4), else per-monitor (-3) through SetProcessDpiAwarenessContext; else
// shcore's per-monitor (2); else SetProcessDPIAware. A later call is tried only when the
// earlier function is missing, except that v2 falls back to v1 when refused.
DpiAwareness make_process_dpi_aware(const DpiAwarenessCalls& calls);

// The calls of this system, looked up by name.
[[nodiscard]] DpiAwarenessCalls system_dpi_awareness_calls();

// The DPI |window| is drawn at: its monitor's, by the per-monitor call of Windows 10 where
// there is one, else the screen's. A null |window| gives the screen's.
[[nodiscard]] unsigned dpi_for_window(HWND window);

}  // namespace torvanel::platform::win32
