#include "platform/gtk/web_context.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <map>
#include <set>
#include <vector>

#include "platform/download_name.h"
#include "platform/gtk/cookie_store.h"
#include "platform/gtk/download_bar.h"
#include "platform/gtk/languages.h"
#include "platform/gtk/profile_modes.h"
#include "platform/gtk/translations.h"
#include "util/log.h"

namespace torvanel::platform::gtk {
namespace {

// The map's shared_ptrs keep a context alive even while no view uses it, until release_all clears
// them.
std::map<std::string, std::shared_ptr<WebContext>>& contexts() {
    static std::map<std::string, std::shared_ptr<WebContext>> instances;
    return instances;
}

std::string join(const std::string& folder, const std::string& name) {
    gchar* joined = g_build_filename(folder.c_str(), name.c_str(), nullptr);
    std::string path(joined);
    g_free(joined);
    return path;
}

struct ProfileFolders {
    std::string data, cache;
    // False when the cache folder cannot be made or written: the engine then keeps no disk
    // cache.
    bool disk_cache = true;
};

// Whether a file can be made in |folder|: a read-only mount or a folder of another owner says
// no only when something is written.
bool writable(const std::string& folder) {
    auto probe = join(folder, ".torvanel-write-check-XXXXXX");
    int fd = g_mkstemp_full(probe.data(), O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    close(fd);
    g_unlink(probe.c_str());
    return true;
}

Result<ProfileFolders> profile_folders(const WebViewOptions& options) {
    ProfileFolders folders{join(g_get_user_data_dir(), options.profile_name),
                           join(g_get_user_cache_dir(), options.profile_name)};
    if (options.data_directory) {
        if (g_path_is_absolute(options.data_directory->c_str())) {
            return make_error("the data directory must be relative: " + *options.data_directory);
        }
        folders.data = join(folders.data, *options.data_directory);
        folders.cache = join(folders.cache, *options.data_directory);
    }
    if (g_mkdir_with_parents(folders.data.c_str(), 0700) != 0) {
        return make_error("cannot create the profile folder " + folders.data + ": " +
                          g_strerror(errno));
    }
    // A cache is disposable. The engine still gets the folder: one it cannot write, it leaves
    // alone and keeps what it caches in memory.
    if (g_mkdir_with_parents(folders.cache.c_str(), 0700) != 0 || !writable(folders.cache)) {
        log_line("cannot write the cache folder %s (%s); running without a disk cache",
                 folders.cache.c_str(), g_strerror(errno));
        folders.disk_cache = false;
    }
    return folders;
}

// Closes the profile to other local users and sets a damaged cookie store aside, before the
// engine opens anything in it.
void guard_profile(const ProfileFolders& folders, const std::string& cookies) {
    set_aside_if_damaged(cookies, std::time(nullptr));
    std::vector<std::string> tightened;
    for (const auto* folder : {&folders.data, folders.disk_cache ? &folders.cache : nullptr}) {
        if (folder != nullptr && close_folder_to_others(*folder) == Tightened::Yes) {
            tightened.push_back(*folder);
        }
    }
    if (keep_file_private(cookies, IfMissing::Create) == Tightened::Yes) {
        tightened.push_back(cookies);
    }
    for (auto suffix : journal_suffixes) {
        auto journal = cookies + std::string(suffix);
        if (keep_file_private(journal, IfMissing::Leave) == Tightened::Yes) {
            tightened.push_back(journal);
        }
    }
    if (!tightened.empty()) {
        std::string list;
        for (auto& path : tightened) {
            list += (list.empty() ? "" : ", ") + path;
        }
        log_line("closed to other users (they could read the profile): %s", list.c_str());
    }
}

// Destinations handed out to downloads still running: the engine writes to a temporary file
// until the end, so the final name alone does not show that it is taken.
std::set<std::string>& reserved_destinations() {
    static std::set<std::string> reserved;
    return reserved;
}

// Taken when anything at all is there, a dangling link included: lstat, not stat, so a link is
// never followed, and never replaced or removed. The engine writes to "<name>.wkdownload" until
// the end, so that name must be free too.
bool is_taken(const std::string& path) {
    for (const auto& candidate : {path, path + ".wkdownload"}) {
        struct stat info {};
        // Only ENOENT shows that a name is free. Other failures, such as a folder that may not be
        // searched or a name that is too long, count as taken.
        if (lstat(candidate.c_str(), &info) == 0 || errno != ENOENT) {
            return true;
        }
    }
    return reserved_destinations().count(path) > 0;
}

// The longest name the folder takes, less room for the engine's ".wkdownload" suffix.
std::size_t name_limit(const std::string& folder) {
    long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    auto usable = limit > 0 ? static_cast<std::size_t>(limit) : default_name_limit;
    constexpr std::size_t suffix = sizeof(".wkdownload") - 1;
    // A limit of 255 gives 255 - 11 = 244. A limit of 27 or less is returned whole, since taking
    // the suffix off would leave 16 bytes or fewer for the name.
    return usable > suffix + 16 ? usable - suffix : usable;
}

void fail_download(WebKitDownload* download, const std::string& reason) {
    log_line("download stopped: %s", reason.c_str());
    DownloadBar::set_failure_reason(download, reason);
    webkit_download_cancel(download);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_filename, gpointer) {
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    std::string downloads = folder != nullptr ? folder : join(g_get_home_dir(), "Downloads");
    if (g_mkdir_with_parents(downloads.c_str(), 0755) != 0) {
        // Never silently: the user sees why nothing was saved, and so does the log.
        int error = errno;
        // The error number was saved first because the calls that build this text may change
        // errno.
        fail_download(download, fill(tr("Cannot create the download folder %1: %2"), downloads,
                                     g_strerror(error)));
        return TRUE;
    }
    auto name = first_free_file_name(
        safe_download_name(suggested_filename != nullptr ? suggested_filename : "",
                           name_limit(downloads)),
        [&](const std::string& candidate) { return is_taken(join(downloads, candidate)); },
        name_limit(downloads));
    auto destination = join(downloads, name);
    // Reserved before control returns to the main loop, so the next download's check sees the
    // name. The download carries its own copy of the path, which the handler below uses to give
    // the reservation back.
    reserved_destinations().insert(destination);
    g_object_set_data_full(G_OBJECT(download), "torvanel-destination",
                           g_strdup(destination.c_str()), g_free);
    // The engine emits "finished" after a failed or cancelled download too, so the reservation
    // ends in those cases as well.
    g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload* done, gpointer) {
                         auto* path = static_cast<const char*>(
                             g_object_get_data(G_OBJECT(done), "torvanel-destination"));
                         if (path != nullptr) {
                             reserved_destinations().erase(path);
                         }
                     }),
                     nullptr);
    // An existing file is never replaced, even if one appears under that name meanwhile.
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, destination.c_str());
    return TRUE;
}

}  // namespace

