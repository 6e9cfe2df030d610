/*
 * Checks when the DMA-BUF renderer is turned off, using a temporary folder in place of the file
 * system root. Tests add module folders below sys/module and pass that root with the user's
 * setting, where nullopt means none was made. The steps build on each other, so their order
 * matters.
 */
#include "platform/dmabuf_renderer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

namespace torvanel::platform {
namespace {

namespace fs = std::filesystem;

class DmabufRendererChoice : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = fs::temp_directory_path() /
                 ("torvanel-dmabuf-" + std::to_string(std::random_device{}()));
        // Exists but is empty, so the first check sees a readable system with no modules, unlike
        // the missing root tried last.
        fs::create_directories(m_root / "sys/module");
    }
    void TearDown() override { fs::remove_all(m_root); }

    // A module counts as loaded through its folder, so creating one is enough.
    void load_module(const std::string& name) {
        fs::create_directories(m_root / "sys/module" / name / "parameters");
    }

    fs::path m_root;
};

TEST_F(DmabufRendererChoice, OffOnlyWhereNvidiasDriverIsLoadedAndTheUserHasNotChosen) {
    EXPECT_EQ(choose_dmabuf_renderer(m_root, std::nullopt), DmabufRenderer::Keep);
    load_module("nouveau");
    load_module("i915");
    EXPECT_EQ(choose_dmabuf_renderer(m_root, std::nullopt), DmabufRenderer::Keep);
    // A file of that name is not a loaded module.
    std::ofstream(m_root / "sys/module/nvidia") << "";
    EXPECT_EQ(choose_dmabuf_renderer(m_root, std::nullopt), DmabufRenderer::Keep);
    // Must go first: load_module could not create a folder where a file of that name stands.
    fs::remove(m_root / "sys/module/nvidia");

    load_module("nvidia");
    EXPECT_EQ(choose_dmabuf_renderer(m_root, std::nullopt), DmabufRenderer::Disable);
    // The user's own setting wins, whatever it says.
    EXPECT_EQ(choose_dmabuf_renderer(m_root, "0"), DmabufRenderer::Keep);
    EXPECT_EQ(choose_dmabuf_renderer(m_root, ""), DmabufRenderer::Keep);
    EXPECT_EQ(choose_dmabuf_renderer(m_root, "1"), DmabufRenderer::Keep);
    // A root that cannot be read says nothing is loaded.
    EXPECT_EQ(choose_dmabuf_renderer(m_root / "missing", std::nullopt), DmabufRenderer::Keep);
}

}  // namespace
}  // namespace torvanel::platform
