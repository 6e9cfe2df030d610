/*
 * Hosts a WebView2 control in a child window of a given parent and passes its events to a
 * delegate. create() builds the parts in order, pumping messages while the engine makes its
 * environment and controller, and registers the handlers before the first navigation. Handlers,
 * posted tasks and the bar's callbacks reach the shared State through weak pointers, so a late one
 * finds nothing. Scheme requests wait in State under a ticket until an answer is posted back to
 * the loop. close() takes everything down once, whether the page, the parent or the owner asks for
 * it.
 */
#include "platform/win32/webview2_host.h"

#include <commctrl.h>
#include <knownfolders.h>
#include <shlobj.h>
// windows.h (through the host header) first: the SDK header needs its types.
#include <WebView2.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "embedded/win32_scripts.h"
#include "platform/win32/com_callback.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/context_menu.h"
#include "platform/win32/drop_target.h"
#include "platform/win32/environment_options.h"
#include "platform/win32/unresponsive_bar.h"
#include "platform/win32/webview2_runtime.h"
#include "platform/win32/webview2_translate.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/window_class.h"
#include "util/log.h"

namespace torvanel::platform::win32 {
namespace {

constexpr wchar_t host_window_class[] = L"Torvanel WebView Host";
// Together with the procedure's address this identifies the subclass, so close() must pass the
// same pair that create() installed.
constexpr UINT_PTR subclass_id = 1;

// Frees a string the engine allocated.
struct CoString {
    LPWSTR text = nullptr;
    // CoTaskMemFree accepts null, so a string that was never filled in needs no test.
    ~CoString() { CoTaskMemFree(text); }
};

// Gives every failed engine call the same wording: the call's name, then the text of its HRESULT.
Result<> failed(const char* call, HRESULT result) {
    return make_error(std::string(call) + " failed: " + hresult_text(result));
}

// The outcome of one of the engine's asynchronous steps. Shared with its completion handler, so
// a completion that arrives after the wait was given up writes into this, never into a frame
// that has returned.
template <typename Interface>
struct Completion {
    // The handlers set this last, when result and value are already in place, because pump_until()
    // stops waiting on it.
    bool done = false;
    HRESULT result = S_OK;
    ComPtr<Interface> value;
};

// Waits for an asynchronous step of the engine, keeping the thread's messages flowing.
Result<> pump_until(const bool& done) {
    MSG message;
    // The engine delivers its completions through this thread's messages, so the handler that sets
    // the flag runs inside DispatchMessageW below. Blocking without dispatching would wait
    // forever. Other windows of the thread also get their messages meanwhile.
    while (!done) {
        // GetMessageW has three outcomes: -1 for an error, 0 for WM_QUIT and a positive value for
        // a message. Testing it as a plain boolean would take -1 for a message.
        BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == -1) {
            return make_error("the message loop failed: error " + std::to_string(GetLastError()));
        }
        if (got == 0) {
            // Keep the quit for the loop itself.
            PostQuitMessage(static_cast<int>(message.wParam));
            return make_error("the loop was asked to quit while the web view was being made");
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return {};
}

LRESULT CALLBACK host_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_SETFOCUS) {
        // The engine's own window is the first child; the keyboard belongs there.
        if (HWND engine = GetWindow(window, GW_CHILD); engine != nullptr) {
            // Without this the keyboard would stay on the host window, which has no use for keys.
            SetFocus(engine);
        }
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

using CreateEnvironmentFunction =
    HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

Result<CreateEnvironmentFunction> environment_factory() {
    auto path = executable_folder() + webview2_loader_name;
    // With this flag the loader's own dependencies are looked for in the folder of the given path
    // and not in that of the executable; it needs a full path.
    HMODULE loader = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (loader == nullptr) {
        return make_error("WebView2Loader.dll is missing beside the executable");
    }
    auto function = reinterpret_cast<CreateEnvironmentFunction>(reinterpret_cast<void*>(
        GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
    if (function == nullptr) {
        return make_error("WebView2Loader.dll has no CreateCoreWebView2EnvironmentWithOptions");
    }
    // The module is not freed on success, since the returned pointer leads into it.
    return function;
}

}  // namespace

// COM for the loop thread, for as long as a web view lives on it: each successful
// CoInitializeEx (S_FALSE too) is matched by one CoUninitialize.
class ComApartment {
public:
    ComApartment() = default;
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() {
        // A failed CoInitializeEx must not be balanced, or it would undo an initialisation made by
        // someone else on this thread.
        if (m_entered) {
            CoUninitialize();
        }
    }
    // To be called once per object: the flag remembers a single entry, and the destructor undoes
    // just one. It fails if the thread already has another threading model.
    [[nodiscard]] HRESULT enter() {
        HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        m_entered = SUCCEEDED(result);
        return result;
    }

private:
    bool m_entered = false;
};

// How many requests left unanswered on purpose a web view holds on to; past that the oldest
// is let go, so a page cannot make the host hold requests without end.
constexpr std::size_t unanswered_limit = 64;

// What the host and its callbacks share. The host owns it through a shared_ptr, and callbacks take
// weak pointers. The one raw pointer to it is held by the parent's subclass, which close()
// removes.
struct WebView2Host::State : std::enable_shared_from_this<WebView2Host::State> {
    // First, so that it ends last: after every engine object below is released.
    ComApartment com;
    std::string label;
    std::string window_label;
    // Not owned. The host's destructor sets it to null before closing, so code that can run that
    // late has to test it.
    WebViewDelegate* delegate = nullptr;
    WebView* view = nullptr;
    PostToLoop post;
    std::vector<std::string> schemes;
    bool use_https = false;
    HWND parent = nullptr;
    // Our own window inside the parent; the engine puts its windows under it.
    HWND child = nullptr;
    // Set once and not cleared again: a closed web view does not come back to life.
    bool closed = false;
    // The top-level load under way, and whether its document has begun to show.
    std::string loading_url;
    bool loading_committed = false;
    ComPtr<ICoreWebView2Environment> environment;
    ComPtr<ICoreWebView2Controller> controller;
    ComPtr<ICoreWebView2> webview;

    // Scheme requests waiting for their answer, by ticket.
    struct Pending {
        // Kept past the event handler's return because put_Response is called on it later, when
        // the answer arrives.
        ComPtr<ICoreWebView2WebResourceRequestedEventArgs> args;
        // Holds the engine's request open until Complete() is called.
        ComPtr<ICoreWebView2Deferral> deferral;
    };
    std::map<std::uint64_t, Pending> pending;
    // Goes up by one for each request, so a late answer to an old ticket cannot hit a newer
    // request.
    std::uint64_t next_ticket = 1;
    // Requests whose handler dropped its responder: the page gets no answer, so the engine's
    // request stays open until the web view closes (or the limit lets the oldest go).
    std::deque<Pending> unanswered;
    // The calls whose failure after creation has been reported.
    std::set<std::string> reported;
    // Offered while the page does not answer; none when it could not be made.
    std::unique_ptr<UnresponsiveBar> unresponsive;
    // Counts the page's processes, so that a question to a process gone is not taken as the
    // new one's answer; and whether one is being asked.
    std::uint64_t page_process = 0;
    bool probing = false;

    // A failure after creation that nothing can act on: said on stderr, once per call, so a
    // page that makes a call fail again and again cannot flood the log.
    void report(const char* call, HRESULT result) {
        if (FAILED(result)) {
            report(call, std::string(call) + " failed: " + hresult_text(result));
        }
    }
    void report(const char* call, const std::string& text) {
        // insert() reports true only for a name not seen before: if put_Bounds fails on each of a
        // hundred resizes, one line is logged.
        if (reported.insert(call).second) {
            log_line("%s", text.c_str());
        }
    }

    // Finishes one request on the loop thread. An unknown ticket is ignored, which covers a second
    // answer to the same request and an answer that comes after close() has emptied the map.
    void answer(std::uint64_t ticket, const SchemeResponse& response) {
        auto found = pending.find(ticket);
        if (found == pending.end()) {
            return;
        }
        // Taken out of the map before the engine is called, so the ticket is already spent
        // whatever those calls lead to.
        auto entry = std::move(found->second);
        pending.erase(found);
        if (!environment) {
            return;
        }
        if (auto made = make_response(*environment.get(), response); !made) {
            report("CreateWebResourceResponse", made.error().message);
        } else {
            report("put_Response", entry.args->put_Response(made->get()));
        }
        // Completed even when no response could be made or set; otherwise the page would wait for
        // a request that nobody will finish.
        report("Complete", entry.deferral->Complete());
    }

    // Moves the request aside without completing it. If it was answered or cleared in the
    // meantime, the ticket is gone and nothing happens.
    void leave_unanswered(std::uint64_t ticket) {
        auto found = pending.find(ticket);
        if (found == pending.end()) {
            return;
        }
        unanswered.push_back(std::move(found->second));
        pending.erase(found);
        // The 65th entry pushes out the first, which leaves 64. Letting an entry go releases its
        // deferral and arguments without calling Complete().
        if (unanswered.size() > unanswered_limit) {
            unanswered.pop_front();
        }
    }

    // The engine reports the page's process unresponsive, again every few seconds while it is.
    // It has no report for the page answering again: a script of ours that runs says so.
    void on_unresponsive() {
        if (!unresponsive) {
            return;
        }
        // Passed on for every report, while the question below is asked only once at a time.
        unresponsive->on_report(false);
        if (probing || !webview) {
            return;
        }
        // Set before the call and cleared by the answer, by a failed call or when the process
        // goes. Without it each repeated report would queue one more script on a page that is
        // already stuck.
        probing = true;
        auto* answered = make_callback<ICoreWebView2ExecuteScriptCompletedHandler>(
            IID_ICoreWebView2ExecuteScriptCompletedHandler,
            [weak = weak_from_this(), process = page_process](HRESULT error, LPCWSTR) {
                auto s = weak.lock();
                // The number was captured when the question was asked. If the process was 3 then
                // and is 4 now, the answer is stale and must not touch the flag, which may already
                // belong to a question put to the new process.
                if (!s || process != s->page_process) {
                    return S_OK;
                }
                s->probing = false;
                // A completion with an error does not show that the page runs, so the bar stays as
                // it is.
                if (SUCCEEDED(error) && s->unresponsive) {
                    s->unresponsive->on_report(true);
                }
                return S_OK;
            });
        // The script's value does not matter; that it completes shows that the page runs scripts
        // again.
        HRESULT r = webview->ExecuteScript(L"0", answered);
        answered->Release();
        if (FAILED(r)) {
            // No completion will come for a call that failed, so the flag is cleared here and the
            // next report can ask again.
            probing = false;
            report("ExecuteScript", r);
        }
    }

    void on_page_process_gone() {
        // Makes the answer to an outstanding question stale. As that answer will then leave the
        // flag alone, the flag has to be cleared here.
        ++page_process;
        probing = false;
        if (unresponsive) {
            unresponsive->on_page_gone();
        }
    }

    // The single way down, reached from window.close(), the parent's WM_DESTROY and the host's
    // destructor. The controller is closed before the engine objects are released, and the child
    // window goes after them.
    void close() {
        if (closed) {
            return;
        }
        // Set before any other step, because the calls below can send messages or run the
        // delegate's code that leads back here.
        closed = true;
        pending.clear();
        unanswered.clear();
        unresponsive.reset();
        if (controller) {
            report("Close", controller->Close());
        }
        webview.reset();
        controller.reset();
        environment.reset();
        if (parent != nullptr) {
            // The subclass holds a raw pointer to this State, so it must not outlive the web view.
            RemoveWindowSubclass(parent, &parent_subclass, subclass_id);
        }
        // The window may already have gone with its parent, and its handle would then be stale.
        if (child != nullptr && IsWindow(child)) {
            DestroyWindow(child);
        }
        child = nullptr;
        // Comes last, when everything is down. A host that is being destroyed has set the delegate
        // to null, so its owner hears nothing; that also covers a create() that failed halfway.
        if (delegate != nullptr && view != nullptr) {
            delegate->on_closed(*view);
        }
    }

    // The page fills the window's client area, below the bar while it shows.
    HRESULT fit_to_parent() {
        // With a client area of 800 by 600 and a bar of 40, the child goes to (0, 40) with a size
        // of 800 by 560. The engine's bounds are relative to that child, so they start at (0, 0).
        RECT client{};
        GetClientRect(parent, &client);
        const int width = client.right - client.left;
        int top = 0;
        if (unresponsive) {
            unresponsive->place(width);
            top = unresponsive->height();
        }
        // A window lower than the bar would give a negative height; it is held at 0.
        const RECT bounds{0, 0, width, std::max<int>(client.bottom - client.top - top, 0)};
        // Without a controller there is nothing to size and the result counts as success, so
        // callers report no failure.
        HRESULT result = controller ? controller->put_Bounds(bounds) : S_OK;
        SetWindowPos(child, nullptr, 0, top, bounds.right, bounds.bottom,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
        return result;
    }

    HRESULT focus() {
        return controller ? controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC)
                          : S_OK;
    }

    // The main window's messages that concern the web view, seen before the window's own.
    static LRESULT CALLBACK parent_subclass(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                            UINT_PTR, DWORD_PTR data) {
        // Valid for as long as the subclass is installed, because close() removes it before the
        // State can go.
        auto* state = reinterpret_cast<State*>(data);
        switch (message) {
            case WM_SIZE:
                // A minimised window has an empty client area; fitting to it would shrink the page
                // to nothing.
                if (wparam != SIZE_MINIMIZED) {
                    state->report("put_Bounds", state->fit_to_parent());
                }
                break;
            case WM_MOVE:
            case WM_MOVING:
                if (state->controller) {
                    // The engine cannot see the top-level window move by itself, and places things
                    // such as its popups by the position it knows.
                    state->report("NotifyParentWindowPositionChanged",
                                  state->controller->NotifyParentWindowPositionChanged());
                }
                break;
            case WM_SETFOCUS:
            case WM_ENTERSIZEMOVE:
                // Moves the keyboard on into the page. The bar relies on this too: when it hides
                // with the focus on a button, it gives the focus to this window.
                state->report("MoveFocus", state->focus());
                break;
            case WM_DESTROY:
                // WM_DESTROY reaches the parent before its children are destroyed, so the engine
                // is closed while its window still exists. The delegate's code runs in this call,
                // so the state is not used after it.
                state->close();
                break;
            default:
                break;
        }
        // Every message goes on to the window's own procedure; the subclass only listens.
        return DefSubclassProc(window, message, wparam, lparam);
    }
};

namespace {

// Applied before the first navigation, since settings take effect for documents loaded afterwards.
// The first call that fails ends the work and is named in the error.
Result<> apply_settings(ICoreWebView2& webview, const WebViewOptions& options) {
    ComPtr<ICoreWebView2Settings> settings;
    if (HRESULT r = webview.get_Settings(settings.put()); FAILED(r)) {
        return failed("get_Settings", r);
    }
    // One option governs both the zoom control and pinch zoom.
    const BOOL zoom = options.zoom_hotkeys_enabled ? TRUE : FALSE;
    // The later settings live on later interfaces; a runtime without one keeps its default.
    auto s2 = settings.query<ICoreWebView2Settings2>(IID_ICoreWebView2Settings2);
    auto s4 = settings.query<ICoreWebView2Settings4>(IID_ICoreWebView2Settings4);
    auto s5 = settings.query<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5);
    auto s6 = settings.query<ICoreWebView2Settings6>(IID_ICoreWebView2Settings6);
    auto s9 = settings.query<ICoreWebView2Settings9>(IID_ICoreWebView2Settings9);
    // Each setter is paired with its name for the error text. The lambdas run in the loop below,
    // while the locals they capture by reference are still alive.
    const std::pair<const char*, std::function<HRESULT()>> puts[] = {
        {"put_IsStatusBarEnabled", [&] { return settings->put_IsStatusBarEnabled(FALSE); }},
        {"put_AreDefaultContextMenusEnabled",
         [&] { return settings->put_AreDefaultContextMenusEnabled(TRUE); }},
        {"put_IsZoomControlEnabled", [&] { return settings->put_IsZoomControlEnabled(zoom); }},
        {"put_AreDevToolsEnabled", [&] { return settings->put_AreDevToolsEnabled(FALSE); }},
        {"put_IsScriptEnabled",
         [&] { return settings->put_IsScriptEnabled(options.javascript_enabled ? TRUE : FALSE); }},
        {"put_UserAgent",
         [&] {
             return s2 && options.user_agent ? s2->put_UserAgent(widen(*options.user_agent).c_str())
                                             : S_OK;
         }},
        {"put_IsGeneralAutofillEnabled",
         [&] {
             return s4 ? s4->put_IsGeneralAutofillEnabled(options.general_autofill_enabled ? TRUE
                                                                                           : FALSE)
                       : S_OK;
         }},
        {"put_IsPinchZoomEnabled", [&] { return s5 ? s5->put_IsPinchZoomEnabled(zoom) : S_OK; }},
        {"put_IsSwipeNavigationEnabled",
         [&] { return s6 ? s6->put_IsSwipeNavigationEnabled(FALSE) : S_OK; }},
        {"put_IsNonClientRegionSupportEnabled",
         [&] { return s9 ? s9->put_IsNonClientRegionSupportEnabled(TRUE) : S_OK; }},
    };
    for (const auto& [call, put] : puts) {
        // A setting whose interface is missing gives S_OK and is passed over; a setter that exists
        // and fails makes the creation of the web view fail.
        if (HRESULT r = put(); FAILED(r)) {
            return failed(call, r);
        }
    }
    return {};
}

Result<> add_script(ICoreWebView2& webview, std::string_view script) {
    // The script runs in documents created from now on, before their own scripts, so it has to be
    // added before the first navigation. The null handler means that nobody waits for the script's
    // id.
    HRESULT r = webview.AddScriptToExecuteOnDocumentCreated(widen(script).c_str(), nullptr);
    return FAILED(r) ? failed("AddScriptToExecuteOnDocumentCreated", r) : Result<>();
}

// Must run before the first navigation, or that load's events and scheme requests would be missed.
// Each handler is released right after it is registered: the engine holds its own reference, and
// ours would otherwise leak.
Result<> register_handlers(const std::shared_ptr<WebView2Host::State>& state,
                           const WebViewOptions& options) {
    auto& webview = *state->webview.get();
    std::weak_ptr<WebView2Host::State> weak = state;
    // Overwritten by each registration, because no handler is removed on its own; they go with the
    // web view.
    EventRegistrationToken token{};

    // A page's window.close() takes the web view away and leaves the window open.
    auto* close_handler = make_callback<ICoreWebView2WindowCloseRequestedEventHandler>(
        IID_ICoreWebView2WindowCloseRequestedEventHandler, [weak](ICoreWebView2*, IUnknown*) {
            if (auto s = weak.lock()) {
                s->close();
            }
            return S_OK;
        });
    HRESULT r = webview.add_WindowCloseRequested(close_handler, &token);
    close_handler->Release();
    if (FAILED(r)) {
        return failed("add_WindowCloseRequested", r);
    }

    auto* navigation_handler = make_callback<ICoreWebView2NavigationStartingEventHandler>(
        IID_ICoreWebView2NavigationStartingEventHandler,
        [weak](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            auto s = weak.lock();
            if (!s) {
                return S_OK;
            }
            CoString uri;
            if (FAILED(args->get_Uri(&uri.text)) || uri.text == nullptr) {
                return S_OK;
            }
            auto url = narrow(uri.text);
            // The delegate can refuse an address. A refused one returns before the loading fields
            // are touched, so they go on describing the load that was under way.
            if (!s->delegate->on_navigation_starting(*s->view, url)) {
                s->report("put_Cancel", args->put_Cancel(TRUE));
                return S_OK;
            }
            s->loading_url = url;
            // Starts as false for each load; the completion handler uses it to tell an early
            // failure from a late one.
            s->loading_committed = false;
            s->delegate->on_load_started(*s->view, s->loading_url);
            return S_OK;
        });
    r = webview.add_NavigationStarting(navigation_handler, &token);
    navigation_handler->Release();
    if (FAILED(r)) {
        return failed("add_NavigationStarting", r);
    }

    // The life of a load, for recovery: the document showing, a network failure, a process gone.
    auto* content_handler = make_callback<ICoreWebView2ContentLoadingEventHandler>(
        IID_ICoreWebView2ContentLoadingEventHandler,
        [weak](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs* args) {
            auto s = weak.lock();
            BOOL error_page = FALSE;
            // The engine shows its own error page as a document too. Counting that as committed
            // would make a load that never showed look as if it had.
            if (!s || FAILED(args->get_IsErrorPage(&error_page)) || error_page) {
                return S_OK;
            }
            s->loading_committed = true;
            s->delegate->on_load_committed(*s->view, s->loading_url);
            return S_OK;
        });
    r = webview.add_ContentLoading(content_handler, &token);
    content_handler->Release();
    if (FAILED(r)) {
        return failed("add_ContentLoading", r);
    }
    auto* completed_handler = make_callback<ICoreWebView2NavigationCompletedEventHandler>(
        IID_ICoreWebView2NavigationCompletedEventHandler,
        [weak](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
            auto s = weak.lock();
            BOOL success = TRUE;
            auto status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
            // Stops at a load that succeeded and at failures that are not the network's, so the
            // delegate hears only about the latter.
            if (!s || FAILED(args->get_IsSuccess(&success)) || success ||
                FAILED(args->get_WebErrorStatus(&status)) || !is_network_failure(status)) {
                return S_OK;
            }
            // If the server cannot be reached, no document of the page has shown and the stage is
            // BeforeCommit. If the connection breaks while the page is already showing, it is
            // AfterCommit.
            s->delegate->on_load_failed(*s->view,
                                        {s->loading_url, std::string(describe_web_error(status)),
                                         s->loading_committed ? LoadFailure::Stage::AfterCommit
                                                              : LoadFailure::Stage::BeforeCommit});
            return S_OK;
        });
    r = webview.add_NavigationCompleted(completed_handler, &token);
    completed_handler->Release();
    if (FAILED(r)) {
        return failed("add_NavigationCompleted", r);
    }
    auto* process_handler = make_callback<ICoreWebView2ProcessFailedEventHandler>(
        IID_ICoreWebView2ProcessFailedEventHandler,
        [weak](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
            auto s = weak.lock();
            auto kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
            if (!s || FAILED(args->get_ProcessFailedKind(&kind))) {
                return S_OK;
            }
            // Still running: the user decides whether to wait for it.
            if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
                s->on_unresponsive();
                return S_OK;
            }
            // An empty text means that this kind of failure does not concern the page's process,
            // and nothing is reported.
            if (auto why = page_process_failure(kind); !why.empty()) {
                // Clears the bar and the outstanding question before the delegate hears of it,
                // since the delegate may start a new load at once.
                s->on_page_process_gone();
                s->delegate->on_web_process_ended(*s->view, why);
            }
            return S_OK;
        });
    r = webview.add_ProcessFailed(process_handler, &token);
    process_handler->Release();
    if (FAILED(r)) {
        return failed("add_ProcessFailed", r);
    }

    // Handled with no window given: nothing opens and window.open gives the page null.
    auto* new_window_handler = make_callback<ICoreWebView2NewWindowRequestedEventHandler>(
        IID_ICoreWebView2NewWindowRequestedEventHandler,
        [weak](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            // Done before the state is looked up, so that no window opens even when the host is
            // already gone.
            HRESULT handled = args->put_Handled(TRUE);
            if (auto s = weak.lock()) {
                s->report("put_Handled", handled);
            }
            return S_OK;
        });
    r = webview.add_NewWindowRequested(new_window_handler, &token);
    new_window_handler->Release();
    if (FAILED(r)) {
        return failed("add_NewWindowRequested", r);
    }
    // Not needed to show the page: a runtime that cannot prune its menu shows it whole.
    state->report("add_ContextMenuRequested",
                  drop_new_window_entries(webview, [weak](HRESULT failure) {
                      if (auto s = weak.lock()) {
                          s->report("context menu",
                                    "pruning the context menu failed: " + hresult_text(failure));
                      }
                  }));

    if (auto added = add_script(webview, embedded::win32::ipc_script); !added) {
        return added;
    }

    auto* message_handler = make_callback<ICoreWebView2WebMessageReceivedEventHandler>(
        IID_ICoreWebView2WebMessageReceivedEventHandler,
        [weak](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            auto s = weak.lock();
            if (!s) {
                return S_OK;
            }
            // A message that cannot be read yields nothing and is dropped.
            if (auto message = read_page_message(*args)) {
                s->delegate->on_page_message(*s->view, std::move(*message));
            }
            return S_OK;
        });
    r = webview.add_WebMessageReceived(message_handler, &token);
    message_handler->Release();
    if (FAILED(r)) {
        return failed("add_WebMessageReceived", r);
    }

    // The newer call can also name requests made by workers; a runtime without it gets the plain
    // filter.
    auto webview22 = state->webview.query<ICoreWebView2_22>(IID_ICoreWebView2_22);
    // The engine raises WebResourceRequested only for addresses that match a filter, so a scheme
    // left out here would not reach the handler below.
    for (const auto& scheme : options.schemes) {
        auto filter = resource_filter(scheme, state->use_https);
        r = webview22 ? webview22->AddWebResourceRequestedFilterWithRequestSourceKinds(
                            filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                            COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL)
                      : webview.AddWebResourceRequestedFilter(
                            filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        if (FAILED(r)) {
            return failed("AddWebResourceRequestedFilter", r);
        }
    }

    auto* request_handler = make_callback<ICoreWebView2WebResourceRequestedEventHandler>(
        IID_ICoreWebView2WebResourceRequestedEventHandler,
        [weak](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            auto s = weak.lock();
            if (!s) {
                return S_OK;
            }
            WebView2Host::State::Pending entry;
            entry.args = ComPtr<ICoreWebView2WebResourceRequestedEventArgs>::share(args);
            // Without a deferral the engine would finish the request as soon as this handler
            // returns. The entry is not in the map yet, so a failure leaves nothing behind.
            if (HRESULT got = args->GetDeferral(entry.deferral.put()); FAILED(got)) {
                return got;
            }
            ComPtr<ICoreWebView2WebResourceRequest> request;
            s->report("get_Request", args->get_Request(request.put()));
            auto ticket = s->next_ticket++;
            // Stored before the request is read, so that an unreadable one can be refused through
            // the same answer() as all others.
            s->pending.emplace(ticket, std::move(entry));
            auto record = request ? read_request(*request.get())
                                  : Result<SchemeRequest>(make_error("no request"));
            if (!record) {
                const auto& text = record.error().message;
                // The page gets status 400 with the reason as plain text, and the delegate does
                // not see the request.
                s->answer(ticket, {400,
                                   {{"Content-Type", "text/plain"}},
                                   std::vector<std::uint8_t>(text.begin(), text.end())});
                return S_OK;
            }
            auto target = scheme_target(record->url, s->schemes);
            if (!target) {
                // Not ours after all: let the request go on without an answer of ours.
                auto not_ours = std::move(s->pending.at(ticket));
                s->pending.erase(ticket);
                // Completed with no response set, which lets the engine load the address in its
                // usual way.
                s->report("Complete", not_ours.deferral->Complete());
                return S_OK;
            }
            // From here on the record carries the address that scheme_target() worked out, not the
            // one the engine asked for.
            record->url = std::move(target->url);
            // The answer may come from any thread; the engine only ever sees it on the loop's.
            // A responder dropped unanswered (on purpose: the page gets nothing) leaves the
            // request open, held there until the web view closes.
            struct Ticket {
                std::weak_ptr<WebView2Host::State> state;
                PostToLoop post;
                std::uint64_t id = 0;
                bool answered = false;
                // Runs when the last copy of the responder is gone, on whatever thread that
                // happens.
                ~Ticket() {
                    if (!answered) {
                        // Captures copies of the state pointer and the id and not this object,
                        // which no longer exists when the task runs.
                        post([state = state, id = id] {
                            if (auto s = state.lock()) {
                                s->leave_unanswered(id);
                            }
                        });
                    }
                }
            };
            // Copies of the responder share this one Ticket, so dropping one copy while another
            // lives does not count as leaving the request unanswered.
            auto held = std::make_shared<Ticket>();
            held->state = weak;
            held->post = s->post;
            held->id = ticket;
            SchemeResponder responder([held](SchemeResponse response) {
                // Set before posting, so the destructor does not post a second task. If the
                // responder is called twice, the second answer finds its ticket spent.
                held->answered = true;
                held->post([state = held->state, id = held->id, response = std::move(response)] {
                    // The web view may have gone between the answer and this task; the response is
                    // then dropped.
                    if (auto live = state.lock()) {
                        live->answer(id, response);
                    }
                });
            });
            s->delegate->on_scheme_request(*s->view, target->scheme, std::move(*record),
                                           std::move(responder));
            return S_OK;
        });
    r = webview.add_WebResourceRequested(request_handler, &token);
    request_handler->Release();
    if (FAILED(r)) {
        return failed("add_WebResourceRequested", r);
    }

    for (const auto& script : options.page_scripts) {
        if (auto added = add_script(webview, script); !added) {
            return added;
        }
    }
    return {};
}

}  // namespace

// Builds the folder from the user's local application data, the profile and an optional subfolder:
// profile "demo" with directory "a" ends in \demo\a. An empty directory counts as none.
Result<std::wstring> user_data_folder(const std::string& profile_name,
                                      const std::optional<std::string>& data_directory) {
    PWSTR local = nullptr;
    HRESULT r = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local);
    if (FAILED(r)) {
        // The shell asks its caller to free this pointer even when the call fails.
        CoTaskMemFree(local);
        return make_error("SHGetKnownFolderPath failed: " + hresult_text(r));
    }
    std::wstring folder = std::wstring(local) + L"\\" + widen(profile_name);
    CoTaskMemFree(local);
    if (data_directory && !data_directory->empty()) {
        folder += L"\\" + widen(*data_directory);
    }
    return folder;
}

WebView2Host::WebView2Host(std::shared_ptr<State> state) : m_state(std::move(state)) {}

WebView2Host::~WebView2Host() {
    // Cut before closing, so that close() does not call a delegate from a host that is being
    // destroyed.
    m_state->delegate = nullptr;
    m_state->close();
}

const std::string& WebView2Host::label() const {
    return m_state->label;
}

const std::string& WebView2Host::window_label() const {
    return m_state->window_label;
}

void WebView2Host::evaluate_script(std::string script) {
    std::weak_ptr<State> weak = m_state;
    // Posted, so the script reaches the engine on the loop thread. If the web view is closed
    // before the task runs, the script is dropped silently.
    m_state->post([weak, script = std::move(script)] {
        if (auto s = weak.lock(); s && s->webview) {
            s->report("ExecuteScript", s->webview->ExecuteScript(widen(script).c_str(), nullptr));
        }
    });
}

void WebView2Host::navigate(std::string_view url) {
    // After close() there is no web view and the call does nothing.
    if (m_state->webview) {
        m_state->report("Navigate", m_state->webview->Navigate(widen(url).c_str()));
    }
}

void WebView2Host::reload() {
    if (m_state->webview) {
        m_state->report("Reload", m_state->webview->Reload());
    }
}

// Runs on the loop thread and returns only when the web view is ready or has failed; messages are
// dispatched meanwhile. The delegate must outlive the host, which keeps a plain pointer to it.
Result<std::unique_ptr<WebView2Host>> WebView2Host::create(
    HWND parent, std::string window_label, const WebViewOptions& options, WebViewDelegate& delegate,
    PostToLoop post, UnresponsiveBar::Now unresponsive_clock) {
    auto state = std::make_shared<State>();
    state->label = options.label;
    state->window_label = std::move(window_label);
    state->delegate = &delegate;
    state->post = std::move(post);
    state->schemes = options.schemes;
    state->parent = parent;
    // Made this early so that each failed return below destroys the host, whose destructor closes
    // whatever has been built so far.
    std::unique_ptr<WebView2Host> host(new WebView2Host(state));
    state->view = host.get();
    // Apartment-threaded on the loop thread; the loop has usually done it already (S_FALSE).
    if (HRESULT com = state->com.enter(); FAILED(com)) {
        return tl::unexpected(failed("CoInitializeEx", com).error());
    }

    WNDCLASSEXW host_class{};
    host_class.lpszClassName = host_window_class;
    host_class.lpfnWndProc = host_window_procedure;
    if (auto registered = register_window_class(host_class); !registered) {
        return tl::unexpected(registered.error());
    }
    RECT client{};
    GetClientRect(parent, &client);
    state->child =
        CreateWindowExW(0, host_window_class, L"", WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0,
                        client.right - client.left, client.bottom - client.top, parent, nullptr,
                        GetModuleHandleW(nullptr), nullptr);
    if (state->child == nullptr) {
        return make_error("cannot create the web view's window: error " +
                          std::to_string(GetLastError()));
    }
    if (!SetWindowPos(state->child, nullptr, 0, 0, client.right - client.left,
                      client.bottom - client.top, SWP_NOZORDER | SWP_NOACTIVATE)) {
        return make_error("cannot place the web view's window: error " +
                          std::to_string(GetLastError()));
    }

    auto factory = environment_factory();
    if (!factory) {
        return tl::unexpected(factory.error());
    }
    auto folder = user_data_folder(options.profile_name, options.data_directory);
    if (!folder) {
        return tl::unexpected(folder.error());
    }
    // Created with one reference of ours, released after the call; the engine keeps its own for as
    // long as it needs the options.
    auto* environment_options =
        new EnvironmentOptions(widen(browser_arguments(options)), user_interface_language());
    // Owned by this function and the handler together. If the wait is given up and this function
    // returns, the handler still has somewhere to write.
    auto environment = std::make_shared<Completion<ICoreWebView2Environment>>();
    auto* environment_handler =
        make_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
            [environment](HRESULT result, ICoreWebView2Environment* made) {
                environment->result = result;
                if (SUCCEEDED(result) && made != nullptr) {
                    environment->value = ComPtr<ICoreWebView2Environment>::share(made);
                }
                environment->done = true;
                return S_OK;
            });
    // The null first argument asks for the runtime installed on the system and not for one in a
    // fixed folder.
    HRESULT r = (*factory)(nullptr, folder->c_str(), environment_options, environment_handler);
    environment_options->Release();
    environment_handler->Release();
    // Checked before waiting: a call that failed will not run its handler, and the wait would have
    // no end.
    if (FAILED(r)) {
        return tl::unexpected(failed("CreateCoreWebView2EnvironmentWithOptions", r).error());
    }
    if (auto waited = pump_until(environment->done); !waited) {
        return tl::unexpected(waited.error());
    }
    // Both are tested, so that a success reported without an object is an error here too.
    if (FAILED(environment->result) || !environment->value) {
        return tl::unexpected(
            failed("creating the WebView2 environment", environment->result).error());
    }
    state->environment = std::move(environment->value);

