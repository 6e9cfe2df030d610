/*
 * Checks the order in which make_process_dpi_aware tries the Windows DPI calls, newest first, by
 * giving it callables that log each call. A callable left unset stands for a function the system
 * lacks, and in these cases the older functions are reached only that way. The last test looks up
 * the system's own functions without calling them.
 */
#include "platform/win32/dpi_awareness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torvanel::platform::win32 {
namespace {

// Fakes of the three calls that record what was called, each answering as told.
struct Recorder {
    std::vector<std::string> calls;
    DpiAwarenessCalls make(bool has_context, std::vector<bool> context_answers, bool has_shcore,
                           bool has_aware) {
        DpiAwarenessCalls fake;
        if (has_context) {
            // The counter n lives in the closure, hence mutable: the first call takes answer 0,
            // the second answer 1. at() throws if more calls come than the case has answers for.
            // The closure keeps a pointer to this Recorder, which must outlive the fake.
            fake.set_process_dpi_awareness_context = [this, context_answers,
                                                      n = std::size_t{0}](std::intptr_t c) mutable {
                calls.push_back("context " + std::to_string(c));
                return context_answers.at(n++);
            };
        }
        if (has_shcore) {
            fake.set_process_dpi_awareness = [this](int a) {
                calls.push_back("shcore " + std::to_string(a));
                return true;
            };
        }
        if (has_aware) {
            fake.set_process_dpi_aware = [this] {
                calls.push_back("aware");
                return true;
            };
        }
        return fake;
    }
};

TEST(DpiAwareness, FollowsTheCascade) {
    struct Case {
        bool has_context;
        std::vector<bool> context_answers;
        bool has_shcore, has_aware;
        std::vector<std::string> expected_calls;
        DpiAwareness expected;
    };
    const std::vector<Case> cases = {
        {true, {true}, true, true, {"context -4"}, DpiAwareness::PerMonitorV2},
        {true, {false, true}, true, true, {"context -4", "context -3"}, DpiAwareness::PerMonitor},
        // A refusal of both contexts does not fall through to the older functions.
        {true, {false, false}, true, true, {"context -4", "context -3"}, DpiAwareness::Unaware},
        {false, {}, true, true, {"shcore 2"}, DpiAwareness::ShcorePerMonitor},
        {false, {}, false, true, {"aware"}, DpiAwareness::System},
        {false, {}, false, false, {}, DpiAwareness::Unaware},
    };
    for (const auto& c : cases) {
        Recorder recorder;
        auto fake = recorder.make(c.has_context, c.context_answers, c.has_shcore, c.has_aware);
        EXPECT_EQ(make_process_dpi_aware(fake), c.expected);
        // Comparing the whole list also shows that nothing more was called after a success: {true}
        // must log "context -4" and not "context -3".
        EXPECT_EQ(recorder.calls, c.expected_calls);
    }
}

TEST(DpiAwareness, FindsTheSystemsCallsByName) {
    auto calls = system_dpi_awareness_calls();
    // Every system this program runs on has at least the oldest one.
    EXPECT_TRUE(calls.set_process_dpi_aware);
}

}  // namespace
}  // namespace torvanel::platform::win32
