#include "platform/download_name.h"

#include <gtest/gtest.h>

#include <set>

namespace torvanel::platform {
namespace {

TEST(SafeDownloadName, KeepsOnlyAPlainFileName) {
    struct Case {
        const char* suggested;
        const char* expected;
    } cases[] = {
        {"report.pdf", "report.pdf"},
        {"../../.bashrc", "bashrc"},
        {"/etc/passwd", "passwd"},
        {"C:\\Users\\x\\evil.exe", "evil.exe"},
        {"dir/", "download"},
        {"", "download"},
        {"...", "download"},
        {"name. ", "name"},
        // Controls (C0 and C1) and marks that reorder what is shown are removed.
        {"a\nb\x01\x7f.txt", "ab.txt"},
        {"a\xc2\x85"
         "b.txt",
         "ab.txt"},
        {"invoice\xe2\x80\xae"
         "fdp.exe",
         "invoicefdp.exe"},
        {"\xe2\x81\xa6x\xe2\x81\xa9\xe2\x80\x8f\xd8\x9c.txt", "x.txt"},
        {"r\xc3\xa9sum\xc3\xa9.pdf", "r\xc3\xa9sum\xc3\xa9.pdf"},
        {"bad\xff\xc3.txt", "bad__.txt"},
        {"\xe2\x80\xae", "download"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(safe_download_name(c.suggested), c.expected) << c.suggested;
    }
}

TEST(SafeDownloadName, CutsLongNamesToTheLimitKeepingTheExtension) {
    std::string long_stem(300, 'a');
    auto name = safe_download_name(long_stem + ".pdf");
    EXPECT_EQ(name, std::string(251, 'a') + ".pdf");
    EXPECT_EQ(safe_download_name(long_stem + ".pdf", 100), std::string(96, 'a') + ".pdf");
    // Never in the middle of a character: each \xc3\xa9 is two bytes.
    std::string accents;
    for (int i = 0; i < 200; ++i) {
        accents += "\xc3\xa9";
    }
    EXPECT_EQ(safe_download_name(accents + ".txt", 11), "\xc3\xa9\xc3\xa9\xc3\xa9.txt");
    // An "extension" too long to be one is cut like the rest of the name.
    EXPECT_EQ(safe_download_name("a." + long_stem, 20), "a." + std::string(18, 'a'));
}

TEST(NumberedFileName, PutsTheNumberBeforeTheLastExtension) {
    EXPECT_EQ(numbered_file_name("report.pdf", 0), "report.pdf");
    EXPECT_EQ(numbered_file_name("report.pdf", 1), "report (1).pdf");
    EXPECT_EQ(numbered_file_name("archive.tar.gz", 2), "archive.tar (2).gz");
    EXPECT_EQ(numbered_file_name("README", 3), "README (3)");
    EXPECT_EQ(numbered_file_name(".profile", 1), ".profile (1)");
    // The number always fits: the name before the extension makes room for it.
    EXPECT_EQ(numbered_file_name(std::string(20, 'a') + ".pdf", 12, 20),
              std::string(11, 'a') + " (12).pdf");
}

TEST(FirstFreeFileName, NeverPicksAnExistingName) {
    std::set<std::string> existing{"a.txt", "a (1).txt", "a (2).txt"};
    auto exists = [&](const std::string& n) { return existing.count(n) > 0; };
    EXPECT_EQ(first_free_file_name("a.txt", exists), "a (3).txt");
    EXPECT_EQ(first_free_file_name("b.txt", exists), "b.txt");
    std::set<std::string> long_names{"aaaaa.txt", "a (1).txt"};
    EXPECT_EQ(first_free_file_name(
                  "aaaaa.txt", [&](const std::string& n) { return long_names.count(n) > 0; }, 9),
              "a (2).txt");
}

}  // namespace
}  // namespace torvanel::platform
