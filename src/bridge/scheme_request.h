// Reads one "ipc" scheme request into a page call.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/fallback_message.h"
#include "bridge/page_call.h"
#include "platform/web_types.h"
#include "util/result.h"

namespace torvanel::bridge {

// Parsed Origin header values. A page sends every call with the same Origin, so the last few
// are kept. Not thread-safe: one per transport, used on the main thread.
class OriginCache {
public:
    // Null when |origin| is not a URL.
    [[nodiscard]] std::shared_ptr<const url::Url> parse(std::string_view origin);

private:
    struct Entry {
        std::string text;
        std::shared_ptr<const url::Url> url;
    };
    std::array<Entry, 4> m_entries;
    std::size_t m_next = 0;
};

// A decoded request. A JSON body has been checked but not built yet: most calls are refused,
// and only a call that reaches a command needs it (see build_json_body).
struct SchemeCall {
    PageCall call;  // body: the JSON text as bytes while json_body_pending
    bool json_body_pending = false;
    // A fallback message's payload waits as its place in the message text, which is kept.
    std::string pending_message;
    std::optional<PayloadText> pending_payload;
};

// Decodes in a fixed order and stops at the first failure, whose text goes to the page as it
// is. Takes the request's headers and body over.
[[nodiscard]] Result<SchemeCall> decode_scheme_call(platform::SchemeRequest&& request,
                                                    OriginCache& origins);

// Turns a pending JSON body into its value.
[[nodiscard]] Result<> build_json_body(SchemeCall& call);

// Both steps at once.
[[nodiscard]] Result<PageCall> decode_scheme_request(platform::SchemeRequest&& request);

// The command of an "ipc://localhost/<percent-encoded command>" URL, decoded.
[[nodiscard]] std::string command_from_url(std::string_view url);

}  // namespace torvanel::bridge
