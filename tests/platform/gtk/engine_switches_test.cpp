/*
 * Tests the two functions that set WebKit environment variables from what they find under a given
 * root folder. Each test builds a throwaway root that looks like a system with or without certain
 * hardware, clears the variable, calls the function and reads the variable and stderr back. A
 * value already in the environment must stay, and the variable is cleared at the end because it
 * belongs to the whole test process.
 */
#include "platform/gtk/engine_switches.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

namespace torvanel::platform::gtk {
namespace {

namespace fs = std::filesystem;

TEST(EngineSwitches, DmabufIsSwitchedOffOnceUnlessTheUserDid) {
    constexpr char variable[] = "WEBKIT_DISABLE_DMABUF_RENDERER";
    auto root =
        fs::temp_directory_path() / ("torvanel-dmabuf-" + std::to_string(std::random_device{}()));
    fs::create_directories(root / "sys/module/nvidia");

    unsetenv(variable);
    testing::internal::CaptureStderr();
    switch_off_dmabuf_where_it_fails(root);
    switch_off_dmabuf_where_it_fails(root);
    auto said = testing::internal::GetCapturedStderr();
    ASSERT_NE(std::getenv(variable), nullptr);
    EXPECT_STREQ(std::getenv(variable), "1");
    EXPECT_NE(said.find("NVIDIA"), std::string::npos);
    EXPECT_EQ(said.find("NVIDIA"), said.rfind("NVIDIA")) << "said more than once: " << said;

    setenv(variable, "0", 1);
    testing::internal::CaptureStderr();
    switch_off_dmabuf_where_it_fails(root);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_STREQ(std::getenv(variable), "0");

    unsetenv(variable);
    fs::remove_all(root);
    switch_off_dmabuf_where_it_fails(root);
    EXPECT_EQ(std::getenv(variable), nullptr);
}

TEST(EngineSwitches, PaintingMovesToTheCpuWithoutAGpuUnlessTheUserChose) {
    constexpr char variable[] = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
    auto root =
        fs::temp_directory_path() / ("torvanel-gpu-" + std::to_string(std::random_device{}()));
    // The folder exists but holds no render node, which must count as no GPU.
    fs::create_directories(root / "dev/dri");

    unsetenv(variable);
    testing::internal::CaptureStderr();
    paint_on_the_cpu_without_a_gpu(root);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_STREQ(std::getenv(variable), "1");

    setenv(variable, "0", 1);
    paint_on_the_cpu_without_a_gpu(root);
    EXPECT_STREQ(std::getenv(variable), "0");

    unsetenv(variable);
    // An empty file with a render node's name is enough to count as a GPU, so the variable must
    // stay unset.
    std::ofstream(root / "dev/dri/renderD128") << "";
    paint_on_the_cpu_without_a_gpu(root);
    EXPECT_EQ(std::getenv(variable), nullptr);
    unsetenv(variable);
    fs::remove_all(root);
}

}  // namespace
}  // namespace torvanel::platform::gtk
