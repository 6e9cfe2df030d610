// The system's network monitor, made once the services it needs answer. GIO makes it with
// blocking calls (to the desktop portal, where GIO uses it, or NetworkManager), and under a
// lock that every other GIO default shares, so it is never made while one of them is slow to
// come up, nor on another thread. Main thread.
#pragma once

#include <gio/gio.h>

#include <functional>

namespace torvanel::platform::gtk {

// Starts getting the monitor ready; once at start-up.
void watch_network();

// Calls |ready| on the main thread with the monitor once it exists: at once if it does. A
// monitor that comes late only starts the "network is back" reports late; one whose portal
// never answers never comes, and failed loads are retried on their timer alone.
void with_network_monitor(std::function<void(GNetworkMonitor*)> ready);

// The monitor, or null while it is not there.
[[nodiscard]] GNetworkMonitor* network_monitor_if_ready();

}  // namespace torvanel::platform::gtk
