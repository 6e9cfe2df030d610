#include "bridge/fallback_message.h"

#include <array>
#include <optional>

#include "bridge/header_values.h"
#include "bridge/json_text.h"

namespace torvanel::bridge {
namespace {

// The order is that of the message's array form, and the values index field_names, the |seen|
// flags and the field pointers. FieldCount has to stay last, as it sizes those arrays.
enum Field : std::size_t { Cmd, Callback, Error, Payload, Options, InvokeKey, FieldCount };

constexpr std::array<std::string_view, FieldCount> field_names{
    "cmd", "callback", "error", "payload", "options", "__KAVEO_INVOKE_KEY__"};

std::optional<Field> field_of(std::string_view key) {
    for (std::size_t i = 0; i < FieldCount; ++i) {
        if (field_names[i] == key) {
            return static_cast<Field>(i);
        }
    }
    // An unknown key is no error in itself: the full reading ignores it, while the plain reader
    // gives up on it.
    return std::nullopt;
}

// Thrown from the parser callback to stop at the first repeated field.
struct DuplicateField {
    Field field;
};

std::string quoted(Field field) {
    std::string text = "`";
    text.append(field_names[field]).append("`");
    return text;
}

std::string missing(Field field) {
    return "missing field " + quoted(field);
}

std::string invalid(Field field, std::string_view expected) {
    return "invalid type for field " + quoted(field) + ": expected " + std::string(expected);
}

Result<std::string> read_text(const nlohmann::json& value, Field field) {
    if (!value.is_string()) {
        return make_error(invalid(field, "a string"));
    }
    return value.get<std::string>();
}

Result<std::uint32_t> read_id(const nlohmann::json& value, Field field) {
    // The parser reads every non-negative integer as unsigned; negatives and fractions fail.
    if (!value.is_number_unsigned()) {
        return make_error(invalid(field, "an unsigned 32-bit number"));
    }
    // Read as 64 bits and range-checked before narrowing; 4294967296 would otherwise turn into 0.
    auto number = value.get<std::uint64_t>();
    if (number > UINT32_MAX) {
        return make_error(invalid(field, "an unsigned 32-bit number"));
    }
    return static_cast<std::uint32_t>(number);
}

// Options, headers and the flag may each be null, which counts as absent and leaves the defaults.
// |message| is filled along the way, so after an error it may hold some headers; both callers then
// drop it.
Result<> read_options(const nlohmann::json& options, FallbackMessage& message) {
    if (options.is_null()) {
        return {};
    }
    if (!options.is_object()) {
        return make_error(invalid(Options, "an object"));
    }
    if (auto headers = options.find("headers"); headers != options.end() && !headers->is_null()) {
        if (!headers->is_object()) {
            return make_error("invalid type for field `headers`: expected an object of strings");
        }
        for (const auto& [name, value] : headers->items()) {
            if (!value.is_string()) {
                return make_error("invalid type for header `" + name + "`: expected a string");
            }
            // The library's default object is a sorted map, so headers are added in name order and
            // not as the page wrote them.
            message.headers.emplace_back(name, value.get<std::string>());
        }
    }
    if (auto blocked = options.find("customProtocolIpcBlocked");
        blocked != options.end() && !blocked->is_null()) {
        if (!blocked->is_boolean()) {
            return make_error(
                "invalid type for field `customProtocolIpcBlocked`: expected a boolean");
        }
        message.custom_protocol_ipc_blocked = blocked->get<bool>();
    }
    return {};
}

Result<FallbackMessage> read_fields(const std::array<nlohmann::json*, FieldCount>& fields) {
    // Presence is checked for all fields before any type, so a message with a numeric cmd and no
    // payload reports the missing payload. An explicit null is present: its pointer is set.
    for (std::size_t i = 0; i < FieldCount; ++i) {
        if (i != Options && fields[i] == nullptr) {
            return make_error(missing(static_cast<Field>(i)));
        }
    }
    FallbackMessage message;
    auto cmd = read_text(*fields[Cmd], Cmd);
    if (!cmd) {
        return tl::unexpected(std::move(cmd.error()));
    }
    message.cmd = std::move(*cmd);
    auto callback = read_id(*fields[Callback], Callback);
    if (!callback) {
        return tl::unexpected(std::move(callback.error()));
    }
    message.callback = *callback;
    auto error = read_id(*fields[Error], Error);
    if (!error) {
        return tl::unexpected(std::move(error.error()));
    }
    message.error = *error;
    // Any JSON value will do, null included. It is moved out of the caller's document, which is
    // left without it.
    message.payload = std::move(*fields[Payload]);
    // Options come before the key, so when both are wrong the error is about the options.
    if (fields[Options] != nullptr) {
        if (auto options = read_options(*fields[Options], message); !options) {
            return tl::unexpected(std::move(options.error()));
        }
    }
    auto key = read_text(*fields[InvokeKey], InvokeKey);
    if (!key) {
        return tl::unexpected(std::move(key.error()));
    }
    message.invoke_key = std::move(*key);
    return message;
}

// The message as the bridge's own script writes it, read without building the whole document:
// one object, plain keys (no escapes), each field once, no other key, cmd and the key plain
// ASCII strings, the ids plain decimal numbers. Only payload and options go through the JSON
// parser. Anything else, valid or not, gives nullopt and the full reading decides, so the
// outcome is the same either way; this only spares the common case the full parse's cost.
class PlainMessageReader {
public:
    explicit PlainMessageReader(std::string_view text) : m_text(text) {}

