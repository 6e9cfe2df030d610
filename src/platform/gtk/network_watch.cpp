#include "platform/gtk/network_watch.h"

#include <utility>
#include <vector>

#include "platform/gtk/main_queue.h"

namespace torvanel::platform::gtk {
namespace {

struct Watch {
    bool started = false;
    GNetworkMonitor* monitor = nullptr;
    std::vector<std::function<void(GNetworkMonitor*)>> waiting;
};

Watch& watch() {
    static Watch state;
    return state;
}

}  // namespace

void watch_network() {
    auto& state = watch();
    if (state.started) {
        return;
    }
    state.started = true;
    // No thread-default context is pushed on that thread, so the monitor reports on the
    // global default one: the main loop's.
    g_thread_unref(g_thread_new(
        "network-monitor",
        [](gpointer) -> gpointer {
            GNetworkMonitor* monitor = g_network_monitor_get_default();
            post_to_main([monitor] {
                auto& made = watch();
                made.monitor = monitor;
                for (auto& ready : std::exchange(made.waiting, {})) {
                    ready(monitor);
                }
            });
            return nullptr;
        },
        nullptr));
}

void with_network_monitor(std::function<void(GNetworkMonitor*)> ready) {
    auto& state = watch();
    if (state.monitor != nullptr) {
        ready(state.monitor);
        return;
    }
    state.waiting.push_back(std::move(ready));
    watch_network();
}

GNetworkMonitor* network_monitor_if_ready() {
    return watch().monitor;
}

}  // namespace torvanel::platform::gtk
