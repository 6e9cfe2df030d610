// The user's locales, as the C library names them ("fr_FR.UTF-8@euro", "fr", "C"), turned into
// what the browser engine takes: language tags and spelling dictionaries. Pure.
#pragma once

#include <string>
#include <vector>

namespace torvanel::platform {

// Language tags (BCP 47) for the engine's preferred languages, in the user's order, each once:
// "fr_FR.UTF-8@euro" gives "fr-FR", "sr_RS@latin" gives "sr-Latn-RS", and names that are no
// locale are left out. "C" and "POSIX" give "en-US" when nothing comes before them; after a real
// language they are only the C library's last resort (GLib ends every list with "C").
[[nodiscard]] std::vector<std::string> language_tags(const std::vector<std::string>& locale_names);

// The spelling dictionaries to load among |installed| ("fr_FR", "fr", "en_US"), in the user's
// order: for each language and territory the user names, its own dictionary, else the language's;
// for a language named without a territory, its dictionary, else its first installed territory
// (in the order given; a plain one such as "en_US" before variants).
// A language the user named already with a territory adds nothing more without one. Languages
// without a dictionary get none.
[[nodiscard]] std::vector<std::string> spelling_dictionaries(
    const std::vector<std::string>& locale_names, const std::vector<std::string>& installed);

}  // namespace torvanel::platform
