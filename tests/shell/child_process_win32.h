// Runs the current test again in a child process of this test program, with its standard
// output and error captured: the Windows counterpart of a forked child.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace torvanel::testing {

inline constexpr char child_variable[] = "TORVANEL_TEST_CHILD";

// True inside the child run: the test body should then do the deed and never return.
inline bool in_child_run() {
    const char* value = std::getenv(child_variable);
    return value != nullptr && std::string(value) == "1";
}

struct ChildResult {
    DWORD exit_code = 0;
    std::string out;
    std::string err;
};

inline std::string read_all(HANDLE pipe) {
    std::string text;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        text.append(buffer, n);
    }
    return text;
}

inline ChildResult run_current_test_in_child() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string(test->test_suite_name()) + "." + test->name();
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(path) + L"\" --gtest_filter=" +
                           std::wstring(filter.begin(), filter.end());

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out_read, out_write;
    ChildResult result;
    if (!CreatePipe(&out_read, &out_write, &inherit, 0)) {
        ADD_FAILURE() << "CreatePipe failed";
        return result;
    }
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    // Standard error goes to a file: a write to it needs the least stack, and the stack
    // overflow report is written with almost none left.
    wchar_t folder[MAX_PATH], err_path[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    GetTempFileNameW(folder, L"tvn", 0, err_path);
    HANDLE err_write = CreateFileW(err_path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out_write;
    startup.hStdError = err_write;
    PROCESS_INFORMATION process{};
    SetEnvironmentVariableA(child_variable, "1");
    BOOL started = CreateProcessW(path, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                  &startup, &process);
    SetEnvironmentVariableA(child_variable, nullptr);
    CloseHandle(out_write);
    CloseHandle(err_write);
    if (!started) {
        ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
        CloseHandle(out_read);
        DeleteFileW(err_path);
        return result;
    }
    result.out = read_all(out_read);
    WaitForSingleObject(process.hProcess, INFINITE);
    HANDLE err_read = CreateFileW(err_path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    result.err = read_all(err_read);
    GetExitCodeProcess(process.hProcess, &result.exit_code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(out_read);
    CloseHandle(err_read);
    return result;
}

}  // namespace torvanel::testing
