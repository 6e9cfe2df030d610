/*
 * Writes a notice to stderr and ends the process with status 0, so it never returns.
 */
#include <cstdio>
#include <cstdlib>

#include "shell/application.h"

namespace torvanel {

void run_application(std::unique_ptr<Application>) {
    std::fputs("torvanel-desktop: no window backend is present yet; the application was built "
               "and nothing more runs\n",
               stderr);
    std::fflush(stdout);
    std::exit(0);
}

}  // namespace torvanel
