// A plug-in: a named group of host commands, reachable from pages as
// "plugin:<name>|<command>", with an optional page script and life-cycle hooks.
// Created at start-up and used on the event-loop thread until the process exits.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/page_call.h"
#include "util/result.h"

namespace torvanel::bridge {

enum class CommandHandling { Handled, UnknownCommand };

class Plugin {
public:
    virtual ~Plugin() = default;

    [[nodiscard]] virtual std::string_view name() const = 0;

    // Run at the start of every document, before the page's own scripts; empty for none.
    [[nodiscard]] virtual std::string page_script() const { return {}; }

    // |settings| is the plug-in's entry in the configuration's plug-in settings, or null.
    [[nodiscard]] virtual Result<> initialise(const nlohmann::json& /*settings*/) { return {}; }

    // Handles a command of this plug-in (|command| without the prefix). On Handled the plug-in
    // owns |respond| and calls it once, now or later from any thread.
    [[nodiscard]] virtual CommandHandling handle_command(std::string_view /*command*/,
                                                         const PageCall& /*call*/,
                                                         PageCallResponder& /*respond*/) {
        return CommandHandling::UnknownCommand;
    }

    // Asked before each top-level navigation; false cancels it.
    [[nodiscard]] virtual bool allows_navigation(std::string_view /*url*/) { return true; }

    virtual void on_exit() {}
};

}  // namespace torvanel::bridge
