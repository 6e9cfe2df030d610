// A stand-in for the WebView2 loader and runtime, for the tests only: built as a
// WebView2Loader.dll of its own and put beside the program under test. It answers the loader's
// exports with objects that record every call (with the thread it came on) and that a test
// drives as the engine would: navigations, scheme requests, page messages, new windows, a
// page's window.close, process failures, context menus, the page running the host's scripts.
// Nothing of it is shipped.
//
// Set up through the environment:
//   TORVANEL_STAND_IN_RECORD   a file that gets one JSON object per line for every call
//   TORVANEL_STAND_IN_CONTROL  a file of commands the test appends, read every 20 ms on the
//                              thread that created the environment (see run_command)
//   TORVANEL_STAND_IN_FAIL     "Call=0x80004005,..." calls that fail with that HRESULT, and
//                              "hold=environment" or "hold=controller" to keep that completion
//                              back until a command gives it
// An in-process test calls the exports StandInConfigure, StandInCommand, StandInRecord and
// StandInLiveObjects instead.
#include <windows.h>
// windows.h first: these need its types.
#include <shlwapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "webview2_stubs.h"

namespace stand_in {
namespace {

// Converts UTF-16 to UTF-8 in two calls, the first of which only asks for the size. Because the
// length is given as -1, that size counts the terminating null, so one is taken off: the single
// character U+00E9 gives 3, and a string of 2 bytes. A failed conversion gives 0, which std::max
// turns into an empty string instead of a huge length.
std::string utf8(const wchar_t* text) {
    if (text == nullptr) {
        return {};
    }
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(size, 1)) - 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring wide(const std::string& text) {
    int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(std::max(size, 1)) - 1, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), size);
    return out;
}

// Copies the text into memory from CoTaskMemAlloc, as COM expects of strings handed to a caller:
// the receiver frees it with CoTaskMemFree. The extra element is for the terminating null, which
// the copy includes by running to size() + 1.
LPWSTR co_string(const std::wstring& text) {
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
    return copy;
}

constexpr char base64_digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Encodes three bytes at a time as four digits, with = for the digits a short last group lacks.
// The single byte 0x4D becomes the value 0x4D0000, whose top two groups of six bits are 19 and 16,
// so the result is TQ==.
std::string base64(const std::vector<unsigned char>& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        unsigned value = static_cast<unsigned>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            value |= static_cast<unsigned>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            value |= bytes[i + 2];
        out += base64_digits[(value >> 18) & 63];
        out += base64_digits[(value >> 12) & 63];
        out += i + 1 < bytes.size() ? base64_digits[(value >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? base64_digits[value & 63] : '=';
    }
    return out;
}

// Collects six bits per digit and gives out a byte whenever eight are there. For TWE= the digits
// 19, 22 and 4 bring 18 bits: 0x4D comes out after the second, 0x61 after the third, and the last
// 2 bits are dropped. Characters outside the alphabet, among them the = padding, are skipped.
std::vector<unsigned char> unbase64(const std::string& text) {
    std::vector<unsigned char> out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        const char* at = std::strchr(base64_digits, c);
        // strchr also finds the terminating null of the alphabet, so a null character has to be
        // ruled out by itself or it would count as digit 64.
        if (c == '\0' || at == nullptr) {
            continue;
        }
        value = (value << 6) | static_cast<unsigned>(at - base64_digits);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<unsigned char>((value >> bits) & 0xFF));
        }
    }
    return out;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// GCC 12 at -O3 sees an overlap in a literal + std::string (GCC bug 105329).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
// The fields of one record line, in JSON.
class Fields {
public:
    Fields& text(const char* name, const std::string& value) { return raw(name, quoted(value)); }
    Fields& text(const char* name, const wchar_t* value) {
        // A null pointer is written as JSON null, so that a test can tell it from an empty string.
        return value == nullptr ? raw(name, "null") : text(name, utf8(value));
    }
    Fields& number(const char* name, long long value) { return raw(name, std::to_string(value)); }
    Fields& flag(const char* name, BOOL value) { return raw(name, value ? "true" : "false"); }
    Fields& raw(const char* name, const std::string& json) {
        // The comma comes first because record puts these fields after its fixed ones; an empty
        // Fields then adds nothing to the line. The json text goes in as it is, so strings have to
        // come through text, which quotes them.
        m_text += "," + quoted(name) + ":" + json;
        return *this;
    }
    [[nodiscard]] const std::string& str() const { return m_text; }

private:
    std::string m_text;
};
#pragma GCC diagnostic pop

std::string hresult_text(HRESULT result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
    return text;
}

// What the whole stand-in shares. The record may be written from any thread; the rest is the
// engine thread's, as the real runtime's objects are.
struct Engine {
    std::mutex record_mutex;
    std::string record;
    HANDLE record_file = INVALID_HANDLE_VALUE;
    unsigned long long sequence = 0;
    std::map<std::string, HRESULT> failures;
    bool hold_environment = false;
    bool hold_controller = false;
    // Filled by Environment::complete_later while hold_controller is set, and emptied by the
    // complete-controller command.
    std::vector<std::function<void()>> held_controllers;
    std::atomic<long> live{0};
    std::atomic<long> next_object{1};
    HWND window = nullptr;     // message-only, on the thread that created the environment
    HWND top_level = nullptr;  // the window of the last controller's host
    HWND host = nullptr;       // and that host window itself
    std::wstring control_path;
    // How many bytes of the control file have been run. It is 0 or stands just after a line end,
    // so that a half-written line is read again.
    unsigned long long control_offset = 0;
};

Engine& engine() {
    static Engine* instance = new Engine;  // never destroyed: objects may outlive static dtors
    return *instance;
}

