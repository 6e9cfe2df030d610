// Process entry and the run routine: guards, invoke key, invoke script, plug-ins,
// configuration, build, then the event loop.
#pragma once

#include <string>
#include <vector>

namespace torvanel {

// Runs start-up on the calling (main) thread; gives 0 if the event loop ever hands back.
int process_entry(std::vector<std::string> arguments);

}  // namespace torvanel
