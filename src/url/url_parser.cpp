/*
 * Turns a URL string and an optional base URL into a Url record or an error. The input is trimmed
 * and cleared of tabs and newlines, then one loop feeds it byte by byte, followed by an end
 * marker, to a switch over the current state. States write into the record as they go and hand a
 * byte on by stepping the pointer back. Scheme, port, file host and path segments share one
 * buffer, which must be empty when a new part starts, except for a drive letter passed from the
 * file host to the path.
 */
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "url/percent_encoding.h"
#include "url/url.h"
#include "url/utf8.h"

// The state machine of the WHATWG basic URL parser, without state override. It works on
// UTF-8 bytes: every byte of a non-ASCII code point is in every percent-encode set, so
// encoding byte by byte gives the same result as encoding code points.
namespace torvanel::url {
namespace {

// The full route runs through scheme, authority, host, port, path start, path, query and fragment.
// The slash, relative and file states decide where an input joins it, from its slashes, its scheme
// and the base.
enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

// Input bytes are widened to 0..255 before they are compared, so -1 cannot clash with a byte, and
// is_alpha and is_digit both reject it.
constexpr int k_eof = -1;
// The largest size_t: the ++pointer at the end of the loop wraps it to 0, so the next byte read is
// the first one.
constexpr std::size_t k_before_start = std::numeric_limits<std::size_t>::max();

bool is_alpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
char ascii_lower(int c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

// Takes both "C:" and "C|"; the path state rewrites the second form when it stores the segment.
bool is_windows_drive_letter(std::string_view text) {
    return text.size() == 2 && is_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
    return text.size() == 2 && is_alpha(text[0]) && text[1] == ':';
}

// The drive must fill a whole segment: "C:/x" and "C|" match, "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view text) {
    if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2))) {
        return false;
    }
    return text.size() == 2 || text[2] == '/' || text[2] == '\\' || text[2] == '?' ||
           text[2] == '#';
}

// `lower` must already be in lower case, since only `text` is folded.
bool iequals(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (ascii_lower(text[i]) != lower[i]) {
            return false;
        }
    }
    return true;
}

bool is_single_dot_segment(std::string_view segment) {
    return segment == "." || iequals(segment, "%2e");
}

// Escaped dots count as dots because the path encoder leaves "%2E" as typed: "/a/%2E./b" gives
// "/b".
bool is_double_dot_segment(std::string_view segment) {
    return segment == ".." || iequals(segment, ".%2e") || iequals(segment, "%2e.") ||
           iequals(segment, "%2e%2e");
}

// The cast restores the byte whether c arrived as 0..255 or as a negative signed char from the
// user info loop.
void encode_byte(std::string& out, int c, PercentEncodeSet set) {
    const char byte = static_cast<char>(c);
    if (!in_percent_encode_set(byte, set)) {
        out.push_back(byte);
        return;
    }
    percent_encode_append(out, std::string_view(&byte, 1), set);
}

}  // namespace

// Kept out of the unnamed namespace: Url befriends torvanel::url::UrlParser, and a class of that
// name inside it would be a different type without access to the private members.
class UrlParser {
public:
    UrlParser(std::string_view input, const Url* base) : m_base(base) { prepare(input); }

    // Call this once per parser, because success moves the record out of m_url.
    UrlResult run();

private:
    void prepare(std::string_view input);
    void shorten_path();

    // May be null. It is not owned, so the base must outlive run().
    const Url* m_base;
    std::string m_storage;
    // Views either the caller's text or m_storage, so the caller's text must outlive run(). A
    // copied or moved parser could be left viewing the old object's string.
    std::string_view m_input;
    Url m_url;
};

