/*
 * Builds an AppScheme over a small table of Brotli streams, sends it URLs and compares status,
 * headers and body with what the lookup should give. A request goes from the URL to a decoded
 * name, then through a chain of table keys, and the body that is found also helps to choose the
 * content type. One fixture has a root page that decodes, so unknown names still get 200; a
 * separate test corrupts the root to reach the 500 answer. The last tests use the embedded assets
 * and check the origin worked out from a window's URL.
 */
#include "content/app_scheme.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "brotli_fixture.h"
#include "url/utf8.h"

namespace torvanel::content {
namespace {

using testing::as_text;
using testing::brotli_compress;

constexpr const char* origin = "https://app.example.test";

// Copies the value into a string of its own, so the result does not depend on the response staying
// alive. A missing header gives nullopt, which differs from a header that is present but empty.
std::optional<std::string> header(const platform::SchemeResponse& response, std::string_view name) {
    auto value = platform::find_header(response.headers, name);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

// Sends a request with no headers and an empty body, so the URL and the method are the only things
// that vary between callers.
platform::SchemeResponse get(const AppScheme& scheme, std::string url, std::string method = "GET") {
    return scheme.serve({std::move(method), std::move(url), {}, {}});
}

// Members are initialised in the order they are declared, and each step uses the one above it:
// streams, then entries, then table, then scheme. Moving a stream below the entries would build
// the table from a string that is not constructed yet.
class AppSchemeTest : public ::testing::Test {
protected:
    const std::string root = brotli_compress("<!doctype html><title>root</title>");
    const std::string about = brotli_compress("<html><p>about</p></html>");
    const std::string docs = brotli_compress("<!DOCTYPE html>docs");
    const std::string data = brotli_compress("{\"a\": 1}");
    const std::string raw = brotli_compress("raw bytes, no suffix");
    // The single byte E9 is "é" in Latin-1 but is not valid UTF-8 on its own; the UTF-8 test needs
    // it in this form.
    const std::string latin1 = brotli_compress("<p>caf\xE9</p>");
    // "/broken.html" holds plain text where a Brotli stream is expected, so its key exists but
    // decoding fails. "/café.html" shares the stream of "/about.html"; its key is there for the
    // percent-decoding case.
    const std::vector<AssetTable::Entry> entries = {
        {"/index.html", root},          {"/about.html", about}, {"/docs/index.html", docs},
        {"/data.json", data},           {"/raw", raw},          {"/latin1.html", latin1},
        {"/broken.html", "not brotli"}, {"/café.html", about},
    };
    const AssetTable table{entries};
    const AppScheme scheme{origin, table};
};

// For "/docs" there is no key "/docs" and no "/docs.html", so "/docs/index.html" answers. "/about"
// stops one step earlier, at "/about.html", and a trailing slash makes no difference to either.
TEST_F(AppSchemeTest, LooksUpTheNameThenHtmlThenFolderIndexThenTheRoot) {
    struct Case {
        std::string url;
        std::string body;
    };
    // The rows with escapes fix the order of the steps. In "about.html%3Fx" the question mark
    // appears only after the query has been cut, so it stays part of the name "about.html?x",
    // which has no key and ends at the root. "%2F" decodes to a slash that works as a folder
    // separator, and "About" misses because keys are case-sensitive.
    const std::vector<Case> cases = {
        {"kaveo://localhost/", "<!doctype html><title>root</title>"},
        {"kaveo://localhost", "<!doctype html><title>root</title>"},
        {"kaveo://localhost/index.html", "<!doctype html><title>root</title>"},
        {"kaveo://localhost/about.html", "<html><p>about</p></html>"},
        {"kaveo://localhost/about", "<html><p>about</p></html>"},
        {"kaveo://localhost/about/", "<html><p>about</p></html>"},
        {"kaveo://localhost/docs", "<!DOCTYPE html>docs"},
        {"kaveo://localhost/docs/", "<!DOCTYPE html>docs"},
        {"kaveo://localhost/docs/index.html", "<!DOCTYPE html>docs"},
        {"kaveo://localhost/data.json", "{\"a\": 1}"},
        {"kaveo://localhost/raw", "raw bytes, no suffix"},
        // Anything unknown falls back to the root page.
        {"kaveo://localhost/missing.js", "<!doctype html><title>root</title>"},
        {"kaveo://localhost/About", "<!doctype html><title>root</title>"},
        {"kaveo://localhost/docs/missing", "<!doctype html><title>root</title>"},
        // A corrupt stream counts as absent: the chain goes on to the root.
        {"kaveo://localhost/broken.html", "<!doctype html><title>root</title>"},
        {"kaveo://localhost/broken", "<!doctype html><title>root</title>"},
        // A leading "//" leaves an absolute name, which is its own key.
        {"kaveo://localhost//about.html", "<html><p>about</p></html>"},
        // Query and fragment are cut before anything else, and the path is percent-decoded.
        {"kaveo://localhost/about.html?x=1#top", "<html><p>about</p></html>"},
        {"kaveo://localhost/about#top?x", "<html><p>about</p></html>"},
        {"kaveo://localhost/%61bout.html", "<html><p>about</p></html>"},
        {"kaveo://localhost/%64ocs%2Findex.html", "<!DOCTYPE html>docs"},
        {"kaveo://localhost/caf%C3%A9", "<html><p>about</p></html>"},
        {"kaveo://localhost/about.html%3Fx", "<!doctype html><title>root</title>"},
        // Outside the scheme's own form the request is served as the root.
        {"http://kaveo.localhost/about.html", "<!doctype html><title>root</title>"},
        {"kaveo://other/about.html", "<!doctype html><title>root</title>"},
        {"", "<!doctype html><title>root</title>"},
    };
    for (const auto& c : cases) {
        auto response = get(scheme, c.url);
        // Falling back to the root still counts as success, so a page can't tell an unknown name
        // from a known one by the status.
        EXPECT_EQ(response.status, 200) << c.url;
        EXPECT_EQ(as_text(response.body), c.body) << c.url;
        EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), origin) << c.url;
    }
}

// The requests also carry a header and the two-byte body "{}", while the reference is a bare GET.
// Equal answers therefore show that neither method, headers nor body affect the result, and that
// HEAD gets a full body too.
TEST_F(AppSchemeTest, EveryMethodGetsTheSameAnswer) {
    const auto expected = get(scheme, "kaveo://localhost/about");
    for (const char* method : {"POST", "PUT", "OPTIONS", "DELETE", "HEAD"}) {
        platform::SchemeRequest request{
            method, "kaveo://localhost/about", {{"Content-Type", "application/json"}}, {'{', '}'}};
        auto response = scheme.serve(request);
        EXPECT_EQ(response.status, expected.status) << method;
        EXPECT_EQ(response.headers, expected.headers) << method;
        EXPECT_EQ(response.body, expected.body) << method;
    }
}

TEST_F(AppSchemeTest, AnswersWithOriginAndContentTypeOnlyInThatOrder) {
    auto response = get(scheme, "kaveo://localhost/");
    // Comparing the whole list, not single headers, makes an extra header or a changed order fail
    // the test.
    const platform::HeaderList expected = {{"Access-Control-Allow-Origin", origin},
                                           {"Content-Type", "text/html"}};
    EXPECT_EQ(response.headers, expected);
}

TEST_F(AppSchemeTest, ContentTypeComesFromTheBodyThenTheRequestedName) {
    struct Case {
        std::string url;
        std::string type;
    };
    // "missing.js" is served with the root page, whose "<!doctype html>" start is a signature, so
    // the type is text/html and not text/javascript. The body of "data.json" matches no signature,
    // which leaves the choice to its suffix.
    const std::vector<Case> cases = {
        // The HTML signature wins over the suffix the page asked for.
        {"kaveo://localhost/missing.js", "text/html"},
        {"kaveo://localhost/missing.css", "text/html"},
        // JSON is no signature: the suffix decides.
        {"kaveo://localhost/data.json", "application/json"},
        // No signature and no known suffix: the default type.
        {"kaveo://localhost/raw", "text/html"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(header(get(scheme, c.url), "Content-Type"), c.type) << c.url;
    }
}

TEST_F(AppSchemeTest, HtmlBodiesAreSentAsValidUtf8) {
    auto response = get(scheme, "kaveo://localhost/latin1.html");
    // E9 is followed by "<", which can't continue a UTF-8 sequence, so that one byte becomes
    // U+FFFD, written as the three bytes EF BF BD. The text around it is unchanged.
    EXPECT_EQ(as_text(response.body), "<p>caf\xEF\xBF\xBD</p>");
}

// With a corrupt "/index.html" the last step of the lookup fails as well, which is what leads to
// the 500 answer. The fixture is not used here because its root page decodes.
TEST(AppScheme, AnswersMissingAssetsWithTheNameAndStatus500) {
    const std::string broken = "not brotli";
    const std::string about = brotli_compress("about");
    const std::vector<AssetTable::Entry> entries = {{"/index.html", broken},
                                                    {"/about.html", about}};
    const AssetTable table(entries);
    const AppScheme scheme(origin, table);

    struct Case {
        std::string url;
        std::string body;
    };
    // The message holds the name after clean-up: query cut, escapes decoded, one leading slash and
    // the trailing slash removed. So "//x" keeps one slash, "/" turns into "index.html", and the
    // byte FF, invalid in UTF-8, shows as U+FFFD after the valid check mark.
    const std::vector<Case> cases = {
        {"kaveo://localhost/", "asset not found: index.html"},
        {"kaveo://localhost/missing.js?v=2", "asset not found: missing.js"},
        {"kaveo://localhost/dir/", "asset not found: dir"},
        {"kaveo://localhost/%E2%9C%93%FF", "asset not found: \xE2\x9C\x93\xEF\xBF\xBD"},
        {"kaveo://localhost//x", "asset not found: /x"},
        {"kaveo://localhostx", "asset not found: x"},
    };
    for (const auto& c : cases) {
        auto response = get(scheme, c.url);
        EXPECT_EQ(response.status, 500) << c.url;
        // Here Content-Type comes first, the reverse of the order in a 200 answer, and the list
        // comparison holds both orders in place.
        const platform::HeaderList headers = {{"Content-Type", "text/plain"},
                                              {"Access-Control-Allow-Origin", origin}};
        EXPECT_EQ(response.headers, headers) << c.url;
        EXPECT_EQ(as_text(response.body), c.body) << c.url;
    }
    // The lookup for "/about" ends at "/about.html" and never gets as far as the corrupt root.
    EXPECT_EQ(get(scheme, "kaveo://localhost/about").status, 200);
}

TEST(AppScheme, ServesTheEmbeddedPageForEveryPath) {
    // Without a table argument the scheme serves the assets built into the program. "%69" is "i",
    // so the last URL asks for index.html as well.
    const AppScheme scheme(origin);
    for (const char* url :
         {"kaveo://localhost/", "kaveo://localhost/index.html", "kaveo://localhost/missing.js",
          "kaveo://localhost/index.html?x=1#top", "kaveo://localhost/%69ndex.html"}) {
        auto response = get(scheme, url);
        EXPECT_EQ(response.status, 200) << url;
        EXPECT_EQ(header(response, "Content-Type"), "text/html") << url;
        EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), origin) << url;
        // The scheme adds no policy header of its own to the page.
        EXPECT_FALSE(header(response, "Content-Security-Policy")) << url;
        EXPECT_TRUE(as_text(response.body).starts_with("<!doctype html>")) << url;
    }
}

