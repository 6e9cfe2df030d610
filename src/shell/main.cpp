/*
 * Copies the C argument array into owned strings and returns process_entry's result.
 */
#include <string>
#include <vector>

#include "shell/startup.h"

int main(int argc, char** argv) {
    return torvanel::process_entry(std::vector<std::string>(argv, argv + argc));
}
