/*
 * Runs the opener against a shell script placed first on PATH, then reads back what the script
 * recorded to show that a URI full of shell syntax arrives whole as one argument. PATH changes for
 * the whole process and is put back before the first assertion can end the test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "opener/external_opener.h"

namespace torvanel::opener {
namespace {

namespace fs = std::filesystem;

// A stand-in xdg-open on PATH records the arguments it was given.
TEST(XdgOpener, PassesTheAddressAsOneArgumentWithNoShell) {
    auto dir = fs::temp_directory_path() / ("xdg-open-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
    auto record = dir / "args";
    auto pwned = dir / "pwned";
    {
        std::ofstream script(dir / "xdg-open");
        // Writing to a .tmp name and renaming it makes the record appear complete, so the polling
        // below cannot read half of it.
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << record.string() << ".tmp'\n"
               << "mv '" << record.string() << ".tmp' '" << record.string() << "'\n";
    }
    fs::permissions(dir / "xdg-open", fs::perms::owner_all);
    const char* old_path = std::getenv("PATH");
    std::string saved = old_path ? old_path : "";
    setenv("PATH", (dir.string() + ":" + saved).c_str(), 1);

    const std::string uri = "https://example.com/?a=$(touch " + pwned.string() + ")&b;c 'd'";
    auto opened = make_xdg_opener()->open(uri);
    setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(opened) << opened.error().message;

    // The script may still be running when open returns, so wait up to 500 x 10 ms, about 5
    // seconds.
    for (int i = 0; i < 500 && !fs::exists(record); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(record);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "1\n" + uri + "\n");
    EXPECT_FALSE(fs::exists(pwned));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace torvanel::opener
