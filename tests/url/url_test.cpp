// Cases beyond the web-platform-tests data: input that is not valid UTF-8, IDNA through
// libidn2, numeric hosts, and the record accessors the rest of the program reads.
#include "url/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvanel::url {
namespace {

struct HrefCase {
    // Owns its text because some rows are built at run time, with a NUL inside or a long run of
    // "a".
    std::string input;
    // When set, it must itself parse without a base.
    std::optional<std::string_view> base;
    std::optional<std::string> href;  // nullopt: the input must fail
};

TEST(Url, ParsesExtraCases) {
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
        // Hyphens are not checked, though libidn2 always checks them.
        {"http://-\xC3\xBC.com/", std::nullopt, "http://xn----eha.com/"},
        {"http://ab--\xC3\xBC-.com/", std::nullopt, "http://xn--ab----nva.com/"},
        {"http://\xEF\xBC\xA1\xEF\xBC\xA2--c/", std::nullopt, "http://ab--c/"},
        {"http://xn--ab--7ua/", std::nullopt, "http://xn--ab--7ua/"},
        {"http://xn--\xC3\xBC/", std::nullopt, std::nullopt},
        // The fallback only gives A-labels that libidn2 reads back: at most 63 octets, and no
        // "$" in the Punycode (the URL standard would take both).
        {"http://a-$-\xC3\xBC/", std::nullopt, std::nullopt},
        {"http://-" + std::string(54, 'a') + "\xC3\xBC/", std::nullopt,
         "http://xn---" + std::string(54, 'a') + "-8yf/"},
        {"http://-" + std::string(55, 'a') + "\xC3\xBC/", std::nullopt, std::nullopt},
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
        // Declared outside the if so that the pointer handed to the parse below still refers to a
        // live Url.
        std::optional<Url> base;
        if (c.base) {
            auto parsed_base = Url::parse(*c.base);
            // Ends the whole test, since a base that does not parse is a mistake in the table and
            // not a result to compare.
            ASSERT_TRUE(parsed_base) << *c.base;
            base = *parsed_base;
        }
        const auto url = Url::parse(c.input, base ? &*base : nullptr);
        if (!c.href) {
            // The message is evaluated only when the check fails, that is, when url does hold a
            // value, so reading href here is valid. The describe call further down relies on the
            // same rule for the error.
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

// An Origin header value has no path and no trailing slash. Parsing it gives the path "/", which
// shows in href but not in origin, so origin returns the header text unchanged.
TEST(Url, ReadsAnOriginHeader) {
    const auto url = Url::parse("https://app.torvanel.com");
    ASSERT_TRUE(url);
    // The scheme comes without its colon.
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_TRUE(url->is_special());
    // Stops here if there is no host, because the next line reads through the result.
    ASSERT_TRUE(url->host_record());
    EXPECT_EQ(url->host_record()->kind(), HostKind::Domain);
    EXPECT_EQ(url->hostname(), "app.torvanel.com");
    // No port was written, so the record has none; the default 443 is not filled in.
    EXPECT_EQ(url->port_number(), std::nullopt);
    EXPECT_EQ(url->origin(), "https://app.torvanel.com");
    EXPECT_EQ(url->href(), "https://app.torvanel.com/");
    EXPECT_EQ(url->pathname(), "/");
}

// Three URLs cover the three shapes of record: an IPv6 host with all parts present, an IPv4 host,
// and an opaque path without a host.
TEST(Url, ExposesTheRecord) {
    const auto url = Url::parse("HTTP://u:p@[::1]:8080/a/%2e/b/../c?q=1#h");
    ASSERT_TRUE(url);
    // The scheme is lowercased, "%2e" counts as a single dot and disappears, and ".." removes "b",
    // which leaves /a/c.
    EXPECT_EQ(url->href(), "http://u:p@[::1]:8080/a/c?q=1#h");
    // The origin leaves out the user name and password but keeps 8080, which is not the default
    // port for http.
    EXPECT_EQ(url->origin(), "http://[::1]:8080");
    EXPECT_EQ(url->host(), "[::1]:8080");
    EXPECT_EQ(url->host_record()->kind(), HostKind::Ipv6);
    // The address is kept as pieces with the most significant first, so the 1 of "::1" is in the
    // last of the eight.
    EXPECT_EQ(url->host_record()->ipv6()[7], 1);
    EXPECT_EQ(url->port_number(), 8080);
    // Segments are stored after dot segments are resolved and without their slashes. In the same
    // way the query and fragment below come without "?" and "#".
    EXPECT_EQ(url->path_segments(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(url->query(), "q=1");
    EXPECT_EQ(url->fragment(), "h");

    const auto ipv4 = Url::parse("ws://10.0.0.1:80");
    ASSERT_TRUE(ipv4);
    EXPECT_EQ(ipv4->host_record()->kind(), HostKind::Ipv4);
    // The first part of the address is the top byte: 10 is 0x0A, followed by 0, 0 and 1.
    EXPECT_EQ(ipv4->host_record()->ipv4(), 0x0A000001U);
    // Port 80 is the default for ws, so writing it out gives the same record as leaving it off.
    EXPECT_EQ(ipv4->port_number(), std::nullopt);

    // Without "//" there is no authority, so the "@" does not mark a user name and the text up to
    // "?" is the path.
    const auto opaque = Url::parse("mailto:someone@example.com?subject=hi");
    ASSERT_TRUE(opaque);
    EXPECT_TRUE(opaque->has_opaque_path());
    EXPECT_FALSE(opaque->host_record());
    EXPECT_EQ(opaque->pathname(), "someone@example.com");
    // An origin that cannot be expressed is the text "null", not an empty string.
    EXPECT_EQ(opaque->origin(), "null");
}

// A blob URL takes its origin from the URL in its path. An inner https URL passes on its origin,
// port included, while an inner ftp or file URL, or a path that does not parse, gives "null".
TEST(Url, GivesTheOriginOfBlobUrlsFromTheirInnerUrl) {
    EXPECT_EQ(Url::parse("blob:https://a.com:8443/x")->origin(), "https://a.com:8443");
    EXPECT_EQ(Url::parse("blob:ftp://a.com/x")->origin(), "null");
    EXPECT_EQ(Url::parse("blob:file:///x")->origin(), "null");
    EXPECT_EQ(Url::parse("blob:not a url")->origin(), "null");
    EXPECT_EQ(Url::parse("file:///etc/hosts")->origin(), "null");
}

TEST(Url, ReportsWhyParsingFails) {
    struct Case {
        std::string_view input;
        UrlError error;
    };
    // Similar inputs are told apart by cause. Port "b" is not a number, while 70000 is one but
    // exceeds 65535. "1.x.3.4" ends in a number, so it is read as IPv4 and "x" is an error instead
    // of part of a domain. "a%25b" is decoded once to "a%b", and "%" may not appear in a domain.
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
        // Stops on a successful parse, because the next line reads the error.
        ASSERT_FALSE(url) << c.input;
        EXPECT_EQ(url.error(), c.error) << c.input << ": " << describe(url.error());
    }
}

}  // namespace
}  // namespace torvanel::url
