/*
 * Finds the message catalogues, looks texts up in them and fills in placeholders.
 * bind_translations has to run before tr can find the program's catalogues; fill depends on
 * neither and works on plain text.
 */
#include "platform/gtk/translations.h"

#include <glib.h>
#include <libintl.h>

#include <algorithm>
#include <string>

namespace torvanel::platform::gtk {

void bind_translations() {
    // A build tree keeps its catalogues beside the program; an installed program has none
    // there and uses the system's folder.
    std::string folder = TORVANEL_LOCALE_DIR;
    // A null result means the link could not be read, and the compiled-in folder then stands.
    if (gchar* program = g_file_read_link("/proc/self/exe", nullptr)) {
        gchar* dir = g_path_get_dirname(program);
        gchar* beside = g_build_filename(dir, "locale", nullptr);
        if (g_file_test(beside, G_FILE_TEST_IS_DIR)) {
            folder = beside;
        }
        g_free(beside);
        g_free(dir);
        g_free(program);
    }
    bindtextdomain(TORVANEL_TEXT_DOMAIN, folder.c_str());
    bind_textdomain_codeset(TORVANEL_TEXT_DOMAIN, "UTF-8");
}

const char* tr(const char* text) {
    return dgettext(TORVANEL_TEXT_DOMAIN, text);
}

std::string fill(std::string_view text, std::string_view first, std::string_view second) {
    std::string result;
    while (!text.empty()) {
        auto at = text.find('%');
        result += text.substr(0, at);
        if (at == std::string_view::npos) {
            break;
        }
        auto marker = text.substr(at, 2);
        if (marker == "%1") {
            result += first;
        } else if (marker == "%2") {
            result += second;
        } else {
            // An unknown marker is copied and skipped whole: "100%" keeps its lone "%", and "%%1"
            // stays "%%1". Inserted values are not searched for markers again.
            result += marker;
        }
        text.remove_prefix(std::min(text.size(), at + 2));
    }
    return result;
}

}  // namespace torvanel::platform::gtk
