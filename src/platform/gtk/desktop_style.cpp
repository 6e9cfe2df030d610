#include "platform/gtk/desktop_style.h"

#include <gtk/gtk.h>

#include <cstdlib>

namespace torvanel::platform::gtk {
namespace {

constexpr char portal[] = "org.freedesktop.portal.Desktop";
constexpr char portal_path[] = "/org/freedesktop/portal/desktop";
constexpr char settings_interface[] = "org.freedesktop.portal.Settings";
constexpr char appearance[] = "org.freedesktop.appearance";
constexpr char color_scheme[] = "color-scheme";
constexpr char gnome_interface[] = "org.gnome.desktop.interface";

struct Style {
    bool following = false;
    GSettings* gnome = nullptr;
};

Style& style() {
    static Style state;
    return state;
}

void apply(bool dark) {
    if (!style().following) {
        return;
    }
    // Setting the same value again still reloads the theme, about 9 ms of the main thread while
    // the first page loads; most answers repeat what GTK already has.
    auto* settings = gtk_settings_get_default();
    gboolean current = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
    if ((current != FALSE) != dark) {
        g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
    }
}

// The portal's colour scheme: 1 prefers dark, 0 (no preference) and 2 (light) do not.
void apply_portal_value(GVariant* value) {
    // Read wraps the value in one more variant than the signal does.
    GVariant* inner = g_variant_ref(value);
    while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
        GVariant* next = g_variant_get_variant(inner);
        g_variant_unref(inner);
        inner = next;
    }
    if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) {
        apply(g_variant_get_uint32(inner) == 1);
    }
    g_variant_unref(inner);
}

void read_gnome_setting(GSettings* settings) {
    gchar* value = g_settings_get_string(settings, color_scheme);
    apply(g_strcmp0(value, "prefer-dark") == 0);
    g_free(value);
}

void follow_gnome_setting() {
    auto* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source != nullptr
                                  ? g_settings_schema_source_lookup(source, gnome_interface, TRUE)
                                  : nullptr;
    // GSettings aborts on a schema or key that is not installed; older GNOME has no key.
    if (schema == nullptr) {
        return;
    }
    if (g_settings_schema_has_key(schema, color_scheme) == FALSE) {
        g_settings_schema_unref(schema);
        return;
    }
    auto& state = style();
    state.gnome = g_settings_new_full(schema, nullptr, nullptr);
    g_settings_schema_unref(schema);
    g_signal_connect(
        state.gnome, "changed::color-scheme",
        G_CALLBACK(+[](GSettings* settings, gchar*, gpointer) { read_gnome_setting(settings); }),
        nullptr);
    read_gnome_setting(state.gnome);
}

void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer) {
    const char* space = nullptr;
    const char* key = nullptr;
    GVariant* value = nullptr;
    g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
    if (g_strcmp0(space, appearance) == 0 && g_strcmp0(key, color_scheme) == 0) {
        apply_portal_value(value);
    }
    g_variant_unref(value);
}

void on_read(GObject* bus, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (answer == nullptr) {
        // No portal, or one that does not know the key: the desktop's own setting, if any.
        g_error_free(error);
        follow_gnome_setting();
        return;
    }
    GVariant* value = nullptr;
    g_variant_get(answer, "(v)", &value);
    apply_portal_value(value);
    g_variant_unref(value);
    g_variant_unref(answer);
}

void on_bus(GObject*, GAsyncResult* result, gpointer) {
    GDBusConnection* bus = g_bus_get_finish(result, nullptr);
    if (bus == nullptr) {
        follow_gnome_setting();
        return;
    }
    // Subscribed before asking, so a change between the two is not missed.
    g_dbus_connection_signal_subscribe(bus, portal, settings_interface, "SettingChanged",
                                       portal_path, appearance, G_DBUS_SIGNAL_FLAGS_NONE,
                                       on_setting_changed, nullptr, nullptr);
    // Read, not ReadOne: the portals of older desktops have only this one.
    g_dbus_connection_call(bus, portal, portal_path, settings_interface, "Read",
                           g_variant_new("(ss)", appearance, color_scheme), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_read, nullptr);
    g_object_unref(bus);
}

}  // namespace

void follow_desktop_style() {
    auto& state = style();
    const char* theme = std::getenv("GTK_THEME");
    if (state.following || (theme != nullptr && *theme != '\0')) {
        return;
    }
    state.following = true;
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, nullptr);
}

void stop_following_desktop_style() {
    style().following = false;
}

}  // namespace torvanel::platform::gtk
