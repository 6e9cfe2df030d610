// The floors the engine sets: a bare WebKitGTK program that opens one window and loads one page.
// It answers two ways per path, so each benchmark ratio can say whose cost it is:
//   (a) the engine's bare transport: a "raw" scheme that answers any request at once, and a
//       "raw" message handler that answers by evaluating a script;
//   (b) the bridge's wire done by hand: an "ipc" scheme that takes the POST with its four
//       headers and body and answers a refusal with the wire's response headers (and answers
//       the CORS preflight), and an "ipc" message handler that takes the JSON invocation
//       message and evaluates the runCallback answer for its error id.
// Options: --sandbox (the web process sandbox, as the shell has it), --profile DIR (a persistent
// profile with cookie storage in DIR, as the shell has it), --shell-painting (the engine paints
// on the CPU where the machine has no GPU render node, as the shell has it). The benchmarks run
// it beside the real program.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gpu_painting.h"

namespace {

constexpr char refusal_text[] = "Command plugin:opener|open_url not allowed by ACL";

WebKitURISchemeResponse* response_from(std::string body, int status) {
    auto* copy = new std::string(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(
        copy->data(), copy->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, copy);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    g_bytes_unref(bytes);
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, status, nullptr);
    return response;
}

void answer_raw_request(WebKitURISchemeRequest* request, gpointer) {
    WebKitURISchemeResponse* response = response_from("\"ok\"", 200);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", "application/json");
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

std::vector<char> read_all(GInputStream* stream) {
    std::vector<char> body;
    if (stream == nullptr) {
        return body;
    }
    char chunk[1 << 16];
    for (;;) {
        gssize n = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
        if (n <= 0) {
            return body;
        }
        body.insert(body.end(), chunk, chunk + n);
    }
}

// The four request headers, the Origin and the body arrive; the answer is the refusal every
// call of the shell gets, with the wire's response headers.
void answer_wire_request(WebKitURISchemeRequest* request, gpointer) {
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    SoupMessageHeaders* in = webkit_uri_scheme_request_get_http_headers(request);
    SoupMessageHeaders* out = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    WebKitURISchemeResponse* response = nullptr;
    if (method != nullptr && std::strcmp(method, "OPTIONS") == 0) {
        response = response_from("", 200);
        soup_message_headers_append(out, "Access-Control-Allow-Headers", "*");
    } else {
        const char* wanted[] = {"Content-Type", "Kaveo-Callback", "Kaveo-Error", "Kaveo-Invoke-Key",
                                "Origin"};
        bool complete = in != nullptr;
        for (const char* name : wanted) {
            complete = complete && soup_message_headers_get_one(in, name) != nullptr;
        }
        GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
        const auto body = read_all(stream);
        if (stream != nullptr) {
            g_object_unref(stream);
        }
        if (!complete) {
            response = response_from("missing header", 500);
            soup_message_headers_append(out, "Content-Type", "text/plain");
        } else {
            response = response_from(std::string("\"") + refusal_text + "\"", 200);
            soup_message_headers_append(out, "Content-Type", "application/json");
            soup_message_headers_append(out, "Kaveo-Response", "error");
        }
    }
    soup_message_headers_append(out, "Access-Control-Allow-Origin", "*");
    soup_message_headers_append(out, "Access-Control-Expose-Headers", "Kaveo-Response");
    webkit_uri_scheme_response_set_http_headers(response, out);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

void answer_raw_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer view) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    char* text = jsc_value_to_json(value, 0);
    std::string script = "window.__rawReply(" + std::string(text ? text : "null") + ")";
    g_free(text);
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

// The JSON invocation message arrives as a string; the error id is all the refusal needs.
void answer_wire_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer view) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) {
        return;
    }
    char* text = jsc_value_to_string(value);
    const char* error = std::strstr(text, "\"error\":");
    const unsigned long id = error != nullptr ? std::strtoul(error + 8, nullptr, 10) : 0;
    g_free(text);
    std::string script = "window.__KAVEO_INTERNALS__.runCallback(" + std::to_string(id) + ", \"" +
                         refusal_text + "\")";
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

WebKitWebContext* make_context(bool sandbox, const char* profile) {
    WebKitWebContext* context = nullptr;
    if (profile != nullptr) {
        std::string data = std::string(profile) + "/data";
        std::string cache = std::string(profile) + "/cache";
        WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
            "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
        webkit_cookie_manager_set_persistent_storage(
            webkit_website_data_manager_get_cookie_manager(manager),
            (data + "/cookies.sqlite").c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
        context = webkit_web_context_new_with_website_data_manager(manager);
        g_object_unref(manager);
    } else {
        context = webkit_web_context_new();
    }
    if (sandbox) {
        webkit_web_context_set_sandbox_enabled(context, TRUE);
    }
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_web_context_register_uri_scheme(context, "raw", answer_raw_request, nullptr, nullptr);
    webkit_web_context_register_uri_scheme(context, "ipc", answer_wire_request, nullptr, nullptr);
    for (const char* scheme : {"raw", "ipc"}) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }
    return context;
}

// The shell's own rule, so that the two paint alike.
void paint_as_the_shell_does() {
    if (torvanel::platform::choose_gpu_painting("/", std::nullopt) ==
        torvanel::platform::GpuPainting::CpuOnly) {
        setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool sandbox = false;
    const char* profile = nullptr;
    const char* url = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sandbox") == 0) {
            sandbox = true;
        } else if (std::strcmp(argv[i], "--shell-painting") == 0) {
            paint_as_the_shell_does();
        } else if (std::strcmp(argv[i], "--profile") == 0 && i + 1 < argc) {
            profile = argv[++i];
        } else {
            url = argv[i];
        }
    }
    if (url == nullptr) {
        g_printerr("usage: %s [--sandbox] [--profile DIR] [--shell-painting] URL\n", argv[0]);
        return 2;
    }
    gtk_init(&argc, &argv);
    WebKitWebContext* context = make_context(sandbox, profile);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", content, nullptr));
    g_signal_connect(content, "script-message-received::raw", G_CALLBACK(answer_raw_message), view);
    g_signal_connect(content, "script-message-received::ipc", G_CALLBACK(answer_wire_message),
                     view);
    webkit_user_content_manager_register_script_message_handler(content, "raw");
    webkit_user_content_manager_register_script_message_handler(content, "ipc");

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
    gtk_main();
    return 0;
}
