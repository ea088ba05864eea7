// Typed values as users give them (a parameter on the command line or in a form): character
// values as they stand, dates through the date conversion, numbers through their mask or
// the number conversion, and a maskless number no longer than its width.
#include <cstring>
#include <ctime>
#include <string>

#include "core.h"
#include "numdate.h"
#include "run_context.h"
#include "k25_messages.h"

namespace {

std::string trimmed(const char *text)
{
    std::string s = text ? text : "";
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

bool date_converts(const std::string &value, const char *mask)
{
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    uint8_t date[7];
    return numdate::evdfrc(date, value.c_str(), value.size(), mask, numdate::evd_english(), today.tm_year + 1900,
                           today.tm_mon + 1) == 0;
}

bool number_converts(run_context *rc, const std::string &value, const char *mask)
{
    if (mask) {
        char number[128];
        int32_t valid = 0;
        util_parse_formatted_value(rc, value.c_str(), mask, number, sizeof number, &valid);
        return valid != 0;
    }
    uint8_t number[CORE_NUMBER_SIZE];
    size_t length = 0, used = 0;
    return core_text_to_number(value.data(), value.size(), number, &length, &used) == 0 && used == value.size();
}

} // namespace

int32_t fe_value_type(run_context *rc, const char *type_name, int32_t type_code)
{
    if (!type_name)
        return type_code;
    return std::strcmp(type_name, msg_text(rc, K25_DATE_10404)) == 0     ? 2
           : std::strcmp(type_name, msg_text(rc, K25_NUMBER_10402)) == 0 ? 1
                                                                         : 0;
}

int32_t fe_parse_typed_value(run_context *rc, const char *text, const char *mask, const char *type_name,
                             int32_t type_code)
{
    const int32_t type = fe_value_type(rc, type_name, type_code);
    const std::string value = trimmed(text);
    const char *given = mask && *mask ? mask : nullptr;
    if (value.empty() || (type != 1 && type != 2))
        return 1;
    return type == 2 ? date_converts(value, given) : number_converts(rc, value, given);
}

int32_t fe_convert_param_value(run_context *rc, const char *text, const char *mask, const char *type_name,
                               int32_t type_code, uint32_t width)
{
    const int32_t valid = fe_parse_typed_value(rc, text, mask, type_name, type_code);
    if (rc->pending_flags & ERR_PENDING_SET) {
        if (!(rc->pending_flags & ERR_PENDING_SHOWN))
            err_report_pending(rc);
        return 0;
    }
    if (!valid)
        return 0;
    // A number without a mask must also fit the parameter's width; with one, the mask decides.
    const std::string value = trimmed(text);
    if (fe_value_type(rc, type_name, type_code) == 1 && !(mask && *mask) && width > 0 && value.size() > width)
        return 0;
    return 1;
}
