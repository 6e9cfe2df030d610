// The compiled-in access grant: which pages may call which commands.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace torvanel::bridge {

// The pages a grant entry is for.
struct GrantPages {
    // The application's own pages.
    bool local = false;
    // Remote pages whose URL matches one of these patterns; "*" stands for any run of characters.
    std::vector<std::string> remote_urls;
};

// One grant entry: the pages, windows and web views it is for. Labels are patterns as above.
struct GrantEntry {
    GrantPages pages;
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
};

struct GrantTables {
    // Keyed by command key: "plugin:<name>|<command>" or a bare command name.
    std::map<std::string, std::vector<GrantEntry>, std::less<>> allowed;
    std::map<std::string, std::vector<GrantEntry>, std::less<>> denied;
    // Whether the application declares permissions for its own (bare) commands.
    bool app_manifest = false;
};

}  // namespace torvanel::bridge
