// Fuzz target: the parameter list of a stored procedure, read from the first lines of its
// source as the server's catalogue gives them (text the store does not control).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "db/db_backend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192) return 0;
    std::string text(reinterpret_cast<const char *>(data), size);
    for (const ros::db::Parameter &p : ros::db::parse_parameters(text)) {
        // Every parameter is a piece of the text between its parentheses.
        if (p.name.size() + p.mode.size() + p.type.size() > size) std::abort();
        if (p.selector != ros::db::selector_of(p.type)) std::abort();
    }
    return 0;
}