// Appends one JSON line to the text that StandInRecord gives and, when a file is set, to that
// file. Number, text and file write are under one lock, so lines from several threads stay whole
// and stand in the order of n. The count is raised before use, so numbering begins at 1.
void record(const std::string& object, const std::string& call, const Fields& fields = {}) {
    auto& e = engine();
    std::lock_guard lock(e.record_mutex);
    std::string line = "{\"n\":" + std::to_string(++e.sequence) +
                       ",\"thread\":" + std::to_string(GetCurrentThreadId()) +
                       ",\"object\":" + quoted(object) + ",\"call\":" + quoted(call) +
                       fields.str() + "}\n";
    e.record += line;
    if (e.record_file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(e.record_file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
}

// S_OK, or the failure a test asked this call to give.
HRESULT configured(const std::string& call) {
    auto& failures = engine().failures;
    auto found = failures.find(call);
    return found == failures.end() ? S_OK : found->second;
}

// Reads a list such as get_Settings=0x80004005,hold=controller: the first item goes into failures,
// the second sets a flag. What an earlier call set is cleared first, so each call replaces the
// whole setup. Items without = are passed over.
void configure(const std::string& settings) {
    auto& e = engine();
    e.failures.clear();
    e.hold_environment = false;
    e.hold_controller = false;
    std::stringstream items(settings);
    std::string item;
    while (std::getline(items, item, ',')) {
        auto equals = item.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        auto name = item.substr(0, equals), value = item.substr(equals + 1);
        if (name == "hold") {
            e.hold_environment = e.hold_environment || value == "environment";
            e.hold_controller = e.hold_controller || value == "controller";
        } else {
            // Base 0 lets strtoul read the 0x prefix, and the cast turns 0x80004005 into the
            // negative HRESULT that FAILED tests for.
            e.failures[name] = static_cast<HRESULT>(std::strtoul(value.c_str(), nullptr, 0));
        }
    }
}

// Posted to the engine window: runs a step later, from the thread's message queue.
constexpr UINT run_step_message = WM_APP + 7;
constexpr UINT_PTR control_timer = 7;
struct Step {
    std::function<void()> run;
};
// Runs a function on the engine thread after the current call has returned to the message loop, in
// the order posted. The function travels as a heap pointer in the message's LPARAM, and the window
// procedure takes ownership of it. The engine window has to exist, and its thread has to pump
// messages, for the step to run.
void post_step(std::function<void()> run) {
    PostMessageW(engine().window, run_step_message, 0,
                 reinterpret_cast<LPARAM>(new Step{std::move(run)}));
}

void run_control_file();

LRESULT CALLBACK engine_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == run_step_message) {
        std::unique_ptr<Step> step(reinterpret_cast<Step*>(lparam));
        step->run();
        return 0;
    }
    if (message == WM_TIMER && wparam == control_timer) {
        run_control_file();
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// The engine's own window inside the host's, as the runtime makes one: where the keyboard
// focus ends up.
constexpr wchar_t engine_child_class[] = L"Torvanel WebView2 Stand-in View";
LRESULT CALLBACK engine_child_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_SETFOCUS) {
        record("engine window", "focused");
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Makes the message-only window through which steps and the control timer run; once it exists,
// later calls return at once. It belongs to the calling thread, so the thread that first creates
// an environment becomes the engine thread. start_once has to come first, because control_path
// decides here whether the timer is set. The child class registered along the way is what
// Controller makes its view window from.
void make_engine_window() {
    auto& e = engine();
    if (e.window != nullptr) {
        return;
    }
    WNDCLASSEXW child_class{};
    child_class.cbSize = sizeof child_class;
    child_class.hInstance = GetModuleHandleW(nullptr);
    child_class.lpszClassName = engine_child_class;
    child_class.lpfnWndProc = engine_child_procedure;
    RegisterClassExW(&child_class);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"Torvanel WebView2 Stand-in";
    window_class.lpfnWndProc = engine_window_procedure;
    RegisterClassExW(&window_class);
    e.window = CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!e.control_path.empty()) {
        SetTimer(e.window, control_timer, 20, nullptr);
    }
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// A recorded COM object: its making and its end are in the record, and it answers
// QueryInterface for every interface of its stub's chain.
template <typename Stub>
class Object : public Stub {
public:
    explicit Object(const char* kind)
        : m_label(std::string(kind) + "#" + std::to_string(engine().next_object++)) {
        ++engine().live;
        record(m_label, "made");
    }
    // Virtual, since Release deletes through this class and the derived destructors let go of the
    // references they hold. They have run by the time the freed line is written.
    virtual ~Object() {
        --engine().live;
        record(m_label, "freed");
    }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Goes through the interfaces the stub lists and gives the same pointer for each match, with a
    // new reference. A test can make one interface missing with a failure named QueryInterface:
    // and the interface's listed name, and that refusal is recorded; plain successes and unknown
    // interfaces leave no line. IUnknown is answered first and cannot be made to fail.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        for (std::size_t i = 0; i < std::size(Stub::interfaces); ++i) {
            if (iid == *Stub::interfaces[i]) {
                std::string call = std::string("QueryInterface:") + Stub::interface_names[i];
                if (HRESULT failure = configured(call); FAILED(failure)) {
                    record(m_label, call, Fields().text("failed", hresult_text(failure)));
                    *out = nullptr;
                    return failure;
                }
                *out = static_cast<Stub*>(this);
                AddRef();
                return S_OK;
            }
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override {
        auto left = --m_references;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    [[nodiscard]] const std::string& label() const { return m_label; }

protected:
    // Records the call and gives the failure a test asked of it, if any.
    HRESULT enter(const char* call, const Fields& fields = {}) {
        // The name alone is the key, without the object's kind: a failure set for put_Handled hits
        // new-window and context-menu arguments alike. The line is written even for a failed call,
        // with the code added in a field named failed, so callers can return straight after enter.
        HRESULT result = configured(call);
        Fields all = fields;
        if (FAILED(result)) {
            all.text("failed", hresult_text(result));
        }
        record(m_label, call, all);
        return result;
    }

private:
    std::string m_label;
    // Starts at 1, the reference of whoever made the object: the maker has to release it or hand
    // it to a caller.
    std::atomic<ULONG> m_references{1};
};
#pragma GCC diagnostic pop

template <typename T>
T* hand_out(T* object, auto** out) {
    object->AddRef();
    *out = object;
    return object;
}

using HeaderList = std::vector<std::pair<std::wstring, std::wstring>>;

// Walks a copy of the headers by position. With one header, get_HasCurrentHeader gives TRUE at
// first, MoveNext makes it FALSE, and GetCurrentHeader then gives E_FAIL. Positions past the end
// are compared, not read, so further MoveNext calls only answer FALSE.
class HeaderIterator final : public Object<StubICoreWebView2HttpHeadersCollectionIterator> {
public:
    explicit HeaderIterator(HeaderList headers)
        : Object("HeaderIterator"), m_headers(std::move(headers)) {}
    HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override {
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
    HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has) override {
        ++m_at;
        *has = m_at < m_headers.size();
        return S_OK;
    }

private:
    HeaderList m_headers;
    std::size_t m_at = 0;
};

class RequestHeaders final : public Object<StubICoreWebView2HttpRequestHeaders> {
public:
    explicit RequestHeaders(HeaderList headers)
        : Object("RequestHeaders"), m_headers(std::move(headers)) {}
    HRESULT STDMETHODCALLTYPE
    GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) override {
        *out = new HeaderIterator(m_headers);
        return S_OK;
    }

private:
    HeaderList m_headers;
};

// The request a handler reads, held in memory. It owns its RequestHeaders, made with one reference
// in the constructor and released in the destructor; a host that keeps the headers longer has its
// own reference from hand_out. get_Content makes a new stream over a copy of the body each time,
// so every reader starts at the first byte.
class Request final : public Object<StubICoreWebView2WebResourceRequest> {
public:
    Request(std::wstring method, std::wstring uri, HeaderList headers,
            std::vector<unsigned char> body)
        : Object("Request"),
          m_method(std::move(method)),
          m_uri(std::move(uri)),
          m_headers(new RequestHeaders(std::move(headers))),
          m_body(std::move(body)) {}
    ~Request() override { m_headers->Release(); }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* out) override {
        *out = co_string(m_method);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
        *out = co_string(m_uri);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** out) override {
        hand_out(m_headers, out);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Content(IStream** out) override {
        // A request without a body has no stream, as the engine gives it.
        *out = m_body.empty() ? nullptr
                              : SHCreateMemStream(m_body.data(), static_cast<UINT>(m_body.size()));
        return S_OK;
    }
    [[nodiscard]] const std::wstring& uri() const { return m_uri; }

private:
    std::wstring m_method, m_uri;
    RequestHeaders* m_headers;
    std::vector<unsigned char> m_body;
};

// The responses the stand-in made, so that one the host hands back can be read.
std::set<const void*>& responses() {
    static std::set<const void*> made;
    return made;
}

// Keeps what the host gave CreateWebResourceResponse and writes it to the record when the response
// is put on a request. It is listed in responses() for as long as it lives, so a pointer to a
// freed one is not taken for a living one.
class Response final : public Object<StubICoreWebView2WebResourceResponse> {
public:
    Response(int status, std::wstring reason, std::wstring headers, std::vector<unsigned char> body)
        : Object("Response"),
          m_status(status),
          m_reason(std::move(reason)),
          m_headers(std::move(headers)),
          m_body(std::move(body)) {
        responses().insert(this);
    }
    ~Response() override { responses().erase(this); }
    // The body goes in as base64, since the record is JSON text and a body may be any bytes.
    [[nodiscard]] Fields fields() const {
        return Fields()
            .number("status", m_status)
            .text("reason", m_reason.c_str())
            .text("headers", m_headers.c_str())
            .text("body", base64(m_body));
    }

private:
    int m_status;
    std::wstring m_reason, m_headers;
    std::vector<unsigned char> m_body;
};

class RequestedArgs;

// Stands for a request the host answers later. It takes over the done function from RequestedArgs
// and keeps a reference to it, so request and response outlive the event call until the host lets
// the deferral go. The bodies come after RequestedArgs because they call its methods.
class Deferral final : public Object<StubICoreWebView2Deferral> {
public:
    Deferral(RequestedArgs* args, std::function<void(bool answered)> done);
    ~Deferral() override;
    HRESULT STDMETHODCALLTYPE Complete() override;

private:
    RequestedArgs* m_args;
    std::function<void(bool)> m_done;
    bool m_completed = false;
};

// One request on its way through the host. The handlers may put a response, take a deferral or do
// neither; WebView::request then calls finish_unless_deferred, which ends the request at once
// unless GetDeferral has moved m_done to a Deferral. So done runs in the event call or, after
// Complete, in a posted step, and is told whether a response was there. The constructor takes over
// the caller's reference to the request.
class RequestedArgs final : public Object<StubICoreWebView2WebResourceRequestedEventArgs> {
public:
    RequestedArgs(Request* request, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                  std::function<void(bool answered)> done)
        : Object("WebResourceRequestedEventArgs"),
          m_request(request),
          m_context(context),
          m_done(std::move(done)) {}
    ~RequestedArgs() override {
        m_request->Release();
        if (m_response != nullptr) {
            m_response->Release();
        }
    }
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** out) override {
        if (HRESULT r = enter("get_Request"); FAILED(r)) {
            *out = nullptr;
            return r;
        }
        hand_out(m_request, out);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
        auto* ours = static_cast<Response*>(response);
        if (responses().count(ours) == 0) {
            return enter("put_Response", Fields().text("response", "not the stand-in's"));
        }
        if (HRESULT r = enter("put_Response", ours->fields().text("uri", m_request->uri().c_str()));
            FAILED(r)) {
            return r;
        }
        // The new reference is taken before the old one is dropped, so putting the same response
        // twice does not free it in between.
        ours->AddRef();
        if (m_response != nullptr) {
            m_response->Release();
        }
        m_response = ours;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** out) override {
        if (HRESULT r = enter("GetDeferral"); FAILED(r)) {
            return r;
        }
        m_deferred = true;
        *out = new Deferral(this, std::move(m_done));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* out) override {
        *out = m_context;
        return S_OK;
    }
    // After the handler: a request that was not deferred is finished now.
    void finish_unless_deferred() {
        if (!m_deferred && m_done) {
            record(label(), "finished", Fields().flag("answered", m_response != nullptr));
            std::exchange(m_done, nullptr)(m_response != nullptr);
        }
    }
    [[nodiscard]] Response* response() const { return m_response; }
    [[nodiscard]] const Request& request() const { return *m_request; }

private:
    Request* m_request;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT m_context;
    std::function<void(bool)> m_done;
    Response* m_response = nullptr;
    bool m_deferred = false;
};

Deferral::Deferral(RequestedArgs* args, std::function<void(bool)> done)
    : Object("Deferral"), m_args(args), m_done(std::move(done)) {
    m_args->AddRef();
}

// A deferral the host lets go without a successful Complete leaves a line of its own, which a test
// can look for.
Deferral::~Deferral() {
    if (!m_completed) {
        record(label(), "released without Complete",
               Fields().text("uri", m_args->request().uri().c_str()));
    }
    m_args->Release();
}

// Records the call with whether a response had been put. A second call gets the field again and
// finds m_done empty, so the request finishes once.
HRESULT Deferral::Complete() {
    Fields fields;
    fields.text("uri", m_args->request().uri().c_str())
        .flag("answered", m_args->response() != nullptr);
    if (m_completed) {
        fields.flag("again", TRUE);
    }
    if (HRESULT r = enter("Complete", fields); FAILED(r)) {
        return r;
    }
    m_completed = true;
    if (auto done = std::exchange(m_done, nullptr)) {
        // The outcome is fixed now and done runs a step later, outside the host's own call. The
        // step holds copies and no pointer to this deferral, which the host may release before it
        // runs.
        bool answered = m_args->response() != nullptr;
        post_step([done, answered] { done(answered); });
    }
    return S_OK;
}

class Settings final : public Object<StubICoreWebView2Settings9> {
public:
    Settings() : Object("Settings") {}
// Writes one setter per flag. For IsScriptEnabled it makes put_IsScriptEnabled, which records a
// call of that name with the value and can be made to fail under the same name. The value is not
// kept.
#define STAND_IN_FLAG(Name)                                        \
    HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {    \
        return enter("put_" #Name, Fields().flag("value", value)); \
    }
    STAND_IN_FLAG(IsStatusBarEnabled)
    STAND_IN_FLAG(AreDefaultContextMenusEnabled)
    STAND_IN_FLAG(IsZoomControlEnabled)
    STAND_IN_FLAG(AreDevToolsEnabled)
    STAND_IN_FLAG(IsScriptEnabled)
    STAND_IN_FLAG(IsGeneralAutofillEnabled)
    STAND_IN_FLAG(IsPinchZoomEnabled)
    STAND_IN_FLAG(IsSwipeNavigationEnabled)
    STAND_IN_FLAG(IsNonClientRegionSupportEnabled)
    STAND_IN_FLAG(AreBrowserAcceleratorKeysEnabled)
#undef STAND_IN_FLAG
    HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override {
        return enter("put_UserAgent", Fields().text("value", value));
    }
};

// Event arguments that only give values and take flags.
class NavigationStartingArgs final : public Object<StubICoreWebView2NavigationStartingEventArgs> {
public:
    NavigationStartingArgs(std::wstring uri, UINT64 id)
        : Object("NavigationStartingEventArgs"), m_uri(std::move(uri)), m_id(id) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
        *out = co_string(m_uri);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* out) override {
        *out = m_id;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* out) override {
        *out = m_cancel;
        return S_OK;
    }
    // The flag changes only when the call succeeds; WebView::start_navigation reads it through
    // cancelled() after the handlers have run.
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        HRESULT r = enter("put_Cancel", Fields().flag("value", cancel));
        if (SUCCEEDED(r)) {
            m_cancel = cancel;
        }
        return r;
    }
    [[nodiscard]] BOOL cancelled() const { return m_cancel; }

private:
    std::wstring m_uri;
    UINT64 m_id;
    BOOL m_cancel = FALSE;
};

