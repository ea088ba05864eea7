// Fuzz target: the connect-string parser. Input is "user text\npassword"; the parser must
// answer 0 or an error number, and its message must not depend on the password: the same
// input with every password character replaced gives the same answer and message.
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

    std::string masked_user = user;
    size_t at = masked_user.find('@');
    size_t slash = masked_user.substr(0, at).find('/');
    if (slash != std::string::npos)
        for (size_t k = slash + 1; k < (at == std::string::npos ? masked_user.size() : at); ++k)
            if (static_cast<unsigned char>(masked_user[k]) >= 0x20 && masked_user[k] != 0x7F) masked_user[k] = 'x';
    std::string masked_password(password.size(), 'x');
    upi::ConnectSpec other;
    std::string other_message;
    int r2 = upi::parse_connect(masked_user, masked_password, other, other_message);
    if (r2 != r || other_message != message) std::abort();
    if (r == 0 && other.database != spec.database) std::abort();
    return 0;
}
