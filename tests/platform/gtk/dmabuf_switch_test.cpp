/*
 * Checks that switch_off_dmabuf_where_it_fails sets the engine's variable to 1 and warns once on a
 * made-up system root with an NVIDIA module folder, leaves a value the user set alone, and does
 * nothing on a root without that folder.
 */
#include "platform/gtk/dmabuf_switch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

namespace torvanel::platform::gtk {
namespace {

namespace fs = std::filesystem;
constexpr char variable[] = "WEBKIT_DISABLE_DMABUF_RENDERER";

TEST(DmabufSwitch, SetsTheEnginesSwitchOnceUnlessTheUserDid) {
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
    // find and rfind give the same position only when the word occurs once, so a second warning
    // from the second call would fail here.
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

}  // namespace
}  // namespace torvanel::platform::gtk
