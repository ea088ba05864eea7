// The JobSchedule text of the Scheduling Options page: read with the words of the control's
// string table, and written with the same words, so that the page reads back what it wrote in
// any language the table is in.
#include <cctype>
#include <cstdio>
#include <ctime>
#include <string>
#include <tuple>

#include "ivelmont.h"
#include "schedule_page.h"

namespace {

const int kMonthStrings[12] = {633, 635, 636, 638, 640, 642, 644, 646, 648, 650, 651, 654};

std::string text_of(int32_t id)
{
    std::string text;
    ctl_load_string(id, &text);
    return text;
}

std::string lower(std::string text)
{
    for (char &c : text)
        c = char(std::tolower(uint8_t(c)));
    return text;
}

// The start as the page writes it: "09:05 March05,2001".
std::string start_text(const schedule_moment &m)
{
    std::string month = m.month >= 1 && m.month <= 12 ? text_of(kMonthStrings[m.month - 1]) : std::string();
    if (!month.empty())
        month[0] = char(std::toupper(uint8_t(month[0])));
    char out[96];
    std::snprintf(out, sizeof out, "%02d:%02d %s%02d,%04d", m.hour, m.minute, month.c_str(), m.day, m.year);
    return out;
}

}  // namespace

schedule_moment schedule_now()
{
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return schedule_moment{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

bool CRunnerScdPropPage::ParseSchedule()
{
    if (schedule_text.empty()) {
        start_immediately = true;
        start = schedule_moment{};
        repeat_count = 0;
        repeat_unit = -1;
        return true;
    }
    const std::string text = lower(schedule_text);
    const std::string from = lower(text_of(668)), every = lower(text_of(667));
    std::string start_part = text;
    int count = 0, unit = -1;
    if (const size_t at = from.empty() ? std::string::npos : text.find(from); at != std::string::npos) {
        const std::string head = text.substr(0, at);
        const std::string pattern = every + " %hu %20[^0123456789] ";
        unsigned short n = 0;
        char unit_text[21] = {};
        if (every.empty() || std::sscanf(head.c_str(), pattern.c_str(), &n, unit_text) != 2 || n < 1 || n > 999)
            return false;
        for (int u = 0; u < 5 && unit < 0; ++u)
            if (std::string(unit_text).find(lower(text_of(658 + u))) != std::string::npos)
                unit = u;
        if (unit < 0)
            return false;
        count = n;
        start_part = text.substr(at + from.size());
    }
    unsigned short hour = 0, minute = 0, day = 0, year = 0;
    char month_text[21] = {};
    if (std::sscanf(start_part.c_str(), "%hu:%hu %20[^0123456789]%hu,%hu", &hour, &minute, month_text, &day, &year) != 5)
        return false;
    if (year < 1965 || day > 31 || hour > 23 || minute > 59)
        return false;
    int month = 0;
    for (int m = 0; m < 12 && !month; ++m)
        if (std::string(month_text).find(lower(text_of(kMonthStrings[m]))) != std::string::npos)
            month = m + 1;
    if (!month)
        return false;
    start = schedule_moment{year, month, day, hour, minute, 0};
    start_immediately = false;
    repeat_count = count;
    repeat_unit = unit;
    return true;
}

std::string CRunnerScdPropPage::FormatSchedule(const schedule_moment &now) const
{
    std::string text;
    if (repeat_unit >= 0 && repeat_unit <= 4)
        text = text_of(667) + " " + std::to_string(repeat_count < 1 ? 1 : repeat_count) + " " +
               text_of(658 + repeat_unit) + " " + text_of(668) + " ";
    if (start_immediately && text.empty())
        return text;
    return text + start_text(start_immediately ? now : start);
}

void CRunnerScdPropPage::Load(const std::string &job_schedule, int *count_field, int *unit_index)
{
    SetPageHelpInfo(&help, 89, 41021);
    schedule_text = job_schedule;
    ParseSchedule();
    *count_field = repeat_unit < 0 ? 1 : repeat_count;
    *unit_index = repeat_unit < 0 ? 1 : repeat_unit;
}

int CRunnerScdPropPage::Apply(bool immediately_checked, bool repeat_checked, int count_field, int unit_index,
                              const CLocaleTimeEdit &time, const CLocaleDateEdit &date, const schedule_moment &now,
                              std::string *written)
{
    written->clear();
    if (count_field < 1 || count_field > 999)
        return 1;
    if (!changed && !time.IsModified() && !date.IsModified())
        return 0;
    changed = true;
    start_immediately = immediately_checked;
    if (!start_immediately) {
        schedule_moment s;
        time.GetTime(&s.hour, &s.minute);
        date.GetDate(&s.day, &s.month, &s.year);
        // the start's seconds are 0: the present minute is past once its first second is
        if (std::tie(s.year, s.month, s.day, s.hour, s.minute, s.second) <
            std::tie(now.year, now.month, now.day, now.hour, now.minute, now.second))
            return 4556;
        start = s;
    }
    repeat_count = repeat_checked ? count_field : 0;
    repeat_unit = repeat_checked ? unit_index : -1;
    schedule_text = FormatSchedule(now);
    *written = schedule_text;
    return 0;
}
