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
