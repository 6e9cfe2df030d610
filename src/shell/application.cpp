/*
 * Assembles the application in a fixed order: the inputs are moved in, the plug-ins are collected,
 * each is initialised with its own settings, and the transport is made last over the finished
 * list. The first plug-in that fails ends the build, and the half-built application is freed on
 * return.
 */
#include "shell/application.h"

#include "bridge/channel_plugin.h"
#include "shell/builtin_plugins.h"

namespace torvanel {

Application::Application(ShellContext context, std::string invoke_key, std::string invoke_script,
                         std::vector<std::string> arguments)
    : m_context(std::move(context)),
      m_invoke_key(std::move(invoke_key)),
      m_invoke_script(std::move(invoke_script)),
      m_arguments(std::move(arguments)) {}

Result<std::unique_ptr<Application>> Application::build(AppBuilder builder, ShellContext context,
                                                        std::vector<std::string> arguments) {
    std::unique_ptr<Application> app(
        new Application(std::move(context), std::move(builder.invoke_key),
                        std::move(builder.invoke_script), std::move(arguments)));
    // The program's own plug-ins were registered with the builder, before the built-in ones.
    auto program_plugin_count = builder.plugins.size();
    for (auto& plugin : builder.plugins) {
        app->m_plugins.push_back(std::move(plugin));
    }
    for (auto& plugin : make_builtin_plugins()) {
        app->m_plugins.push_back(std::move(plugin));
    }
    // Shared by the channel plug-in and the transport, so both work on the same set of payloads.
    auto pending_payloads = std::make_shared<bridge::PendingChannelPayloads>();
    app->m_plugins.push_back(bridge::make_channel_plugin(pending_payloads));

    auto initialise = [&](bridge::Plugin& plugin) -> Result<> {
        auto& settings = app->config().plugin_settings;
        auto entry = settings.find(std::string(plugin.name()));
        static const nlohmann::json no_settings;
        // A plug-in without an entry in the configuration is initialised with JSON null.
        auto initialised = plugin.initialise(entry == settings.end() ? no_settings : entry->second);
        if (!initialised) {
            return make_error("plugin " + std::string(plugin.name()) +
                              " failed to initialise: " + initialised.error().message);
        }
        return {};
    };
    // The program's plug-ins hold the lowest indices. With two of them, this loop starts at index
    // 2, and the next one handles 0 and 1.
    for (std::size_t i = program_plugin_count; i < app->m_plugins.size(); ++i) {
        if (auto done = initialise(*app->m_plugins[i]); !done) {
            return tl::unexpected(done.error());
        }
    }
    for (std::size_t i = 0; i < program_plugin_count; ++i) {
        if (auto done = initialise(*app->m_plugins[i]); !done) {
            return tl::unexpected(done.error());
        }
    }
    // The list holds unique pointers and cannot be copied, so the transport refers to the
    // application's own. It is the last member declared and so is destroyed before the plug-ins.
    app->m_transport = std::make_unique<bridge::InvokeTransport>(bridge::InvokeTransport::Inputs{
        .invoke_key = app->m_invoke_key,
        .plugins = app->m_plugins,
        .grants = app->m_context.grants,
        .local_schemes = {std::string(ipc_scheme), std::string(app_scheme)},
        .pending_payloads = std::move(pending_payloads),
    });
    return app;
}

// The first match in registration order wins, so a program plug-in hides a built-in one of the
// same name. The application keeps ownership; null means no such plug-in.
bridge::Plugin* Application::find_plugin(std::string_view name) const {
    for (auto& plugin : m_plugins) {
        if (plugin->name() == name) {
            return plugin.get();
        }
    }
    return nullptr;
}

}  // namespace torvanel
