// The desktop's light or dark preference, followed while the program runs: the settings portal
// on the session bus, else GNOME's own setting. Sets GTK's dark variant, which the page's
// prefers-color-scheme and every GTK part of the window follow. Main thread.
#pragma once

namespace torvanel::platform::gtk {

// Starts following in the background; the first answer applies when it comes. Does nothing
// when the user chose a theme (GTK_THEME).
void follow_desktop_style();

// A window's own theme wins: the desktop's preference is no longer applied.
void stop_following_desktop_style();

}  // namespace torvanel::platform::gtk
