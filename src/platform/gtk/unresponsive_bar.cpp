#include "platform/gtk/unresponsive_bar.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/gtk/translations.h"
#include "util/log.h"

namespace torvanel::platform::gtk {
namespace {

enum Response : gint { wait_response = 1, reload_response = 2 };

// WebKitGTK reports a web process unresponsive once it has left a key press unanswered this
// long (3.0 s, measured), so the page has been silent since then.
constexpr std::chrono::seconds engine_notice_delay{3};
// The engine does not watch clicks, the first thing a user tries on a frozen page: a click
// asks the page a question of the host's own, out of the page's reach, and a page that leaves
// it unanswered as long as the engine waits for a key counts as silent in the same way.
constexpr char probe_world[] = "torvanel-responsiveness";

}  // namespace

UnresponsiveBar::UnresponsiveBar(WebKitWebView* view) : m_view(view), m_bar(gtk_info_bar_new()) {
    gtk_widget_set_name(m_bar, "torvanel-unresponsive-bar");
    gtk_info_bar_set_message_type(GTK_INFO_BAR(m_bar), GTK_MESSAGE_WARNING);
    auto* label = gtk_label_new(tr("The page is not responding"));
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(m_bar))), label);
    gtk_widget_show(label);
    gtk_info_bar_add_button(GTK_INFO_BAR(m_bar), tr("_Wait"), wait_response);
    gtk_info_bar_add_button(GTK_INFO_BAR(m_bar), tr("_Reload"), reload_response);
    g_signal_connect(m_bar, "response", G_CALLBACK(on_response), this);
    gtk_widget_set_no_show_all(m_bar, TRUE);
    // The widget is the window's; this object goes with the web view, which may go first.
    g_object_ref_sink(m_bar);
    g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(on_responsive_changed),
                     this);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_click), this);
}

UnresponsiveBar::~UnresponsiveBar() {
    for (auto timer : {m_timer, m_probe_timer}) {
        if (timer != 0) {
            g_source_remove(timer);
        }
    }
    if (m_probe != nullptr) {
        // The answer still comes, cancelled, and must not reach this object.
        g_cancellable_cancel(m_probe);
        g_object_unref(m_probe);
    }
    g_signal_handlers_disconnect_by_data(m_view, this);
    g_signal_handlers_disconnect_by_data(m_bar, this);
    g_object_unref(m_bar);
}

void UnresponsiveBar::on_responsive_changed(WebKitWebView* view, GParamSpec*, gpointer self) {
    static_cast<UnresponsiveBar*>(self)->set_responsive(
        webkit_web_view_get_is_web_process_responsive(view) != FALSE);
}

void UnresponsiveBar::set_responsive(bool responsive) {
    // The engine's watch on keys and a click's question may both find the same silence, or
    // the same answer: it is news only once.
    if (responsive == m_answering) {
        return;
    }
    m_answering = responsive;
    log_line(responsive ? "the page answers again" : "the page does not answer");
    auto now = UnresponsivePage::Clock::now();
    show(m_page.on_responsive(responsive, responsive ? now : now - engine_notice_delay));
}

gboolean UnresponsiveBar::on_click(GtkWidget*, GdkEvent*, gpointer self) {
    auto* bar = static_cast<UnresponsiveBar*>(self);
    if (bar->m_probe != nullptr) {
        return FALSE;  // one question at a time
    }
    bar->m_probe = g_cancellable_new();
    webkit_web_view_evaluate_javascript(bar->m_view, "0", -1, probe_world, nullptr, bar->m_probe,
                                        on_probe_answered, bar);
    bar->m_probe_timer = g_timeout_add(
        static_cast<guint>(std::chrono::milliseconds(engine_notice_delay).count()),
        +[](gpointer data) -> gboolean {
            auto* owner = static_cast<UnresponsiveBar*>(data);
            owner->m_probe_timer = 0;
            owner->m_silent_to_probe = true;
            owner->set_responsive(false);
            return G_SOURCE_REMOVE;
        },
        bar);
    return FALSE;
}

void UnresponsiveBar::on_probe_answered(GObject* view, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    if (auto* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
        g_object_unref(value);
    }
    bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_clear_error(&error);
    if (cancelled) {
        return;
    }
    // Any end counts as an answer: a value, an error, or a web process that has gone.
    auto* bar = static_cast<UnresponsiveBar*>(self);
    g_clear_object(&bar->m_probe);
    if (bar->m_probe_timer != 0) {
        g_source_remove(bar->m_probe_timer);
        bar->m_probe_timer = 0;
    }
    if (std::exchange(bar->m_silent_to_probe, false) &&
        webkit_web_view_get_is_web_process_responsive(bar->m_view) != FALSE) {
        bar->set_responsive(true);
    }
}

void UnresponsiveBar::on_response(GtkInfoBar*, gint response, gpointer self) {
    auto* bar = static_cast<UnresponsiveBar*>(self);
    if (response == wait_response) {
        bar->show(bar->m_page.on_wait(UnresponsivePage::Clock::now()));
    } else if (response == reload_response) {
        bar->show(bar->m_page.on_reload());
        // Its successor starts out answering, whatever the engine says of the one that goes.
        bar->m_answering = true;
        log_line("ending the web process of the page that does not answer");
        // Reported as an ended web process: the crash recovery reloads the page, or shows the
        // stand-by page if it keeps ending.
        webkit_web_view_terminate_web_process(bar->m_view);
    }
}

void UnresponsiveBar::show(UnresponsivePage::Bar bar) {
    if (m_timer != 0) {
        g_source_remove(m_timer);
        m_timer = 0;
    }
    bool shown = bar == UnresponsivePage::Bar::Shown;
    if (shown && !gtk_widget_get_visible(m_bar)) {
        log_line("the page has not answered for %lld s; offering to reload it",
                 static_cast<long long>(UnresponsivePage::patience.count()));
    }
    gtk_widget_set_visible(m_bar, shown ? TRUE : FALSE);
    if (auto due = m_page.next_check()) {
        auto wait =
            std::chrono::ceil<std::chrono::milliseconds>(*due - UnresponsivePage::Clock::now());
        m_timer = g_timeout_add(
            static_cast<guint>(std::max<std::int64_t>(wait.count(), 0)),
            +[](gpointer self) -> gboolean {
                auto* owner = static_cast<UnresponsiveBar*>(self);
                owner->m_timer = 0;
                owner->show(owner->m_page.check(UnresponsivePage::Clock::now()));
                return G_SOURCE_REMOVE;
            },
            this);
    }
}

}  // namespace torvanel::platform::gtk
