// The fatal path, the stack overflow guard and the thread description on Windows, each deed
// done in a child run of this test program.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "child_process_win32.h"
#include "shell/config_thread.h"
#include "shell/fatal.h"
#include "shell/stack_overflow_guard.h"
#include "shell/startup_messages.h"
#include "util/thread_name.h"

namespace torvanel {
namespace {

using testing::in_child_run;
using testing::run_current_test_in_child;

// What a fail-fast ends the process with.
constexpr DWORD fail_fast_exit_code = 0xC0000409;  // STATUS_STACK_BUFFER_OVERRUN

TEST(Fatal, ReportsThreadLocationAndMessageThenFailsFastWithoutFlushingStdout) {
    if (in_child_run()) {
        set_current_thread_name("main");
        std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
        std::fputs("buffered and never flushed", stdout);
        std::atexit([] { std::fputs("an exit handler ran", stderr); });
        fatal_error(std::string(startup_messages::build_failed) + ": plugin opener failed");
    }
    auto child = run_current_test_in_child();
    EXPECT_EQ(child.exit_code, fail_fast_exit_code) << std::hex << child.exit_code;
    EXPECT_EQ(child.out.find("buffered and never flushed"), std::string::npos) << child.out;
    EXPECT_EQ(child.err.find("an exit handler ran"), std::string::npos) << child.err;
    EXPECT_NE(child.err.find("thread 'main' failed at "), std::string::npos) << child.err;
    EXPECT_NE(child.err.find("startup_win32_test.cpp:"), std::string::npos) << child.err;
    EXPECT_NE(
        child.err.find(":\nerreur au démarrage de l'application Torvanel: plugin opener failed\n"),
        std::string::npos)
        << child.err;
}

// Large frames so the stack runs out quickly; volatile so the recursion is not folded away.
volatile int g_depth_limit = 1 << 30;
int recurse(int depth) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    if (depth >= g_depth_limit) {
        return frame[0];
    }
    // The frame is read after the call returns, so every call keeps its own frame.
    const int deeper = recurse(depth + 1);
    return deeper + frame[0];
}

TEST(StackOverflowGuard, DeepRecursionReportsTheThreadAndEndsTheProcess) {
    if (in_child_run()) {
        set_current_thread_name("main");
        if (!guard_current_thread_stack()) {
            std::_Exit(3);
        }
        std::_Exit(recurse(0));
    }
    auto child = run_current_test_in_child();
    // Windows ends the process with EXCEPTION_STACK_OVERFLOW; wine gives its parent 0, so
    // the code is not checked here.
    auto expected = "thread 'main' (";
    EXPECT_NE(child.err.find(expected), std::string::npos) << child.err;
    EXPECT_NE(child.err.find(") has overflowed its stack\n"), std::string::npos) << child.err;
}

TEST(StackOverflowGuard, OtherExceptionsPassThroughUnreported) {
    if (in_child_run()) {
        if (!guard_current_thread_stack()) {
            std::_Exit(3);
        }
        RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
        std::_Exit(4);
    }
    auto child = run_current_test_in_child();
    EXPECT_EQ(child.exit_code, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION))
        << std::hex << child.exit_code;
    EXPECT_EQ(child.err.find("overflowed"), std::string::npos) << child.err;
}

TEST(ThreadName, IsTheThreadDescriptionToo) {
    using GetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    auto get_description = reinterpret_cast<GetThreadDescriptionFunction>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    if (get_description == nullptr) {
        GTEST_SKIP() << "this system has no thread descriptions";
    }
    set_current_thread_name("generated kaveo context creation");
    EXPECT_EQ(current_thread_name(), "generated kaveo context creation");
    PWSTR description = nullptr;
    ASSERT_TRUE(SUCCEEDED(get_description(GetCurrentThread(), &description)));
    EXPECT_EQ(std::wstring(description), L"generated kaveo context creation");
    LocalFree(description);
    EXPECT_EQ(current_thread_id(), static_cast<long>(GetCurrentThreadId()));
}

// What the configuration thread's build read back from the system about its own stack.
ULONG_PTR g_reserved_stack = 0;

TEST(ConfigThread, RunsWithEightMebibytesOfStackReserved) {
    auto context = build_context_on_config_thread([] {
        ULONG_PTR low = 0;
        ULONG_PTR high = 0;
        GetCurrentThreadStackLimits(&low, &high);
        g_reserved_stack = high - low;
        return make_shell_context();
    });
    ASSERT_TRUE(context);
    EXPECT_EQ(g_reserved_stack, 8u * 1024 * 1024);
}

}  // namespace
}  // namespace torvanel