Result<std::shared_ptr<WebContext>> WebContext::for_options(const WebViewOptions& options,
                                                            const SchemeHandler& scheme_handler) {
    // The key holds the options that separate contexts: profile "p" with nothing else set gives
    // "persistent:p/+proxy:", an ephemeral one with automation "ephemeral+automation+proxy:".
    // Schemes and handler are not part of it, so a later call with the same key gets the context
    // with those of the first call.
    std::string key =
        options.profile == ProfileMode::Ephemeral
            ? std::string("ephemeral")
            : "persistent:" + options.profile_name + "/" + options.data_directory.value_or("");
    key += options.automation == AutomationMode::On ? "+automation" : "";
    key += "+proxy:" + options.proxy_url.value_or("");
    auto& instances = contexts();
    if (auto found = instances.find(key); found != instances.end()) {
        return found->second;
    }
    std::shared_ptr<WebContext> context(new WebContext());
    context->m_key = key;
    if (auto ready = context->init(options, scheme_handler); !ready) {
        return tl::unexpected(ready.error());
    }
    // Stored only after init has succeeded, so a failed attempt leaves no entry and the next call
    // tries again.
    instances.emplace(key, context);
    return context;
}

// Drops the map's references only: a context that another owner still holds lives until that owner
// lets go, and a later for_options makes a new one.
void WebContext::release_all() {
    contexts().clear();
}

WebContext::~WebContext() = default;

Result<> WebContext::init(const WebViewOptions& options, const SchemeHandler& scheme_handler) {
    m_scheme_handler = scheme_handler;
    GRef<WebKitWebsiteDataManager> manager;
    std::optional<std::string> permissions_file;
    if (options.profile == ProfileMode::Ephemeral) {
        manager =
            GRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new_ephemeral());
    } else {
        auto folders = profile_folders(options);
        if (!folders) {
            return tl::unexpected(folders.error());
        }
        m_profile_folder = folders->data;
        auto cookies = join(folders->data, "cookies.sqlite");
        guard_profile(*folders, cookies);
        manager = GRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
            "base-data-directory", folders->data.c_str(), "base-cache-directory",
            folders->cache.c_str(), nullptr));
        // WebKitGTK keeps cookies in memory unless told where to store them.
        webkit_cookie_manager_set_persistent_storage(
            webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.c_str(),
            WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
        permissions_file = join(folders->data, "permissions");
    }
    if (options.proxy_url) {
        auto* proxy = webkit_network_proxy_settings_new(options.proxy_url->c_str(), nullptr);
        webkit_website_data_manager_set_network_proxy_settings(
            manager.get(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
        webkit_network_proxy_settings_free(proxy);
    }

    m_context = GRef<WebKitWebContext>::adopt(
        webkit_web_context_new_with_website_data_manager(manager.get()));
    auto* context = m_context.get();
    m_prompts = std::make_unique<PermissionPrompts>(std::move(permissions_file));
    // The engine asks for the notification answers once, before the first page may use them.
    g_signal_connect(
        context, "initialize-notification-permissions",
        G_CALLBACK(+[](WebKitWebContext* self, gpointer prompts) {
            static_cast<PermissionPrompts*>(prompts)->initialize_notification_permissions(self);
        }),
        m_prompts.get());
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_WEB_BROWSER);
    // Remote pages run in the engine's sandbox, which this API leaves off unless asked.
    webkit_web_context_set_sandbox_enabled(context, TRUE);

    set_preferred_languages(context);

    auto* security = webkit_web_context_get_security_manager(context);
    for (auto& scheme : options.schemes) {
        webkit_web_context_register_uri_scheme(
            context, scheme.c_str(),
            [](WebKitURISchemeRequest* request, gpointer self) {
                static_cast<WebContext*>(self)->m_scheme_handler(request);
            },
            this, nullptr);
        // Secure, so that https pages may fetch from it; CORS-enabled, so that fetches carry an
        // Origin and read the answer. Never local: that would block remote pages from it.
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    }

    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), this);
    if (options.automation == AutomationMode::On) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), this);
    }
    return {};
}

void WebContext::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    if (auto* bar = DownloadBar::of(webkit_download_get_web_view(download))) {
        bar->track(download);
    }
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
}

void WebContext::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                       gpointer self) {
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, gpointer context) -> WebKitWebView* {
                         // Read when the session asks for a view, not when it starts, so a source
                         // set in between still counts. Without a source the session gets null.
                         auto& source = static_cast<WebContext*>(context)->m_automation_view;
                         return source ? source() : nullptr;
                     }),
                     self);
}

}  // namespace torvanel::platform::gtk