    auto controller = std::make_shared<Completion<ICoreWebView2Controller>>();
    auto* controller_handler =
        make_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
            IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
            [controller](HRESULT result, ICoreWebView2Controller* made) {
                controller->result = result;
                if (SUCCEEDED(result) && made != nullptr) {
                    controller->value = ComPtr<ICoreWebView2Controller>::share(made);
                }
                controller->done = true;
                return S_OK;
            });
    // Controller options need a runtime with Environment10; an older one gets the plain call.
    auto environment10 =
        state->environment.query<ICoreWebView2Environment10>(IID_ICoreWebView2Environment10);
    // Follows the steps below, so the error names the one that failed.
    const char* controller_call = "CreateCoreWebView2Controller";
    if (environment10) {
        ComPtr<ICoreWebView2ControllerOptions> controller_options;
        controller_call = "CreateCoreWebView2ControllerOptions";
        r = environment10->CreateCoreWebView2ControllerOptions(controller_options.put());
        if (SUCCEEDED(r) && !controller_options) {
            // Turns a success without an object into a failure, so the steps below are skipped and
            // do not use a null pointer.
            r = E_POINTER;
        }
        if (SUCCEEDED(r)) {
            controller_call = "put_IsInPrivateModeEnabled";
            // An ephemeral profile runs in private mode; this can only be chosen here, before the
            // controller exists.
            r = controller_options->put_IsInPrivateModeEnabled(
                options.profile == ProfileMode::Ephemeral ? TRUE : FALSE);
        }
        if (SUCCEEDED(r)) {
            controller_call = "CreateCoreWebView2ControllerWithOptions";
            r = environment10->CreateCoreWebView2ControllerWithOptions(
                state->child, controller_options.get(), controller_handler);
        }
    } else {
        r = state->environment->CreateCoreWebView2Controller(state->child, controller_handler);
    }
    controller_handler->Release();
    if (FAILED(r)) {
        return tl::unexpected(failed(controller_call, r).error());
    }
    if (auto waited = pump_until(controller->done); !waited) {
        return tl::unexpected(waited.error());
    }
    if (FAILED(controller->result) || !controller->value) {
        return tl::unexpected(
            failed("creating the WebView2 controller", controller->result).error());
    }
    state->controller = std::move(controller->value);
    if (options.transparent || options.background_color) {
        if (auto controller2 =
                state->controller.query<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2)) {
            // The order is alpha, red, green, blue: white with alpha 0 is fully transparent.
            // Transparency wins when a background colour is given as well.
            COREWEBVIEW2_COLOR color{0, 255, 255, 255};
            if (!options.transparent) {
                const auto& c = *options.background_color;
                color = {c.alpha, c.red, c.green, c.blue};
            }
            if (HRESULT put = controller2->put_DefaultBackgroundColor(color); FAILED(put)) {
                return tl::unexpected(failed("put_DefaultBackgroundColor", put).error());
            }
        }
    }
    if (HRESULT got = state->controller->get_CoreWebView2(state->webview.put()); FAILED(got)) {
        return tl::unexpected(failed("get_CoreWebView2", got).error());
    }
    if (!state->webview) {
        return tl::unexpected(failed("get_CoreWebView2", E_POINTER).error());
    }
    // Settings and handlers both come before Navigate below, so the first page already runs under
    // them.
    if (auto applied = apply_settings(*state->webview.get(), options); !applied) {
        return tl::unexpected(applied.error());
    }
    if (auto registered = register_handlers(state, options); !registered) {
        return tl::unexpected(registered.error());
    }
    // "Reload" goes through the recovery of a page whose process has ended: the engine has no
    // call that ends a stuck one.
    std::weak_ptr<State> weak = state;
    auto bar = UnresponsiveBar::create(
        parent, unresponsive_texts(user_interface_language()),
        [weak] {
            if (auto s = weak.lock(); s && s->delegate != nullptr) {
                // The same steps as for a process that has ended: first the bar and the question
                // are reset, then the delegate hears of it.
                s->on_page_process_gone();
                s->delegate->on_web_process_ended(
                    *s->view, page_process_failure(
                                  COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE));
            }
        },
        [weak] {
            if (auto s = weak.lock()) {
                // The bar has just appeared or gone, so the page has to give up its strip at the
                // top or take it back.
                s->report("put_Bounds", s->fit_to_parent());
            }
        },
        std::move(unresponsive_clock));
    if (!bar) {
        // The page still works without it.
        state->report("unresponsive bar", bar.error().message);
    } else {
        state->unresponsive = std::move(*bar);
    }
    // Installed near the end, when there is a web view to size and focus. The raw pointer is taken
    // back by close(), which the host's destructor runs at the latest.
    if (!SetWindowSubclass(parent, &State::parent_subclass, subclass_id,
                           reinterpret_cast<DWORD_PTR>(state.get()))) {
        return make_error("SetWindowSubclass failed");
    }
    if (HRESULT navigated = state->webview->Navigate(widen(options.url).c_str());
        FAILED(navigated)) {
        return tl::unexpected(failed("Navigate", navigated).error());
    }
    if (HRESULT shown = state->controller->put_IsVisible(TRUE); FAILED(shown)) {
        return tl::unexpected(failed("put_IsVisible", shown).error());
    }
    // Gives the controller its first bounds. Resizes during the pumping above came before the
    // subclass was there, so the size is read afresh.
    if (HRESULT fitted = state->fit_to_parent(); FAILED(fitted)) {
        return tl::unexpected(failed("put_Bounds", fitted).error());
    }
    if (options.focus) {
        if (HRESULT focused = state->focus(); FAILED(focused)) {
            return tl::unexpected(failed("MoveFocus", focused).error());
        }
    }
    // Taken over only when something could receive the reports: otherwise every drop would be
    // lost, where the engine gives the page its own drag-and-drop events with the files.
    if (options.drag_drop_enabled && delegate.receives_drag_drop()) {
        // Has to come after the controller is made, because it replaces the drop targets on
        // windows that the engine has already created under the child.
        take_over_drops(state->child, [weak](const DragDropEvent& event) {
            if (auto s = weak.lock(); s && s->delegate != nullptr) {
                s->delegate->on_drag_drop(*s->view, event);
            }
        });
    }
    return host;
}

}  // namespace torvanel::platform::win32
