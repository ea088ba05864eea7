// Fuzz target: the connect-string parser. Input is "user text\npassword"; the parser must
// answer 0 or an error number, and no message may hold the password.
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
    // The password may be shown only where the caller also typed it into the database part,
    // or where it happens to be part of the parser's own wording.
    size_t at = user.find('@');
    std::string database = at == std::string::npos ? "" : user.substr(at + 1);
    const std::string wording = "connect string longer than 1024 characters holds a control character names no user "
                                "no database (user/password@database) unknown database kind in \" (use sqlite:PATH, "
                                "a path ending .db, pg:CONNINFO or postgresql://) an empty database";
    if (spec.password.size() >= 4 && message.find(spec.password) != std::string::npos &&
        database.find(spec.password) == std::string::npos && wording.find(spec.password) == std::string::npos)
        std::abort();
    return 0;
}