class ContentLoadingArgs final : public Object<StubICoreWebView2ContentLoadingEventArgs> {
public:
    ContentLoadingArgs(BOOL error_page, UINT64 id)
        : Object("ContentLoadingEventArgs"), m_error_page(error_page), m_id(id) {}
    HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* out) override {
        *out = m_error_page;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* out) override {
        *out = m_id;
        return S_OK;
    }

private:
    BOOL m_error_page;
    UINT64 m_id;
};

class NavigationCompletedArgs final : public Object<StubICoreWebView2NavigationCompletedEventArgs> {
public:
    NavigationCompletedArgs(COREWEBVIEW2_WEB_ERROR_STATUS status, UINT64 id)
        : Object("NavigationCompletedEventArgs"), m_status(status), m_id(id) {}
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* out) override {
        *out = m_status == COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* out) override {
        *out = m_status;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* out) override {
        *out = m_id;
        return S_OK;
    }

private:
    COREWEBVIEW2_WEB_ERROR_STATUS m_status;
    UINT64 m_id;
};

class ProcessFailedArgs final : public Object<StubICoreWebView2ProcessFailedEventArgs> {
public:
    explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind)
        : Object("ProcessFailedEventArgs"), m_kind(kind) {}
    HRESULT STDMETHODCALLTYPE
    get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* out) override {
        *out = m_kind;
        return S_OK;
    }

