#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "opener/external_opener.h"

extern char** environ;

namespace torvanel::opener {
namespace {

class XdgOpener final : public ExternalOpener {
public:
    Result<> open(const std::string& uri) override {
        // One argv element, no shell: the address can never be read as a command. A parsed
        // URL starts with its scheme, so it cannot be taken for an option either.
        std::string program = "xdg-open";
        std::string argument = uri;
        char* argv[] = {program.data(), argument.data(), nullptr};
        pid_t child = 0;
        int failed = posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ);
        if (failed != 0) {
            return make_error("failed to run xdg-open: " + std::string(std::strerror(failed)));
        }
        // The handler may outlive the call by far; only its exit status is collected here.
        std::thread([child] {
            int status = 0;
            while (waitpid(child, &status, 0) == -1 && errno == EINTR) {
            }
        }).detach();
        return {};
    }
};

}  // namespace

std::shared_ptr<ExternalOpener> make_xdg_opener() {
    return std::make_shared<XdgOpener>();
}

std::shared_ptr<ExternalOpener> make_system_opener() {
    return make_xdg_opener();
}

}  // namespace torvanel::opener
