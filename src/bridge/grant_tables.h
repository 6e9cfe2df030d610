// The compiled-in access grant: which pages may call which commands.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace torvanel::bridge {

// One grant entry: the pages, windows and web views it is for.
struct GrantEntry {
    // Local: the application's own pages. Remote: pages whose URL matches one of the patterns.
    bool local = false;
    std::vector<std::string> remote_url_patterns;
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
};

struct GrantTables {
    // Keyed by command key: "plugin:<name>|<command>" or a bare command name.
    std::map<std::string, std::vector<GrantEntry>> allowed;
    std::map<std::string, std::vector<GrantEntry>> denied;
    // Whether the application declares permissions for its own (bare) commands.
    bool app_manifest = false;
};

}  // namespace torvanel::bridge
