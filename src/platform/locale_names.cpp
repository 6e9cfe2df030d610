/*
 * Turns POSIX locale names such as "de_DE.UTF-8" into language tags, and into a choice among the
 * installed spelling dictionaries. Both public functions start from the same parsed list of
 * language, script and territory, from which a malformed name is dropped without an error. They
 * walk that list in the user's order and keep the first of equal results, so the output stays in
 * order of preference. Nothing is kept between calls.
 */
#include "platform/locale_names.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace torvanel::platform {
namespace {

// Language is lower case and territory upper case, so later comparisons can be plain string
// equality. Script and territory are empty when the name gives none.
struct Locale {
    std::string language, script, territory;
};

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

template <typename Test>
bool all_of(std::string_view text, Test test) {
    return std::all_of(text.begin(), text.end(), test);
}

// ASCII only, whatever the process's locale says.
std::string cased(std::string_view text, bool upper) {
    std::string out(text);
    for (auto& c : out) {
        if (upper && c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (!upper && c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// The script a modifier names; other modifiers ("euro") say nothing about the language.
std::string_view script_of(std::string_view modifier) {
    if (modifier == "latin") {
        return "Latn";
    }
    if (modifier == "cyrillic") {
        return "Cyrl";
    }
    if (modifier == "devanagari") {
        return "Deva";
    }
    return {};
}

// The codeset or modifier is cut off first, so "C.UTF-8" counts as "C" too.
bool is_c_locale(std::string_view name) {
    auto base = name.substr(0, name.find_first_of(".@"));
    return base == "C" || base == "POSIX";
}

// language[_territory][.codeset][@modifier]
std::optional<Locale> parse(std::string_view name) {
    std::string_view modifier;
    // The modifier comes last in a name, so it is split off before the codeset is cut:
    // "sr_RS.UTF-8@latin" gives "latin", then "sr_RS", then "sr" and "RS". Cutting at the dot
    // first would lose the script.
    if (auto at = name.find('@'); at != std::string_view::npos) {
        modifier = name.substr(at + 1);
        name = name.substr(0, at);
    }
    name = name.substr(0, name.find('.'));
    std::string_view territory;
    if (auto underscore = name.find('_'); underscore != std::string_view::npos) {
        territory = name.substr(underscore + 1);
        name = name.substr(0, underscore);
        // Two letters or three digits, as in "US" or "419". The size checks also reject "de_",
        // because all_of holds for empty text.
        bool valid = (territory.size() == 2 && all_of(territory, is_alpha)) ||
                     (territory.size() == 3 && all_of(territory, is_digit));
        if (!valid) {
            return std::nullopt;
        }
    }
    if (name.size() < 2 || name.size() > 3 || !all_of(name, is_alpha)) {
        return std::nullopt;
    }
    return Locale{cased(name, false), std::string(script_of(modifier)), cased(territory, true)};
}

// The user's locales in their order; "C" and "POSIX" stand for American English when no real
// locale comes before them.
std::vector<Locale> user_locales(const std::vector<std::string>& names) {
    std::vector<Locale> locales;
    for (auto& name : names) {
        if (is_c_locale(name)) {
            if (locales.empty()) {
                locales.push_back({"en", "", "US"});
            }
            continue;
        }
        // A dropped name does not count as a real locale: a "C" after it still adds American
        // English.
        if (auto locale = parse(name)) {
            locales.push_back(std::move(*locale));
        }
    }
    return locales;
}

template <typename T>
void add_once(std::vector<T>& list, T value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) {
        list.push_back(std::move(value));
    }
}

std::string_view language_of(std::string_view dictionary) {
    return dictionary.substr(0, dictionary.find_first_of("_-"));
}

}  // namespace

std::vector<std::string> language_tags(const std::vector<std::string>& locale_names) {
    std::vector<std::string> tags;
    for (auto& locale : user_locales(locale_names)) {
        std::string tag = locale.language;
        // Script goes before territory, the order language tags require: "sr_RS@latin" becomes
        // "sr-Latn-RS".
        for (auto* part : {&locale.script, &locale.territory}) {
            if (!part->empty()) {
                tag += "-" + *part;
            }
        }
        // Names that differ in codeset alone meet here: "de_DE.UTF-8" and "de_DE" both give
        // "de-DE".
        add_once(tags, std::move(tag));
    }
    return tags;
}

std::vector<std::string> spelling_dictionaries(const std::vector<std::string>& locale_names,
                                               const std::vector<std::string>& installed) {
    auto has = [&](const std::string& name) {
        return std::find(installed.begin(), installed.end(), name) != installed.end();
    };
    std::vector<std::string> chosen;
    std::vector<std::string> languages_with_territory;
    for (auto& locale : user_locales(locale_names)) {
        std::optional<std::string> dictionary;
        if (!locale.territory.empty()) {
            // Noted even if no dictionary is found below, so a later bare "de" after "de_AT"
            // cannot bring in another territory's spelling.
            languages_with_territory.push_back(locale.language);
            if (auto own = locale.language + "_" + locale.territory; has(own)) {
                dictionary = own;
            } else if (has(locale.language)) {
                dictionary = locale.language;
            }
        } else if (std::find(languages_with_territory.begin(), languages_with_territory.end(),
                             locale.language) != languages_with_territory.end()) {
            continue;
        } else if (has(locale.language)) {
            dictionary = locale.language;
        } else {
            // A plain territory's ("en_US") before a variant's ("en-variant_1", "en_US-large").
            auto plain = [&](const std::string& name) {
                // Three more characters are the underscore and a two-character territory: "en_US"
                // is 2 + 3 = 5 long. "es_419" is too long and is left to the wider search.
                return name.size() == locale.language.size() + 3 &&
                       name.compare(0, locale.language.size() + 1, locale.language + "_") == 0;
            };
            auto of_language = [&](const std::string& name) {
                return language_of(name) == locale.language;
            };
            // Among several matches the first in |installed| wins, so the caller's order decides
            // between "en_GB" and "en_US".
            auto found = std::find_if(installed.begin(), installed.end(), plain);
            if (found == installed.end()) {
                found = std::find_if(installed.begin(), installed.end(), of_language);
            }
            if (found != installed.end()) {
                dictionary = *found;
            }
        }
        if (dictionary) {
            // Two locales can share a fallback: "en_GB" and "en_AU" both choose "en" when neither
            // has its own dictionary.
            add_once(chosen, std::move(*dictionary));
        }
    }
    return chosen;
}

}  // namespace torvanel::platform
