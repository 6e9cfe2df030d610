// The bridge's wire names and the fixed texts that reach a page. Pages match on these, so each
// lives here once and is spelled exactly as pages expect it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace torvanel::bridge {

inline constexpr std::string_view channel_plugin_name = "__KAVEO_CHANNEL__";
inline constexpr std::string_view channel_fetch_command = "fetch";
inline constexpr std::string_view fetch_channel_data_command = "plugin:__KAVEO_CHANNEL__|fetch";
inline constexpr std::string_view plugin_command_prefix = "plugin:";

namespace headers {
inline constexpr std::string_view content_type = "Content-Type";
inline constexpr std::string_view callback = "Kaveo-Callback";
inline constexpr std::string_view error = "Kaveo-Error";
inline constexpr std::string_view invoke_key = "Kaveo-Invoke-Key";
inline constexpr std::string_view origin = "Origin";
inline constexpr std::string_view response = "Kaveo-Response";
inline constexpr std::string_view channel_id = "Kaveo-Channel-Id";
inline constexpr std::string_view allow_origin = "Access-Control-Allow-Origin";
inline constexpr std::string_view allow_headers = "Access-Control-Allow-Headers";
inline constexpr std::string_view expose_headers = "Access-Control-Expose-Headers";
}  // namespace headers

namespace content_types {
inline constexpr std::string_view json = "application/json";
inline constexpr std::string_view octet_stream = "application/octet-stream";
inline constexpr std::string_view text_plain = "text/plain";
}  // namespace content_types

// Values of the "Kaveo-Response" header.
inline constexpr std::string_view response_ok = "ok";
inline constexpr std::string_view response_error = "error";

// Texts of failures that reach a page. "{}" marks where a value goes.
namespace texts {
inline constexpr std::string_view only_post_and_options = "only POST and OPTIONS are allowed";
inline constexpr std::string_view webview_gone = "failed to acquire webview reference";
inline constexpr std::string_view unknown_content_type = "unknown content type";
inline constexpr std::string_view missing_invoke_key = "missing Kaveo-Invoke-Key header";
inline constexpr std::string_view invoke_key_not_string =
    "Kaveo invoke key header value must be a string";
inline constexpr std::string_view missing_origin = "missing Origin header";
inline constexpr std::string_view origin_not_string = "Origin header value must be a string";
inline constexpr std::string_view origin_not_url = "Origin header is not a valid URL";
inline constexpr std::string_view missing_callback = "missing Kaveo-Callback header";
inline constexpr std::string_view callback_not_string =
    "Kaveo callback header value must be a string";
inline constexpr std::string_view callback_not_numeric =
    "Kaveo callback header value must be a numeric string";
inline constexpr std::string_view missing_error = "missing Kaveo-Error header";
inline constexpr std::string_view error_not_string = "Kaveo error header value must be a string";
inline constexpr std::string_view error_not_numeric =
    "Kaveo error header value must be a numeric string";
inline constexpr std::string_view content_type_not_implemented =
    "content type {} is not implemented";
inline constexpr std::string_view not_allowed_by_acl = "Command {} not allowed by ACL";
inline constexpr std::string_view plugin_not_found = "plugin {} not found";
inline constexpr std::string_view command_not_found = "Command {} not found";
inline constexpr std::string_view missing_channel_id = "missing channel id header";
inline constexpr std::string_view data_not_found = "data not found";
// Prefix of the console error for a malformed posted message.
inline constexpr std::string_view json_error_prefix = "JSON error: ";
}  // namespace texts

// Answers of the fallback path are delivered by scripts evaluated in the page.
namespace page_calls {
inline constexpr std::string_view run_callback = "window.__KAVEO_INTERNALS__.runCallback(";
inline constexpr std::string_view invoke = "window.__KAVEO_INTERNALS__.invoke('";
inline constexpr std::string_view console_error = "console.error(";
}  // namespace page_calls

// Answers at or under these sizes go into one evaluated script; larger ones are parked and
// fetched by the page as a raw body, which is far cheaper than a huge script.
inline constexpr std::size_t max_inline_json_bytes = 8191;
inline constexpr std::size_t max_inline_byte_count = 1023;

// Fills the one "{}" of |pattern| with |value|.
[[nodiscard]] inline std::string format_text(std::string_view pattern, std::string_view value) {
    auto at = pattern.find("{}");
    std::string text;
    text.reserve(pattern.size() + value.size());
    text.append(pattern.substr(0, at)).append(value).append(pattern.substr(at + 2));
    return text;
}

}  // namespace torvanel::bridge
