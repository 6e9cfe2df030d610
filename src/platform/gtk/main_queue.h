// Work handed to the main loop from any thread, run there in the order it was handed over.
#pragma once

#include <functional>

namespace torvanel::platform::gtk {

// Any thread. Runs |task| later on the default main context's thread, from the loop, after
// what was queued before; never inside the call, so callers are not re-entered.
void post_to_main(std::function<void()> task);

// Any thread. Runs |task| inside this call when called on the main thread with nothing queued
// (order is kept, and an answer skips a trip round the loop); otherwise as post_to_main does.
// Only for tasks that are safe to run within their caller: the answers to page calls.
void run_now_on_main_or_post(std::function<void()> task);

}  // namespace torvanel::platform::gtk
