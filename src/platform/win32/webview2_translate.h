// Between the core's plain values and the WebView2 SDK's objects: local scheme requests and
// their answers, page messages, request filters and browser arguments. Loop thread only, like
// the SDK objects it reads.
#pragma once

#include <windows.h>
// windows.h first: the SDK header needs its types.
#include <WebView2.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/web_types.h"
#include "platform/web_view.h"
#include "platform/win32/com_ptr.h"
#include "util/result.h"

namespace torvanel::platform::win32 {

// A request caught by a scheme filter: the scheme that serves it, and its URL in that scheme's
// own form ("http://kaveo.localhost/a" is "kaveo://localhost/a").
struct SchemeTarget {
    std::string scheme;
    std::string url;
};
[[nodiscard]] std::optional<SchemeTarget> scheme_target(std::string_view url,
                                                        std::span<const std::string> schemes);

// The request filter of a local scheme: every URL whose host begins with "<scheme>.".
[[nodiscard]] std::wstring resource_filter(std::string_view scheme, bool use_https);

// The engine's additional browser arguments for a web view.
[[nodiscard]] std::string browser_arguments(const WebViewOptions& options);

// The reason phrase of an HTTP status code; empty for an unknown code.
[[nodiscard]] std::string_view reason_phrase(std::uint16_t status);

// "Name: value" lines joined by CRLF, as the engine takes response headers.
[[nodiscard]] std::wstring header_block(const HeaderList& headers);

// The method, URL, headers and body of an intercepted request. The URL is the engine's; the
// caller rewrites it with scheme_target.
[[nodiscard]] Result<SchemeRequest> read_request(ICoreWebView2WebResourceRequest& request);

// The engine's response for a handler's answer.
[[nodiscard]] Result<ComPtr<ICoreWebView2WebResourceResponse>> make_response(
    ICoreWebView2Environment& environment, const SchemeResponse& response);

// A posted string with the posting document's URL; empty for a message that is not a string.
[[nodiscard]] std::optional<PageMessage> read_page_message(
    ICoreWebView2WebMessageReceivedEventArgs& message);

// A failed navigation that is the network's fault (name resolution, connection, time-out, TLS):
// the window shows the stand-by page for it. Cancelled loads, sign-in prompts and the rest stay
// the engine's to show.
[[nodiscard]] bool is_network_failure(COREWEBVIEW2_WEB_ERROR_STATUS status);

// "the host name could not be resolved": a failed navigation, for the log.
[[nodiscard]] std::string_view describe_web_error(COREWEBVIEW2_WEB_ERROR_STATUS status);

// Why the web view's pages stopped, for the log; empty when the failure leaves them running
// (a helper process, or a frame's own process).
[[nodiscard]] std::string_view page_process_failure(COREWEBVIEW2_PROCESS_FAILED_KIND kind);

// "0x80070002": how an HRESULT reads in an error text.
[[nodiscard]] std::string hresult_text(HRESULT result);

}  // namespace torvanel::platform::win32