    std::optional<FallbackMessage> read() {
        FallbackMessage message;
        std::array<bool, FieldCount> seen{};
        skip_space();
        if (!take('{')) {
            return std::nullopt;
        }
        // Each round needs a key, so an empty object and a comma before the closing brace both end
        // in nullopt.
        for (;;) {
            skip_space();
            auto key = plain_string();
            skip_space();
            if (!key || !take(':')) {
                return std::nullopt;
            }
            auto field = field_of(*key);
            // A repeated field is left to the full reading, which reports it by name.
            if (!field || seen[*field]) {
                return std::nullopt;
            }
            seen[*field] = true;
            skip_space();
            if (!read_field(*field, message)) {
                return std::nullopt;
            }
            skip_space();
            if (take('}')) {
                break;
            }
            if (!take(',')) {
                return std::nullopt;
            }
        }
        skip_space();
        for (std::size_t i = 0; i < FieldCount; ++i) {
            if (i != Options && !seen[i]) {
                return std::nullopt;
            }
        }
        // Text after the closing brace also gives nullopt, and the full parse then reports it as a
        // syntax error.
        return m_at == m_text.size() ? std::optional(std::move(message)) : std::nullopt;
    }

private:
    bool read_field(Field field, FallbackMessage& message) {
        switch (field) {
            case Cmd:
            case InvokeKey: {
                auto text = plain_string();
                if (!text) {
                    return false;
                }
                (field == Cmd ? message.cmd : message.invoke_key).assign(*text);
                return true;
            }
            case Callback:
            case Error: {
                auto id = plain_id();
                if (!id) {
                    return false;
                }
                (field == Callback ? message.callback : message.error) = *id;
                return true;
            }
            case Payload: {
                // Checked, not built, in one pass that finds its end too: the full reading
                // decides whatever the check cannot.
                const auto value = check_json_value(m_text.substr(m_at));
                if (value.check != JsonCheck::Valid) {
                    return false;
                }
                message.payload = PayloadText{m_at, value.length};
                m_at += value.length;
                return true;
            }
            case Options: {
                auto value = json_value();
                return value && read_options(*value, message);
            }
            case FieldCount:
                break;
        }
        return false;
    }

    void skip_space() {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' ||
                                        m_text[m_at] == '\n' || m_text[m_at] == '\r')) {
            ++m_at;
        }
    }

