// Checks of the texts that users type or pass: required values, choices among message
// words, whole numbers, measures and typed values, each reporting its own message; and the
// message line a run shows and appends to its log file; the run's alerts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "dialog_items.h"
#include "esv.h"
#include "kolvane.h"
#include "numdate.h"
#include "runctl.h"
#include "k25_messages.h"

namespace {

std::string trimmed(const char *text)
{
    std::string s = text ? text : "";
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

void report_with_text(run_context *rc, int32_t message, const char *text)
{
    if (!message)
        return;
    err_set_message_arg(rc, 0, text ? text : "", 1);
    err_report_message(rc, message, nullptr);
}

} // namespace

int32_t fe_require_text(run_context *rc, char *text, int32_t message)
{
    if (text && util_trim_blanks(rc, text))
        return 1;
    report_with_text(rc, message, "");
    return 0;
}

int32_t fe_match_message_choice(run_context *rc, char *text, const int32_t *numbers, const char *const *texts,
                                int32_t count, int32_t exact, int32_t message)
{
    if (!text)
        return -1;
    util_trim_blanks(rc, text);
    const size_t n = std::strlen(text);
    for (int32_t i = 0; i < count; ++i) {
        const std::string word = numbers ? msg_text(rc, numbers[i]) : (texts[i] ? texts[i] : "");
        if (word.size() != n)
            continue;
        const bool equal = exact ? std::memcmp(word.data(), text, n) == 0
                                 : esv_bytes_compare_nocase(word.data(), text, n, rc->ca->langp, &rc->ca->global) == 0;
        if (equal) {
            // Same length, so the word's spelling fits over the text.
            std::memcpy(text, word.data(), n);
            return i;
        }
    }
    report_with_text(rc, message, text);
    return -1;
}

int32_t fe_parse_decimal_value(run_context *rc, const char *text, int32_t *out, int32_t decimals)
{
    *out = 0;
    if (!text)
        return 1;
    std::vector<char> copy(text, text + std::strlen(text) + 1);
    if (int32_t code = util_parse_number_text(rc, copy.data(), out, decimals)) {
        err_report_message(rc, code, nullptr);
        return 0;
    }
    return 1;
}

int32_t fe_parse_ushort(run_context *rc, const char *text, uint16_t *out)
{
    int32_t value = 0;
    if (!fe_parse_decimal_value(rc, text, &value, 0))
        return 0;
    if (value < 0 || value > 65535) {
        err_report_message(rc, K25_NUMBER_IS_TOO_LARGE, nullptr);
        return 0;
    }
    *out = static_cast<uint16_t>(value);
    return 1;
}

int32_t fe_parse_ushort_in_range(run_context *rc, const char *text, uint16_t *out, uint16_t minimum, uint16_t maximum)
{
    uint16_t value = 0;
    if (!fe_parse_ushort(rc, text, &value))
        return 0;
    if (value < minimum || value > maximum) {
        err_report_630_with_two_numbers(rc, minimum, maximum);
        return 0;
    }
    *out = value;
    return 1;
}

int32_t fe_parse_measure_in_range(run_context *rc, const char *text, int32_t *out, int32_t decimals,
                                  int32_t minimum, int32_t maximum)
{
    int32_t value = 0;
    if (!fe_parse_decimal_value(rc, text, &value, decimals))
        return 0;
    int64_t scaled = value;
    for (int32_t d = decimals; d < 4; ++d)
        scaled *= 10;
    if (scaled < minimum || scaled > maximum) {
        char low[32], high[32];
        util_format_fixed_decimal(low, static_cast<uint32_t>(minimum), 4);
        util_format_fixed_decimal(high, static_cast<uint32_t>(maximum), 4);
        err_set_message_arg(rc, 0, low, 1);
        err_set_message_arg(rc, 1, high, 1);
        err_report_message(rc, K25_VALUE_MUST_LIE_BETWEEN_AND, nullptr);
        return 0;
    }
    *out = static_cast<int32_t>(scaled);
    return 1;
}

int32_t fe_parse_value_with_mask(run_context *rc, const char *text, const char *type_name, int32_t type_code,
                                 const char *mask)
{
    const int32_t type = fe_value_type(rc, type_name, type_code);
    const std::string value = trimmed(text);
    if (value.empty() || (type != 1 && type != 2))
        return 1;
    const char *given = mask && *mask ? mask : nullptr;
    if (type == 2) {
        const std::time_t now = std::time(nullptr);
        std::tm today{};
        localtime_r(&now, &today);
        uint8_t date[7];
        return numdate::evdfrc(date, value.c_str(), value.size(), given, numdate::evd_english(),
                               today.tm_year + 1900, today.tm_mon + 1) == 0;
    }
    if (!given) {
        char *end = nullptr;
        std::strtod(value.c_str(), &end);
        return end && *end == '\0' && end != value.c_str();
    }
    char number[128];
    int32_t valid = 0;
    util_parse_formatted_value(rc, value.c_str(), given, number, sizeof number, &valid);
    return valid != 0;
}

void run_log_message_line(run_context *rc, const char *text)
{
    run_append_log_file(rc, text);
}

namespace {

// Whether the runtime's help system has help for a message: never for the alert texts of
// its own buttons and questions, and none without a help system.
bool message_has_help(run_context *rc, int32_t message)
{
    if (message <= 0 || !rc->dialogs || !rc->dialogs->message_help || !rc->dialogs->load_resource_window)
        return false;
    return !((message >= 20085 && message <= 20090) || (message >= 20100 && message <= 20127) ||
             (message >= 20130 && message <= 20134) || message == 20137);
}

}  // namespace

int32_t fe_alert_toolkit(run_context *rc, int32_t kind, const char *text, int32_t button1, int32_t button2,
                         int32_t button3, int32_t default_button)
{
    auto *tk = static_cast<ut_context *>(rc->store_context);
    const int32_t numbers[3] = {button1, button2, button3};
    std::string labels[3];
    ui_alert_attrs a{};
    a.mask = UIALA_ICON | UIALA_BUTTONS | UIALA_DEFAULTBUTTON | UIALA_YESLABEL | UIALA_NOLABEL | UIALA_CANCELLABEL |
             UIALA_MESSAGE | UIALA_TITLE;
    a.icon = kind >= 1 && kind <= 3 ? kind : 3;
    for (int i = 0; i < 3; ++i)
        if (numbers[i]) {
            a.buttons |= 1 << i;
            labels[i] = std::string(msg_text(rc, numbers[i])).substr(0, 32);
        }
    ui_string *slots[3] = {&a.yes_label, &a.no_label, &a.cancel_label};
    for (int i = 0; i < 3; ++i) *slots[i] = ui_string{labels[i].data(), -1, 0};
    a.default_button = default_button;
    std::string title = msg_text(rc, K25_TARVEX_10000), message = text ? text : "";
    a.message = ui_string{message.data(), -1, 0};
    a.title = ui_string{title.data(), -1, 0};
    ui_alert *alert = tk ? uialc(tk, &a) : nullptr;
    if (!alert) return default_button;
    int32_t answer = default_button;
    if (uialru(tk, alert, &answer) != 0) answer = default_button;
    uiald(tk, alert);
    return answer;
}

int32_t fe_alert(run_context *rc, int32_t kind, int32_t message, const char *text, int32_t button1,
                 int32_t button2, int32_t button3, int32_t default_button, int32_t count,
                 const char *const *arguments)
{
    std::string shown = text ? text : "";
    if (message) {
        for (int32_t i = 0; i < count && i < 10; ++i) err_set_message_arg(rc, i, arguments[i], 1);
        char formatted[513];
        int32_t size = sizeof formatted;
        err_format_message(rc, message, nullptr, 0, formatted, &size);
        shown = formatted;
    }
    if (kind != 1) {
        const int32_t type = rc->program_type;
        const bool traced = type == 1 || type == 2 || type == 5 || type == 6 || type == 7;
        if (traced && rc->options && (trc_options(rc) & TRC_OPT_ERR)) trc_write_message(rc, 32012, shown.c_str());
        caxerclear(rc->ca);
    }
    // The runtime's windows (or a test's script) answer when the run has them; the help
    // window of the runtime is theirs too.
    if (rc->dialogs && rc->dialogs->alert) {
        const int32_t buttons[3] = {button1, button2, button3};
        return rc->dialogs->alert(rc, kind, shown.c_str(), buttons, default_button);
    }
    // A message the help system can explain gets the runtime's own window with its help
    // button; any other alert the toolkit's.
    int32_t helped = message;
    if (!message) {
        std::string prefix = msg_text(rc, K25_REPORT_ERROR);
        const size_t field = prefix.find("%d");
        if (field != std::string::npos)
            prefix.replace(field, 2, "0");
        prefix = prefix.substr(0, prefix.find('0'));
        if (text && !prefix.empty() && std::strncmp(text, prefix.c_str(), prefix.size()) == 0)
            helped = std::atoi(text + prefix.size());
    }
    if (uiapqp() != 5 && message_has_help(rc, helped)) {
        int32_t result = 0;
        alert_window_run(rc, kind, message, shown.c_str(), button1, button2, button3, default_button, &result);
        return result;
    }
    return fe_alert_toolkit(rc, kind, shown.c_str(), button1, button2, button3, default_button);
}
