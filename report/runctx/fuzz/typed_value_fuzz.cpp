// Fuzz target: a parameter value as a user gives it, checked as a number or a date. The first
// byte picks the type (1 number, 2 date, else character) and the width; a zero byte, when
// there is one, ends an input mask that comes before the value.
#include <cstddef>
#include <cstdint>
#include <string>

#include "run_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static run_context *rc = run_context_create(1);
    if (!rc || size == 0 || size > 512)
        return 0;
    const int32_t type = data[0] % 3;
    const uint32_t width = data[0] / 3 % 16;
    const std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
    const size_t end = rest.find('\0');
    const std::string mask = end == std::string::npos ? "" : rest.substr(0, end);
    const std::string value = end == std::string::npos ? rest : rest.substr(end + 1);
    fe_convert_param_value(rc, value.c_str(), mask.empty() ? nullptr : mask.c_str(), nullptr, type, width);
    rc->pending_flags = 0;
    return 0;
}
