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
        {"report.pdf", "report.pdf"}, {"../../.bashrc", "bashrc"},
        {"/etc/passwd", "passwd"},    {"C:\\Users\\x\\evil.exe", "evil.exe"},
        {"dir/", "download"},         {"", "download"},
        {"...", "download"},          {"name. ", "name"},
        {"a\nb\x01.txt", "a_b_.txt"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(safe_download_name(c.suggested), c.expected) << c.suggested;
    }
}

TEST(NumberedFileName, PutsTheNumberBeforeTheLastExtension) {
    EXPECT_EQ(numbered_file_name("report.pdf", 0), "report.pdf");
    EXPECT_EQ(numbered_file_name("report.pdf", 1), "report (1).pdf");
    EXPECT_EQ(numbered_file_name("archive.tar.gz", 2), "archive.tar (2).gz");
    EXPECT_EQ(numbered_file_name("README", 3), "README (3)");
    EXPECT_EQ(numbered_file_name(".profile", 1), ".profile (1)");
}

TEST(FirstFreeFileName, NeverPicksAnExistingName) {
    std::set<std::string> existing{"a.txt", "a (1).txt", "a (2).txt"};
    auto exists = [&](const std::string& n) { return existing.count(n) > 0; };
    EXPECT_EQ(first_free_file_name("a.txt", exists), "a (3).txt");
    EXPECT_EQ(first_free_file_name("b.txt", exists), "b.txt");
}

}  // namespace
}  // namespace torvanel::platform
