#include "platform/gtk/permission_prompt.h"

#include <cerrno>
#include <nlohmann/json.hpp>

#include "platform/gtk/translations.h"
#include "util/log.h"

namespace torvanel::platform::gtk {
namespace {

constexpr char committed_uri_key[] = "torvanel-committed-uri";
// The script world of the kept denials, which pages cannot reach.
constexpr char denials_world[] = "torvanel-kept-denials";

PermissionKind kind_of(WebKitPermissionRequest* request) {
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
        return PermissionKind::Geolocation;
    }
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
        return PermissionKind::Notifications;
    }
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        if (webkit_user_media_permission_is_for_display_device(media) != FALSE) {
            return PermissionKind::ScreenSharing;
        }
        bool audio = webkit_user_media_permission_is_for_audio_device(media) != FALSE;
        bool video = webkit_user_media_permission_is_for_video_device(media) != FALSE;
        return audio && video ? PermissionKind::CameraAndMicrophone
               : video        ? PermissionKind::Camera
                              : PermissionKind::Microphone;
    }
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
        return PermissionKind::ClipboardRead;
    }
    if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) {
        return PermissionKind::PointerLock;
    }
    if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
        return PermissionKind::DeviceList;
    }
    if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) {
        return PermissionKind::ProtectedMedia;
    }
    if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) {
        return PermissionKind::StorageAccess;
    }
    return PermissionKind::Other;
}

// "%1" stands for who asks.
const char* question(PermissionKind kind) {
    switch (kind) {
        case PermissionKind::Geolocation:
            return tr("%1 wants to know your location.");
        case PermissionKind::Notifications:
            return tr("%1 wants to show notifications.");
        case PermissionKind::Camera:
            return tr("%1 wants to use your camera.");
        case PermissionKind::Microphone:
            return tr("%1 wants to use your microphone.");
        case PermissionKind::CameraAndMicrophone:
            return tr("%1 wants to use your camera and microphone.");
        case PermissionKind::ScreenSharing:
            return tr("%1 wants to share your screen.");
        case PermissionKind::ClipboardRead:
            return tr("%1 wants to read the clipboard.");
        case PermissionKind::PointerLock:
            return tr("%1 wants to take over the mouse pointer.");
        case PermissionKind::DeviceList:
            return tr("%1 wants to list your cameras and microphones.");
        case PermissionKind::ProtectedMedia:
            return tr("%1 wants to play protected media.");
        case PermissionKind::StorageAccess:
            return tr("%1 wants to use its stored data in this page.");
        case PermissionKind::Other:
            break;
    }
    return tr("%1 wants to use a feature of this computer.");
}

// The serialised origin of |uri|, or nothing for an opaque one (data:, about:blank).
std::optional<std::string> origin_of(const char* uri) {
    if (uri == nullptr) {
        return std::nullopt;
    }
    auto* origin = webkit_security_origin_new_for_uri(uri);
    std::optional<std::string> text;
    if (origin != nullptr) {
        if (gchar* serialised = webkit_security_origin_to_string(origin)) {
            text = serialised;
            g_free(serialised);
        }
        webkit_security_origin_unref(origin);
    }
    return text;
}

}  // namespace

PermissionPrompts::PermissionPrompts(std::optional<std::string> file) : m_file(std::move(file)) {
    load();
    apply_kept_denials();
}

PermissionPrompts::~PermissionPrompts() {
    auto open = std::move(m_open);
    for (auto& [key, prompt] : open) {
        g_signal_handlers_disconnect_by_data(prompt->dialog, prompt.get());
        for (auto& request : prompt->waiting) {
            webkit_permission_request_deny(request.get());
        }
        gtk_widget_destroy(prompt->dialog);
    }
}

void PermissionPrompts::load() {
    if (!m_file) {
        return;
    }
    gchar* text = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    if (!g_file_get_contents(m_file->c_str(), &text, &length, &error)) {
        // No file yet is the usual first run; anything else is worth a line.
        if (!g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
            log_line("cannot read the permission answers in %s (%s); asking again", m_file->c_str(),
                     error->message);
        }
        g_error_free(error);
        return;
    }
    auto parsed = PermissionDecisions::parse(std::string_view(text, length));
    g_free(text);
    if (!parsed) {
        log_line("the permission answers in %s are damaged (%s); asking again", m_file->c_str(),
                 parsed.error().message.c_str());
        return;
    }
    m_decisions = std::move(*parsed);
}

