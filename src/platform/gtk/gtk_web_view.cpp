#include "platform/gtk/gtk_web_view.h"

#include "embedded/gtk_scripts.h"
#include "platform/gtk/context_menu.h"
#include "platform/gtk/drop_target.h"
#include "platform/gtk/languages.h"
#include "platform/gtk/load_errors.h"
#include "platform/gtk/main_queue.h"
#include "platform/gtk/network_watch.h"
#include "platform/gtk/scheme_bridge.h"

namespace torvanel::platform::gtk {
namespace {

constexpr char owner_key[] = "torvanel-web-view";
constexpr char message_handler[] = "ipc";
// The script world and message handler of the Alt+Left / Alt+Right hook, which pages cannot
// reach.
constexpr char history_world[] = "torvanel-history-keys";
constexpr char history_handler[] = "historyKey";

GtkShellWebView* owner_of(WebKitWebView* view) {
    return view == nullptr
               ? nullptr
               : static_cast<GtkShellWebView*>(g_object_get_data(G_OBJECT(view), owner_key));
}

void add_script(WebKitUserContentManager* manager, std::string_view source) {
    auto* script =
        webkit_user_script_new(std::string(source).c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

// A link or form followed with the middle button, or with Ctrl or Shift held, asks for a new
// window elsewhere; this engine reports it as a plain navigation. New windows are refused.
bool asks_for_new_window(WebKitNavigationAction* action) {
    switch (webkit_navigation_action_get_navigation_type(action)) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
            break;
        default:
            return false;
    }
    const auto modifiers = webkit_navigation_action_get_modifiers(action);
    return webkit_navigation_action_get_mouse_button(action) == GDK_BUTTON_MIDDLE ||
           (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;
}

GRef<WebKitSettings> make_settings(const WebViewOptions& options) {
    auto settings = GRef<WebKitSettings>::adopt(webkit_settings_new());
    auto* s = settings.get();
    webkit_settings_set_enable_developer_extras(s, FALSE);
    webkit_settings_set_enable_javascript(s, options.javascript_enabled ? TRUE : FALSE);
    if (options.user_agent) {
        webkit_settings_set_user_agent(s, options.user_agent->c_str());
    }
    webkit_settings_set_enable_back_forward_navigation_gestures(s, FALSE);
    webkit_settings_set_media_playback_requires_user_gesture(s, FALSE);
    // No counterparts on this engine: the status bubble (WebKitGTK shows none), regions of the
    // page that drag the window, and form autofill (WebKitGTK offers none to switch).
    return settings;
}

}  // namespace

GtkShellWebView::GtkShellWebView(GtkWindow* window, std::string label, std::string window_label,
                                 WebViewDelegate& delegate)
    : m_window(window),
      m_label(std::move(label)),
      m_window_label(std::move(window_label)),
      m_delegate(delegate) {}

Result<std::unique_ptr<GtkShellWebView>> GtkShellWebView::create(GtkWindow* window,
                                                                 std::string window_label,
                                                                 const WebViewOptions& options,
                                                                 WebViewDelegate& delegate) {
    std::unique_ptr<GtkShellWebView> view(
        new GtkShellWebView(window, options.label, std::move(window_label), delegate));
    if (auto built = view->build(options); !built) {
        return tl::unexpected(built.error());
    }
    return view;
}

Result<> GtkShellWebView::build(const WebViewOptions& options) {
    auto context = WebContext::for_options(options, on_scheme_request);
    if (!context) {
        return tl::unexpected(context.error());
    }
    m_context = *context;
    m_zoom_hotkeys_enabled = options.zoom_hotkeys_enabled;

    auto manager = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    // window.ipc comes first, then the core's scripts in their order.
    add_script(manager.get(), embedded::gtk::ipc_script);
    for (auto& script : options.page_scripts) {
        add_script(manager.get(), script);
    }
    g_signal_connect(manager.get(), "script-message-received::ipc", G_CALLBACK(on_script_message),
                     this);
    if (!webkit_user_content_manager_register_script_message_handler(manager.get(),
                                                                     message_handler)) {
        return make_error("cannot register the page message handler");
    }
    auto* history_script = webkit_user_script_new_for_world(
        std::string(embedded::gtk::history_keys_script).c_str(),
        WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        history_world, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager.get(), history_script);
    webkit_user_script_unref(history_script);
    g_signal_connect(manager.get(), "script-message-received::historyKey",
                     G_CALLBACK(on_history_key), this);
    if (!webkit_user_content_manager_register_script_message_handler_in_world(
            manager.get(), history_handler, history_world)) {
        return make_error("cannot register the history key handler");
    }

    auto settings = make_settings(options);
    auto policies = GRef<WebKitWebsitePolicies>::adopt(
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
    bool automated = options.automation == AutomationMode::On;
    m_view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context->get(), "user-content-manager",
                     manager.get(), "settings", settings.get(), "website-policies", policies.get(),
                     "is-controlled-by-automation", automated ? TRUE : FALSE, nullptr));
    g_object_set_data(G_OBJECT(m_view), owner_key, this);
    m_live = std::make_shared<WebKitWebView*>(m_view);
    if (automated) {
        m_context->set_automation_view_source([live = std::weak_ptr(m_live)]() -> WebKitWebView* {
            auto view = live.lock();
            return view ? *view : nullptr;
        });
    }

    if (options.transparent) {
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(m_view, &clear);
    } else if (options.background_color) {
        auto& c = *options.background_color;
        GdkRGBA color{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
        webkit_web_view_set_background_color(m_view, &color);
    }

    g_signal_connect(m_view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(m_view, "create", G_CALLBACK(on_create), this);
    g_signal_connect(m_view, "close", G_CALLBACK(on_close), this);
    m_context->permission_prompts().watch(m_view);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(m_view, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(m_view, "load-failed-with-tls-errors",
                     G_CALLBACK(on_load_failed_with_tls_errors), this);
    g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    with_network_monitor([live = std::weak_ptr(m_live), this](GNetworkMonitor* monitor) {
        if (auto view = live.lock(); view && *view != nullptr) {
            g_signal_connect(monitor, "network-changed", G_CALLBACK(on_network_changed), this);
        }
    });
    // After the engine's own handler: a key reaches these handlers only when the page did not
    // cancel its keydown, as the engine hands back the keys its page left alone.
    g_signal_connect_after(m_view, "key-press-event", G_CALLBACK(on_unhandled_key), this);
    g_signal_connect(m_view, "button-press-event", G_CALLBACK(on_button_press), this);
    drop_new_window_entries(m_view);
    check_spelling_after_first_load(m_view);
    // No "notify::title" handler: page titles never reach the window title.
    // Drops stay the engine's, so the page gets its own drag-and-drop events, unless something
    // would receive the host's reports.
    if (options.drag_drop_enabled && m_delegate.receives_drag_drop()) {
        install_drop_target(GTK_WIDGET(m_view), [this](const DragDropEvent& event) {
            m_delegate.on_drag_drop(*this, event);
        });
    }

    m_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(m_box), GTK_WIDGET(m_view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(m_window), m_box);
    gtk_widget_show(GTK_WIDGET(m_view));
    gtk_widget_show(m_box);

    webkit_web_view_load_uri(m_view, options.url.c_str());
    // The bars come once the first load is under way: a text field waits for the fonts to be
    // set up, which would otherwise hold the web process's launch back. The window is not
    // shown yet, so nothing can need them before.
    add_bars();
    if (options.focus) {
        gtk_widget_grab_focus(GTK_WIDGET(m_view));
    }
    return {};
}

void GtkShellWebView::add_bars() {
    // Above the page, top to bottom: find, unresponsive page, disk space; downloads below it.
    int position = 0;
    auto add_above = [&](GtkWidget* bar) {
        gtk_box_pack_start(GTK_BOX(m_box), bar, FALSE, FALSE, 0);
        gtk_box_reorder_child(GTK_BOX(m_box), bar, position++);
    };
    m_find_bar = std::make_unique<FindBar>(m_view);
    add_above(m_find_bar->widget());
    m_unresponsive_bar = std::make_unique<UnresponsiveBar>(m_view);
    add_above(m_unresponsive_bar->widget());
    if (const auto& profile = m_context->profile_folder()) {
        m_disk_space_bar = std::make_unique<DiskSpaceBar>(*profile);
        add_above(m_disk_space_bar->widget());
    }
    m_download_bar = std::make_unique<DownloadBar>();
    m_download_bar->attach(m_view);
    gtk_box_pack_end(GTK_BOX(m_box), m_download_bar->widget(), FALSE, FALSE, 0);
}

GtkShellWebView::~GtkShellWebView() {
    close();
}

void GtkShellWebView::close() {
    if (m_view == nullptr) {
        return;
    }
    *m_live = nullptr;
    if (auto* monitor = network_monitor_if_ready()) {
        g_signal_handlers_disconnect_by_data(monitor, this);
    }
    g_object_set_data(G_OBJECT(m_view), owner_key, nullptr);
    // Before the view can go: the bars take themselves off it.
    m_download_bar.reset();
    m_unresponsive_bar.reset();
    m_disk_space_bar.reset();
    remove_drop_target(GTK_WIDGET(m_view));
    g_signal_handlers_disconnect_by_data(m_view, this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(m_view), this);
    m_view = nullptr;
    gtk_widget_destroy(m_box);
    m_box = nullptr;
    m_find_bar.reset();
    m_delegate.on_closed(*this);
}

void GtkShellWebView::set_minimum_page_size(gint width, gint height) {
    // On the page itself, not the window: with client-side decorations the window's size takes
    // in its shadow and title bar, and the bars above and below the page come on top.
    if (m_view != nullptr) {
        gtk_widget_set_size_request(GTK_WIDGET(m_view), width, height);
    }
}

void GtkShellWebView::evaluate_script(std::string script) {
    // An answer to a page call: at once when that keeps the order.
    run_now_on_main_or_post([live = std::weak_ptr(m_live), script = std::move(script)] {
        auto view = live.lock();
        if (view && *view != nullptr) {
            webkit_web_view_evaluate_javascript(*view, script.c_str(),
                                                static_cast<gssize>(script.size()), nullptr,
                                                nullptr, nullptr, nullptr, nullptr);
        }
    });
}

void GtkShellWebView::navigate(std::string_view url) {
    if (m_view != nullptr) {
        webkit_web_view_load_uri(m_view, std::string(url).c_str());
    }
}

void GtkShellWebView::reload() {
    if (m_view != nullptr) {
        webkit_web_view_reload(m_view);
    }
}

void GtkShellWebView::on_scheme_request(WebKitURISchemeRequest* request) {
    auto* self = owner_of(webkit_uri_scheme_request_get_web_view(request));
    if (self == nullptr) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CLOSED, "the web view is gone");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    read_scheme_request(request,
                        [live = std::weak_ptr(self->m_live),
                         scheme = std::string(webkit_uri_scheme_request_get_scheme(request))](
                            SchemeRequest record, SchemeResponder responder) {
                            // The body may have taken a while: the web view may be gone.
                            auto view = live.lock();
                            auto* owner = view && *view != nullptr ? owner_of(*view) : nullptr;
                            if (owner == nullptr) {
                                return;
                            }
                            owner->m_delegate.on_scheme_request(*owner, scheme, std::move(record),
                                                                std::move(responder));
                        });
}

void GtkShellWebView::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                        gpointer self) {
    auto* view = static_cast<GtkShellWebView*>(self);
    auto* value = webkit_javascript_result_get_js_value(result);
    // Only strings are messages; anything else a page posts is dropped.
    if (view->m_view == nullptr || !jsc_value_is_string(value)) {
        return;
    }
    // Read with its length: a NUL inside must reach the parser, not end the text.
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // The engine does not say which frame posted, so the top document answers for all of them:
    // the committed one, since the view's own URI moves to a navigation's target while the old
    // document still runs.
    PageMessage message{std::string(data != nullptr ? data : "", size), view->m_committed_uri};
    g_bytes_unref(bytes);
    view->m_delegate.on_page_message(*view, std::move(message));
}

gboolean GtkShellWebView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type, gpointer self) {
    auto* view = static_cast<GtkShellWebView*>(self);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            auto* action = webkit_navigation_policy_decision_get_navigation_action(
                WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            if (asks_for_new_window(action)) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            const char* uri =
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            if (!view->m_delegate.on_navigation_starting(*view, uri != nullptr ? uri : "")) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            return FALSE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            // Nothing opens a second window.
            webkit_policy_decision_ignore(decision);
            return TRUE;
        default:
            return FALSE;
    }
}

GtkWidget* GtkShellWebView::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    // No new web view, so window.open gives the page null.
    return nullptr;
}

void GtkShellWebView::on_close(WebKitWebView*, gpointer self) {
    // window.close() takes the web view away and leaves its window open.
    static_cast<GtkShellWebView*>(self)->close();
}

void GtkShellWebView::on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event,
                                      gpointer self) {
    auto* view = static_cast<GtkShellWebView*>(self);
    const char* uri = webkit_web_view_get_uri(web_view);
    std::string_view url = uri != nullptr ? uri : "";
    if (event == WEBKIT_LOAD_STARTED) {
        view->m_delegate.on_load_started(*view, url);
    } else if (event == WEBKIT_LOAD_COMMITTED) {
        view->m_committed_uri = url;
        view->m_delegate.on_load_committed(*view, url);
    }
}

