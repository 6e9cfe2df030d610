// The web view host against the stand-in runtime (stand_in/stand_in.cpp) in the same process:
// how creation fails, what it leaves behind, requests left without an answer, the context
// menu and the bar of a page that does not answer.
#include "platform/win32/webview2_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/environment_options.h"
#include "platform/win32/unresponsive_bar.h"
#include "platform/win32/webview2_runtime.h"

namespace torvanel::platform::win32 {
namespace {

// The stand-in's own exports, for a test in the same process.
struct StandIn {
    void (*configure)(const char*) = nullptr;
    void (*command)(const char*) = nullptr;
    const char* (*record)() = nullptr;
    long (*live_objects)() = nullptr;

    static const StandIn& get() {
        // A function-local static loads the library once, on first use, and each fixture shares
        // the result. The library is not freed, so the pointers stay good for the rest of the
        // process.
        static const StandIn loaded = [] {
            StandIn s;
            // Windows keeps one module for a path in a process, so what is configured through
            // these pointers is the same state that any other loader of this path meets.
            HMODULE dll = LoadLibraryW((executable_folder() + webview2_loader_name).c_str());
            auto find = [dll](const char* name) {
                return reinterpret_cast<void*>(GetProcAddress(dll, name));
            };
            s.configure = reinterpret_cast<void (*)(const char*)>(find("StandInConfigure"));
            s.command = reinterpret_cast<void (*)(const char*)>(find("StandInCommand"));
            s.record = reinterpret_cast<const char* (*)()>(find("StandInRecord"));
            s.live_objects = reinterpret_cast<long (*)()>(find("StandInLiveObjects"));
            return s;
        }();
        return loaded;
    }
};

// Keeps what the host hands over so that a test can look at it later. A responder stays alive in
// its vector until the test answers it, replaces it or clears the vector, which is how a request
// is left without an answer.
class Delegate final : public WebViewDelegate {
public:
    void on_scheme_request(WebView&, std::string_view, SchemeRequest request,
                           SchemeResponder responder) override {
        requests.push_back(std::move(request));
        responders.push_back(std::move(responder));
    }
    void on_page_message(WebView&, PageMessage) override {}
    bool on_navigation_starting(WebView&, std::string_view) override { return allow_navigation; }
    bool receives_drag_drop() const override { return drops; }
    void on_closed(WebView&) override { ++closed; }
    void on_web_process_ended(WebView&, std::string_view reason) override {
        // The reason is a view that may not outlive the call, so it is stored as a string.
        ended.emplace_back(reason);
    }

    bool allow_navigation = true;
    bool drops = false;
    int closed = 0;
    std::vector<SchemeRequest> requests;
    std::vector<SchemeResponder> responders;
    std::vector<std::string> ended;
};

class WebView2HostTest : public ::testing::Test {
protected:
    // The fixture is built anew for each test, so from the second one in a process the class is
    // already registered and RegisterClassExW fails. Its result is ignored because CreateWindowExW
    // then finds the class from before.
    WebView2HostTest() {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof window_class;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"Torvanel Host Test";
        window_class.lpfnWndProc = DefWindowProcW;
        RegisterClassExW(&window_class);
        // The parent is created hidden. A test that needs it visible must show it, and checks on
        // child windows cannot rely on IsWindowVisible.
        parent = CreateWindowExW(0, window_class.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 800,
                                 600, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        options.label = "main";
        options.url = "https://app.torvanel.test";
        options.schemes = {"ipc", "kaveo"};
        options.profile_name = "com.torvanel.hosttest";
        options.page_scripts = {"/* a page script */"};
    }
    // Runs after the test body, so a host held in a local variable is gone before its parent
    // window. In tests that have already destroyed the parent this call just fails.
    ~WebView2HostTest() override { DestroyWindow(parent); }

    // The failures are a comma-separated list of step=HRESULT, or hold=step to keep a completion
    // back. They are set before the host is made, because creation is what meets them. The task
    // poster and any clock passed in may refer to the fixture, so the host must not outlive it.
    Result<std::unique_ptr<WebView2Host>> create(
        const char* failures = "", UnresponsiveBar::Now now = UnresponsivePage::Clock::now) {
        stand_in.configure(failures);
        return WebView2Host::create(
            parent, "main", options, delegate,
            [this](std::function<void()> task) {
                // A responder may be used on another thread, so tasks can arrive while the test's
                // thread is reading the queue.
                std::lock_guard lock(mutex);
                posted.push_back(std::move(task));
            },
            std::move(now));
    }
    // Plays the part of the window's loop: tasks wait in the queue until a test calls this on its
    // own thread. Tasks posted by a running task are run too, and it returns when the queue is
    // empty.
    void run_posted() {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(mutex);
                if (posted.empty()) {
                    return;
                }
                task = std::move(posted.front());
                posted.pop_front();
            }
            // The task runs after the lock is released: it may post another task, and locking the
            // same std::mutex again on this thread would deadlock.
            task();
        }
    }
    // The record's lines that name |call|.
    std::vector<std::string> recorded(const std::string& call) const {
        std::vector<std::string> lines;
        std::string record = stand_in.record();
        std::size_t start = 0;
        while (start < record.size()) {
            auto end = record.find('\n', start);
            auto line = record.substr(start, end - start);
            // The closing quote is part of the search, so a name matches whole:
            // AddWebResourceRequestedFilter does not pick up
            // AddWebResourceRequestedFilterWithRequestSourceKinds.
            if (line.find("\"call\":\"" + call + "\"") != std::string::npos) {
                lines.push_back(line);
            }
            start = end + 1;
        }
        return lines;
    }

