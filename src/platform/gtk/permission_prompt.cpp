#include "platform/gtk/permission_prompt.h"

#include <string>

namespace torvanel::platform::gtk {
namespace {

std::string what_is_asked(WebKitPermissionRequest* request) {
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
        return "access your location";
    }
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
        return "show notifications";
    }
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        bool audio = webkit_user_media_permission_is_for_audio_device(media) != FALSE;
        bool video = webkit_user_media_permission_is_for_video_device(media) != FALSE;
        if (webkit_user_media_permission_is_for_display_device(media) != FALSE) {
            return "share your screen";
        }
        return audio && video ? "use your camera and microphone"
               : video        ? "use your camera"
                              : "use your microphone";
    }
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
        return "read the clipboard";
    }
    if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) {
        return "take over the mouse pointer";
    }
    if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
        return "list your cameras and microphones";
    }
    if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) {
        return "play protected media";
    }
    if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) {
        return "use its stored data in this page";
    }
    return "use a feature of this computer";
}

void on_response(GtkDialog* dialog, gint response, gpointer request) {
    auto* permission = WEBKIT_PERMISSION_REQUEST(request);
    if (response == GTK_RESPONSE_ACCEPT) {
        webkit_permission_request_allow(permission);
    } else {
        webkit_permission_request_deny(permission);
    }
    g_object_unref(permission);
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

gboolean ask_permission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
    auto* parent = gtk_widget_get_toplevel(GTK_WIDGET(view));
    std::string asker = "This page";
    if (const char* uri = webkit_web_view_get_uri(view)) {
        if (GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr)) {
            if (const char* host = g_uri_get_host(parsed); host != nullptr && *host != '\0') {
                asker = host;
            }
            g_uri_unref(parsed);
        }
    }
    auto* dialog = gtk_message_dialog_new(GTK_IS_WINDOW(parent) ? GTK_WINDOW(parent) : nullptr,
                                          GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_QUESTION,
                                          GTK_BUTTONS_NONE, "%s wants to %s.", asker.c_str(),
                                          what_is_asked(request).c_str());
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Deny", GTK_RESPONSE_REJECT, "_Allow",
                           GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // The request stays pending until the user answers; closing the dialog denies it.
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), g_object_ref(request));
    gtk_widget_show(dialog);
    return TRUE;
}

}  // namespace torvanel::platform::gtk