gboolean GtkShellWebView::on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar* uri,
                                         GError* error, gpointer self) {
    auto cause = LoadFailure::Cause::Failed;
    switch (classify_load_error(error)) {
        case LoadErrorKind::Network:
            break;
        case LoadErrorKind::Cancelled:
            // The core decides what a cancelled load means; the engine would show a page
            // saying so.
            cause = LoadFailure::Cause::Cancelled;
            break;
        case LoadErrorKind::Other:
            return FALSE;
    }
    auto* view = static_cast<GtkShellWebView*>(self);
    LoadFailure failure{uri != nullptr ? uri : "", error->message,
                        event == WEBKIT_LOAD_COMMITTED ? LoadFailure::Stage::AfterCommit
                                                       : LoadFailure::Stage::BeforeCommit,
                        cause};
    view->report_later([failure](GtkShellWebView& v) { v.m_delegate.on_load_failed(v, failure); });
    // Handled: the engine shows no error page of its own.
    return TRUE;
}

gboolean GtkShellWebView::on_load_failed_with_tls_errors(WebKitWebView*, gchar* uri,
                                                         GTlsCertificate*,
                                                         GTlsCertificateFlags errors,
                                                         gpointer self) {
    // Never an exception for a certificate the system does not trust: the load has failed.
    auto* view = static_cast<GtkShellWebView*>(self);
    std::string host = "an unknown host";
    if (GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr)) {
        if (const char* name = g_uri_get_host(parsed)) {
            host = name;
        }
        g_uri_unref(parsed);
    }
    LoadFailure failure{
        uri != nullptr ? uri : "",
        "the TLS certificate of " + host + " is not trusted (" + describe_tls_errors(errors) + ")",
        LoadFailure::Stage::BeforeCommit};
    view->report_later([failure](GtkShellWebView& v) { v.m_delegate.on_load_failed(v, failure); });
    return TRUE;
}