    const StandIn& stand_in = StandIn::get();
    HWND parent = nullptr;
    WebViewOptions options;
    Delegate delegate;
    std::mutex mutex;
    std::deque<std::function<void()>> posted;
};

TEST_F(WebView2HostTest, CreationEndsWithTheHResultOfTheCallThatFailed) {
    struct Case {
        const char* failures;
        const char* error;
    };
    // Each row makes one step fail, and the error must carry that step's name and its HRESULT
    // unchanged. A refused QueryInterface is no error by itself: it sends creation down the older
    // path, so those rows also fail the call used there. Both kinds of request filter are reported
    // under the plain filter's name.
    const Case cases[] = {
        {"CreateCoreWebView2EnvironmentWithOptions=0x80004005",
         "CreateCoreWebView2EnvironmentWithOptions failed: 0x80004005"},
        {"environment completion=0x80070002",
         "creating the WebView2 environment failed: 0x80070002"},
        {"CreateCoreWebView2ControllerOptions=0x8007000E",
         "CreateCoreWebView2ControllerOptions failed: 0x8007000E"},
        {"put_IsInPrivateModeEnabled=0x80070057", "put_IsInPrivateModeEnabled failed: 0x80070057"},
        {"CreateCoreWebView2ControllerWithOptions=0x80004005",
         "CreateCoreWebView2ControllerWithOptions failed: 0x80004005"},
        // A runtime without controller options: the error names the call made instead.
        {"QueryInterface:ICoreWebView2Environment10=0x80004002,"
         "CreateCoreWebView2Controller=0x80004005",
         "CreateCoreWebView2Controller failed: 0x80004005"},
        {"controller completion=0x8007139F", "creating the WebView2 controller failed: 0x8007139F"},
        {"get_CoreWebView2=0x80004005", "get_CoreWebView2 failed: 0x80004005"},
        {"get_Settings=0x80004005", "get_Settings failed: 0x80004005"},
        {"put_IsStatusBarEnabled=0x80004001", "put_IsStatusBarEnabled failed: 0x80004001"},
        {"put_AreDefaultContextMenusEnabled=0x80004001",
         "put_AreDefaultContextMenusEnabled failed: 0x80004001"},
        {"put_IsZoomControlEnabled=0x80004001", "put_IsZoomControlEnabled failed: 0x80004001"},
        {"put_AreDevToolsEnabled=0x80004001", "put_AreDevToolsEnabled failed: 0x80004001"},
        {"put_IsScriptEnabled=0x80070005", "put_IsScriptEnabled failed: 0x80070005"},
        {"put_IsGeneralAutofillEnabled=0x80004001",
         "put_IsGeneralAutofillEnabled failed: 0x80004001"},
        {"put_IsPinchZoomEnabled=0x80004001", "put_IsPinchZoomEnabled failed: 0x80004001"},
        {"put_IsSwipeNavigationEnabled=0x80004001",
         "put_IsSwipeNavigationEnabled failed: 0x80004001"},
        {"put_IsNonClientRegionSupportEnabled=0x80004001",
         "put_IsNonClientRegionSupportEnabled failed: 0x80004001"},
        {"add_WindowCloseRequested=0x80004005", "add_WindowCloseRequested failed: 0x80004005"},
        {"add_NavigationStarting=0x80004005", "add_NavigationStarting failed: 0x80004005"},
        {"add_ContentLoading=0x80004005", "add_ContentLoading failed: 0x80004005"},
        {"add_NavigationCompleted=0x80004005", "add_NavigationCompleted failed: 0x80004005"},
        {"add_ProcessFailed=0x80004005", "add_ProcessFailed failed: 0x80004005"},
        {"add_NewWindowRequested=0x80004005", "add_NewWindowRequested failed: 0x80004005"},
        {"add_WebMessageReceived=0x80004005", "add_WebMessageReceived failed: 0x80004005"},
        {"add_WebResourceRequested=0x80004005", "add_WebResourceRequested failed: 0x80004005"},
        {"AddScriptToExecuteOnDocumentCreated=0x80004005",
         "AddScriptToExecuteOnDocumentCreated failed: 0x80004005"},
        {"AddWebResourceRequestedFilterWithRequestSourceKinds=0x80004005",
         "AddWebResourceRequestedFilter failed: 0x80004005"},
        // A runtime without request source kinds: the plain filter.
        {"QueryInterface:ICoreWebView2_22=0x80004002,AddWebResourceRequestedFilter=0x80004005",
         "AddWebResourceRequestedFilter failed: 0x80004005"},
        {"Navigate=0x80070057", "Navigate failed: 0x80070057"},
        {"put_IsVisible=0x80004005", "put_IsVisible failed: 0x80004005"},
        {"put_Bounds=0x80004005", "put_Bounds failed: 0x80004005"},
        {"MoveFocus=0x80004005", "MoveFocus failed: 0x80004005"},
    };
    // Each create replaces the failures of the row before; otherwise the first row's error would
    // come back for every later one.
    for (const auto& c : cases) {
        auto host = create(c.failures);
        ASSERT_FALSE(host) << c.failures;
        EXPECT_EQ(host.error().message, c.error) << c.failures;
        // A creation that failed keeps nothing of the engine's.
        EXPECT_EQ(stand_in.live_objects(), 0) << c.failures;
    }
    // The user agent and the background colour are left unset by the fixture, so the options are
    // given here to make creation reach these two calls.
    options.user_agent = "Torvanel";
    auto host = create("put_UserAgent=0x80004001");
    ASSERT_FALSE(host);
    EXPECT_EQ(host.error().message, "put_UserAgent failed: 0x80004001");
    options.background_color = Color{1, 2, 3, 4};
    host = create("put_DefaultBackgroundColor=0x80004001");
    ASSERT_FALSE(host);
    EXPECT_EQ(host.error().message, "put_DefaultBackgroundColor failed: 0x80004001");

    // Before the engine: the thread's COM and the web view's own window.
    std::thread([&] {
        // The thread joins the multithreaded apartment first, so the host's own entry into COM is
        // refused. A separate thread is used because this choice holds for the whole thread and
        // the test's own must stay free for the other cases.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        auto on_other_thread = create();
        // An ASSERT inside the lambda leaves only the lambda; the test itself goes on after the
        // join.
        ASSERT_FALSE(on_other_thread);
        EXPECT_EQ(on_other_thread.error().message, "CoInitializeEx failed: 0x80010106");
        CoUninitialize();
    }).join();
    // This case comes last because it uses up the fixture's window: the handle passed as parent no
    // longer names one, and creation stops before it reaches the engine.
    DestroyWindow(parent);
    host = create();
    ASSERT_FALSE(host);
    EXPECT_EQ(host.error().message, "cannot create the web view's window: error 1400");
}

TEST_F(WebView2HostTest, TheOptionsThisProgramLeavesUnsetReachTheEngine) {
    options.user_agent = "Torvanel/3";
    options.transparent = true;
    options.data_directory = "sub";
    options.profile = ProfileMode::Ephemeral;
    options.zoom_hotkeys_enabled = true;
    delegate.drops = true;
    auto host = create();
    ASSERT_TRUE(host) << host.error().message;
    // Gives the recorded line only when the call was made exactly once. Otherwise it gives a text
    // such as "calls: 2", in which none of the searches below can succeed, so a missing call and a
    // repeated one both fail the test.
    auto only = [&](const std::string& call) {
        auto lines = recorded(call);
        return lines.size() == 1 ? lines[0] : "calls: " + std::to_string(lines.size());
    };
    EXPECT_NE(only("put_UserAgent").find("\"value\":\"Torvanel/3\""), std::string::npos);
    // Transparent reaches the engine as a background colour with alpha 0; the comma makes sure
    // that the whole number is 0.
    EXPECT_NE(only("put_DefaultBackgroundColor").find("\"a\":0,"), std::string::npos);
    // The ephemeral profile is the engine's private mode.
    EXPECT_NE(only("put_IsInPrivateModeEnabled").find("\"value\":true"), std::string::npos);
    EXPECT_NE(only("put_IsPinchZoomEnabled").find("\"value\":true"), std::string::npos);
    // The record escapes each backslash of the path, and the C++ literal escapes both again, so
    // four stand for one. The relative data directory must end up below the folder named after the
    // profile, and the closing quote shows that nothing follows it.
    EXPECT_NE(
        only("CreateCoreWebView2EnvironmentWithOptions").find("\\\\com.torvanel.hosttest\\\\sub\""),
        std::string::npos);
}

TEST_F(WebView2HostTest, TheMainWindowsMessagesReachTheController) {
    auto host = create();
    ASSERT_TRUE(host) << host.error().message;
    delegate.allow_navigation = false;
    stand_in.command("1\tnavigate\thttps://elsewhere.test/");
    EXPECT_EQ(recorded("put_Cancel").size(), 1u);
    EXPECT_EQ(recorded("navigation cancelled").size(), 1u);

    SendMessageW(parent, WM_SETFOCUS, 0, 0);
    // One MoveFocus comes from creation itself and the second from the message just sent to the
    // parent.
    EXPECT_EQ(recorded("MoveFocus").size(), 2u);
    // The web view's own window hands the keyboard on to the engine's.
    ShowWindow(parent, SW_SHOWNOACTIVATE);
    // The host's window is found by its class among the parent's children, and the message goes
    // straight to it, not through the parent as before.
    SendMessageW(FindWindowExW(parent, nullptr, L"Torvanel WebView Host", nullptr), WM_SETFOCUS, 0,
                 0);
    EXPECT_EQ(recorded("focused").size(), 1u);
    // The window goes before its web view: the web view goes with it and says so.
    DestroyWindow(parent);
    // Destroying a window destroys its children, so the host learns of the end through its own
    // window while the host object still exists. It must close the controller once and tell the
    // delegate once.
    EXPECT_EQ(recorded("Close").size(), 1u);
    EXPECT_EQ(delegate.closed, 1);
    EXPECT_EQ(stand_in.live_objects(), 0);
}

TEST_F(WebView2HostTest, AWebViewGoneLeavesNoEngineObjectAndNoComApartment) {
    {
        auto host = create();
        ASSERT_TRUE(host) << host.error().message;
        // Shows that the count really rises while a web view lives; without this, the zero below
        // would prove little.
        EXPECT_GT(stand_in.live_objects(), 0);
    }
    EXPECT_EQ(stand_in.live_objects(), 0);
    // The host entered COM for its life and left it again: the thread is as it found it.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_OK means that this call was the thread's first entry into COM. Had the host left its own
    // entry open, the answer would be S_FALSE.
    EXPECT_EQ(com, S_OK);
    if (SUCCEEDED(com)) {
        // Each successful entry needs its own exit, this test's included.
        CoUninitialize();
    }
}

TEST_F(WebView2HostTest, ACompletionThatComesAfterTheWaitEndedIsReleased) {
    // The loop is asked to quit while the engine is still making the environment, then the
    // controller: the wait ends, and the engine's late answer must find nothing of it.
    for (const char* step : {"environment", "controller"}) {
        // The quit message is in the queue before creation starts, so the loop that waits for the
        // engine meets it while the completion is held back.
        PostQuitMessage(0);
        auto host = create((std::string("hold=") + step).c_str());
        ASSERT_FALSE(host) << step;
        EXPECT_EQ(host.error().message,
                  "the loop was asked to quit while the web view was being made");
        MSG quit;
        // The quit is still there after create has returned, so an outer loop would see it as
        // well. Taking it out here keeps it from reaching the next round or a later test.
        EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << step;

        // The engine answers now, after create has given up. The completion must be delivered
        // without touching the ended wait, and whatever object it brings must be released, which
        // the zero count shows.
        stand_in.command((std::string("1\tcomplete-") + step).c_str());
        EXPECT_EQ(recorded(std::string(step) + " completion").size(), 1u) << step;
        EXPECT_EQ(stand_in.live_objects(), 0) << step;
    }
}

TEST_F(WebView2HostTest, ARequestLeftUnansweredStaysOpenUntilTheWebViewCloses) {
    auto host = create();
    ASSERT_TRUE(host) << host.error().message;
    stand_in.command(
        "1\trequest\tPOST\thttp://ipc.localhost/a\t\tOrigin: https://app.torvanel.test");
    stand_in.command(
        "2\trequest\tPOST\thttp://ipc.localhost/b\t\tOrigin: https://app.torvanel.test");
    ASSERT_EQ(delegate.requests.size(), 2u);
    EXPECT_EQ(delegate.requests[0].url, "ipc://localhost/a");

    // One is answered from another thread, the other dropped without an answer.
    std::thread([&] { delegate.responders[0].respond({200, {}, {}}); }).join();
    // Assigning an empty responder destroys the one held for the second request, which was never
    // answered.
    delegate.responders[1] = SchemeResponder();
    // The answer from the other thread was only posted; it reaches the engine when the task runs
    // here. The join before it makes sure that the task is already in the queue.
    run_posted();
    ASSERT_EQ(recorded("Complete").size(), 1u);
    EXPECT_NE(recorded("Complete")[0].find("ipc.localhost/a\",\"answered\":true"),
              std::string::npos);
    // Dropping a responder neither completes the request nor lets it go while the web view lives.
    EXPECT_TRUE(recorded("released without Complete").empty());

    // This resets the pointer inside the Result and so destroys the web view, while the variable
    // itself stays usable.
    host->reset();
    ASSERT_EQ(recorded("released without Complete").size(), 1u);
    EXPECT_NE(recorded("released without Complete")[0].find("ipc.localhost/b"), std::string::npos);
    EXPECT_EQ(stand_in.live_objects(), 0);
}

TEST_F(WebView2HostTest, APageCannotMakeTheHostHoldRequestsWithoutEnd) {
    auto host = create();
    ASSERT_TRUE(host) << host.error().message;
    // One more than the 64 requests that may stay open, so exactly one has to go.
    for (int i = 0; i < 65; ++i) {
        stand_in.command(
            ("1\trequest\tPOST\thttp://ipc.localhost/" + std::to_string(i) + "\t").c_str());
        // The responder is dropped without an answer, so each request adds one to those still
        // open.
        delegate.responders.clear();
        run_posted();
    }
    // The oldest is let go; 64 stay open.
    ASSERT_EQ(recorded("released without Complete").size(), 1u);
    // Request 0 was the first sent, so the limit lets go of the oldest and not of the newcomer.
    EXPECT_NE(recorded("released without Complete")[0].find("ipc.localhost/0\""),
              std::string::npos);
}

TEST_F(WebView2HostTest, AFailureAfterCreationIsReportedOnceOnStandardError) {
    auto host = create();
    ASSERT_TRUE(host) << host.error().message;
    // Set only now, because a failing Navigate would already have ended creation.
    stand_in.configure(
        "ExecuteScript=0x80004005,Navigate=0x80070057,CreateWebResourceResponse=0x8007000E");
    testing::internal::CaptureStderr();
    (*host)->evaluate_script("1");
    (*host)->evaluate_script("2");
    run_posted();
    (*host)->navigate("https://elsewhere.test/");
    // An answer the engine cannot take still lets the request go on.
    stand_in.command("1\trequest\tGET\thttp://kaveo.localhost/\t");
    ASSERT_EQ(delegate.responders.size(), 1u);
    delegate.responders[0].respond({200, {}, {}});
    run_posted();
    std::fflush(stderr);
    // Four calls fail but three lines appear, in the order of the first failures: the second
    // ExecuteScript failure is not reported again. That both scripts still reached the engine is
    // checked below.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "torvanel: ExecuteScript failed: 0x80004005\n"
              "torvanel: Navigate failed: 0x80070057\n"
              "torvanel: CreateWebResourceResponse failed: 0x8007000E\n");
    ASSERT_EQ(recorded("Complete").size(), 1u);
    // The request is completed without a response, so the page is not left waiting for one that
    // could not be made.
    EXPECT_NE(recorded("Complete")[0].find("\"answered\":false"), std::string::npos);
    EXPECT_EQ(recorded("ExecuteScript").size(), 2u);
}

