// Date values from text and the check of format masks, through the core library's date and
// number masks. A failure is reported, when the caller asks for it, as message 612 (a mask
// the library refuses) or 613 (a text that does not match its mask), each with the
// library's own text of the error.
//
// Entry points: rtdate_from_text, rtdate_check_mask.
#include <cstring>
#include <string>

#include "core.h"
#include "db.h"
#include "run_model.h"

namespace {

// Reports message 612 or 613 with the database interface's text of the library's error.
void rtdate_error_callback(run_context *rc, int32_t number, const char *argument, int code)
{
    upi_logon_area area;
    upitla(&area);
    area.return_code = code > 0 ? code : -code;
    char text[256] = "";
    upigem(&area, text, sizeof text);
    if (argument)
        err_set_message_arg(rc, 0, argument, 1);
    err_report_message(rc, number, text);
}

// The mask a date text is read with when the caller gives none.
constexpr const char *kDefaultDateMask = "DD-MON-YY";

}  // namespace

int32_t rtdate_from_text(run_context *rc, const char *text, const char *mask, uint8_t *date, int32_t report)
{
    if (!text)
        text = "";
    if (core_text_compare_nocase(text, "&date") == 0)
        return 1;
    uint8_t compiled[CORE_DATE_MASK_SIZE];
    const uint8_t *use = nullptr;
    const std::string mask_text = mask && *mask ? mask : kDefaultDateMask;
    if (mask && *mask) {
        if (int code = core_date_mask_compile(mask, std::strlen(mask), compiled)) {
            if (report)
                rtdate_error_callback(rc, 612, nullptr, code);
            return 0;
        }
        use = compiled;
    }
    uint8_t value[8] = {};
    // Lengths go whole to the library: a longer text is read in full, never wrapped.
    if (int code = core_text_to_date(text, std::strlen(text), use, value)) {
        if (report)
            rtdate_error_callback(rc, 613, mask_text.c_str(), code);
        return 0;
    }
    if (date)
        std::memcpy(date, value, 8);
    return 1;
}

int32_t rtdate_check_mask(run_context *rc, const char *mask, int32_t type)
{
    if (!mask)
        mask = "";
    int code = 0;
    if (type == 1) {
        uint8_t compiled[CORE_DATE_MASK_SIZE];
        code = core_date_mask_compile(mask, std::strlen(mask), compiled);
    } else if (type == 2) {
        core_number_mask compiled;
        code = core_number_mask_compile(mask, std::strlen(mask), &compiled);
    } else {
        return 0;
    }
    if (code) {
        rtdate_error_callback(rc, 612, nullptr, code);
        return 0;
    }
    return 1;
}
