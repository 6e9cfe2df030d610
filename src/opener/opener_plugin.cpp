#include "opener/opener_plugin.h"

#include "embedded/opener_scripts.h"

namespace torvanel::opener {
namespace {

class OpenerPlugin final : public bridge::Plugin {
public:
    std::string_view name() const override { return "opener"; }
    std::string page_script() const override { return std::string(scripts::opener); }
};

}  // namespace

std::unique_ptr<bridge::Plugin> make_opener_plugin() { return std::make_unique<OpenerPlugin>(); }

}  // namespace torvanel::opener