TEST_F(WebView2HostTest, ARequestTheEngineCannotGiveIsAnsweredWithBadRequest) {
    auto host = create();
    ASSERT_TRUE(host) << host.error().message;
    stand_in.configure("get_Request=0x80004005");
    testing::internal::CaptureStderr();
    stand_in.command("1\trequest\tGET\thttp://kaveo.localhost/\t");
    std::fflush(stderr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "torvanel: get_Request failed: 0x80004005\n");
    // Without the request object there is nothing to hand over, so the delegate is not called, and
    // the host itself answers with status 400 and completes the request.
    EXPECT_TRUE(delegate.requests.empty());
    ASSERT_EQ(recorded("put_Response").size(), 1u);
    EXPECT_NE(recorded("put_Response")[0].find("\"status\":400"), std::string::npos);
    EXPECT_EQ(recorded("Complete").size(), 1u);

    // Without a deferral the request cannot be held: the engine hears of the failure.
    stand_in.configure("GetDeferral=0x80004005");
    // The new configuration has replaced the failing get_Request, so the deferral is the one step
    // that fails here.
    stand_in.command("2\trequest\tGET\thttp://kaveo.localhost/\t");
    EXPECT_EQ(recorded("handler of WebResourceRequested failed").size(), 1u);
    EXPECT_TRUE(delegate.requests.empty());
}

