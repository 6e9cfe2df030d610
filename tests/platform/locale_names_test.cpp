#include "platform/locale_names.h"

#include <gtest/gtest.h>

namespace torvanel::platform {
namespace {

using Names = std::vector<std::string>;

// The lists are what GLib's g_get_language_names gives for each environment.
TEST(LanguageTags, AreTagsTheEngineAccepts) {
    struct Case {
        const char* environment;
        Names names;
        Names tags;
    } cases[] = {
        {"LANG=C", {"C", "C"}, {"en-US"}},
        {"LANG=C.UTF-8", {"C.UTF-8", "C", "C"}, {"en-US"}},
        {"LANG=POSIX", {"POSIX", "C"}, {"en-US"}},
        {"LANG=fr_FR.UTF-8@euro",
         {"fr_FR.UTF-8@euro", "fr_FR@euro", "fr.UTF-8@euro", "fr@euro", "fr_FR.UTF-8", "fr_FR",
          "fr.UTF-8", "fr", "C"},
         {"fr-FR", "fr"}},
        {"LANGUAGE=fr:en", {"fr", "en", "C"}, {"fr", "en"}},
        {"LANGUAGE=en_US:fr_CA",
         {"en_US", "en", "fr_CA", "fr", "C"},
         {"en-US", "en", "fr-CA", "fr"}},
        {"LANG=sr_RS@latin",
         {"sr_RS@latin", "sr@latin", "sr_RS", "sr", "C"},
         {"sr-Latn-RS", "sr-Latn", "sr-RS", "sr"}},
        {"LANG=es_419.UTF-8", {"es_419.UTF-8", "es_419", "es", "C"}, {"es-419", "es"}},
        // Names that are no locale are left out, and a lone "C" after them still counts.
        {"odd names", {"", "x", "french", "fr_France", "fr_F1", "f\xc3\xa9", "C"}, {"en-US"}},
        {"upper case", {"FR_fr", "C"}, {"fr-FR"}},
        {"nothing", {}, {}},
    };
    for (auto& c : cases) {
        EXPECT_EQ(language_tags(c.names), c.tags) << c.environment;
    }
}

TEST(SpellingDictionaries, OnePerLanguageTheUserNamesAmongTheInstalledOnes) {
    // As hunspell-fr and hunspell-en-us install them.
    const Names installed = {"en_US", "fr", "fr_BE", "fr_CA", "fr_CH", "fr_FR", "fr_LU", "fr_MC"};
    struct Case {
        const char* environment;
        Names names;
        Names dictionaries;
    } cases[] = {
        {"LANG=fr_FR.UTF-8", {"fr_FR.UTF-8", "fr_FR", "fr.UTF-8", "fr", "C"}, {"fr_FR"}},
        {"LANG=C", {"C", "C"}, {"en_US"}},
        {"LANG=C.UTF-8", {"C.UTF-8", "C", "C"}, {"en_US"}},
        // A language without its territory's dictionary falls back to the language's own.
        {"LANG=fr_SN.UTF-8", {"fr_SN.UTF-8", "fr_SN", "fr.UTF-8", "fr", "C"}, {"fr"}},
        // Named without a territory: the first installed territory of the language.
        {"LANGUAGE=fr:en", {"fr", "en", "C"}, {"fr", "en_US"}},
        {"LANGUAGE=fr_FR:en_US", {"fr_FR", "fr", "en_US", "en", "C"}, {"fr_FR", "en_US"}},
        {"LANGUAGE=fr_FR:fr_CA", {"fr_FR", "fr", "fr_CA", "fr", "C"}, {"fr_FR", "fr_CA"}},
        // No dictionary for British English or German: nothing is guessed for them.
        {"LANG=en_GB.UTF-8", {"en_GB.UTF-8", "en_GB", "en.UTF-8", "en", "C"}, {}},
        {"LANGUAGE=de_DE:fr", {"de_DE", "de", "fr", "C"}, {"fr"}},
        {"LANG=fr_FR.UTF-8@euro",
         {"fr_FR.UTF-8@euro", "fr_FR@euro", "fr.UTF-8@euro", "fr@euro", "fr_FR.UTF-8", "fr_FR",
          "fr.UTF-8", "fr", "C"},
         {"fr_FR"}},
    };
    for (auto& c : cases) {
        EXPECT_EQ(spelling_dictionaries(c.names, installed), c.dictionaries) << c.environment;
    }
    EXPECT_EQ(spelling_dictionaries({"fr_FR", "fr", "C"}, {}), Names{});
    // Other spell checkers' variants come after a plain territory's dictionary.
    EXPECT_EQ(spelling_dictionaries({"en", "C"}, {"en-variant_0", "en_CA", "en_US-large"}),
              Names{"en_CA"});
    EXPECT_EQ(spelling_dictionaries({"en", "C"}, {"en-variant_0", "en_US-large"}),
              Names{"en-variant_0"});
}

}  // namespace
}  // namespace torvanel::platform
