// The quick JSON check and string writer against nlohmann-json, the reference: they must agree
// on every input. A text holding a NUL is no JSON text (nlohmann's lexer would stop there).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bridge/json_text.h"
#include "url/utf8.h"

using namespace torvanel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool reference =
        text.find('\0') == std::string_view::npos && nlohmann::json::accept(text);

    const auto check = bridge::check_json(text);
    if (check != bridge::JsonCheck::Unsure && (check == bridge::JsonCheck::Valid) != reference) {
        std::abort();
    }
    // A value at the start: valid only if its text alone is, and then it is what a larger
    // document holds there.
    const auto value = bridge::check_json_value(text);
    if (value.check == bridge::JsonCheck::Valid) {
        const auto prefix = text.substr(0, value.length);
        if (value.length == 0 || prefix.find('\0') != std::string_view::npos ||
            !nlohmann::json::accept(prefix)) {
            std::abort();
        }
    }
    const auto parsed = bridge::parse_json(text);
    if (parsed.has_value() != reference) {
        std::abort();
    }
    if (parsed) {
        // What the host writes back for a value is what the reference writes.
        const auto written = bridge::to_json_text(*parsed);
        if (!written || *written != parsed->dump()) {
            std::abort();
        }
    }

    std::string out = "x";
    const bool appended = bridge::append_json_string(out, text);
    if (appended != url::is_valid_utf8(text)) {
        std::abort();
    }
    if (appended && out != "x" + nlohmann::json(std::string(text)).dump()) {
        std::abort();
    }
    return 0;
}
