// The slim bar above a web view that says when the disk holding the profile is (nearly) full,
// so the engine can no longer save the web client's data, and how much room is left. It goes
// away by itself when space is back; the page stays usable. Main thread; owned by its web view.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "platform/disk_space.h"

namespace torvanel::platform::gtk {

class DiskSpaceBar {
public:
    // Watches the disk of |folder| from now on: at once, then every minute.
    explicit DiskSpaceBar(std::string folder);
    DiskSpaceBar(const DiskSpaceBar&) = delete;
    DiskSpaceBar& operator=(const DiskSpaceBar&) = delete;
    ~DiskSpaceBar();

    // The bar's widget, to be packed above the web view; hidden while there is room.
    [[nodiscard]] GtkWidget* widget() const { return m_bar; }

private:
    // Measures the free space again and shows or hides the bar.
    void measure();

    std::string m_folder;
    DiskSpaceWatch m_watch;
    GtkWidget* m_bar;
    GtkWidget* m_label;
    guint m_timer = 0;
};

}  // namespace torvanel::platform::gtk
