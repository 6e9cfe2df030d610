// Asks the user, in a plain dialog, whether a page may have what it asked for. Main thread.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace torvanel::platform::gtk {

// The handler of a web view's "permission-request": answers later, from the dialog.
gboolean ask_permission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer);

}  // namespace torvanel::platform::gtk