void UrlParser::prepare(std::string_view input) {
    std::string decoded;
    // Decoding comes first so that the states, and the slices they pass to Host::parse, work on
    // valid UTF-8.
    if (!is_valid_utf8(input)) {
        decoded = utf8_decode_lossy(input);
        input = decoded;
    }
    // Leading and trailing C0 controls and spaces go, then every tab and newline.
    while (!input.empty() && static_cast<std::uint8_t>(input.front()) <= 0x20) {
        input.remove_prefix(1);
    }
    while (!input.empty() && static_cast<std::uint8_t>(input.back()) <= 0x20) {
        input.remove_suffix(1);
    }
    bool has_tab_or_newline = false;
    for (const char c : input) {
        has_tab_or_newline = has_tab_or_newline || c == '\t' || c == '\n' || c == '\r';
    }
    // The caller's text can be viewed without a copy. Text held in `decoded` has to be copied even
    // when it has no tabs or newlines, because that local string dies on return.
    if (!has_tab_or_newline && decoded.empty()) {
        m_input = input;
        return;
    }
    m_storage.reserve(input.size());
    for (const char c : input) {
        if (c != '\t' && c != '\n' && c != '\r') {
            m_storage.push_back(c);
        }
    }
    m_input = m_storage;
}

// Drops the last segment for ".." and for relative paths. An empty path stays empty, so ".."
// cannot climb above the root.
void UrlParser::shorten_path() {
    auto& path = m_url.m_path;
    if (m_url.m_scheme == "file" && path.size() == 1 &&
        is_normalized_windows_drive_letter(path.front())) {
        return;
    }
    if (!path.empty()) {
        path.pop_back();
    }
}

