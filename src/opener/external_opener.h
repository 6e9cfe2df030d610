// Hands an address to the desktop's default handler (browser, mail program, file manager).
// A backend may supply its own; the default is the system's.
#pragma once

#include <memory>
#include <string>

#include "util/result.h"

namespace torvanel::opener {

// Called from any thread; shared by the opener plug-in for as long as it lives.
class ExternalOpener {
public:
    virtual ~ExternalOpener() = default;

    // Starts the handler for |uri| and returns without waiting for it.
    [[nodiscard]] virtual Result<> open(const std::string& uri) = 0;
};

// The desktop's own way: xdg-open on Linux, the shell's default handler on Windows.
[[nodiscard]] std::shared_ptr<ExternalOpener> make_system_opener();

// Spawns "xdg-open <uri>" directly, with no shell between, and reaps it in the background.
[[nodiscard]] std::shared_ptr<ExternalOpener> make_xdg_opener();

}  // namespace torvanel::opener