void GtkShellWebView::on_web_process_terminated(WebKitWebView*,
                                                WebKitWebProcessTerminationReason reason,
                                                gpointer self) {
    auto* view = static_cast<GtkShellWebView*>(self);
    std::string_view why = reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed"
                           : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                               ? "exceeded its memory limit"
                               : "terminated";
    view->report_later([why](GtkShellWebView& v) { v.m_delegate.on_web_process_ended(v, why); });
}

void GtkShellWebView::report_later(std::function<void(GtkShellWebView&)> report) {
    // The core may start a load in answer; started from inside the engine's signal, that load
    // can be cancelled by the engine's own handling of the failure that is still going on.
    struct Pending {
        std::weak_ptr<WebKitWebView*> live;
        GtkShellWebView* view;
        std::function<void(GtkShellWebView&)> report;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* pending = static_cast<Pending*>(data);
            auto live = pending->live.lock();
            if (live && *live != nullptr) {
                pending->report(*pending->view);
            }
            return G_SOURCE_REMOVE;
        },
        new Pending{m_live, this, std::move(report)},
        [](gpointer data) { delete static_cast<Pending*>(data); });
}

void GtkShellWebView::on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
    auto* view = static_cast<GtkShellWebView*>(self);
    if (available && view->m_view != nullptr) {
        view->m_delegate.on_network_available(*view);
    }
}

