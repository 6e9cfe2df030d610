/*
 * Checks that a navigation is put to the plug-ins in list order and that the first refusal settles
 * it. The fake plug-ins share one log, which shows who was asked as well as the answer.
 */
#include "shell/web_view_routing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace torvanel {
namespace {

class Gate final : public bridge::Plugin {
public:
    Gate(std::string name, bool allow, std::vector<std::string>& asked)
        : m_name(std::move(name)), m_allow(allow), m_asked(asked) {}
    std::string_view name() const override { return m_name; }
    bool allows_navigation(std::string_view url) override {
        // Logged before answering, so a refusal is recorded as well.
        m_asked.push_back(m_name + " " + std::string(url));
        return m_allow;
    }

private:
    std::string m_name;
    bool m_allow;
    std::vector<std::string>& m_asked;
};

TEST(NavigationAllowed, AsksPluginsInOrderUntilOneRefuses) {
    std::vector<std::string> asked;
    std::vector<std::unique_ptr<bridge::Plugin>> plugins;
    plugins.push_back(std::make_unique<Gate>("a", true, asked));
    plugins.push_back(std::make_unique<Gate>("b", false, asked));
    plugins.push_back(std::make_unique<Gate>("c", true, asked));
    EXPECT_FALSE(navigation_allowed(plugins, "https://x.test/"));
    // "c" is missing because "b" refused before its turn came.
    EXPECT_EQ(asked, (std::vector<std::string>{"a https://x.test/", "b https://x.test/"}));

    // With "b" gone the remaining two agree; an empty list has nobody to refuse, so it allows too.
    plugins.erase(plugins.begin() + 1);
    EXPECT_TRUE(navigation_allowed(plugins, "https://y.test/"));
    EXPECT_TRUE(navigation_allowed({}, "https://z.test/"));
}

}  // namespace
}  // namespace torvanel
