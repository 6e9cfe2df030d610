#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <string>

#include "opener/external_opener.h"

namespace torvanel::opener {
namespace {

class ShellOpener final : public ExternalOpener {
public:
    Result<> open(const std::string& uri) override {
        auto length =
            MultiByteToWideChar(CP_UTF8, 0, uri.data(), static_cast<int>(uri.size()), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, uri.data(), static_cast<int>(uri.size()), wide.data(),
                            length);
        // The address alone, no verb and no parameters: the user's default handler for it.
        auto result = reinterpret_cast<INT_PTR>(
            ShellExecuteW(nullptr, nullptr, wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        if (result <= 32) {
            return make_error("failed to open " + uri + ": ShellExecuteW gave " +
                              std::to_string(result));
        }
        return {};
    }
};

}  // namespace

std::shared_ptr<ExternalOpener> make_system_opener() {
    return std::make_shared<ShellOpener>();
}

}  // namespace torvanel::opener
