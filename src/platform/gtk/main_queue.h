// Work handed to the main loop from any thread, run there in the order it was handed over.
#pragma once

#include <functional>

namespace torvanel::platform::gtk {

// Any thread. Runs |task| on the default main context's thread: at once when called there
// with nothing queued, otherwise from the loop after what was queued before.
void post_to_main(std::function<void()> task);

}  // namespace torvanel::platform::gtk