gboolean GtkShellWebView::on_unhandled_key(GtkWidget*, GdkEventKey* event, gpointer self) {
    auto* view = static_cast<GtkShellWebView*>(self);
    auto modifiers = event->state & static_cast<guint>(gtk_accelerator_get_default_mod_mask());
    bool ctrl = modifiers == GDK_CONTROL_MASK;
    guint key = gdk_keyval_to_lower(event->keyval);
    // The engine's own keys where the other engine has them; F12 and zoom keys are left alone.
    if ((key == GDK_KEY_F5 && modifiers == 0) || (ctrl && key == GDK_KEY_r)) {
        webkit_web_view_reload(view->m_view);
        return TRUE;
    }
    if (ctrl && key == GDK_KEY_p) {
        auto* print = webkit_print_operation_new(view->m_view);
        webkit_print_operation_run_dialog(print, view->m_window);
        g_object_unref(print);
        return TRUE;
    }
    if (ctrl && key == GDK_KEY_f) {
        view->m_find_bar->open();
        return TRUE;
    }
    // Alt+Left and Alt+Right never come back here (the engine keeps arrow keys): the page-side
    // hook reports them instead (on_history_key).
    return FALSE;
}

void GtkShellWebView::on_history_key(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                     gpointer self) {
    auto* view = static_cast<GtkShellWebView*>(self);
    auto* value = webkit_javascript_result_get_js_value(result);
    if (view->m_view == nullptr || !jsc_value_is_string(value)) {
        return;
    }
    gchar* direction = jsc_value_to_string(value);
    if (g_strcmp0(direction, "back") == 0) {
        webkit_web_view_go_back(view->m_view);
    } else if (g_strcmp0(direction, "forward") == 0) {
        webkit_web_view_go_forward(view->m_view);
    }
    g_free(direction);
}

