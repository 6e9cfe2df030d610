// Takes file drops on a web view away from the page and reports enter, over, drop and leave.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "platform/web_types.h"

namespace torvanel::platform::gtk {

// Main thread. Drags that carry no files stay the engine's. |report| lives as long as |widget|.
void install_drop_target(GtkWidget* widget, std::function<void(const DragDropEvent&)> report);

// Main thread. Takes the drop target off |widget| and drops |report|; a report still waiting
// in the loop is not made. Nothing happens when none is installed.
void remove_drop_target(GtkWidget* widget);

}  // namespace torvanel::platform::gtk
