/*
 * Checks log_line by capturing stderr over four calls and comparing the whole text at once, so a
 * missing prefix, a cut message or a stray newline would show.
 */
#include "util/log.h"

#include <gtest/gtest.h>

#include <string>

namespace torvanel {
namespace {

TEST(LogLine, WritesOnePrefixedLine) {
    // Longer than any buffer a shortcut might assume.
    const std::string long_text(5000, 'x');
    testing::internal::CaptureStderr();
    log_line("the page does not answer");
    log_line("cannot open %s: %s", "/tmp/a b", "No such file or directory");
    // The star takes 3 as the precision, so only "abc" is printed.
    log_line("%.*s", 3, "abcdef");
    log_line("%s", long_text.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "torvanel: the page does not answer\n"
              "torvanel: cannot open /tmp/a b: No such file or directory\n"
              "torvanel: abc\n"
              "torvanel: " +
                  long_text + "\n");
}

}  // namespace
}  // namespace torvanel