gboolean GtkShellWebView::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
    // The mouse's back and forward buttons, as X numbers them.
    constexpr guint back_button = 8;
    constexpr guint forward_button = 9;
    auto* view = static_cast<GtkShellWebView*>(self);
    if (event->type != GDK_BUTTON_PRESS) {
        return FALSE;
    }
    if (event->button == back_button) {
        webkit_web_view_go_back(view->m_view);
        return TRUE;
    }
    if (event->button == forward_button) {
        webkit_web_view_go_forward(view->m_view);
        return TRUE;
    }
    return FALSE;
}

bool GtkShellWebView::swallows(GdkEvent* event) {
    // The engine zooms the page on a touchpad pinch; without zoom keys that is swallowed.
    // Ctrl+wheel and Ctrl+plus/minus zoom nothing in this engine, so the page keeps them.
    if (event->type != GDK_TOUCHPAD_PINCH) {
        return false;
    }
    for (auto* widget = gtk_get_event_widget(event); widget != nullptr;
         widget = gtk_widget_get_parent(widget)) {
        if (WEBKIT_IS_WEB_VIEW(widget)) {
            auto* view = owner_of(WEBKIT_WEB_VIEW(widget));
            return view != nullptr && !view->m_zoom_hotkeys_enabled;
        }
    }
    return false;
}

}  // namespace torvanel::platform::gtk
