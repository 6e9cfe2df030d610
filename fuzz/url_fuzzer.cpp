// Feeds arbitrary bytes to the URL parser, alone and against a few bases, and checks that
// a parsed URL reads back to itself from its href.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url/url.h"

namespace {

using torvanel::url::Url;

void touch_getters(const Url& url) {
    volatile std::size_t sink = 0;
    sink = sink + url.href().size() + url.origin().size() + url.protocol().size() +
           url.username().size() + url.password().size() + url.host().size() +
           url.hostname().size() + url.port().size() + url.pathname().size() + url.search().size() +
           url.hash().size();
}

// The standard makes serialising then parsing again give the same URL.
void check_round_trip(const Url& url) {
    const std::string href = url.href();
    const auto again = Url::parse(href);
    if (!again || again->href() != href) {
        std::abort();
    }
}

const Url& base_for(std::size_t choice) {
    static const std::array<Url, 4> bases = {
        *Url::parse("http://user:pass@example.org:81/foo/bar?q#f"),
        *Url::parse("file:///C:/dir/file"),
        *Url::parse("sc://host/a/b"),
        *Url::parse("about:blank"),
    };
    return bases[choice % bases.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (const auto url = Url::parse(input)) {
        touch_getters(*url);
        check_round_trip(*url);
        if (const auto relative = Url::parse("../x/./y?z#w", &*url)) {
            check_round_trip(*relative);
        }
    }
    if (const auto url = Url::parse(input, &base_for(size))) {
        touch_getters(*url);
        check_round_trip(*url);
    }
    return 0;
}
