/*
 * Edits a context menu in place when the view's signal fires, before the menu is shown. The
 * handler walks the menu and its submenus, picks items by their stock action rather than their
 * label, and then tidies the separators of a menu that lost an entry.
 */
#include "platform/gtk/context_menu.h"

namespace torvanel::platform::gtk {
namespace {

bool opens_a_new_window(WebKitContextMenuAction action) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
            return true;
        default:
            return false;
    }
}

// A separator left first, last or beside another one separates nothing.
void drop_stray_separators(WebKitContextMenu* menu) {
    // The walk uses a copy because removing an item changes the list the menu owns.
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    bool after_entry = false;
    WebKitContextMenuItem* pending = nullptr;
    for (GList* at = items; at != nullptr; at = at->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(at->data);
        if (!webkit_context_menu_item_is_separator(item)) {
            after_entry = true;
            pending = nullptr;
        } else if (!after_entry || pending != nullptr) {
            webkit_context_menu_remove(menu, item);
        } else {
            // Kept only if an entry follows: separator, A, separator, separator, B, separator ends
            // as A, separator, B.
            pending = item;
        }
    }
    if (pending != nullptr) {
        webkit_context_menu_remove(menu, pending);
    }
    g_list_free(items);
}

void drop_from(WebKitContextMenu* menu) {
    bool dropped = false;
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* at = items; at != nullptr; at = at->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(at->data);
        if (opens_a_new_window(webkit_context_menu_item_get_stock_action(item))) {
            webkit_context_menu_remove(menu, item);
            dropped = true;
        } else if (auto* submenu = webkit_context_menu_item_get_submenu(item)) {
            drop_from(submenu);
        }
    }
    g_list_free(items);
    // Each level tidies only itself, and a menu that lost nothing keeps the engine's own layout.
    if (dropped) {
        drop_stray_separators(menu);
    }
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
    // The edit has to be done before the return, since FALSE lets the engine go on to show this
    // menu.
    drop_from(menu);
    // Shown as the engine would, without them.
    return FALSE;
}

}  // namespace

void drop_new_window_entries(WebKitWebView* view) {
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace torvanel::platform::gtk