TEST_F(WebView2HostTest, TheContextMenuGoesWithoutTheEntriesThatWouldOpenAWindow) {
    auto host = create();
    ASSERT_TRUE(host) << host.error().message;
    struct Case {
        const char* engine;  // the entries the engine offers ("-" a separator, "a[...]" a submenu)
        const char* shown;
    };
    // When an entry is dropped, the separators around it are tidied: in
    // "back,-,openImageInNewWindow,-,saveImageAs" the two that meet become one, and those left at
    // the start or end go. Submenus are treated the same way, and a menu may end up empty. Names
    // match whole, so openLinkInNewWindowSoon stays, and in that last row the odd separators stay
    // too because nothing was dropped.
    const Case cases[] = {
        {"openLinkInNewWindow,saveLinkAs,copyLinkLocation,-,inspect",
         "saveLinkAs,copyLinkLocation,-,inspect"},
        {"back,-,openImageInNewWindow,-,saveImageAs,copyImage", "back,-,saveImageAs,copyImage"},
        {"copy,-,openVideoInNewWindow,-,-,openAudioInNewWindow", "copy"},
        {"-,openFrameInNewWindow,-,reload", "reload"},
        {"openLinkInNewWindow", ""},
        {"copy,more[-,openLinkInNewWindow,-,saveLinkAs],paste", "copy,more[saveLinkAs],paste"},
        // Nothing dropped: the engine's own layout stays as it is.
        {"-,copy,-,-,paste,openLink,openLinkInNewWindowSoon",
         "-,copy,-,-,paste,openLink,"
         "openLinkInNewWindowSoon"},
    };
    for (const auto& c : cases) {
        stand_in.command((std::string("1\tcontext-menu\t") + c.engine).c_str());
        // The record grows with each case, so the newest line is the one for this menu.
        auto shown = recorded("context menu");
        ASSERT_FALSE(shown.empty()) << c.engine;
        EXPECT_NE(shown.back().find(std::string("\"items\":\"") + c.shown + "\""),
                  std::string::npos)
            << c.engine << " shows " << shown.back();
    }
    EXPECT_TRUE(recorded("unimplemented").empty());
}