void PermissionPrompts::save() const {
    if (!m_file) {
        return;
    }
    auto text = m_decisions.serialise();
    GError* error = nullptr;
    // Written to a temporary file, flushed to the disk, then renamed over the old one: a crash
    // leaves either the old answers or the new ones, never half a file.
    if (!g_file_set_contents_full(m_file->c_str(), text.data(), static_cast<gssize>(text.size()),
                                  static_cast<GFileSetContentsFlags>(
                                      G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE),
                                  0600, &error)) {
        log_line("cannot keep the permission answers in %s: %s", m_file->c_str(), error->message);
        g_error_free(error);
    }
}

void PermissionPrompts::apply_kept_denials() {
    // The engine tells a page "prompt" for a location denial that it has not met in that page
    // yet. So each top document of an origin with a kept denial asks for the location once, at
    // its start and out of the page's reach; the kept answer denies it at once, and from then on
    // the page sees "denied", as it would after asking itself. (Notifications and the camera
    // and microphone are left as the engine shows them.)
    auto denied = m_decisions.origins_with(PermissionKind::Geolocation, PermissionAnswer::Deny);
    std::shared_ptr<WebKitUserScript> script;
    if (!denied.empty()) {
        auto source = "if (" + nlohmann::json(denied).dump() +
                      ".includes(self.origin) && navigator.geolocation)"
                      " navigator.geolocation.getCurrentPosition(() => {}, () => {});";
        script.reset(
            webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                             denials_world, nullptr, nullptr),
            webkit_user_script_unref);
    }
    for (auto& manager : m_managers) {
        if (m_denials_script) {
            webkit_user_content_manager_remove_script(manager.get(), m_denials_script.get());
        }
        if (script) {
            webkit_user_content_manager_add_script(manager.get(), script.get());
        }
    }
    m_denials_script = std::move(script);
}

void PermissionPrompts::initialize_notification_permissions(WebKitWebContext* context) const {
    auto origins = [&](PermissionAnswer answer) {
        GList* list = nullptr;
        for (auto& origin : m_decisions.origins_with(PermissionKind::Notifications, answer)) {
            if (auto* parsed = webkit_security_origin_new_for_uri(origin.c_str())) {
                list = g_list_prepend(list, parsed);
            }
        }
        return list;
    };
    GList* allowed = origins(PermissionAnswer::Allow);
    GList* denied = origins(PermissionAnswer::Deny);
    webkit_web_context_initialize_notification_permissions(context, allowed, denied);
    g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
    g_list_free_full(denied, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

void PermissionPrompts::watch(WebKitWebView* view) {
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), this);
    g_signal_connect(view, "query-permission-state", G_CALLBACK(on_query), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    auto manager =
        GRef<WebKitUserContentManager>::retain(webkit_web_view_get_user_content_manager(view));
    if (m_denials_script) {
        webkit_user_content_manager_add_script(manager.get(), m_denials_script.get());
    }
    m_managers.push_back(std::move(manager));
}

gboolean PermissionPrompts::on_query(WebKitWebView*, WebKitPermissionStateQuery* query,
                                     gpointer self) {
    // navigator.permissions.query() tells the page what a request would get: a kept answer,
    // or that it would be asked (the engine's default when this returns FALSE).
    std::string_view name = webkit_permission_state_query_get_name(query);
    auto kind = name == "geolocation"     ? PermissionKind::Geolocation
                : name == "notifications" ? PermissionKind::Notifications
                : name == "camera"        ? PermissionKind::Camera
                : name == "microphone"    ? PermissionKind::Microphone
                                          : PermissionKind::Other;
    gchar* origin =
        webkit_security_origin_to_string(webkit_permission_state_query_get_security_origin(query));
    std::optional<PermissionAnswer> answer;
    if (kind != PermissionKind::Other && origin != nullptr) {
        answer = static_cast<PermissionPrompts*>(self)->m_decisions.find(origin, kind);
    }
    g_free(origin);
    if (!answer) {
        return FALSE;
    }
    webkit_permission_state_query_finish(query, *answer == PermissionAnswer::Allow
                                                    ? WEBKIT_PERMISSION_STATE_GRANTED
                                                    : WEBKIT_PERMISSION_STATE_DENIED);
    return TRUE;
}

void PermissionPrompts::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    // The active URI moves to a navigation's target before it commits, while the old document
    // can still ask; the committed one is the document that is running.
    if (event == WEBKIT_LOAD_COMMITTED) {
        g_object_set_data_full(G_OBJECT(view), committed_uri_key,
                               g_strdup(webkit_web_view_get_uri(view)), g_free);
    }
}

