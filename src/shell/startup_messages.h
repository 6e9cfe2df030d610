// The fixed texts of fatal start-up reports.
#pragma once

#include <string_view>

namespace torvanel::startup_messages {

inline constexpr std::string_view config_thread_failed = "unable to create thread with 8MiB stack";
inline constexpr std::string_view build_failed = "erreur au démarrage de l'application Torvanel";
inline constexpr std::string_view setup_failed = "Failed to setup app: ";

}  // namespace torvanel::startup_messages