TEST_F(WebView2HostTest, AMenuThatCannotBePrunedIsShownWholeAndTheWindowStillOpens) {
    const char* link_menu = "3\tcontext-menu\topenLinkInNewWindow,-,copyLinkLocation";
    const char* whole = "\"items\":\"openLinkInNewWindow,-,copyLinkLocation\"";
    // A runtime before ICoreWebView2_11 has no such event.
    auto host = create("QueryInterface:ICoreWebView2_11=0x80004002");
    ASSERT_TRUE(host) << host.error().message;
    EXPECT_TRUE(recorded("add_ContextMenuRequested").empty());
    stand_in.command(link_menu);
    EXPECT_NE(recorded("context menu").at(0).find(whole), std::string::npos);
    host->reset();

    // Capturing starts after the first part, so the text compared below covers just the two
    // runtimes whose calls fail.
    testing::internal::CaptureStderr();
    // Unlike the event registrations in the table of creation failures, this one may fail: the
    // host is made anyway, the failure is reported, and the menu appears as the engine built it.
    host = create("add_ContextMenuRequested=0x80004005");
    ASSERT_TRUE(host) << host.error().message;
    stand_in.command(link_menu);
    EXPECT_NE(recorded("context menu").at(0).find(whole), std::string::npos);
    host->reset();
    host = create("get_MenuItems=0x80004005");
    ASSERT_TRUE(host) << host.error().message;
    stand_in.command(link_menu);
    // The second menu fails in the same way, which shows that pruning is reported once and not for
    // each menu.
    stand_in.command(link_menu);
    EXPECT_NE(recorded("context menu").at(1).find(whole), std::string::npos);
    std::fflush(stderr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "torvanel: add_ContextMenuRequested failed: 0x80004005\n"
              "torvanel: pruning the context menu failed: 0x80004005\n");
}

