/*
 * Passes the user's languages to a WebKit context and turns on spell checking with those
 * dictionaries that suit the user and are installed. The languages are set at once, but the
 * dictionary search waits until a view's first load has finished. Its result belongs to the
 * context, so views sharing one search only once.
 */
#include "platform/gtk/languages.h"

#include <enchant.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/locale_names.h"

namespace torvanel::platform::gtk {
namespace {

constexpr char spelling_key[] = "torvanel-spelling";

std::vector<std::string> user_locale_names() {
    std::vector<std::string> names;
    // GLib lists the names by preference and ends the list with null; LANGUAGE=de:en_US gives de,
    // en_US, en and C. GLib owns the strings, so they are copied.
    for (auto* const* name = g_get_language_names(); *name != nullptr; ++name) {
        names.emplace_back(*name);
    }
    return names;
}

// Through the same library as the engine's spell checker, so a dictionary found here is one
// it can load.
std::vector<std::string> installed_dictionaries() {
    std::vector<std::string> names;
    EnchantBroker* broker = enchant_broker_init();
    if (broker == nullptr) {
        return names;
    }
    // The lambda captures nothing, so it can serve as a C callback; the vector travels as its user
    // data. Each tag is copied because Enchant owns the string.
    enchant_broker_list_dicts(
        broker,
        [](const char* const tag, const char* const, const char* const, const char* const,
           void* list) { static_cast<std::vector<std::string>*>(list)->emplace_back(tag); },
        &names);
    enchant_broker_free(broker);
    std::sort(names.begin(), names.end());
    return names;
}

// The array borrows the strings of |values| and lives only for this call. The added null marks its
// end for WebKit.
void set_list(WebKitWebContext* context, const std::vector<std::string>& values,
              void (*set)(WebKitWebContext*, const gchar* const*)) {
    std::vector<const gchar*> list;
    for (auto& value : values) {
        list.push_back(value.c_str());
    }
    list.push_back(nullptr);
    set(context, list.data());
}

void start_spell_checking(WebKitWebContext* context) {
    if (g_object_get_data(G_OBJECT(context), spelling_key) != nullptr) {
        return;
    }
    // Marked before the search, so a context without a fitting dictionary is not searched again.
    g_object_set_data(G_OBJECT(context), spelling_key, GINT_TO_POINTER(1));
    auto dictionaries = spelling_dictionaries(user_locale_names(), installed_dictionaries());
    if (dictionaries.empty()) {
        // Without the user's own dictionary every word would look misspelled or none would.
        return;
    }
    set_list(context, dictionaries, webkit_web_context_set_spell_checking_languages);
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED) {
        return;
    }
    // Later loads need no check. The match covers both function and data, so the null here must
    // equal the one given when connecting.
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed),
                                         nullptr);
    start_spell_checking(webkit_web_view_get_context(view));
}

}  // namespace

void set_preferred_languages(WebKitWebContext* context) {
    auto tags = language_tags(user_locale_names());
    // With no usable tag the context keeps its own default instead of getting an empty list.
    if (!tags.empty()) {
        set_list(context, tags, webkit_web_context_set_preferred_languages);
    }
}

// Call this before the first load finishes, or the check waits for the next one.
void check_spelling_after_first_load(WebKitWebView* view) {
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

}  // namespace torvanel::platform::gtk
