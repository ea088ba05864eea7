// Feeds command-file text to its reader; what it reads must come back the same after being
// written out again as lines of the file.
#include <cstdint>
#include <string>
#include <vector>

#include "server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> args;
    if (srv_parse_command_text(text, &args) != 0)
        return 0;
    srv_submission again;
    std::string rewritten;
    for (const auto &arg : args) {
        size_t eq = arg.find('=');
        if (eq == std::string::npos)
            __builtin_trap();
        again.user_params.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
    }
    std::string full = rsvc_command_text(again);
    std::vector<std::string> back;
    if (srv_parse_command_text(full, &back) != 0)
        __builtin_trap();
    if (back.size() < args.size() || !std::equal(args.begin(), args.end(), back.end() - args.size()))
        __builtin_trap();
    return 0;
}
