#include "platform/win32/webview2_translate.h"

#include <shlwapi.h>

#include <cstdio>

#include "platform/win32/wide_text.h"
#include "url/url.h"

namespace torvanel::platform::win32 {
namespace {

// Frees a string the SDK allocated with CoTaskMemAlloc.
struct CoString {
    // The SDK's getters write straight into this pointer, so each instance takes one string; a
    // second write would lose the first without freeing it.
    LPWSTR text = nullptr;
    // CoTaskMemFree ignores null, so a getter that failed needs no special case.
    ~CoString() { CoTaskMemFree(text); }
    [[nodiscard]] std::string utf8() const {
        return text == nullptr ? std::string() : narrow(text);
    }
};

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<SchemeTarget> scheme_target(std::string_view url,
                                          std::span<const std::string> schemes) {
    std::string_view rest;
    if (starts_with_ignoring_case(url, "http://")) {
        rest = url.substr(7);
    } else if (starts_with_ignoring_case(url, "https://")) {
        rest = url.substr(8);
    } else {
        return std::nullopt;
    }
    auto dot = rest.find('.');
    auto host_end = rest.find_first_of("/?#");
    if (dot == std::string_view::npos || (host_end != std::string_view::npos && dot > host_end)) {
        return std::nullopt;
    }
    auto name = rest.substr(0, dot);
    for (const auto& scheme : schemes) {
        // Equal length plus a matching prefix means equality, so "apps" is not taken for "app".
        // The result carries the spelling from the list, not the one in the URL.
        if (name.size() == scheme.size() && starts_with_ignoring_case(name, scheme)) {
            return SchemeTarget{scheme, scheme + "://" + std::string(rest.substr(dot + 1))};
        }
    }
    return std::nullopt;
}

std::wstring resource_filter(std::string_view scheme, bool use_https) {
    return (use_https ? L"https://" : L"http://") + widen(scheme) + L".*";
}

std::string browser_arguments(const WebViewOptions& options) {
    std::string arguments =
        "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
        "--autoplay-policy=no-user-gesture-required";
    if (options.proxy_url) {
        if (auto proxy = url::Url::parse(*options.proxy_url);
            proxy && proxy->host_record() &&
            (proxy->scheme() == "http" || proxy->scheme() == "socks5")) {
            arguments +=
                " --proxy-server=" + proxy->scheme() + "://" + proxy->host_record()->serialize();
            if (auto port = proxy->port_number()) {
                // GCC 12 at -O3 sees an overlap in a literal + std::string (GCC bug 105329).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
                arguments += ":" + std::to_string(*port);
#pragma GCC diagnostic pop
            }
        }
    }
    return arguments;
}

// The views point at string literals and stay valid for good. A status outside the list gets an
// empty phrase, while make_response still passes on its number.
std::string_view reason_phrase(std::uint16_t status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 206:
            return "Partial Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 304:
            return "Not Modified";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 416:
            return "Range Not Satisfiable";
        case 500:
            return "Internal Server Error";
        default:
            return "";
    }
}

// Line breaks go between headers and not after the last, and an empty list gives an empty string.
// Each entry adds at least ": ", so an empty block always means that the first header is being
// written.
std::wstring header_block(const HeaderList& headers) {
    std::wstring block;
    for (const auto& [name, value] : headers) {
        if (!block.empty()) {
            block += L"\r\n";
        }
        block += widen(name) + L": " + widen(value);
    }
    return block;
}

// True for failures in reaching the server or in its certificate or reply. Cancelled loads, failed
// redirects and requests for credentials count as false, although describe_web_error has words for
// them, and so does any status not listed.
bool is_network_failure(COREWEBVIEW2_WEB_ERROR_STATUS status) {
    switch (status) {
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID:
        case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE:
        case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT:
        case COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET:
        case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT:
        case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED:
            return true;
        default:
            return false;
    }
}

// Each status that is_network_failure accepts has its own text here; one added there without a
// case here would read only "the load failed".
std::string_view describe_web_error(COREWEBVIEW2_WEB_ERROR_STATUS status) {
    switch (status) {
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
            return "the TLS certificate is for another host";
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
            return "the TLS certificate has expired";
        case COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS:
            return "the client certificate contains errors";
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED:
            return "the TLS certificate has been revoked";
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID:
            return "the TLS certificate is not trusted";
        case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE:
            return "the server is unreachable";
        case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT:
            return "the connection timed out";
        case COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE:
            return "the server's response was not valid HTTP";
        case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
            return "the connection was aborted";
        case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET:
            return "the connection was reset";
        case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED:
            return "the network is disconnected";
        case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT:
            return "could not connect to the server";
        case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED:
            return "the host name could not be resolved";
        case COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED:
            return "the load was cancelled";
        case COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED:
            return "a redirect failed";
        case COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED:
            return "the server asks for credentials";
        case COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED:
            return "the proxy asks for credentials";
        default:
            return "the load failed";
    }
}

// An empty view means that the failure is not one of the page's own, as when the GPU process
// exits, so callers can test for empty before reporting.
std::string_view page_process_failure(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    switch (kind) {
        case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
            return "the browser process exited";
        case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
            return "the render process exited";
        case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
            return "the render process stopped responding";
        default:
            return {};
    }
}

std::string hresult_text(HRESULT result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
    return text;
}

// Reads the method, URL, headers and body in that order. A failed getter returns an error and the
// partly filled record is discarded.
Result<SchemeRequest> read_request(ICoreWebView2WebResourceRequest& request) {
    SchemeRequest record;
    CoString method, uri;
    if (HRESULT r = request.get_Method(&method.text); FAILED(r)) {
        return make_error("cannot read the request's method: " + hresult_text(r));
    }
    if (HRESULT r = request.get_Uri(&uri.text); FAILED(r)) {
        return make_error("cannot read the request's URL: " + hresult_text(r));
    }
    record.method = method.utf8();
    record.url = uri.utf8();

    ComPtr<ICoreWebView2HttpRequestHeaders> headers;
    ComPtr<ICoreWebView2HttpHeadersCollectionIterator> iterator;
    // The pointer is tested as well as the result, because the next call goes through it.
    if (HRESULT r = request.get_Headers(headers.put()); FAILED(r) || !headers) {
        return make_error("cannot read the request's headers: " + hresult_text(r));
    }
    if (HRESULT r = headers->GetIterator(iterator.put()); FAILED(r) || !iterator) {
        return make_error("cannot read the request's headers: " + hresult_text(r));
    }
    BOOL has_current = FALSE;
    // Testing before the first read lets a request without headers skip the loop.
    while (SUCCEEDED(iterator->get_HasCurrentHeader(&has_current)) && has_current) {
        // Declared inside the loop so that each pass starts with null pointers and frees its two
        // strings at the end.
        CoString name, value;
        if (HRESULT r = iterator->GetCurrentHeader(&name.text, &value.text); FAILED(r)) {
            return make_error("cannot read a request header: " + hresult_text(r));
        }
        // Headers are appended in the iterator's order, and a repeated name keeps its separate
        // entries.
        record.headers.emplace_back(name.utf8(), value.utf8());
        BOOL more = FALSE;
        if (FAILED(iterator->MoveNext(&more)) || !more) {
            break;
        }
    }

    ComPtr<IStream> content;
    if (HRESULT r = request.get_Content(content.put()); FAILED(r)) {
        return make_error("cannot read the request's body: " + hresult_text(r));
    }
    // A request without a body can succeed with a null stream; the record's body then stays empty.
    if (content) {
        std::uint8_t buffer[16384];
        for (;;) {
            ULONG got = 0;
            HRESULT r = content->Read(buffer, sizeof buffer, &got);
            if (FAILED(r)) {
                return make_error("cannot read the request's body: " + hresult_text(r));
            }
            // The bytes are kept before the end is tested, because S_FALSE can arrive together
            // with the last ones. A body of 20000 bytes may come as 16384 and then 3616. Some
            // streams report the end as success with zero bytes, hence the second test.
            record.body.insert(record.body.end(), buffer, buffer + got);
            if (r == S_FALSE || got == 0) {
                break;
            }
        }
    }
    return record;
}

Result<ComPtr<ICoreWebView2WebResourceResponse>> make_response(
    ICoreWebView2Environment& environment, const SchemeResponse& response) {
    // SHCreateMemStream copies the bytes, so the response need not outlive this call. The stream
    // it returns already carries a reference, which is why it is adopted.
    ComPtr<IStream> body = ComPtr<IStream>::adopt(
        SHCreateMemStream(response.body.data(), static_cast<UINT>(response.body.size())));
    if (!body) {
        return make_error("cannot hold the response body");
    }
    ComPtr<ICoreWebView2WebResourceResponse> engine_response;
    // The widened strings are temporaries that live until the call ends, so their pointers hold
    // just long enough.
    HRESULT r = environment.CreateWebResourceResponse(
        body.get(), response.status, widen(reason_phrase(response.status)).c_str(),
        header_block(response.headers).c_str(), engine_response.put());
    if (FAILED(r) || !engine_response) {
        return make_error("CreateWebResourceResponse failed: " + hresult_text(r));
    }
    return engine_response;
}

// An empty string is still a message; only a null text or a failed getter gives no result.
std::optional<PageMessage> read_page_message(ICoreWebView2WebMessageReceivedEventArgs& message) {
    CoString text, source;
    // A message that is not a string fails here and is dropped.
    if (FAILED(message.TryGetWebMessageAsString(&text.text)) || text.text == nullptr) {
        return std::nullopt;
    }
    // The source is the URI of the document that sent the message; without it the message is
    // dropped, so a returned message always comes with a source that was read.
    if (FAILED(message.get_Source(&source.text))) {
        return std::nullopt;
    }
    return PageMessage{text.utf8(), source.utf8()};
}

}  // namespace torvanel::platform::win32
