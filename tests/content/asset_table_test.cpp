/*
 * Checks the path from a compressed stream to the bytes that are served. Streams made by the
 * fixture go through brotli_decode alone, then through an AssetTable that looks up a key and
 * decodes its stream on request. The last test compares the page built into the program with its
 * source file after filling in the same URL.
 */
#include "content/asset_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "brotli_fixture.h"
#include "build_settings.h"
#include "content/brotli_decode.h"

namespace torvanel::content {
namespace {

using testing::as_text;
using testing::brotli_compress;

TEST(BrotliDecode, GivesTheBytesOfOneWholeStreamOnly) {
    // A long run of one letter compresses to far fewer bytes than it holds, so the decoder has to
    // produce 5003 bytes from a much shorter input.
    const std::string text(5000, 'x');
    const auto stream = brotli_compress(text + "end");
    ASSERT_FALSE(stream.empty());

    auto decoded = brotli_decode(stream);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(as_text(*decoded), text + "end");

    struct Case {
        const char* what;
        std::string stream;
    };
    // An empty input is a failure, not an empty result, and bytes after a complete stream are
    // refused instead of ignored.
    const Case broken[] = {
        {"empty", ""},
        {"not brotli", "<!doctype html><p>plain text</p>"},
        {"truncated", stream.substr(0, stream.size() / 2)},
        {"trailing bytes", stream + "junk"},
        {"bit flipped",
         [&] {
             // Works on a copy so the good stream stays intact; XOR with a non-zero value is
             // certain to change the byte.
             auto s = stream;
             s[s.size() / 2] = static_cast<char>(s[s.size() / 2] ^ 0x55);
             return s;
         }()},
    };
    for (const auto& c : broken) {
        EXPECT_FALSE(brotli_decode(c.stream)) << c.what;
    }
}

TEST(AssetTable, MatchesKeysExactlyAndTreatsACorruptStreamAsAbsent) {
    const auto page = brotli_compress("<p>about</p>");
    const AssetTable::Entry entries[] = {
        {"/about.html", page},
        {"/broken.html", "\x1b\xff\xff\xff garbage"},
    };
    const AssetTable table(entries);

    auto found = table.get("/about.html");
    ASSERT_TRUE(found);
    EXPECT_EQ(as_text(*found), "<p>about</p>");
    // Keys are compared as they stand: case, the leading slash and a trailing slash all count.
    // Trying other names is left to the caller.
    EXPECT_FALSE(table.get("/About.html"));
    EXPECT_FALSE(table.get("about.html"));
    EXPECT_FALSE(table.get("/about.html/"));
    EXPECT_FALSE(table.get("/broken.html"));
}

// The page in the program is dist/index.html with the build's web client URL filled in.
TEST(EmbeddedAssets, HoldTheStandByPageWithTheBuildsWebClientUrl) {
    const auto& table = embedded_assets();
    ASSERT_EQ(table.entries().size(), 1u);
    EXPECT_EQ(table.entries()[0].key, "/index.html");

    auto page = table.get("/index.html");
    ASSERT_TRUE(page);

    std::ifstream source(TORVANEL_SOURCE_DIR "/dist/index.html", std::ios::binary);
    std::stringstream buffer;
    buffer << source.rdbuf();
    auto expected = buffer.str();
    const std::string placeholder = "@TORVANEL_WEB_CLIENT_URL_NO_SLASH@";
    auto at = expected.find(placeholder);
    // Must stop the test here, because replace() throws when given npos as its position.
    ASSERT_NE(at, std::string::npos);
    expected.replace(at, placeholder.size(), build::web_client_url);

    EXPECT_EQ(as_text(*page), expected);
    EXPECT_FALSE(std::string_view(build::web_client_url).ends_with('/'));
    EXPECT_NE(as_text(*page).find("location.href = '" + std::string(build::web_client_url) + "'"),
              std::string::npos);
}

}  // namespace
}  // namespace torvanel::content
