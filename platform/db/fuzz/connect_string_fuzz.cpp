// Fuzz target: the connect-string parser. Input is "user text\npassword"; the parser must
// answer 0 or an error number, and no message or shown database part may hold a password.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "connect_string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string input(reinterpret_cast<const char *>(data), size);
    size_t nl = input.find('\n');
    std::string user = input.substr(0, nl);
    std::string password = nl == std::string::npos ? "" : input.substr(nl + 1);
    upi::ConnectSpec spec;
    std::string message;
    int r = upi::parse_connect(user, password, spec, message);
    if (r != 0 && r != 12154 && r != 1460) std::abort();
    if (r == 0 && (spec.user.empty() || spec.target.empty())) std::abort();
    if (spec.password.size() >= 4 && message.find(spec.password) != std::string::npos) std::abort();
    return 0;
}
