// Asks the user whether a page may have what it asked for, one dialog per (origin, kind), and
// keeps the answers in the profile. Main thread; owned by the web context of one profile.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/gobject_ref.h"
#include "platform/permission_decisions.h"

namespace torvanel::platform::gtk {

class PermissionPrompts {
public:
    // |file| keeps the answers across runs; without one they last for this run only.
    explicit PermissionPrompts(std::optional<std::string> file);
    PermissionPrompts(const PermissionPrompts&) = delete;
    PermissionPrompts& operator=(const PermissionPrompts&) = delete;
    // Denies what is still waiting and closes the open dialogs.
    ~PermissionPrompts();

    // Tells the engine, before any page runs, which origins may show notifications.
    void initialize_notification_permissions(WebKitWebContext* context) const;

    // Answers |view|'s permission requests from now on; |view| may go away at any time.
    void watch(WebKitWebView* view);

private:
    using Key = std::pair<std::string, PermissionKind>;
    struct Prompt {
        PermissionPrompts* owner = nullptr;
        Key key;
        bool rememberable = false;
        GtkWidget* dialog = nullptr;
        std::vector<GRef<WebKitPermissionRequest>> waiting;
    };

    static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                                          gpointer self);
    static gboolean on_query(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer);
    static void on_response(GtkDialog* dialog, gint response, gpointer prompt);
    static void on_dialog_destroyed(GtkWidget* dialog, gpointer prompt);

    void ask(WebKitWebView* view, WebKitPermissionRequest* request, PermissionKind kind,
             const std::string& origin, bool rememberable);
    void load();
    void save() const;
    // Makes the engine apply the kept denials in every top document of their origins.
    void apply_kept_denials();

    std::optional<std::string> m_file;
    PermissionDecisions m_decisions;
    std::map<Key, std::unique_ptr<Prompt>> m_open;
    // The content managers of the watched web views, and the script of the kept denials.
    std::vector<GRef<WebKitUserContentManager>> m_managers;
    std::shared_ptr<WebKitUserScript> m_denials_script;
};

}  // namespace torvanel::platform::gtk
