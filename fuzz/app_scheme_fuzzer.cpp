// App-scheme requests with arbitrary paths (traversal spellings, escapes, invalid UTF-8) and
// arbitrary asset bodies for the content sniffing: every answer is one of the table's own
// assets or the not-found text, with a content type, and nothing else is ever read.
#include <brotli/encode.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "content/app_scheme.h"
#include "content/content_type.h"

using namespace torvanel;
using namespace std::string_view_literals;

namespace {

std::string compress(std::string_view text) {
    std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               text.size(), reinterpret_cast<const std::uint8_t*>(text.data()),
                               &size, reinterpret_cast<std::uint8_t*>(out.data()))) {
        std::abort();
    }
    out.resize(size);
    return out;
}

struct Assets {
    std::array<std::string_view, 5> plain = {
        "<!doctype html><p>index</p>"sv, "console.log(1)"sv, "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"sv,
        "<svg xmlns='http://www.w3.org/2000/svg'/>"sv, "<html>\xff bad utf-8</html>"sv};
    std::array<std::string, 5> compressed;
    std::array<content::AssetTable::Entry, 5> entries;
    content::AssetTable table{std::span<const content::AssetTable::Entry>()};

    Assets() {
        const std::array<std::string_view, 5> keys = {"/index.html", "/app/main.js", "/logo",
                                                      "/img/icon.svg", "/docs/bad.html"};
        for (std::size_t i = 0; i < keys.size(); ++i) {
            compressed[i] = compress(plain[i]);
            entries[i] = {keys[i], compressed[i]};
        }
        table = content::AssetTable(entries);
    }
};

const Assets& assets() {
    static const Assets instance;
    return instance;
}

}  // namespace

// The program's own table is generated at build time; this project stands in its own.
const content::AssetTable& content::embedded_assets() {
    return assets().table;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const content::AppScheme scheme("http://127.0.0.1:38517");
    const auto& table = assets();
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // Sniffing alone, on any body and name.
    const auto split = input.find('\n');
    const auto name = input.substr(0, split);
    const auto body =
        split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    if (content::choose_content_type(
            name, {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()})
            .empty()) {
        std::abort();
    }

    platform::SchemeRequest request{
        "GET", std::string(content::app_scheme_prefix) + std::string(input), {}, {}};
    const auto response = scheme.serve(request);
    std::string_view content_type;
    for (const auto& [header, value] : response.headers) {
        if (header == "Content-Type") {
            content_type = value;
        }
    }
    if (content_type.empty()) {
        std::abort();
    }
    const std::string_view answer(reinterpret_cast<const char*>(response.body.data()),
                                  response.body.size());
    if (response.status == 500) {
        if (!answer.starts_with("asset not found: ") || content_type != "text/plain") {
            std::abort();
        }
        return 0;
    }
    if (response.status != 200) {
        std::abort();
    }
    bool known = false;
    for (auto plain : table.plain) {
        known = known || answer == plain;
    }
    // The one HTML asset with invalid UTF-8 is served repaired.
    known = known || answer.find(" bad utf-8</html>") != std::string_view::npos;
    if (!known) {
        std::abort();
    }
    return 0;
}
