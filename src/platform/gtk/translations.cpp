#include "platform/gtk/translations.h"

#include <glib.h>
#include <libintl.h>

#include <string>

namespace torvanel::platform::gtk {

void bind_translations() {
    // A build tree keeps its catalogues beside the program; an installed program has none
    // there and uses the system's folder.
    std::string folder = TORVANEL_LOCALE_DIR;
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

}  // namespace torvanel::platform::gtk