// Each pass reads one byte, or k_eof, and lets the current state act on it. Since a pass ends with
// ++pointer, a state that does --pointer makes the next state read the same byte again. At
// position 0 this wraps to the largest value and back, which unsigned arithmetic defines.
UrlResult UrlParser::run() {
    const std::string_view in = m_input;
    const std::size_t size = in.size();
    const Url* base = m_base;
    Url& url = m_url;
    State state = State::SchemeStart;
    std::string buffer;
    bool at_sign_seen = false;
    bool inside_brackets = false;
    bool password_token_seen = false;
    bool special = false;
    std::size_t pointer = 0;
    std::size_t buffer_start = 0;
    std::size_t host_start = 0;

    const auto next_is = [&](char expected) {
        return pointer + 1 < size && in[pointer + 1] == expected;
    };
    // `special` caches the lookup for url.m_scheme, so the scheme must be changed through here to
    // keep the two in step.
    const auto set_scheme = [&](std::string scheme) {
        url.m_scheme = std::move(scheme);
        special = is_special_scheme(url.m_scheme);
    };

    while (true) {
        const int c = pointer < size ? static_cast<std::uint8_t>(in[pointer]) : k_eof;
        switch (state) {
            case State::SchemeStart:
                if (is_alpha(c)) {
                    buffer.push_back(ascii_lower(c));
                    state = State::Scheme;
                } else {
                    state = State::NoScheme;
                    --pointer;
                }
                break;

            case State::Scheme:
                if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
                    buffer.push_back(ascii_lower(c));
                } else if (c == ':') {
                    set_scheme(std::move(buffer));
                    buffer.clear();
                    // "file" is itself a special scheme, so this test has to come before the
                    // special branches, which would send it to the authority states.
                    if (url.m_scheme == "file") {
                        state = State::File;
                    } else if (special && base != nullptr && base->m_scheme == url.m_scheme) {
                        // Given a base of the same scheme, "http:x" is relative to it; without
                        // one, the next branch makes "x" the host.
                        state = State::SpecialRelativeOrAuthority;
                    } else if (special) {
                        state = State::SpecialAuthoritySlashes;
                    } else if (next_is('/')) {
                        state = State::PathOrAuthority;
                        ++pointer;
                    } else {
                        // With no slash after the colon, as in "mailto:x", the rest is kept as one
                        // string and not split into segments.
                        url.m_has_opaque_path = true;
                        state = State::OpaquePath;
                    }
                } else {
                    // Not a scheme after all: start over, reading the input as relative.
                    buffer.clear();
                    state = State::NoScheme;
                    pointer = k_before_start;
                }
                break;

            case State::NoScheme:
                // A base with an opaque path has no segments to resolve against, so the one thing
                // an input can add to it is a fragment.
                if (base == nullptr || (base->m_has_opaque_path && c != '#')) {
                    return tl::unexpected(UrlError::MissingSchemeNonRelativeUrl);
                }
                if (base->m_has_opaque_path) {
                    set_scheme(base->m_scheme);
                    url.m_has_opaque_path = true;
                    url.m_opaque_path = base->m_opaque_path;
                    url.m_query = base->m_query;
                    // The fragment state appends through the optional without testing it, so each
                    // transition into that state has to create the string first. The query state
                    // relies on the same rule.
                    url.m_fragment.emplace();
                    state = State::Fragment;
                } else if (base->m_scheme != "file") {
                    state = State::Relative;
                    --pointer;
                } else {
                    state = State::File;
                    --pointer;
                }
                break;

            case State::SpecialRelativeOrAuthority:
                if (c == '/' && next_is('/')) {
                    state = State::SpecialAuthorityIgnoreSlashes;
                    ++pointer;
                } else {
                    state = State::Relative;
                    --pointer;
                }
                break;

            case State::PathOrAuthority:
                if (c == '/') {
                    state = State::Authority;
                    buffer_start = pointer + 1;
                } else {
                    state = State::Path;
                    --pointer;
                }
                break;

            case State::Relative:
                // base is not null here: NoScheme fails without one, and
                // SpecialRelativeOrAuthority is entered only when one exists.
                set_scheme(base->m_scheme);
                if (c == '/' || (special && c == '\\')) {
                    state = State::RelativeSlash;
                } else {
                    url.m_username = base->m_username;
                    url.m_password = base->m_password;
                    url.m_host = base->m_host;
                    url.m_port = base->m_port;
                    url.m_path = base->m_path;
                    url.m_query = base->m_query;
                    if (c == '?') {
                        url.m_query.emplace();
                        state = State::Query;
                    } else if (c == '#') {
                        url.m_fragment.emplace();
                        state = State::Fragment;
                    } else if (c != k_eof) {
                        url.m_query.reset();
                        shorten_path();
                        state = State::Path;
                        --pointer;
                    }
                }
                break;

            case State::RelativeSlash:
                if (special && (c == '/' || c == '\\')) {
                    state = State::SpecialAuthorityIgnoreSlashes;
                } else if (c == '/') {
                    state = State::Authority;
                    buffer_start = pointer + 1;
                } else {
                    url.m_username = base->m_username;
                    url.m_password = base->m_password;
                    url.m_host = base->m_host;
                    url.m_port = base->m_port;
                    state = State::Path;
                    --pointer;
                }
                break;

            case State::SpecialAuthoritySlashes:
                state = State::SpecialAuthorityIgnoreSlashes;
                if (c == '/' && next_is('/')) {
                    ++pointer;
                } else {
                    --pointer;
                }
                break;

            case State::SpecialAuthorityIgnoreSlashes:
                if (c != '/' && c != '\\') {
                    state = State::Authority;
                    buffer_start = pointer;
                    --pointer;
                }
                break;

            case State::Authority: {
                // The buffer of this state is the input since `buffer_start`, unchanged.
                const std::string_view text = in.substr(buffer_start, pointer - buffer_start);
                if (c == '@') {
                    if (at_sign_seen) {
                        (password_token_seen ? url.m_password : url.m_username) += "%40";
                    }
                    at_sign_seen = true;
                    for (const char code_point : text) {
                        // The first colon splits name from password and is dropped. Later ones are
                        // data, so "u:p:q@" gives the password "p%3Aq".
                        if (code_point == ':' && !password_token_seen) {
                            password_token_seen = true;
                            continue;
                        }
                        encode_byte(password_token_seen ? url.m_password : url.m_username,
                                    code_point, PercentEncodeSet::Userinfo);
                    }
                    buffer_start = pointer + 1;
                } else if (c == k_eof || c == '/' || c == '?' || c == '#' ||
                           (special && c == '\\')) {
                    if (at_sign_seen && text.empty()) {
                        return tl::unexpected(UrlError::HostMissing);
                    }
                    // Go back to the start of the host and read it again in the host state.
                    pointer = buffer_start - 1;
                    host_start = buffer_start;
                    state = State::Host;
                }
                break;
            }

            case State::Host: {
                // The host is read straight from the input: this state copies it unchanged.
                const std::string_view host_text = in.substr(host_start, pointer - host_start);
                // Colons inside brackets belong to the address, so in "[::1]:81" only the last one
                // starts the port.
                if (c == ':' && !inside_brackets) {
                    if (host_text.empty()) {
                        return tl::unexpected(UrlError::HostMissing);
                    }
                    auto host =
                        Host::parse(host_text, special ? HostMode::Special : HostMode::Opaque);
                    if (!host) {
                        return tl::unexpected(host.error());
                    }
                    url.m_host = std::move(*host);
                    state = State::Port;
                } else if (c == k_eof || c == '/' || c == '?' || c == '#' ||
                           (special && c == '\\')) {
                    // host_text was sliced before this step, so moving the pointer does not
                    // shorten it.
                    --pointer;
                    if (special && host_text.empty()) {
                        return tl::unexpected(UrlError::HostMissing);
                    }
                    auto host =
                        Host::parse(host_text, special ? HostMode::Special : HostMode::Opaque);
                    if (!host) {
                        return tl::unexpected(host.error());
                    }
                    url.m_host = std::move(*host);
                    state = State::PathStart;
                } else if (c == '[') {
                    inside_brackets = true;
                } else if (c == ']') {
                    inside_brackets = false;
                }
                break;
            }

            case State::Port:
                if (is_digit(c)) {
                    buffer.push_back(static_cast<char>(c));
                } else if (c == k_eof || c == '/' || c == '?' || c == '#' ||
                           (special && c == '\\')) {
                    if (!buffer.empty()) {
                        std::uint32_t port = 0;
                        for (const char digit : buffer) {
                            port = port * 10 + static_cast<std::uint32_t>(digit - '0');
                            // Testing after every digit keeps the value at 655359 or less, so it
                            // cannot overflow however long the digits run. Leading zeros do no
                            // harm: "0081" is 81.
                            if (port > 65535) {
                                return tl::unexpected(UrlError::PortOutOfRange);
                            }
                        }
                        const auto value = static_cast<std::uint16_t>(port);
                        // A scheme without a default port yields an empty optional, which equals
                        // no number, so its port is stored.
                        if (default_port(url.m_scheme) == value) {
                            url.m_port.reset();
                        } else {
                            url.m_port = value;
                        }
                        buffer.clear();
                    }
                    state = State::PathStart;
                    --pointer;
                } else {
                    return tl::unexpected(UrlError::PortInvalid);
                }
                break;

            case State::File:
                set_scheme("file");
                url.m_host = Host::empty();
                if (c == '/' || c == '\\') {
                    state = State::FileSlash;
                } else if (base != nullptr && base->m_scheme == "file") {
                    url.m_host = base->m_host;
                    url.m_path = base->m_path;
                    url.m_query = base->m_query;
                    if (c == '?') {
                        url.m_query.emplace();
                        state = State::Query;
                    } else if (c == '#') {
                        url.m_fragment.emplace();
                        state = State::Fragment;
                    } else if (c != k_eof) {
                        url.m_query.reset();
                        if (!starts_with_windows_drive_letter(in.substr(pointer))) {
                            shorten_path();
                        } else {
                            url.m_path.clear();
                        }
                        state = State::Path;
                        --pointer;
                    }
                } else {
                    state = State::Path;
                    --pointer;
                }
                break;

            case State::FileSlash:
                if (c == '/' || c == '\\') {
                    state = State::FileHost;
                } else {
                    if (base != nullptr && base->m_scheme == "file") {
                        url.m_host = base->m_host;
                        if (!starts_with_windows_drive_letter(in.substr(pointer)) &&
                            !base->m_path.empty() &&
                            is_normalized_windows_drive_letter(base->m_path.front())) {
                            url.m_path.push_back(base->m_path.front());
                        }
                    }
                    state = State::Path;
                    --pointer;
                }
                break;

            case State::FileHost:
                if (c == k_eof || c == '/' || c == '\\' || c == '?' || c == '#') {
                    --pointer;
                    if (is_windows_drive_letter(buffer)) {
                        // "file://C:/" names a drive, not a host; the path state goes on
                        // with the buffer as it is.
                        state = State::Path;
                    } else if (buffer.empty()) {
                        url.m_host = Host::empty();
                        state = State::PathStart;
                    } else {
                        auto host = Host::parse(buffer, HostMode::Special);
                        if (!host) {
                            return tl::unexpected(host.error());
                        }
                        if (host->kind() == HostKind::Domain && host->serialize() == "localhost") {
                            url.m_host = Host::empty();
                        } else {
                            url.m_host = std::move(*host);
                        }
                        buffer.clear();
                        state = State::PathStart;
                    }
                } else {
                    buffer.push_back(static_cast<char>(c));
                }
                break;

            case State::PathStart:
                if (special) {
                    state = State::Path;
                    if (c != '/' && c != '\\') {
                        --pointer;
                    }
                } else if (c == '?') {
                    url.m_query.emplace();
                    state = State::Query;
                } else if (c == '#') {
                    url.m_fragment.emplace();
                    state = State::Fragment;
                } else if (c != k_eof) {
                    state = State::Path;
                    if (c != '/') {
                        --pointer;
                    }
                }
                break;

            case State::Path: {
                const bool slash = c == '/' || (special && c == '\\');
                if (c == k_eof || slash || c == '?' || c == '#') {
                    if (is_double_dot_segment(buffer)) {
                        shorten_path();
                        // A dot segment at the end still names a directory, so an empty segment
                        // keeps the trailing slash: "/a/b/.." gives "/a/".
                        if (!slash) {
                            url.m_path.emplace_back();
                        }
                    } else if (is_single_dot_segment(buffer)) {
                        if (!slash) {
                            url.m_path.emplace_back();
                        }
                    } else {
                        // Only the first segment of a file path can be a drive. Storing "C|" as
                        // "C:" lets shorten_path recognise it later.
                        if (url.m_scheme == "file" && url.m_path.empty() &&
                            is_windows_drive_letter(buffer)) {
                            buffer[1] = ':';
                        }
                        url.m_path.push_back(std::move(buffer));
                    }
                    // Needed after the move as well, since a moved-from string has an unspecified
                    // value and the next segment must start empty.
                    buffer.clear();
                    if (c == '?') {
                        url.m_query.emplace();
                        state = State::Query;
                    } else if (c == '#') {
                        url.m_fragment.emplace();
                        state = State::Fragment;
                    }
                } else {
                    encode_byte(buffer, c, PercentEncodeSet::Path);
                }
                break;
            }

            case State::OpaquePath:
                if (c == '?') {
                    url.m_query.emplace();
                    state = State::Query;
                } else if (c == '#') {
                    url.m_fragment.emplace();
                    state = State::Fragment;
                } else if (c == ' ') {
                    // A space right before the query or fragment is escaped so that it
                    // survives when those are later removed.
                    url.m_opaque_path += next_is('?') || next_is('#') ? "%20" : " ";
                } else if (c != k_eof) {
                    encode_byte(url.m_opaque_path, c, PercentEncodeSet::C0Control);
                }
                break;

            case State::Query:
                if (c == '#') {
                    url.m_fragment.emplace();
                    state = State::Fragment;
                } else if (c != k_eof) {
                    encode_byte(*url.m_query, c,
                                special ? PercentEncodeSet::SpecialQuery : PercentEncodeSet::Query);
                }
                break;

            case State::Fragment:
                if (c != k_eof) {
                    encode_byte(*url.m_fragment, c, PercentEncodeSet::Fragment);
                }
                break;
        }
        if (pointer == size) {
            break;
        }
        ++pointer;
    }
    return std::move(m_url);
}

UrlResult Url::parse(std::string_view input, const Url* base) {
    // The temporary parser lives until run() has returned, so its view of m_storage holds for the
    // whole parse.
    return UrlParser(input, base).run();
}

}  // namespace torvanel::url
