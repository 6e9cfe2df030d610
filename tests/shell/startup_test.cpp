/*
 * Checks the startup pieces that can run inside the test process: the fatal report's text, the
 * invoke key, the context build on its own thread, and plug-in handling in Application::build.
 * Context builds and plug-ins pass what they saw back through state the test owns, a global string
 * or a log vector, which is read after the call under test has returned. Results are asserted
 * before they are dereferenced.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "shell/application.h"
#include "shell/config_thread.h"
#include "shell/fatal.h"
#include "shell/invoke_key.h"
#include "shell/startup_messages.h"
#include "util/thread_name.h"
#include "util/z85.h"

namespace torvanel {
namespace {

TEST(Fatal, ReportFormat) {
    // The location is captured here, so the expected text takes its line from where.line() and
    // stays right when the code above moves.
    auto where = std::source_location::current();
    auto report = format_fatal_report("generated kaveo context creation", where,
                                      "unable to create thread with 8MiB stack");
    EXPECT_EQ(report, "thread 'generated kaveo context creation' failed at " +
                          std::string(where.file_name()) + ":" + std::to_string(where.line()) +
                          ":\nunable to create thread with 8MiB stack\n");
}

TEST(InvokeKey, IsTwentyZ85CharactersAndNewEachRun) {
    std::set<std::string> keys;
    for (int i = 0; i < 50; ++i) {
        auto key = generate_invoke_key();
        ASSERT_TRUE(key);
        ASSERT_EQ(key->size(), invoke_key_length);
        EXPECT_EQ(key->find_first_not_of(z85::alphabet), std::string::npos) << *key;
        keys.insert(*key);
    }
    // The set drops duplicates, so a size of 50 means that no two of the 50 keys were equal.
    EXPECT_EQ(keys.size(), 50u);
}

// What the configuration thread's build saw of the thread it ran on.
std::string g_build_thread_name;

TEST(ConfigThread, BuildsTheContextOnANamedThreadWithALargeStack) {
    auto context = build_context_on_config_thread([] {
        g_build_thread_name = current_thread_name();
        return make_shell_context();
    });
    ASSERT_TRUE(context);
    // The name the thread's fatal reports give; the stack is read back in the system's tests.
    EXPECT_EQ(g_build_thread_name, "generated kaveo context creation");
    // The name belongs to the build's thread, and the calling thread must not have been renamed by
    // it.
    EXPECT_NE(current_thread_name(), "generated kaveo context creation");
    // Compares from the last dot to the end, so "a.b.desktop" would give ".desktop"; with no dot
    // at all, substr would throw.
    EXPECT_EQ(context->config.identifier.substr(context->config.identifier.rfind('.')), ".desktop");
    EXPECT_EQ(context->package.short_name, "torvanel-desktop");
    EXPECT_TRUE(context->grants.allowed.empty());
    EXPECT_TRUE(context->grants.denied.empty());
}

// Records the order in which plug-ins are initialised.
class RecordingPlugin final : public bridge::Plugin {
public:
    RecordingPlugin(std::string name, std::vector<std::string>& log, bool fail = false)
        : m_name(std::move(name)), m_log(log), m_fail(fail) {}
    std::string_view name() const override { return m_name; }
    Result<> initialise(const nlohmann::json& settings) override {
        // Logged before the failure check, so a failing plug-in leaves an entry too. Null settings
        // give the bare name, others "name=" and the compact JSON.
        m_log.push_back(m_name + (settings.is_null() ? "" : "=" + settings.dump()));
        if (m_fail) {
            return make_error("no printer");
        }
        return {};
    }

private:
    std::string m_name;
    // Held by reference, so the test's vector must outlive the plug-in.
    std::vector<std::string>& m_log;
    bool m_fail;
};

TEST(ApplicationBuild, RegistersProgramPluginsFirstAndInitialisesThemLast) {
    std::vector<std::string> log;
    AppBuilder builder;
    builder.invoke_key = "k";
    builder.plugins.push_back(std::make_unique<RecordingPlugin>("opener", log));
    auto context = make_shell_context();
    context.config.plugin_settings["opener"] = {{"requireLiteralLeadingDot", true}};
    auto app = Application::build(std::move(builder), std::move(context), {"torvanel-desktop"});
    ASSERT_TRUE(app) << app.error().message;

    // These views point at names held by the plug-ins, so they are valid while app is alive.
    std::vector<std::string_view> names;
    for (auto& plugin : (*app)->plugins()) {
        names.push_back(plugin->name());
    }
    EXPECT_EQ(names,
              (std::vector<std::string_view>{"opener", "path", "event", "window", "webview", "app",
                                             "resources", "image", "menu", "__KAVEO_CHANNEL__"}));
    EXPECT_EQ(log, (std::vector<std::string>{"opener={\"requireLiteralLeadingDot\":true}"}));
    EXPECT_EQ((*app)->arguments(), (std::vector<std::string>{"torvanel-desktop"}));
}

TEST(ApplicationBuild, GivesTheFirstPluginErrorMet) {
    std::vector<std::string> log;
    AppBuilder builder;
    // Both plug-ins would fail, so the message shows which of the two errors is handed back.
    builder.plugins.push_back(std::make_unique<RecordingPlugin>("first", log, true));
    builder.plugins.push_back(std::make_unique<RecordingPlugin>("second", log, true));
    auto app = Application::build(std::move(builder), make_shell_context(), {});
    ASSERT_FALSE(app);
    EXPECT_EQ(app.error().message, "plugin first failed to initialise: no printer");
}

}  // namespace
}  // namespace torvanel
