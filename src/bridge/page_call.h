// One decoded command call from a page, and its outcome.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "url/url.h"

namespace torvanel::bridge {

using HeaderList = std::vector<std::pair<std::string, std::string>>;
using Bytes = std::vector<std::uint8_t>;

struct PageCall {
    std::string cmd;  // exactly as the page sent it
    std::uint32_t callback = 0;
    std::uint32_t error = 0;
    // The calling page's address, for the local/remote decision: the Origin header on the
    // primary path, the message's source on the fallback path. Null when it is not a URL.
    std::shared_ptr<const url::Url> url;
    std::variant<nlohmann::json, Bytes> body;
    HeaderList headers;
    std::string invoke_key;
};

struct JsonText {
    std::string text;
};

// Success with JSON text or bytes, or failure with a JSON error value.
struct PageCallOutcome {
    struct Failure {
        nlohmann::json value;
    };
    std::variant<JsonText, Bytes, Failure> value;

    static PageCallOutcome success_json(std::string text) { return {JsonText{std::move(text)}}; }
    static PageCallOutcome success_bytes(Bytes bytes) { return {std::move(bytes)}; }
    static PageCallOutcome failure(nlohmann::json value) { return {Failure{std::move(value)}}; }
    // The dispatch's own refusals: a JSON string holding a fixed English text.
    static PageCallOutcome failure_text(std::string text) {
        return failure(nlohmann::json(std::move(text)));
    }
};

// Delivers one outcome by the path the call came through. Called at most once, on any thread.
using PageCallResponder = std::function<void(PageCallOutcome)>;

}  // namespace torvanel::bridge
