/*
 * Measures the free space of one folder's file system on a main-loop timer and turns the figure
 * into a GTK warning bar. The constructor builds the widget hidden and measures once before it
 * starts the timer, so the bar is right from the start. Each measurement feeds the watch: the
 * change it returns decides what is logged, and its low() state decides whether the bar shows.
 */
#include "platform/gtk/disk_space_bar.h"

#include <sys/statvfs.h>

#include <clocale>

#include "platform/gtk/translations.h"
#include "util/log.h"

namespace torvanel::platform::gtk {
namespace {

constexpr guint check_every_seconds = 60;

}  // namespace

DiskSpaceBar::DiskSpaceBar(std::string folder)
    : m_folder(std::move(folder)), m_bar(gtk_info_bar_new()), m_label(gtk_label_new("")) {
    gtk_widget_set_name(m_bar, "torvanel-disk-space-bar");
    gtk_info_bar_set_message_type(GTK_INFO_BAR(m_bar), GTK_MESSAGE_WARNING);
    gtk_label_set_line_wrap(GTK_LABEL(m_label), TRUE);
    gtk_label_set_xalign(GTK_LABEL(m_label), 0);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(m_bar))), m_label);
    gtk_widget_show(m_label);
    // Keeps a show_all on the window from revealing the bar while there is room. Such a call skips
    // the bar's children too, so the label is shown by hand above.
    gtk_widget_set_no_show_all(m_bar, TRUE);
    // The widget is the window's; this object goes with the web view, which may go first.
    g_object_ref_sink(m_bar);
    measure();
    m_timer = g_timeout_add_seconds(
        check_every_seconds,
        +[](gpointer self) -> gboolean {
            static_cast<DiskSpaceBar*>(self)->measure();
            return G_SOURCE_CONTINUE;
        },
        this);
}

DiskSpaceBar::~DiskSpaceBar() {
    // The timer holds a bare pointer to this object and must not fire after it is gone.
    if (m_timer != 0) {
        g_source_remove(m_timer);
    }
    g_object_unref(m_bar);
}

void DiskSpaceBar::measure() {
    struct statvfs disk {};
    // A failed measurement leaves the watch and the bar as they were.
    if (statvfs(m_folder.c_str(), &disk) != 0) {
        return;
    }
    // What an unprivileged writer may still use.
    auto free_bytes = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
    const char* point = std::localeconv()->decimal_point;
    auto left = megabytes(free_bytes, point != nullptr ? point : ".");
    // Only a change is logged, while the text below is set at each low measurement, so its number
    // follows the disk.
    switch (m_watch.update(free_bytes)) {
        case DiskSpaceWatch::Change::BecameLow:
            log_line(
                "the disk of the profile %s has %s MB left: the web client's data can no "
                "longer be saved",
                m_folder.c_str(), left.c_str());
            break;
        case DiskSpaceWatch::Change::Back:
            log_line("the disk of the profile %s has room again (%s MB)", m_folder.c_str(),
                     left.c_str());
            break;
        case DiskSpaceWatch::Change::None:
            break;
    }
    if (m_watch.low()) {
        auto text =
            fill(tr("Torvanel can no longer save its data: only %1 MB left on the disk."), left);
        gtk_label_set_text(GTK_LABEL(m_label), text.c_str());
        gtk_widget_show(m_bar);
    } else {
        gtk_widget_hide(m_bar);
    }
}

}  // namespace torvanel::platform::gtk