private:
    COREWEBVIEW2_PROCESS_FAILED_KIND m_kind;
};

class NewWindowArgs final : public Object<StubICoreWebView2NewWindowRequestedEventArgs> {
public:
    explicit NewWindowArgs(std::wstring uri)
        : Object("NewWindowRequestedEventArgs"), m_uri(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
        *out = co_string(m_uri);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        return enter("put_Handled", Fields().flag("value", handled));
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override {
        *out = FALSE;
        return S_OK;
    }

private:
    std::wstring m_uri;
};

// Carries both readings of a page message. For message-string the text comes from
// TryGetWebMessageAsString and the JSON is a fixed literal; for message-json both members hold the
// same text, but the string reading is refused because m_is_string is false.
class MessageArgs final : public Object<StubICoreWebView2WebMessageReceivedEventArgs> {
public:
    MessageArgs(std::wstring source, std::wstring json, bool is_string, std::wstring text)
        : Object("WebMessageReceivedEventArgs"),
          m_source(std::move(source)),
          m_json(std::move(json)),
          m_is_string(is_string),
          m_text(std::move(text)) {}
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override {
        *out = co_string(m_source);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* out) override {
        *out = co_string(m_json);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* out) override {
        if (!m_is_string) {
            // The engine's answer for a message that is not a string.
            *out = nullptr;
            return E_INVALIDARG;
        }
        *out = co_string(m_text);
        return S_OK;
    }

private:
    std::wstring m_source, m_json;
    bool m_is_string;
    std::wstring m_text;
};

// A context menu as the engine makes one, written as the test gives it and as the record
// reads it back: entries by name, separated by commas; "-" a separator, "name[...]" a submenu.
class MenuItems;

// An entry of the menu tree. It takes over the reference to the children it is given and releases
// it in its destructor; null children make it a command or, when the name is -, a separator. The
// children are checked first, so an entry with a submenu is a submenu whatever its name.
class MenuItem final : public Object<StubICoreWebView2ContextMenuItem> {
public:
    MenuItem(std::string name, MenuItems* children);
    ~MenuItem() override;
    HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* out) override {
        *out = co_string(wide(m_name));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* out) override {
        *out = m_children != nullptr ? COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU
               : m_name == "-"       ? COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR
                                     : COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Children(ICoreWebView2ContextMenuItemCollection** out) override;
    [[nodiscard]] std::string text() const;

private:
    std::string m_name;
    MenuItems* m_children;
};

// An ordered list of entries, each held with one reference. The host may take entries out during
// the event, and text() then gives what is left in the same notation that parse reads.
class MenuItems final : public Object<StubICoreWebView2ContextMenuItemCollection> {
public:
    MenuItems() : Object("ContextMenuItemCollection") {}
    ~MenuItems() override {
        for (auto* item : m_items) {
            item->Release();
        }
    }
    // Reads |layout| from |at| up to the end or the "]" that closes it.
    static MenuItems* parse(const std::string& layout, std::size_t& at) {
        // For Back,-,More[Copy,Paste] the top call reads Back and - and steps over their commas,
        // then finds [ after More and calls itself from position 12. That call stops at the ] at
        // 22 and leaves the position there; the caller steps to 23, the end. The variable at is
        // shared by all levels, which is how the caller knows where to go on.
        auto* items = new MenuItems;
        while (at < layout.size() && layout[at] != ']') {
            auto end = layout.find_first_of(",[]", at);
            auto name = layout.substr(at, end - at);
            at = end == std::string::npos ? layout.size() : end;
            MenuItems* children = nullptr;
            if (at < layout.size() && layout[at] == '[') {
                ++at;
                children = parse(layout, at);
                ++at;  // the "]"
            }
            items->m_items.push_back(new MenuItem(name, children));
            if (at < layout.size() && layout[at] == ',') {
                ++at;
            }
        }
        return items;
    }
    HRESULT STDMETHODCALLTYPE get_Count(UINT32* out) override {
        *out = static_cast<UINT32>(m_items.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index,
                                              ICoreWebView2ContextMenuItem** out) override {
        if (index >= m_items.size()) {
            *out = nullptr;
            return E_INVALIDARG;
        }
        hand_out(m_items[index], out);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) override {
        if (HRESULT r = enter("RemoveValueAtIndex", Fields().number("index", index)); FAILED(r)) {
            return r;
        }
        if (index >= m_items.size()) {
            return E_INVALIDARG;
        }
        // Entries behind the removed one move down: taking index 1 from Back,-,Copy puts Copy at
        // index 1, so a host that removes several in a loop has to allow for it.
        m_items[index]->Release();
        m_items.erase(m_items.begin() + index);
        return S_OK;
    }
    [[nodiscard]] std::string text() const {
        std::string out;
        for (const auto* item : m_items) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
            out += (out.empty() ? "" : ",") + item->text();
#pragma GCC diagnostic pop
        }
        return out;
    }

private:
    std::vector<MenuItem*> m_items;
};

MenuItem::MenuItem(std::string name, MenuItems* children)
    : Object("ContextMenuItem"), m_name(std::move(name)), m_children(children) {}

MenuItem::~MenuItem() {
    if (m_children != nullptr) {
        m_children->Release();
    }
}

// An entry without a submenu gives S_OK and a null collection.
HRESULT MenuItem::get_Children(ICoreWebView2ContextMenuItemCollection** out) {
    *out = nullptr;
    if (m_children != nullptr) {
        hand_out(m_children, out);
    }
    return S_OK;
}

std::string MenuItem::text() const {
    return m_children != nullptr ? m_name + "[" + m_children->text() + "]" : m_name;
}

// Gives handlers the collection itself, not a copy, so what they remove is gone when the
// context-menu command reads items() afterwards. It takes over the caller's reference to the
// collection.
class ContextMenuArgs final : public Object<StubICoreWebView2ContextMenuRequestedEventArgs> {
public:
    explicit ContextMenuArgs(MenuItems* items)
        : Object("ContextMenuRequestedEventArgs"), m_items(items) {}
    ~ContextMenuArgs() override { m_items->Release(); }
    HRESULT STDMETHODCALLTYPE get_MenuItems(ICoreWebView2ContextMenuItemCollection** out) override {
        if (HRESULT r = enter("get_MenuItems"); FAILED(r)) {
            *out = nullptr;
            return r;
        }
        hand_out(m_items, out);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        HRESULT r = enter("put_Handled", Fields().flag("value", handled));
        if (SUCCEEDED(r)) {
            m_handled = handled;
        }
        return r;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override {
        *out = m_handled;
        return S_OK;
    }
    [[nodiscard]] BOOL handled() const { return m_handled; }
    [[nodiscard]] const MenuItems& items() const { return *m_items; }

private:
    MenuItems* m_items;
    BOOL m_handled = FALSE;
};

class WebView;
// The view that commands act on: the one made last, until it closes. It holds no reference, so
// both close and the destructor clear it, and only when it still points to that view, for a newer
// one may have taken its place.
WebView* current_web_view = nullptr;

// The page and its engine. Host calls are recorded, and handlers and filters are kept. Navigations
// run through start_navigation, then fetch_document and request when a filter catches the address;
// the events go out through the fire_ methods made by STAND_IN_EVENT. Without a matching filter a
// navigation stays open until the content-loading and completed commands carry it on. After
// close() no new navigation or request starts, though the host may still hold references.
class WebView final : public Object<StubICoreWebView2_22> {
public:
    explicit WebView(HWND host) : Object("WebView"), m_host(host) { current_web_view = this; }
    ~WebView() override {
        close();
        if (current_web_view == this) {
            current_web_view = nullptr;
        }
    }

