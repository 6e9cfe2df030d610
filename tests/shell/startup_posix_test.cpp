// The fatal path and the stack overflow guard on a POSIX system, each in a forked child.
#include <gtest/gtest.h>

#include <pthread.h>

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <string>

#include "child_process.h"
#include "shell/config_thread.h"
#include "shell/fatal.h"
#include "shell/stack_overflow_guard.h"
#include "shell/startup_messages.h"
#include "util/thread_name.h"

namespace torvanel {
namespace {

using testing::run_in_child;

TEST(Fatal, ReportsThreadLocationAndMessageThenAbortsWithoutFlushingStdout) {
    auto child = run_in_child([] {
        set_current_thread_name("main");
        std::fputs("buffered and never flushed", stdout);
        fatal_error(std::string(startup_messages::build_failed) + ": plugin opener failed");
    });
    ASSERT_TRUE(WIFSIGNALED(child.status));
    EXPECT_EQ(WTERMSIG(child.status), SIGABRT);
    EXPECT_EQ(child.out, "");
    EXPECT_EQ(child.err.rfind("thread 'main' failed at ", 0), 0u) << child.err;
    EXPECT_NE(child.err.find("startup_posix_test.cpp:"), std::string::npos) << child.err;
    EXPECT_NE(
        child.err.find(":\nerreur au démarrage de l'application Torvanel: plugin opener failed\n"),
        std::string::npos)
        << child.err;
}

// Large frames so the stack runs out quickly; volatile so the recursion is not folded away.
// The limit is never reached: the stack is gone long before.
volatile int g_depth_limit = 1 << 30;
int recurse(int depth) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    if (depth >= g_depth_limit) {
        return frame[0];
    }
    return recurse(depth + 1) + frame[0];
}

TEST(StackOverflowGuard, DeepRecursionReportsTheThreadAndAborts) {
    auto child = run_in_child([] {
        set_current_thread_name("main");
        if (!guard_current_thread_stack()) {
            _exit(3);
        }
        std::exit(recurse(0));
    });
    ASSERT_TRUE(WIFSIGNALED(child.status)) << child.err;
    EXPECT_EQ(WTERMSIG(child.status), SIGABRT);
    EXPECT_NE(child.err.find("thread 'main' ("), std::string::npos) << child.err;
    EXPECT_NE(child.err.find(") has overflowed its stack"), std::string::npos) << child.err;
}

TEST(StackOverflowGuard, OtherFaultsKeepTheirDefaultAction) {
    auto child = run_in_child([] {
        if (!guard_current_thread_stack()) {
            _exit(3);
        }
        std::raise(SIGSEGV);
    });
    ASSERT_TRUE(WIFSIGNALED(child.status));
    EXPECT_EQ(WTERMSIG(child.status), SIGSEGV);
    EXPECT_EQ(child.err.find("overflowed"), std::string::npos);
}

// What the configuration thread's build read back from the system about its own thread.
struct SeenThread {
    std::size_t stack_bytes = 0;
    std::string kernel_name;
};
SeenThread g_seen;

TEST(ConfigThread, RunsWithAnEightMebibyteStackAndTheNameCutToTheKernelsLimit) {
    auto context = build_context_on_config_thread([] {
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            pthread_attr_getstacksize(&attributes, &g_seen.stack_bytes);
            pthread_attr_destroy(&attributes);
        }
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        g_seen.kernel_name = name;
        return make_shell_context();
    });
    ASSERT_TRUE(context);
    EXPECT_EQ(g_seen.stack_bytes, 8u * 1024 * 1024);
    EXPECT_EQ(g_seen.kernel_name, "generated kaveo");
}

}  // namespace
}  // namespace torvanel
