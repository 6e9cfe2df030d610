// The engine's right-click menu, less the entries that would open a new window: this program
// opens none, so they would do nothing. Main thread.
#pragma once

#include <webkit2/webkit2.h>

namespace torvanel::platform::gtk {

// From now on, every menu |view| shows goes without those entries.
void drop_new_window_entries(WebKitWebView* view);

}  // namespace torvanel::platform::gtk