    // The controller closed: handlers and settings go, as the engine lets go of them.
    void close() {
        // Runs from Controller::Close and again from the destructor; the second time finds the
        // containers empty and the settings null. Letting the handlers go here also breaks the
        // cycle there would be if one of them held a reference to this view.
        for (auto& [event, handlers] : m_handlers) {
            for (auto& [token, handler] : handlers) {
                handler->Release();
            }
        }
        m_handlers.clear();
        for (auto* handler : std::exchange(m_script_handlers, {})) {
            handler->Release();
        }
        if (m_settings != nullptr) {
            std::exchange(m_settings, nullptr)->Release();
        }
        m_closed = true;
        if (current_web_view == this) {
            current_web_view = nullptr;
        }
    }

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
        if (HRESULT r = enter("get_Settings"); FAILED(r)) {
            *out = nullptr;
            return r;
        }
        if (m_settings == nullptr) {
            m_settings = new Settings;
        }
        hand_out(m_settings, out);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script,
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
        return enter("AddScriptToExecuteOnDocumentCreated",
                     Fields().text("script", script).flag("handler", handler != nullptr));
    }
    HRESULT STDMETHODCALLTYPE
    ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
        HRESULT r = enter("ExecuteScript",
                          Fields().text("script", script).flag("handler", handler != nullptr));
        // The handler is kept with a reference until the scripts-run command calls it, which lets
        // a test decide when the page runs the script. A closed view keeps none, since close() has
        // already emptied the list.
        if (SUCCEEDED(r) && handler != nullptr && !m_closed) {
            handler->AddRef();
            m_script_handlers.push_back(handler);
        }
        return r;
    }
    // The page runs the scripts given so far: their completions, with |error| and a result.
    void finish_scripts(HRESULT error) {
        // The list is taken out first, so a script that a completion starts waits for the next
        // scripts-run. A failed run gives the handler a null result.
        for (auto* handler : std::exchange(m_script_handlers, {})) {
            handler->Invoke(error, SUCCEEDED(error) ? L"0" : nullptr);
            handler->Release();
        }
    }
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
        const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
        HRESULT r = enter("AddWebResourceRequestedFilter",
                          Fields().text("uri", uri).number("context", context));
        if (SUCCEEDED(r)) {
            // The filter's context is recorded but plays no part in caught, which compares
            // addresses alone.
            m_filters.push_back(uri);
        }
        return r;
    }
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override {
        HRESULT r =
            enter("AddWebResourceRequestedFilterWithRequestSourceKinds",
                  Fields()
                      .text("uri", uri)
                      .number("context", context)
                      .number("sources", static_cast<long long>(static_cast<unsigned>(kinds))));
        if (SUCCEEDED(r)) {
            m_filters.push_back(uri);
        }
        return r;
    }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        HRESULT r = enter("Navigate", Fields().text("uri", uri));
        if (SUCCEEDED(r)) {
            // The address is copied, because the host's pointer need only be good for this call
            // and the navigation starts a step later, after Navigate has returned.
            std::wstring target = uri;
            post_step([this, target] { start_navigation(target); });
        }
        return r;
    }
    HRESULT STDMETHODCALLTYPE Reload() override {
        HRESULT r = enter("Reload");
        if (SUCCEEDED(r)) {
            // m_url is the last address whose navigation was not cancelled, and a reload takes it
            // through the host's NavigationStarting handlers again.
            std::wstring target = m_url;
            post_step([this, target] { start_navigation(target); });
        }
        return r;
    }

