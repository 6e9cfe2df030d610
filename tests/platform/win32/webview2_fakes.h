// Small fakes of the few WebView2 interfaces that the translation code touches, written from
// the SDK's header. Each answers with the values a test gives it.
#pragma once

#include <windows.h>
// windows.h first: these need its types.
#include <WebView2.h>
#include <shlwapi.h>

#include <cwchar>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/com_object.h"

namespace torvanel::platform::win32::fakes {

// A string the caller frees with CoTaskMemFree, as the SDK hands them out.
inline LPWSTR co_string(const std::wstring& text) {
    // The extra character is for the terminating null, which the copy below includes.
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    std::wmemcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Reference counting that deletes a heap fake on its last Release; answers only for IUnknown.
template <typename Interface>
class Fake : public ComObject<Interface> {
public:
    Fake() : ComObject<Interface>(IID_IUnknown) {}
};

using Headers = std::vector<std::pair<std::wstring, std::wstring>>;

// Walks a list of headers with a single index that starts on the first one. With two headers,
// MoveNext answers true and then false; with none, get_HasCurrentHeader is false from the start.
class HeaderIterator final : public Fake<ICoreWebView2HttpHeadersCollectionIterator> {
public:
    explicit HeaderIterator(Headers headers) : m_headers(std::move(headers)) {}
    HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override {
        // Past the end neither out pointer is written, so a caller must not read or free them
        // after this failure.
        if (m_at >= m_headers.size()) {
            return E_FAIL;
        }
        *name = co_string(m_headers[m_at].first);
        *value = co_string(m_headers[m_at].second);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) override {
        *has = m_at < m_headers.size();
        return S_OK;
    }
    // Moves first and then answers for the new position, so false means that the header just left
    // was the last.
    HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has) override {
        ++m_at;
        *has = m_at < m_headers.size();
        return S_OK;
    }

private:
    // A copy of its own, so the iterator stays usable after the RequestHeaders that made it is
    // released.
    Headers m_headers;
    std::size_t m_at = 0;
};

// Only iteration works here. Lookup by name answers E_NOTIMPL, so code that switches to GetHeader
// or Contains needs this fake extended.
class RequestHeaders final : public Fake<ICoreWebView2HttpRequestHeaders> {
public:
    explicit RequestHeaders(Headers headers) : m_headers(std::move(headers)) {}
    HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR, LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR,
                                         ICoreWebView2HttpHeadersCollectionIterator**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Contains(LPCWSTR, BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR) override { return E_NOTIMPL; }
    // Each call makes a new iterator at the first header, which the caller owns and must Release.
    HRESULT STDMETHODCALLTYPE
    GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) override {
        *out = new HeaderIterator(m_headers);
        return S_OK;
    }

private:
    Headers m_headers;
};

// A web request whose values are fixed at construction. The getters hand out new strings and
// objects that the caller must free or release, and the setters refuse.
class Request final : public Fake<ICoreWebView2WebResourceRequest> {
public:
    Request(std::wstring method, std::wstring uri, Headers headers, std::optional<std::string> body)
        : m_method(std::move(method)),
          m_uri(std::move(uri)),
          m_headers(std::move(headers)),
          m_body(std::move(body)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        *uri = co_string(m_uri);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
        *method = co_string(m_method);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR) override { return E_NOTIMPL; }
    // Each call makes a new stream with its own copy of the bytes, positioned at the start. An
    // empty body is not the same as none: the first still asks for a stream of zero bytes, the
    // second gives null, and both return S_OK.
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
        // No body: the engine gives no stream at all.
        *content = m_body ? SHCreateMemStream(reinterpret_cast<const BYTE*>(m_body->data()),
                                              static_cast<UINT>(m_body->size()))
                          : nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override {
        *headers = new RequestHeaders(m_headers);
        return S_OK;
    }

private:
    std::wstring m_method, m_uri;
    Headers m_headers;
    std::optional<std::string> m_body;
};

// What CreateWebResourceResponse was given.
struct MadeResponse {
    // Filled by length and not as a C string, so null bytes in a body are kept.
    std::string body;
    int status = 0;
    std::wstring reason, headers;
};

// An object to hand back and nothing more: it stores no status, headers or content. Tests look at
// MadeResponse for those.
class Response final : public Fake<ICoreWebView2WebResourceResponse> {
public:
    HRESULT STDMETHODCALLTYPE get_Content(IStream**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_StatusCode(int*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_StatusCode(int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR) override { return E_NOTIMPL; }
};

// Creates responses and keeps a record of each one. Code under test gets an empty Response back,
// while the test reads the arguments from made_responses.
class Environment final : public Fake<ICoreWebView2Environment> {
public:
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                              ICoreWebView2WebResourceResponse** response) override {
        // The strings are built from these pointers, so reason and headers must not be null.
        MadeResponse made{"", status, reason, headers};
        char buffer[256];
        ULONG got = 0;
        // A read at the end of a stream can still report success, so the zero count is what ends
        // the loop. A body of 600 bytes arrives as 256, 256 and 88, then 0. Reading starts at the
        // stream's current position, so a stream left at its end after writing would be recorded
        // as empty.
        while (SUCCEEDED(content->Read(buffer, sizeof buffer, &got)) && got > 0) {
            made.body.append(buffer, got);
        }
        made_responses.push_back(std::move(made));
        *response = new Response;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(
        ICoreWebView2NewBrowserVersionAvailableEventHandler*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override {
        return E_NOTIMPL;
    }

    // One entry for each call, in call order.
    std::vector<MadeResponse> made_responses;
};

// The arguments of a received message, reduced to its source and its text. The JSON form is not
// offered, so code under test has to ask for the string.
class WebMessage final : public Fake<ICoreWebView2WebMessageReceivedEventArgs> {
public:
    // |text| empty: a message that is not a string (a posted object).
    WebMessage(std::optional<std::wstring> text, std::wstring source)
        : m_text(std::move(text)), m_source(std::move(source)) {}
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override {
        *value = co_string(m_source);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override {
        // Only a missing text fails, and it sets the pointer to null first. An empty string is
        // still a string: it succeeds and yields a copy to free.
        if (!m_text) {
            *value = nullptr;
            return E_INVALIDARG;
        }
        *value = co_string(*m_text);
        return S_OK;
    }

private:
    std::optional<std::wstring> m_text;
    std::wstring m_source;
};

}  // namespace torvanel::platform::win32::fakes