    bool take(char c) {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    // A string of printable ASCII without escapes.
    std::optional<std::string_view> plain_string() {
        if (!take('"')) {
            return std::nullopt;
        }
        const auto start = m_at;
        for (; m_at < m_text.size(); ++m_at) {
            const auto c = static_cast<unsigned char>(m_text[m_at]);
            if (c == '"') {
                // The length is taken before the step over the closing quote. For "cmd" at the
                // start of the text, |start| is 1 and the quote is at 4, giving three characters
                // and leaving |m_at| at 5. The view points into m_text and copies nothing.
                return m_text.substr(start, m_at++ - start);
            }
            // Escapes would need decoding and bytes from 0x80 up a UTF-8 check; both are left to
            // the JSON parser.
            if (c == '\\' || c < 0x20 || c >= 0x7f) {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // Digits only, no leading zero, within 32 bits; a fraction or exponent is left to the full
    // reading, which names the field.
    std::optional<std::uint32_t> plain_id() {
        const auto start = m_at;
        std::uint64_t value = 0;
        // Ten digits hold every 32-bit number and cannot overflow 64 bits. An eleventh digit stays
        // unread and makes |ends| false.
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9' &&
               m_at - start < 10) {
            value = value * 10 + static_cast<std::uint64_t>(m_text[m_at++] - '0');
        }
        const auto length = m_at - start;
        // The number must stop at a separator or at the end of the text: 1.5 stops at the point
        // and 1e3 at the e, so both are refused.
        const bool ends =
            m_at == m_text.size() ||
            std::string_view(",} \t\n\r").find(m_text[m_at]) != std::string_view::npos;
        // A lone 0 has length 1 and passes, while 007 is refused for its leading zero, which JSON
        // does not allow.
        if (length == 0 || !ends || (length > 1 && m_text[start] == '0') || value > UINT32_MAX) {
            return std::nullopt;
        }
        return static_cast<std::uint32_t>(value);
    }

    // Lets the JSON parser read the value starting here; it refuses whatever is not one value.
    std::optional<nlohmann::json> json_value() {
        auto value = nlohmann::json::parse(value_text(), nullptr, false);
        if (value.is_discarded()) {
            return std::nullopt;
        }
        return value;
    }

    // Where the value starting here ends: strings, nesting and escapes followed, nothing checked.
    // Empty when there is no end.
    std::string_view value_text() {
        const auto start = m_at;
        std::size_t depth = 0;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c == '"') {
                for (++m_at; m_at < m_text.size() && m_text[m_at] != '"'; ++m_at) {
                    if (m_text[m_at] == '\\') {
                        ++m_at;
                    }
                }
                if (m_at >= m_text.size()) {
                    return {};  // an unterminated string: no value at all
                }
                ++m_at;
            } else if (c == '{' || c == '[') {
                ++depth;
                ++m_at;
            } else if (c == '}' || c == ']') {
                if (depth == 0) {
                    break;
                }
                --depth;
                ++m_at;
            } else if (c == ',' && depth == 0) {
                break;
            } else {
                ++m_at;
            }
            if (depth == 0 && (c == '"' || c == '}' || c == ']')) {
                break;
            }
        }
        return m_text.substr(start, m_at - start);
    }

    std::string_view m_text;
    // Moves only forward and is not reset after a failure, so one reader serves one read().
    std::size_t m_at = 0;
};

}  // namespace

Result<FallbackMessage> parse_fallback_message(std::string_view text) {
    // Comes before both readings, so a text refused here reaches neither of them.
    if (auto clean = refuse_nul(text); !clean) {
        return tl::unexpected(std::move(clean.error()));
    }
    if (auto plain = PlainMessageReader(text).read()) {
        return std::move(*plain);
    }
    nlohmann::json document;
    try {
        // nlohmann keeps the last of repeated keys without a word, so the top level's keys are
        // watched as they arrive: a repeated field is an error, as a missing one is.
        std::array<bool, FieldCount> seen{};
        document = nlohmann::json::parse(
            text, [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
                // Depth 1 means the keys of a top-level object. A "cmd" inside the payload object
                // is at depth 2 and is not counted.
                if (depth == 1 && event == nlohmann::json::parse_event_t::key) {
                    if (auto field = field_of(parsed.get_ref<const std::string&>())) {
                        if (seen[*field]) {
                            // Returning false would only drop the value and let the parse go on;
                            // throwing is what stops it.
                            throw DuplicateField{*field};
                        }
                        seen[*field] = true;
                    }
                }
                return true;
            });
    } catch (const DuplicateField& duplicate) {
        return make_error("duplicate field " + quoted(duplicate.field));
    } catch (const nlohmann::json::exception& failure) {
        return make_error(json_error_message(failure));
    }

    // The pointers refer into |document|, which has to stay in place until read_fields() is done.
    // Null marks a field that was not sent.
    std::array<nlohmann::json*, FieldCount> fields{};
    if (document.is_object()) {
        for (std::size_t i = 0; i < FieldCount; ++i) {
            if (auto found = document.find(field_names[i]); found != document.end()) {
                fields[i] = &*found;
            }
        }
    } else if (document.is_array()) {
        // Position is all that tells the fields apart here, so options cannot be left out as in
        // the object form; an unused one is sent as null.
        if (document.size() != FieldCount) {
            return make_error("invalid length " + std::to_string(document.size()) +
                              ", expected an array of 6 elements");
        }
        for (std::size_t i = 0; i < FieldCount; ++i) {
            fields[i] = &document[i];
        }
    } else {
        return make_error(std::string("invalid type: ") + document.type_name() +
                          ", expected an invocation message object");
    }
    return read_fields(fields);
}

}  // namespace torvanel::bridge