// Makes add_Name and fire_Name for one event. add keeps a reference to the handler under the
// event's name, with a token that is unique in this view; fire calls the handlers in the order
// they were added, records one that fails and goes on. The cast from IUnknown holds because only
// add_Name of the same event puts handlers under that key. fire walks a copy of the list, so a
// handler that adds another does not upset the loop.
#define STAND_IN_EVENT(Name)                                                                     \
    HRESULT STDMETHODCALLTYPE add_##Name(ICoreWebView2##Name##EventHandler* handler,             \
                                         EventRegistrationToken* token) override {               \
        HRESULT r = enter("add_" #Name);                                                         \
        if (SUCCEEDED(r)) {                                                                      \
            handler->AddRef();                                                                   \
            token->value = ++m_last_token;                                                       \
            m_handlers[#Name].emplace_back(token->value, handler);                               \
        }                                                                                        \
        return r;                                                                                \
    }                                                                                            \
    template <typename... Args>                                                                  \
    void fire_##Name(Args... args) {                                                             \
        record(label(), "fire " #Name);                                                          \
        auto handlers = m_handlers[#Name];                                                       \
        for (auto& [token, handler] : handlers) {                                                \
            HRESULT r =                                                                          \
                static_cast<ICoreWebView2##Name##EventHandler*>(handler)->Invoke(this, args...); \
            if (FAILED(r)) {                                                                     \
                record(label(), "handler of " #Name " failed",                                   \
                       Fields().text("result", hresult_text(r)));                                \
            }                                                                                    \
        }                                                                                        \
    }
    STAND_IN_EVENT(NavigationStarting)
    STAND_IN_EVENT(ContentLoading)
    STAND_IN_EVENT(NavigationCompleted)
    STAND_IN_EVENT(ProcessFailed)
    STAND_IN_EVENT(NewWindowRequested)
    STAND_IN_EVENT(WindowCloseRequested)
    STAND_IN_EVENT(WebMessageReceived)
    STAND_IN_EVENT(WebResourceRequested)
    STAND_IN_EVENT(ContextMenuRequested)
#undef STAND_IN_EVENT

    [[nodiscard]] HWND host() const {
        return m_host;
    }

    // What the engine does when a navigation starts: asks the host, then, for an address a
    // filter catches, asks the host for the document too and shows it once answered. Other
    // addresses wait for the test to say how their load ends.
    void start_navigation(const std::wstring& uri);
    void fetch_document(const std::wstring& uri);
    void content_loading(BOOL error_page) {
        auto* args = new ContentLoadingArgs(error_page, m_navigation);
        fire_ContentLoading(static_cast<ICoreWebView2ContentLoadingEventArgs*>(args));
        args->Release();
    }
    void completed(COREWEBVIEW2_WEB_ERROR_STATUS status) {
        auto* args = new NavigationCompletedArgs(status, m_navigation);
        fire_NavigationCompleted(static_cast<ICoreWebView2NavigationCompletedEventArgs*>(args));
        args->Release();
    }
    // A request the page makes: true when a filter caught it and the host was asked.
    bool request(const std::wstring& method, const std::wstring& uri, HeaderList headers,
                 std::vector<unsigned char> body, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                 std::function<void(bool)> done);
    [[nodiscard]] bool closed() const {
        return m_closed;
    }

private:
    bool caught(const std::wstring& uri) const {
        for (const auto& filter : m_filters) {
            // Filters here end in one "*": a prefix match.
            auto prefix = filter.substr(0, filter.find(L'*'));
            // The length test comes first because the comparison reads prefix.size() characters of
            // the address. Case is ignored: with the filter app:* the prefix app: catches
            // APP:index, but not the shorter ap.
            if (uri.size() >= prefix.size() &&
                CompareStringOrdinal(uri.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                                     static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL) {
                return true;
            }
        }
        return false;
    }

    HWND m_host;
    std::map<std::string, std::vector<std::pair<INT64, IUnknown*>>> m_handlers;
    // Scripts waiting for the page to run them, held until a command does.
    std::vector<ICoreWebView2ExecuteScriptCompletedHandler*> m_script_handlers;
    INT64 m_last_token = 0;
    Settings* m_settings = nullptr;
    std::vector<std::wstring> m_filters;
    std::wstring m_url;
    // Raised by each start_navigation on an open view, so ids begin at 1 and an answer for an
    // older navigation can be told from the latest. A cancelled navigation uses up an id as well.
    UINT64 m_navigation = 0;
    bool m_closed = false;
};

// Makes controllers and responses for the host. Both controller calls record the request and leave
// the rest to complete_later, so the host hears of the controller in a later step; a failure set
// for the call itself comes back at once instead, and the handler is not called.
class Environment final : public Object<StubICoreWebView2Environment10> {
public:
    Environment() : Object("Environment") {}
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
        HRESULT r = enter("CreateCoreWebView2Controller",
                          Fields().number("parent", reinterpret_cast<INT_PTR>(parent)));
        if (SUCCEEDED(r)) {
            complete_later(parent, handler);
        }
        return r;
    }
    HRESULT STDMETHODCALLTYPE
    CreateCoreWebView2ControllerOptions(ICoreWebView2ControllerOptions** out) override;
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2ControllerWithOptions(
        HWND parent, ICoreWebView2ControllerOptions* options,
        ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
        HRESULT r = enter("CreateCoreWebView2ControllerWithOptions",
                          Fields()
                              .number("parent", reinterpret_cast<INT_PTR>(parent))
                              .flag("options", options != nullptr));
        if (SUCCEEDED(r)) {
            complete_later(parent, handler);
        }
        return r;
    }
    HRESULT STDMETHODCALLTYPE
    CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                              ICoreWebView2WebResourceResponse** out) override {
        if (HRESULT r = enter("CreateWebResourceResponse", Fields().number("status", status));
            FAILED(r)) {
            *out = nullptr;
            return r;
        }
        // The content is read out now, from where the stream stands, because the record needs the
        // bytes when the response is put. A memory stream of 5000 bytes takes reads of 4096 and
        // 904, and a third that gets 0 ends the loop; a failing read ends it too, with what came
        // before.
        std::vector<unsigned char> body;
        if (content != nullptr) {
            unsigned char buffer[4096];
            ULONG got = 0;
            while (SUCCEEDED(content->Read(buffer, sizeof buffer, &got)) && got > 0) {
                body.insert(body.end(), buffer, buffer + got);
            }
        }
        auto* response = new Response(status, reason != nullptr ? reason : L"",
                                      headers != nullptr ? headers : L"", std::move(body));
        *out = response;
        return S_OK;
    }

private:
    void complete_later(HWND parent,
                        ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler);
};

class ControllerOptions final : public Object<StubICoreWebView2ControllerOptions> {
public:
    ControllerOptions() : Object("ControllerOptions") {}
    HRESULT STDMETHODCALLTYPE put_IsInPrivateModeEnabled(BOOL value) override {
        return enter("put_IsInPrivateModeEnabled", Fields().flag("value", value));
    }
    HRESULT STDMETHODCALLTYPE put_ProfileName(LPCWSTR value) override {
        return enter("put_ProfileName", Fields().text("value", value));
    }
};

HRESULT Environment::CreateCoreWebView2ControllerOptions(ICoreWebView2ControllerOptions** out) {
    if (HRESULT r = enter("CreateCoreWebView2ControllerOptions"); FAILED(r)) {
        *out = nullptr;
        return r;
    }
    *out = new ControllerOptions;
    return S_OK;
}

// Ties a WebView to a host window. It holds a reference to the environment and one to the view;
// Close gives up the view early, while the environment and the child window stay until the
// destructor. Making one also points the resize, move, close-window and sync commands at the
// host's windows.
class Controller final : public Object<StubICoreWebView2Controller2> {
public:
    Controller(Environment* environment, HWND host)
        : Object("Controller"), m_environment(environment), m_web_view(new WebView(host)) {
        m_environment->AddRef();
        engine().top_level = GetAncestor(host, GA_ROOT);
        engine().host = host;
        // The view window is a visible child that fills the host's client area as it is now. Its
        // class must be registered by then, which make_engine_window did before the environment
        // existed.
        RECT area{};
        GetClientRect(host, &area);
        m_view_window =
            CreateWindowExW(0, engine_child_class, L"", WS_CHILD | WS_VISIBLE, 0, 0, area.right,
                            area.bottom, host, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~Controller() override {
        // Windows destroys children with their parent, so the view window may be gone already when
        // the host's window was destroyed first.
        if (IsWindow(m_view_window)) {
            DestroyWindow(m_view_window);
        }
        if (m_web_view != nullptr) {
            m_web_view->Release();
        }
        m_environment->Release();
    }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
        if (HRESULT r = enter("get_CoreWebView2"); FAILED(r)) {
            *out = nullptr;
            return r;
        }
        hand_out(m_web_view, out);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
        // The client rectangle of the window the host is in, to compare with.
        RECT client{};
        // GA_ROOT climbs from the host to its top-level window, which may differ in size from the
        // host. The bounds are only recorded; the view window keeps the size it was made with.
        GetClientRect(GetAncestor(m_web_view->host(), GA_ROOT), &client);
        return enter("put_Bounds", Fields()
                                       .number("left", bounds.left)
                                       .number("top", bounds.top)
                                       .number("right", bounds.right)
                                       .number("bottom", bounds.bottom)
                                       .number("client_right", client.right)
                                       .number("client_bottom", client.bottom));
    }
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
        return enter("put_IsVisible", Fields().flag("value", visible));
    }
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
        return enter("MoveFocus", Fields().number("reason", reason));
    }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
        return enter("NotifyParentWindowPositionChanged");
    }
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override {
        return enter("put_DefaultBackgroundColor", Fields()
                                                       .number("a", color.A)
                                                       .number("r", color.R)
                                                       .number("g", color.G)
                                                       .number("b", color.B));
    }
    HRESULT STDMETHODCALLTYPE Close() override {
        HRESULT r = enter("Close");
        // A second Close is recorded too but finds the view gone. The host may still hold the
        // view, so it is told to close as well as released.
        if (SUCCEEDED(r) && m_web_view != nullptr) {
            m_web_view->close();
            std::exchange(m_web_view, nullptr)->Release();
        }
        return r;
    }

private:
    Environment* m_environment;
    WebView* m_web_view;
    HWND m_view_window = nullptr;
};

// Gives the controller to the host in a later step, or keeps that step until the
// complete-controller command when a test holds it. The references to the handler and to this
// environment keep both alive until then, and the step drops them. A failure set for controller
// completion reaches the handler with a null controller, though the call itself returned S_OK.
void Environment::complete_later(
    HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
    handler->AddRef();
    AddRef();
    std::function<void()> complete = [this, parent, handler] {
        HRESULT result = configured("controller completion");
        Controller* controller = FAILED(result) ? nullptr : new Controller(this, parent);
        record(label(), "controller completion", Fields().text("result", hresult_text(result)));
        handler->Invoke(result, controller);
        if (controller != nullptr) {
            controller->Release();
        }
        handler->Release();
        Release();
    };
    if (engine().hold_controller) {
        engine().held_controllers.push_back(std::move(complete));
    } else {
        post_step(std::move(complete));
    }
}

