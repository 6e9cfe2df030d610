// The system's network monitor, made off the main thread: GIO makes it with calls to the
// system or session bus (NetworkManager, the desktop portal) that may wait on a slow service.
// Main thread.
#pragma once

#include <gio/gio.h>

#include <functional>

namespace torvanel::platform::gtk {

// Starts making the monitor; once at start-up, before anything asks for it.
void watch_network();

// Calls |ready| on the main thread with the monitor once it exists: at once if it does. A
// monitor that comes late only starts the "network is back" reports late.
void with_network_monitor(std::function<void(GNetworkMonitor*)> ready);

// The monitor, or null while it is being made.
[[nodiscard]] GNetworkMonitor* network_monitor_if_ready();

}  // namespace torvanel::platform::gtk
