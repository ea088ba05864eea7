// Fuzz target: the attribute parser of ODBC connection texts (the DSN-less "ODBC:KEY=value;"
// form) and the password blanking that stands on it. Every attribute must lie inside the
// text, and once the passwords of "user@ODBC:text" are blanked, every PWD or PASSWORD value
// that the parser then finds holds blanks only: no password survives into a shown text.
#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "connect_string.h"
#include "db.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 2048) return 0;
    const std::string text(reinterpret_cast<const char *>(data), size);
    for (const upi::OdbcAttribute &a : upi::odbc_attributes(text))
        if (a.value_begin > a.value_end || a.value_end > text.size() || a.value.size() > a.value_end - a.value_begin)
            std::abort();

    std::string connect = "scott@ODBC:" + text;
    if (connect.find('\0') != std::string::npos) return 0;
    upi_blank_passwords(connect.data());
    const std::string blanked = connect.substr(11);
    for (const upi::OdbcAttribute &a : upi::odbc_attributes(blanked)) {
        if (strcasecmp(a.key.c_str(), "PWD") != 0 && strcasecmp(a.key.c_str(), "PASSWORD") != 0) continue;
        if (a.value.find_first_not_of(' ') != std::string::npos) std::abort();
    }
    return 0;
}