// Asks the host for an address as the engine would. The return value says only that a filter
// caught it; the outcome comes through done, during this call when the host did not defer, or in a
// step after the deferral's Complete. When the return value is false, done is not called at all.
bool WebView::request(const std::wstring& method, const std::wstring& uri, HeaderList headers,
                      std::vector<unsigned char> body, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                      std::function<void(bool)> done) {
    if (m_closed || !caught(uri)) {
        record(label(), "not caught", Fields().text("uri", uri.c_str()));
        return false;
    }
    auto* request = new Request(method, uri, std::move(headers), std::move(body));
    auto* args = new RequestedArgs(request, context, std::move(done));
    fire_WebResourceRequested(static_cast<ICoreWebView2WebResourceRequestedEventArgs*>(args));
    // Must follow the handlers, since only then is it known whether one took a deferral. A
    // deferral holds its own reference, so the Release below does not end a waiting request.
    args->finish_unless_deferred();
    args->Release();
    return true;
}

// The handlers see the navigation first and may cancel it; then m_url keeps its old value.
// Otherwise the address becomes the current one before the document is asked for, and a filter
// decides between fetch_document and waiting for commands such as completed-ok.
void WebView::start_navigation(const std::wstring& uri) {
    if (m_closed) {
        return;
    }
    auto* args = new NavigationStartingArgs(uri, ++m_navigation);
    fire_NavigationStarting(static_cast<ICoreWebView2NavigationStartingEventArgs*>(args));
    BOOL cancelled = args->cancelled();
    args->Release();
    if (cancelled) {
        record(label(), "navigation cancelled", Fields().text("uri", uri.c_str()));
        return;
    }
    m_url = uri;
    if (caught(uri)) {
        fetch_document(uri);
    } else {
        record(label(), "navigation waits", Fields().text("uri", uri.c_str()));
    }
}

// Asks the host for the page itself and, once answered, fires ContentLoading and then a successful
// NavigationCompleted. The AddRef keeps this view alive while the answer is outstanding; the
// callback releases it at its end. The navigation's number is captured so that an answer arriving
// after a newer navigation has started is dropped: if 3 was asked for and m_navigation is 4,
// nothing fires.
void WebView::fetch_document(const std::wstring& uri) {
    AddRef();
    UINT64 navigation = m_navigation;
    request(L"GET", uri, {{L"Accept", L"text/html"}}, {},
            COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT, [this, navigation](bool answered) {
                // A newer navigation has taken the place of this one.
                if (!m_closed && navigation == m_navigation) {
                    if (answered) {
                        content_loading(FALSE);
                        completed(COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
                    } else {
                        record(label(), "navigation waits", Fields().text("uri", m_url.c_str()));
                    }
                }
                Release();
            });
}

// Keeps empty fields, so positions stay right: a, two tabs and b give three fields. Text without
// the separator gives one field, since substr with an end of npos takes all that is left.
std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        auto end = line.find(separator, start);
        fields.push_back(line.substr(start, end - start));
        if (end == std::string::npos) {
            return fields;
        }
        start = end + 1;
    }
}

// Completions of environments that a test holds back.
struct HeldCompletion {
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler;
};
std::vector<HeldCompletion> held_completions;

// Runs from a posted step or from complete-environment, and uses up the reference the export took
// on the handler. The failure name environment completion is apart from that of the export: with
// it the call returns S_OK and the handler hears the error with a null environment.
void complete_environment(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    HRESULT result = configured("environment completion");
    Environment* environment = FAILED(result) ? nullptr : new Environment;
    record("loader", "environment completion", Fields().text("result", hresult_text(result)));
    handler->Invoke(result, environment);
    if (environment != nullptr) {
        environment->Release();
    }
    handler->Release();
}

