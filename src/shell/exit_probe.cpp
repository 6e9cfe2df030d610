/*
 * Supplies a plug-in that only reports its exit hook, which EventLoop calls after destroying the
 * windows.
 */
#include "shell/exit_probe.h"

#include <cstdio>

namespace torvanel {
namespace {

class ExitProbe final : public bridge::Plugin {
public:
    std::string_view name() const override { return "e2e-exit-probe"; }
    void on_exit() override {
        std::fputs("torvanel e2e: exit hook ran\n", stderr);
        // Needed because exit_process flushes only stdout.
        std::fflush(stderr);
    }
};

}  // namespace

std::unique_ptr<bridge::Plugin> make_exit_probe_plugin() {
    return std::make_unique<ExitProbe>();
}

}  // namespace torvanel