gboolean PermissionPrompts::on_permission_request(WebKitWebView* view,
                                                  WebKitPermissionRequest* request, gpointer self) {
    auto* prompts = static_cast<PermissionPrompts*>(self);
    auto kind = kind_of(request);
    if (kind == PermissionKind::StorageAccess) {
        // The engine names the frame that asks only here; the answer is about a pair of sites,
        // which an answer per origin cannot hold, so it is asked each time.
        const char* domain = webkit_website_data_access_permission_request_get_requesting_domain(
            WEBKIT_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request));
        prompts->ask(view, request, kind, domain != nullptr ? domain : "", false);
        return TRUE;
    }
    // For every other kind a frame of another origin may ask only when the top document
    // delegates the feature to it, and the engine then grants it to the top document's origin:
    // that is the origin the user is asked about.
    auto origin =
        origin_of(static_cast<const char*>(g_object_get_data(G_OBJECT(view), committed_uri_key)));
    if (origin) {
        if (auto answer = prompts->m_decisions.find(*origin, kind)) {
            if (*answer == PermissionAnswer::Allow) {
                webkit_permission_request_allow(request);
            } else {
                webkit_permission_request_deny(request);
            }
            return TRUE;
        }
    }
    prompts->ask(view, request, kind, origin.value_or(""), origin.has_value());
    return TRUE;
}

void PermissionPrompts::ask(WebKitWebView* view, WebKitPermissionRequest* request,
                            PermissionKind kind, const std::string& origin, bool rememberable) {
    Key key{origin, kind};
    if (auto open = m_open.find(key); open != m_open.end()) {
        // Asked again while the question is on screen: it gets the same answer.
        open->second->waiting.push_back(GRef<WebKitPermissionRequest>::retain(request));
        return;
    }
    auto prompt = std::make_unique<Prompt>();
    prompt->owner = this;
    prompt->key = key;
    prompt->rememberable = rememberable;
    prompt->waiting.push_back(GRef<WebKitPermissionRequest>::retain(request));

    auto* parent = gtk_widget_get_toplevel(GTK_WIDGET(view));
    std::string asker = origin.empty() ? tr("This page") : origin;
    auto text = fill(question(kind), asker);
    auto* dialog = gtk_message_dialog_new(GTK_IS_WINDOW(parent) ? GTK_WINDOW(parent) : nullptr,
                                          GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_QUESTION,
                                          GTK_BUTTONS_NONE, "%s", text.c_str());
    if (rememberable) {
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                                 tr("Your answer is kept for this site."));
    }
    // The title names who asks too, so the question can be told apart in the window list.
    gtk_window_set_title(GTK_WINDOW(dialog), fill(tr("Permission request from %1"), asker).c_str());
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), tr("_Deny"), GTK_RESPONSE_REJECT, tr("_Allow"),
                           GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
    // Not modal: a modal dialog takes the window manager's close away from the main window.
    gtk_window_set_modal(GTK_WINDOW(dialog), FALSE);
    prompt->dialog = dialog;
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), prompt.get());
    g_signal_connect(dialog, "destroy", G_CALLBACK(on_dialog_destroyed), prompt.get());
    m_open.emplace(key, std::move(prompt));
    gtk_widget_show(dialog);
}

void PermissionPrompts::on_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* prompt = static_cast<Prompt*>(data);
    bool answered = response == GTK_RESPONSE_ACCEPT || response == GTK_RESPONSE_REJECT;
    auto answer =
        response == GTK_RESPONSE_ACCEPT ? PermissionAnswer::Allow : PermissionAnswer::Deny;
    // Closing the dialog without a button denies this time and keeps nothing.
    if (answered && prompt->rememberable &&
        prompt->owner->m_decisions.remember(prompt->key.first, prompt->key.second, answer)) {
        prompt->owner->save();
        prompt->owner->apply_kept_denials();
    }
    for (auto& request : std::exchange(prompt->waiting, {})) {
        if (answer == PermissionAnswer::Allow) {
            webkit_permission_request_allow(request.get());
        } else {
            webkit_permission_request_deny(request.get());
        }
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void PermissionPrompts::on_dialog_destroyed(GtkWidget*, gpointer data) {
    // Destroyed without an answer (its window went away): whatever still waits is denied.
    auto* prompt = static_cast<Prompt*>(data);
    for (auto& request : std::exchange(prompt->waiting, {})) {
        webkit_permission_request_deny(request.get());
    }
    auto* owner = prompt->owner;
    owner->m_open.erase(prompt->key);
}

}  // namespace torvanel::platform::gtk
