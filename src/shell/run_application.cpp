#include <memory>

#include "platform/platform.h"
#include "shell/application.h"
#include "shell/event_loop.h"

namespace torvanel {

void run_application(std::unique_ptr<Application> application) {
    auto platform = platform::create_platform();
    int code = 0;
    {
        EventLoop loop(*application, *platform);
        code = loop.run();
    }
    // The engine's helper processes save the profile when the platform lets go of it.
    platform.reset();
    exit_process(code);
}

}  // namespace torvanel