// The unresponsive page's bar in the test's window: shown, hidden, its buttons. The bar goes by
// the test's clock, which only the test moves on.
class UnresponsiveBarTest : public WebView2HostTest {
protected:
    // Begins with a tab because each test puts the command's number in front: "1" and this make
    // "1\tprocess-failed\t2".
    static constexpr char unresponsive[] =
        "\tprocess-failed\t2";  // ..._RENDER_PROCESS_UNRESPONSIVE

    // Hides the base class's create so that these tests get the fixture's clock. The lambda reads
    // the member at each call, so adding to now moves the bar's time at once.
    Result<std::unique_ptr<WebView2Host>> create() {
        return WebView2HostTest::create("", [this] { return now; });
    }
    [[nodiscard]] HWND bar() const {
        return FindWindowExW(parent, nullptr, UnresponsiveBar::window_class, nullptr);
    }
    // Reads the bar's own style bit. IsWindowVisible would also ask about the parent, which stays
    // hidden in these tests, and would be false for a bar that is shown.
    [[nodiscard]] bool shown() const {
        return (GetWindowLongW(bar(), GWL_STYLE) & WS_VISIBLE) != 0;
    }
    // The bar's timer comes, as the system would send it once its time is up.
    void timer_comes() const { SendMessageW(bar(), WM_TIMER, UnresponsiveBar::check_timer, 0); }
    // Runs the thread's messages until the bar shows: the bar's own timer, set for the time
    // still to wait by the test's clock, must bring it.
    [[nodiscard]] bool wait_for_the_bar() const {
        // The limit of five seconds runs on the real clock, because the test's clock stands still
        // during the wait and would never end it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!shown() && std::chrono::steady_clock::now() < deadline) {
            // Sleeps until a message comes, but no longer than 50 ms, so the deadline is looked at
            // again even when the queue stays silent.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        return shown();
    }
    // Sends what a pressed button sends to its parent: its identifier and BN_CLICKED in one
    // parameter and its handle in the other. The bar has handled the click when this returns.
    void click(int button) const {
        HWND control = GetDlgItem(bar(), button);
        SendMessageW(bar(), WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(control));
    }
    // The page's height as the engine was last told it.
    [[nodiscard]] long page_height() const {
        auto bounds = recorded("put_Bounds");
        // The last put_Bounds is the one in force. The 9 skips the characters of "bottom": with
        // its quotes and colon, and atol stops at the end of the number. With no bounds recorded
        // the result is -1, which no real height equals.
        auto at = bounds.empty() ? std::string::npos : bounds.back().find("\"bottom\":");
        return at == std::string::npos ? -1 : std::atol(bounds.back().c_str() + at + 9);
    }
    [[nodiscard]] long client_height() const {
        RECT client{};
        GetClientRect(parent, &client);
        // A client area starts at 0, so its bottom edge is its height.
        return client.bottom;
    }

