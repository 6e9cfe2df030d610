// Cases beyond the web-platform-tests data: input that is not valid UTF-8, domain to ASCII,
// numeric hosts, and the record accessors the rest of the program reads.
#include "url/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torvanel::url {
namespace {

// One row of the table below. The input and expected href own their text, since some rows are
// built by concatenation or hold a NUL byte; base is only a view, so it must point at something
// that outlives the table, as a string literal does.
struct HrefCase {
    std::string input;
    std::optional<std::string_view> base;
    std::optional<std::string> href;  // nullopt: the input must fail
};

// Each row is parsed once and its href compared; a row that succeeds is then parsed a second time
// from that href, so the serialized form is also tested as input.
TEST(Url, ParsesExtraCases) {
    // A \x escape takes in every hex digit that follows it, so the character after the last
    // escaped byte must not be one. The row with a NUL passes its length, 11, because a plain
    // literal would end at the NUL. In the numeric rows the last IPv4 part fills the bytes left
    // over: 0x7f.1 is 127 and then 1 spread over three bytes, 127.0.0.1. For IPv6 the longest run
    // of zeros becomes "::", and the first one on a tie.
    const std::vector<HrefCase> cases = {
        // Invalid UTF-8 reads as U+FFFD, which no domain may hold.
        {"http://example.com/\xFF?\xC0#\xED\xA0\x80", std::nullopt,
         "http://example.com/%EF%BF%BD?%EF%BF%BD#%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
        {"http://ex\xFF-ample.com/", std::nullopt, std::nullopt},
        {"sc://\xFF/", std::nullopt, "sc://%EF%BF%BD/"},
        {std::string("http://a\0b/", 11), std::nullopt, std::nullopt},
        {"http://a%00b/", std::nullopt, std::nullopt},
        {"http://\xC3\xA9%00/", std::nullopt, std::nullopt},
        // IDNA: UTS #46 non-transitional, symbols allowed, bidi checked, no length limit.
        {"http://\xE2\x98\x83.net/", std::nullopt, "http://xn--n3h.net/"},
        {"http://fa\xC3\x9F.de/", std::nullopt, "http://xn--fa-hia.de/"},
        {"http://\xEF\xBC\xA5\xEF\xBC\xB8.com/", std::nullopt, "http://ex.com/"},
        {"http://a\xE3\x80\x82-b/", std::nullopt, "http://a.-b/"},
        {"http://XN--N3H.net/", std::nullopt, "http://xn--n3h.net/"},
        {"http://xn--/", std::nullopt, std::nullopt},
        {"http://\xD9\xA1-a.com/", std::nullopt, std::nullopt},
        {"http://a--b.com/", std::nullopt, "http://a--b.com/"},
        // Hyphens are not checked.
        {"http://-\xC3\xBC.com/", std::nullopt, "http://xn----eha.com/"},
        {"http://ab--\xC3\xBC-.com/", std::nullopt, "http://xn--ab----nva.com/"},
        {"http://\xEF\xBC\xA1\xEF\xBC\xA2--c/", std::nullopt, "http://ab--c/"},
        {"http://xn--ab--7ua/", std::nullopt, "http://xn--ab--7ua/"},
        {"http://xn--\xC3\xBC/", std::nullopt, std::nullopt},
        // Any A-label that Punycode gives, of any length and with any ASCII in it.
        {"http://a-$-\xC3\xBC/", std::nullopt, "http://xn--a-$--3ra/"},
        {"http://-" + std::string(55, 'a') + "\xC3\xBC/", std::nullopt,
         "http://xn---" + std::string(55, 'a') + "-t2f/"},
        {"http://-a-.com/", std::nullopt, "http://-a-.com/"},
        {"http://" + std::string(70, 'a') + ".com/", std::nullopt,
         "http://" + std::string(70, 'a') + ".com/"},
        {"http://a%2Eb/", std::nullopt, "http://a.b/"},
        // Numeric hosts.
        {"http://0x7f.1/", std::nullopt, "http://127.0.0.1/"},
        {"http://0177.0.0.01/", std::nullopt, "http://127.0.0.1/"},
        {"http://4294967295/", std::nullopt, "http://255.255.255.255/"},
        {"http://4294967296/", std::nullopt, std::nullopt},
        {"http://0x100000000/", std::nullopt, std::nullopt},
        {"http://1.2.3.4.5/", std::nullopt, std::nullopt},
        {"http://1.2.3.4./", std::nullopt, "http://1.2.3.4/"},
        {"http://1.256.3.4/", std::nullopt, std::nullopt},
        {"http://1.2.3.09/", std::nullopt, std::nullopt},
        {"http://999999999999999999999999/", std::nullopt, std::nullopt},
        {"http://foo.0x/", std::nullopt, std::nullopt},
        {"http://foo.1a/", std::nullopt, "http://foo.1a/"},
        {"http://[0:0:0:0:0:ffff:1.2.3.4]/", std::nullopt, "http://[::ffff:102:304]/"},
        {"http://[1:0:0:2:0:0:0:3]/", std::nullopt, "http://[1:0:0:2::3]/"},
        {"http://[1:0:0:2:0:0:3:4]/", std::nullopt, "http://[1::2:0:0:3:4]/"},
        {"http://[1:2:3:4:5:6:7:8:9]/", std::nullopt, std::nullopt},
        {"http://[::1.2.3]/", std::nullopt, std::nullopt},
        {"sc://[::1]:8/", std::nullopt, "sc://[::1]:8/"},
        // Ports.
        {"https://a:443/", std::nullopt, "https://a/"},
        {"https://a:0080/", std::nullopt, "https://a:80/"},
        {"http://a:65535/", std::nullopt, "http://a:65535/"},
        {"http://a:65536/", std::nullopt, std::nullopt},
        {"http://a:99999999999999999999/", std::nullopt, std::nullopt},
        // An opaque path keeps a space before "?" or "#" escaped so that href reads back.
        {"data:x ?y", std::nullopt, "data:x%20?y"},
        {"data:x #y", std::nullopt, "data:x%20#y"},
        {"data:x y", std::nullopt, "data:x y"},
        // Relative references.
        {"", "http://a/b?c#d", "http://a/b?c"},
        {"..", "file:///C:/", "file:///C:/"},
        {"%2E%2E/x", "http://a/b/c", "http://a/x"},
        {"#f", "data:x", "data:x#f"},
        {"y", "data:x", std::nullopt},
        {"nothing", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Declared outside the if so that the pointer handed to the second parse still refers to a
        // live object; parsed_base is gone once the block ends.
        std::optional<Url> base;
        if (c.base) {
            auto parsed_base = Url::parse(*c.base);
            // A base that does not parse is a mistake in the table. ASSERT leaves the whole test
            // here, so the later rows do not run.
            ASSERT_TRUE(parsed_base) << *c.base;
            base = *parsed_base;
        }
        // A null pointer stands for "no base", which is why "nothing" has to fail while "#f"
        // succeeds against data:x.
        const auto url = Url::parse(c.input, base ? &*base : nullptr);
        if (!c.href) {
            // The streamed text is evaluated only when the expectation fails, which is when url
            // does hold a value, so href() is not called on an error.
            EXPECT_FALSE(url) << c.input << " parsed as " << url->href();
            continue;
        }
        ASSERT_TRUE(url) << c.input << ": " << describe(url.error());
        EXPECT_EQ(url->href(), *c.href) << c.input;
        const auto again = Url::parse(url->href());
        ASSERT_TRUE(again) << c.input;
        EXPECT_EQ(again->href(), url->href()) << c.input;
    }
}

// The host steps as the URL standard gives them: its own host parsing examples, the
// web-platform-tests' ToASCII cases, and one case for each UTS #46 rule that URLs turn on or
// off. nullopt: the host must fail.
TEST(Url, ParsesHostsAsDomainToAsciiDoes) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        // The standard's examples of host parsing.
        {"EXAMPLE.COM", "example.com"},
        {"example%2Ecom", "example.com"},
        {"fa\u00DF.ExAmPlE", "xn--fa-hia.example"},
        {"0", "0.0.0.0"},
        {"%30", "0.0.0.0"},
        {"0x", "0.0.0.0"},
        {"0xffffffff1", std::nullopt},
        {"[0:0::1]", "[::1]"},
        {"[0:0::1%5D", std::nullopt},
        {"[0:0::%31]", std::nullopt},
        {"09", std::nullopt},
        {"example.255", std::nullopt},
        {"example^example", std::nullopt},
        // CheckHyphens is false.
        {"aa--", "aa--"},
        {"a\u2020--", "xn--a---kp0a"},
        {"ab--c", "ab--c"},
        {"-x", "-x"},
        {"-\u2020", "xn----xhn"},
        {"-x.xn--zca", "-x.xn--zca"},
        {"-x.\u00DF", "-x.xn--zca"},
        {"x-.\u00DF", "x-.xn--zca"},
        {"\u05D0\u05D1--\u05D2", "xn-----uldeh"},
        // A hyphen followed by a combining mark: the label does not begin with the mark.
        {"-\u0300.com", "xn----vbb.com"},
        {"ab--\u0300", "xn--ab---tvc"},
        {"\u0300a", std::nullopt},
        // Empty labels.
        {"x..\u00DF", "x..xn--zca"},
        // A-labels: Punycode that decodes to a label that is valid and not all ASCII.
        {"xn--a", std::nullopt},
        {"xn--a.xn--zca", std::nullopt},
        {"xn--a.\u00DF", std::nullopt},
        {"xn--ls8h=", std::nullopt},
        {"xn--te\u0161la", std::nullopt},
        {"xn--", std::nullopt},
        {"xn--abc-", std::nullopt},
        {"xn--zn7c.com", std::nullopt},
        {"xn--zca.xn--zca", "xn--zca.xn--zca"},
        {"xn--zca.\u00DF", "xn--zca.xn--zca"},
        {"XN--ZCA", "xn--zca"},
        // Nontransitional processing; symbols that IDNA2008 refuses are allowed.
        {"\u00DF", "xn--zca"},
        {"\u1E9E", "ss"},
        {"\u2603\u00DF", "xn--zca921q"},
        // CheckJoiners: ZWJ after a virama, ZWNJ between joining letters.
        {"\u200D.example", std::nullopt},
        {"xn--1ug.example", std::nullopt},
        {"a\u200Cb", std::nullopt},
        {"\u0628\u200C\u0628", "xn--ngba799q"},
        {"\u0915\u094D\u200D\u0937", "xn--11b2ezcw70k"},
        // CheckBidi, over every label of a domain that has a right-to-left one.
        {"a\u05D0", std::nullopt},
        {"xn--a-0hc", std::nullopt},
        {"0a.\u05D0", std::nullopt},
        {"0a.xn--4db", std::nullopt},
        {"b-.\u05D0", std::nullopt},
        {"\u05D07\u0667\u05EA", std::nullopt},
        // No DNS length limits.
        {"x01234567890123456789012345678901234567890123456789012345678901\u2020",
         "xn--x01234567890123456789012345678901234567890123456789012345678901-6963b"},
        // Mapping, ignored code points, normalization, and what comes out of them.
        {"a\u00ADb", "ab"},
        {"a%C2%ADb", "ab"},
        {"\u00AD", std::nullopt},
        {"%C2%AD", std::nullopt},
        {"\uFFFD.com", std::nullopt},
        {"\u2260", "xn--1ch"},
        {"=\u0338", "xn--1ch"},
        {"<\u0338", "xn--gdh"},
        {"=\u00AD\u0338", "xn--1ch"},
        {"\uFF1C", std::nullopt},
        {"a\u3002b", "a.b"},
    };
    for (const auto& [input, host] : cases) {
        // A special scheme is needed, since only then is the host percent-decoded and taken
        // through domain to ASCII; "/x" marks where the host ends.
        const auto url = Url::parse("https://" + input + "/x");
        if (!host) {
            EXPECT_FALSE(url) << input << " parsed as " << url->hostname();
            continue;
        }
        if (!url) {
            // Unlike an ASSERT, this records the failure and lets the remaining rows run; the
            // continue keeps hostname() from being read on an error.
            ADD_FAILURE() << input << ": " << describe(url.error());
            continue;
        }
        EXPECT_EQ(url->hostname(), *host) << input;
    }
}

TEST(Url, ReadsAnOriginHeader) {
    const auto url = Url::parse("https://app.torvanel.com");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_TRUE(url->is_special());
    // Must stop the test when there is no host, because the next line dereferences the record.
    ASSERT_TRUE(url->host_record());
    EXPECT_EQ(url->host_record()->kind(), HostKind::Domain);
    EXPECT_EQ(url->hostname(), "app.torvanel.com");
    // A port that is not written stays empty; the default of the scheme is not filled in.
    EXPECT_EQ(url->port_number(), std::nullopt);
    EXPECT_EQ(url->origin(), "https://app.torvanel.com");
    EXPECT_EQ(url->href(), "https://app.torvanel.com/");
    // The input has no path, yet a special URL gets "/". The origin above leaves it out, so origin
    // and href differ by that slash.
    EXPECT_EQ(url->pathname(), "/");
}

TEST(Url, ExposesTheRecord) {
    // The path is resolved while parsing: "a" is kept, "%2e" counts as a single dot and is
    // dropped, "b" is added and then removed by "..", and "c" follows, which leaves a and c. The
    // scheme is lowercased.
    const auto url = Url::parse("HTTP://u:p@[::1]:8080/a/%2e/b/../c?q=1#h");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->href(), "http://u:p@[::1]:8080/a/c?q=1#h");
    EXPECT_EQ(url->origin(), "http://[::1]:8080");
    EXPECT_EQ(url->host(), "[::1]:8080");
    EXPECT_EQ(url->host_record()->kind(), HostKind::Ipv6);
    // The address is held as eight 16-bit pieces, so the 1 of "::1" is in the last, index 7.
    EXPECT_EQ(url->host_record()->ipv6()[7], 1);
    EXPECT_EQ(url->port_number(), 8080);
    EXPECT_EQ(url->path_segments(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(url->query(), "q=1");
    EXPECT_EQ(url->fragment(), "h");

    const auto ipv4 = Url::parse("ws://10.0.0.1:80");
    ASSERT_TRUE(ipv4);
    EXPECT_EQ(ipv4->host_record()->kind(), HostKind::Ipv4);
    // The first part is in the highest byte: 10 is 0x0A at the top and the final 1 is at the
    // bottom.
    EXPECT_EQ(ipv4->host_record()->ipv4(), 0x0A000001U);
    // 80 is the default for ws, so writing it reads the same as writing no port.
    EXPECT_EQ(ipv4->port_number(), std::nullopt);

    // Without a slash after the scheme, everything up to "?" is one opaque string. The "@"
    // therefore splits off no user name, and there is no host.
    const auto opaque = Url::parse("mailto:someone@example.com?subject=hi");
    ASSERT_TRUE(opaque);
    EXPECT_TRUE(opaque->has_opaque_path());
    EXPECT_FALSE(opaque->host_record());
    EXPECT_EQ(opaque->pathname(), "someone@example.com");
    EXPECT_EQ(opaque->origin(), "null");
}

// The path of a blob URL is itself parsed as a URL, and its origin is used only if it is http or
// https; otherwise the result is the text "null". "blob:not a url" still parses, as an opaque
// path, and only the inner parse fails.
TEST(Url, GivesTheOriginOfBlobUrlsFromTheirInnerUrl) {
    EXPECT_EQ(Url::parse("blob:https://a.com:8443/x")->origin(), "https://a.com:8443");
    EXPECT_EQ(Url::parse("blob:ftp://a.com/x")->origin(), "null");
    EXPECT_EQ(Url::parse("blob:file:///x")->origin(), "null");
    EXPECT_EQ(Url::parse("blob:not a url")->origin(), "null");
    EXPECT_EQ(Url::parse("file:///etc/hosts")->origin(), "null");
}

TEST(Url, ReportsWhyParsingFails) {
    // Views are enough here because the rows are all plain literals.
    struct Case {
        std::string_view input;
        UrlError error;
    };
    // What the last part looks like decides whether a host is read as IPv4. 1.x.3.4 ends in a
    // number, so its "x" is an IPv4 error and not a domain. "a%25b" decodes to "a%b", and the "%"
    // left over is what gets refused. "sc" is not special, so its host is checked by the opaque
    // host rules and gives a different error.
    const std::vector<Case> cases = {
        {"no scheme", UrlError::MissingSchemeNonRelativeUrl},
        {"http://", UrlError::HostMissing},
        {"http://user@/", UrlError::HostMissing},
        {"http://a:b/", UrlError::PortInvalid},
        {"http://a:70000/", UrlError::PortOutOfRange},
        {"http://[::1/", UrlError::Ipv6Unclosed},
        {"http://[::1::]/", UrlError::Ipv6Invalid},
        {"http://1.2.3.4.5/", UrlError::Ipv4TooManyParts},
        {"http://1.x.3.4/", UrlError::Ipv4NonNumericPart},
        {"http://1.2.3.256/", UrlError::Ipv4OutOfRangePart},
        {"http://\xE2\x80\x8D/", UrlError::DomainToAscii},
        {"http://a%25b/", UrlError::DomainInvalidCodePoint},
        {"sc://a b/", UrlError::HostInvalidCodePoint},
    };
    for (const auto& c : cases) {
        const auto url = Url::parse(c.input);
        // error() may be read only from a failed parse, so a row that parses has to end the test
        // here.
        ASSERT_FALSE(url) << c.input;
        EXPECT_EQ(url.error(), c.error) << c.input << ": " << describe(url.error());
    }
}

}  // namespace
}  // namespace torvanel::url