// One command: fields separated by tabs, the first an id that the record's "done" line
// repeats, the second the command's name.
//   navigate URL                 a navigation the page starts (a link, a script)
//   content-loading              the document of the waiting navigation begins to show
//   completed-ok                 the waiting navigation ends well
//   completed-fail STATUS        it fails with that COREWEBVIEW2_WEB_ERROR_STATUS (the engine's
//                                error page shows first)
//   request METHOD URL BODY64 [NAME: VALUE]...   the page asks for a URL
//   message-string SOURCE TEXT   the page posts a string
//   message-json SOURCE JSON     the page posts anything else
//   new-window URL               the page asks for a new window
//   window-close                 the page calls window.close()
//   process-failed KIND          a COREWEBVIEW2_PROCESS_FAILED_KIND
//   scripts-run [HRESULT]        the page runs the scripts given so far with a completion
//                                handler, which hear S_OK (or that HRESULT)
//   context-menu ITEMS           the user asks for the page's context menu, whose entries the
//                                engine gives as ITEMS (see MenuItems); the record's "context
//                                menu" line says what it shows, or "handled" when it shows none
//   resize WIDTH HEIGHT, move X Y, close-window   what the user does to the host's window
//   complete-environment, complete-controller   give the held completions
//   sync                         nothing; posted work queued before it has run once it is done,
//                                and the record says whether the windows still exist
void run_command(const std::string& line) {
    auto fields = split(line, '\t');
    if (fields.size() < 2) {
        return;
    }
    const auto& id = fields[0];
    const auto& name = fields[1];
    // Arguments are counted after the id and the name, so arg(0) is fields[2]; one that was left
    // out reads as empty text instead of running past the end.
    auto arg = [&](std::size_t i) { return i + 2 < fields.size() ? fields[i + 2] : std::string(); };
    auto* view = current_web_view;
    Fields outcome;
    outcome.text("command", name);
    HWND top_level = engine().top_level;
    // The window, sync and completion commands come before the check for a view, because they have
    // to work before a controller exists and after it has closed.
    if (name == "resize" || name == "move" || name == "close-window") {
        if (top_level == nullptr) {
            outcome.text("error", "no window");
        } else if (name == "resize") {
            SetWindowPos(top_level, nullptr, 0, 0, std::atoi(arg(0).c_str()),
                         std::atoi(arg(1).c_str()), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        } else if (name == "move") {
            SetWindowPos(top_level, nullptr, std::atoi(arg(0).c_str()), std::atoi(arg(1).c_str()),
                         0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        } else {
            PostMessageW(top_level, WM_CLOSE, 0, 0);
        }
    } else if (name == "sync") {
        // Nothing but a look at the windows: what was posted before it has run by now.
        outcome.flag("window", top_level != nullptr && IsWindow(top_level))
            .flag("host_window", engine().host != nullptr && IsWindow(engine().host));
    } else if (name == "complete-controller") {
        // The list is emptied before the steps run, so a controller asked for inside a completion
        // waits for the next command if holding is still on.
        for (auto& complete : std::exchange(engine().held_controllers, {})) {
            complete();
        }
    } else if (name == "complete-environment") {
        auto held = std::move(held_completions);
        held_completions.clear();
        for (auto& completion : held) {
            complete_environment(completion.handler);
        }
    } else if (view == nullptr) {
        outcome.text("error", "no web view");
    } else if (name == "navigate") {
        view->start_navigation(wide(arg(0)));
    } else if (name == "content-loading") {
        view->content_loading(FALSE);
    } else if (name == "completed-ok") {
        view->completed(COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
    } else if (name == "completed-fail") {
        view->content_loading(TRUE);
        view->completed(static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(std::atoi(arg(0).c_str())));
    } else if (name == "request") {
        HeaderList headers;
        // Fields 0 to 4 are the id, the name, the method, the address and the body, so headers
        // start at 5. Accept: text/html splits at the first colon and space into its name and
        // value; a field without them is left out.
        for (std::size_t i = 5; i < fields.size(); ++i) {
            auto colon = fields[i].find(": ");
            if (colon != std::string::npos) {
                headers.emplace_back(wide(fields[i].substr(0, colon)),
                                     wide(fields[i].substr(colon + 2)));
            }
        }
        auto uri = wide(arg(1));
        // The id is captured by value: with a deferral the callback runs after run_command has
        // returned. Its line may therefore come after the done line of the same id.
        bool caught = view->request(wide(arg(0)), uri, std::move(headers), unbase64(arg(2)),
                                    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH, [id](bool answered) {
                                        record("page", "request finished",
                                               Fields().text("id", id).flag("answered", answered));
                                    });
        outcome.flag("caught", caught);
    } else if (name == "message-string" || name == "message-json") {
        bool is_string = name == "message-string";
        auto text = wide(arg(1));
        auto* args = new MessageArgs(wide(arg(0)), is_string ? L"\"\"" : text, is_string, text);
        view->fire_WebMessageReceived(static_cast<ICoreWebView2WebMessageReceivedEventArgs*>(args));
        args->Release();
    } else if (name == "new-window") {
        auto* args = new NewWindowArgs(wide(arg(0)));
        view->fire_NewWindowRequested(static_cast<ICoreWebView2NewWindowRequestedEventArgs*>(args));
        args->Release();
    } else if (name == "window-close") {
        // This event has no arguments object, so the handlers get a null pointer.
        view->fire_WindowCloseRequested(static_cast<IUnknown*>(nullptr));
    } else if (name == "scripts-run") {
        view->finish_scripts(
            arg(0).empty() ? S_OK : static_cast<HRESULT>(std::strtoul(arg(0).c_str(), nullptr, 0)));
    } else if (name == "context-menu") {
        std::size_t at = 0;
        auto* args = new ContextMenuArgs(MenuItems::parse(arg(0), at));
        view->fire_ContextMenuRequested(
            static_cast<ICoreWebView2ContextMenuRequestedEventArgs*>(args));
        record("page", "context menu",
               args->handled() ? Fields().flag("handled", TRUE)
                               : Fields().text("items", args->items().text()));
        args->Release();
    } else if (name == "process-failed") {
        auto* args = new ProcessFailedArgs(
            static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(std::atoi(arg(0).c_str())));
        view->fire_ProcessFailed(static_cast<ICoreWebView2ProcessFailedEventArgs*>(args));
        args->Release();
    } else {
        outcome.text("error", "unknown command");
    }
    // Comes after the lines that handlers wrote during the command, so a test can wait for the id
    // and then read what came before.
    record("test", "done", outcome.text("id", id));
}

// Runs the whole lines added since the last timer tick. Say the offset is 0 and the file holds 1,
// a tab and sync, a line end and the start of another line: the last line end is at 6, the offset
// becomes 7, and the unfinished line is read again next time. Up to 65536 bytes are read per tick;
// what lies beyond waits.
void run_control_file() {
    auto& e = engine();
    HANDLE file = CreateFileW(e.control_path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The test may not have made the file yet; the next tick tries again.
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(e.control_offset);
    SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
    std::string text(65536, '\0');
    DWORD got = 0;
    ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &got, nullptr);
    CloseHandle(file);
    text.resize(got);
    // Only whole lines: the test may be half-way through writing the next one.
    auto end = text.rfind('\n');
    if (end == std::string::npos) {
        return;
    }
    // Moved on before the commands run: if one of them pumps messages, the timer can come back in
    // here, and it must not find the same lines again.
    e.control_offset += end + 1;
    for (auto& line : split(text.substr(0, end), '\n')) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            run_command(line);
        }
    }
}

// Reads the environment variables at the first call and not again. It has to run before
// make_engine_window, which looks at control_path, and before a test's own configure, or a later
// first run would put the settings of TORVANEL_STAND_IN_FAIL in their place.
void start_once() {
    static bool started = false;
    if (started) {
        return;
    }
    started = true;
    auto& e = engine();
    if (const wchar_t* path = _wgetenv(L"TORVANEL_STAND_IN_RECORD"); path != nullptr && *path) {
        // FILE_APPEND_DATA makes each write go to the end of the file, and OPEN_ALWAYS keeps what
        // is there, so runs that share a path add to one record. The sharing flags let the test
        // read while the file is open.
        e.record_file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (const wchar_t* path = _wgetenv(L"TORVANEL_STAND_IN_CONTROL"); path != nullptr && *path) {
        e.control_path = path;
    }
    if (const char* settings = std::getenv("TORVANEL_STAND_IN_FAIL"); settings != nullptr) {
        configure(settings);
    }
}

}  // namespace

// Outside the unnamed namespace, so that code in other source files can call it. The name of the
// method lands in the record as a line of its own, where a test can see it.
void unimplemented(const char* name) {
    record("stub", "unimplemented", Fields().text("method", name));
}

}  // namespace stand_in

using namespace stand_in;

extern "C" {

// The loader's entry point. It prepares the engine on the calling thread, records the arguments
// and returns; the environment reaches the handler in a later step or, when held, with the
// complete-environment command, so the caller has to pump messages. A failure set for this name is
// recorded and returned at once, and the handler is not called.
__declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    start_once();
    make_engine_window();
    Fields fields;
    fields.text("browser_folder", browser_folder).text("user_data_folder", user_data_folder);
    if (options != nullptr) {
        // Null to begin with, so an option the getter does not set is recorded as null, and
        // CoTaskMemFree accepts null.
        LPWSTR arguments = nullptr, language = nullptr, version = nullptr;
        BOOL single_sign_on = FALSE;
        options->get_AdditionalBrowserArguments(&arguments);
        options->get_Language(&language);
        options->get_TargetCompatibleBrowserVersion(&version);
        options->get_AllowSingleSignOnUsingOSPrimaryAccount(&single_sign_on);
        fields.text("arguments", arguments)
            .text("language", language)
            .text("version", version)
            .flag("single_sign_on", single_sign_on);
        CoTaskMemFree(arguments);
        CoTaskMemFree(language);
        CoTaskMemFree(version);
    }
    HRESULT result = configured("CreateCoreWebView2EnvironmentWithOptions");
    if (FAILED(result)) {
        fields.text("failed", hresult_text(result));
    }
    record("loader", "CreateCoreWebView2EnvironmentWithOptions", fields);
    if (FAILED(result)) {
        return result;
    }
    // Kept for the completion, which may come long after the caller has let go of its handler;
    // complete_environment releases it.
    handler->AddRef();
    if (engine().hold_environment) {
        held_completions.push_back({handler});
    } else {
        post_step([handler] { complete_environment(handler); });
    }
    return S_OK;
}

// Answers with a fixed version, whatever is installed on the machine. The caller frees the string
// with CoTaskMemFree.
__declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR browser_folder, LPWSTR* version) {
    start_once();
    record("loader", "GetAvailableCoreWebView2BrowserVersionString",
           Fields().text("browser_folder", browser_folder));
    *version = co_string(L"143.0.3650.58");
    return S_OK;
}

// For a test in the same process: the failures and holds as TORVANEL_STAND_IN_FAIL gives them,
// an empty record.
__declspec(dllexport) void StandInConfigure(const char* settings) {
    start_once();
    configure(settings);
    std::lock_guard lock(engine().record_mutex);
    // Only the text in memory is emptied: the numbers in n go on from before, and a record file
    // keeps its lines.
    engine().record.clear();
}

// Runs the command on the calling thread, which should be the one that created the environment, as
// the objects it drives belong there.
__declspec(dllexport) void StandInCommand(const char* line) {
    run_command(line);
}

// The record so far, one JSON object a line; valid until the next call into the stand-in.
__declspec(dllexport) const char* StandInRecord() {
    // A copy, because the record itself may grow on another thread once the lock is gone.
    static std::string copy;
    std::lock_guard lock(engine().record_mutex);
    copy = engine().record;
    return copy.c_str();
}

__declspec(dllexport) long StandInLiveObjects() {
    return engine().live;
}

}  // extern "C"