    UnresponsivePage::Clock::time_point now =
        UnresponsivePage::Clock::time_point(std::chrono::hours(1));
    // Together with the_rest this makes exactly the patience, so a test can look just before the
    // limit and then right at it.
    static constexpr auto almost = UnresponsivePage::patience - std::chrono::milliseconds(100);
    static constexpr auto the_rest = std::chrono::milliseconds(100);
};

TEST_F(UnresponsiveBarTest, AStuckPageGetsTheBarWhichGoesWhenThePageAnswersAgain) {
    auto host = create();
    ASSERT_TRUE(host) << host.error().message;
    // The bar's window exists from creation on, hidden, which is why shown() looks at its style
    // and not at whether it was found.
    ASSERT_NE(bar(), nullptr);
    // The engine says so again every few seconds: one question to the page is enough, and the
    // wait runs from the first report.
    stand_in.command((std::string("1") + unresponsive).c_str());
    now += almost;
    stand_in.command((std::string("2") + unresponsive).c_str());
    EXPECT_FALSE(shown());
    EXPECT_TRUE(delegate.ended.empty());
    EXPECT_TRUE(recorded("Reload").empty());
    auto asked = recorded("ExecuteScript");
    // Two reports have come by now, but the page has been asked once: a stuck page would only pile
    // up further scripts.
    ASSERT_EQ(asked.size(), 1u);
    // The script is sent with a completion handler, because its answer is how the host learns that
    // the page runs again.
    EXPECT_NE(asked[0].find("\"handler\":true"), std::string::npos);

    // The full patience has now passed since the first report. Had the second report started the
    // wait again, the bar would have to stay hidden here.
    now += the_rest;
    ASSERT_TRUE(wait_for_the_bar());
    wchar_t text[64] = {};
    GetWindowTextW(GetWindow(bar(), GW_CHILD), text, 64);
    // The expected text is looked up for the user's language, so the test does not depend on the
    // language of the machine.
    EXPECT_EQ(std::wstring(text), unresponsive_texts(user_interface_language()).message);
    RECT area{};
    GetWindowRect(bar(), &area);
    // A bar without height would let the next comparison hold even if the page had not been made
    // smaller.
    EXPECT_GT(area.bottom - area.top, 0);
    // The page gives up just the bar's height: a bar of 40 in a client area of 560 leaves it 520.
    EXPECT_EQ(page_height(), client_height() - (area.bottom - area.top));
    // The window moved to another monitor: the bar measures itself again, the page beside it.
    SendMessageW(bar(), WM_DPICHANGED_AFTERPARENT, 0, 0);
    GetWindowRect(bar(), &area);
    EXPECT_EQ(page_height(), client_height() - (area.bottom - area.top));

    // Our question is answered: the page runs again, and the bar goes by itself.
    stand_in.command("3\tscripts-run");
    EXPECT_FALSE(shown());
    EXPECT_EQ(page_height(), client_height());
    EXPECT_TRUE(delegate.ended.empty());
    EXPECT_TRUE(recorded("Reload").empty());
}