TEST(WindowOrigin, IsTheUrlsOriginOrTheSchemesLocalhostAddress) {
    struct Case {
        std::string url;
        UseHttpsScheme https;
        std::string origin;
    };
    const std::vector<Case> cases = {
        {"https://app.torvanel.com", UseHttpsScheme::No, "https://app.torvanel.com"},
        {"https://app.torvanel.com/", UseHttpsScheme::Yes, "https://app.torvanel.com"},
        {"https://App.Torvanel.com/path?q#f", UseHttpsScheme::No, "https://app.torvanel.com"},
        {"http://127.0.0.1:8080/x", UseHttpsScheme::No, "http://127.0.0.1:8080"},
        {"https://user:pw@host.test:8443", UseHttpsScheme::No, "https://host.test:8443"},
        // A default port is no port.
        {"https://host.test:443/", UseHttpsScheme::No, "https://host.test"},
        {"http://[::1]:3000/", UseHttpsScheme::No, "http://[::1]:3000"},
        {"kaveo://localhost/index.html", UseHttpsScheme::No, "http://kaveo.localhost"},
        {"kaveo://localhost/index.html", UseHttpsScheme::Yes, "https://kaveo.localhost"},
        {"file:///tmp/page.html", UseHttpsScheme::No, "http://file.localhost"},
        {"index.html", UseHttpsScheme::No, "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(window_origin(c.url, c.https), c.origin) << c.url;
    }
    // A plain bool is accepted in place of the named option, and true must mean the same as Yes.
    EXPECT_EQ(window_origin("kaveo://localhost/", true), "https://kaveo.localhost");
}

}  // namespace
}  // namespace torvanel::content