TEST_F(UnresponsiveBarTest, WaitLeavesThePageAloneForAsLongAgain) {
    auto host = create();
    ASSERT_TRUE(host) << host.error().message;
    stand_in.command((std::string("1") + unresponsive).c_str());
    now += UnresponsivePage::patience;
    // The timer message is sent by hand, so the test need not wait in real time; the bar decides
    // by the test's clock, which is exactly at the limit.
    timer_comes();
    ASSERT_TRUE(shown());
    click(UnresponsiveBar::wait_button);
    EXPECT_FALSE(shown());
    // Hiding the bar must also give its room back to the page.
    EXPECT_EQ(page_height(), client_height());
    EXPECT_TRUE(delegate.ended.empty());
    EXPECT_TRUE(recorded("Reload").empty());
    // Still stuck: the engine's next report asks nothing more of the page than it already has.
    stand_in.command((std::string("2") + unresponsive).c_str());
    // The full patience has already passed since the first report, so the bar stays hidden only
    // because the click has started the wait afresh.
    EXPECT_FALSE(shown());
    EXPECT_EQ(recorded("ExecuteScript").size(), 1u);
    // The bar comes back once the page has had as long again since the click.
    now += almost;
    timer_comes();
    // A timer that comes 100 ms early must not bring the bar: its handler checks the time itself.
    EXPECT_FALSE(shown());
    now += the_rest;
    timer_comes();
    EXPECT_TRUE(shown());
}

TEST_F(UnresponsiveBarTest, ReloadHandsThePageToTheCrashRecovery) {
    auto host = create();
    ASSERT_TRUE(host) << host.error().message;
    stand_in.command((std::string("1") + unresponsive).c_str());
    now += UnresponsivePage::patience;
    timer_comes();
    ASSERT_TRUE(shown());
    click(UnresponsiveBar::reload_button);
    EXPECT_FALSE(shown());
    // The delegate hears of it once, through the same callback as for a web process that has
    // ended, with the reason in words.
    EXPECT_EQ(delegate.ended, std::vector<std::string>{"the render process stopped responding"});
    // The old process's late answer says nothing of the new one, which is asked afresh.
    stand_in.command("2\tscripts-run");
    stand_in.command((std::string("3") + unresponsive).c_str());
    // One question went to the old page and one to the new. The host must forget the first when it
    // reloads, or the new page would never be asked.
    EXPECT_EQ(recorded("ExecuteScript").size(), 2u);
    // The clock has not moved since the reload, so the new page's own wait has only begun with
    // this report.
    EXPECT_FALSE(shown());
}

}  // namespace
}  // namespace torvanel::platform::win32
