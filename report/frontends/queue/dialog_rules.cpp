// The checks of the queue manager's dialogs and preferences sheet (dialog_rules.h): each
// returns the message that keeps its dialog open, or nothing once the values are taken.
#include "dialog_rules.h"

#include <cstdio>

// Tests what was entered in a dialog and answers with a dialog_refusal, whose number 0 reads as
// false, so a caller can test it and pass it on in one step. Range failures carry their bounds,
// which RefusalText later writes into the message, while the other refusals carry a number alone.
// Load and Accept are two directions of one conversion between the schedule's stored values and
// its controls, so a change to the coding of units or dates has to be made in both.
dialog_refusal RangeCheck(int64_t value, int32_t low, int32_t high)
{
    dialog_refusal r;
    if (value < low || value > high)
        r = dialog_refusal{kRangeMessage, low, high};
    return r;
}

// A marker is replaced only where the text has it, so a message without %1 or %2 comes back whole.
std::string RefusalText(const dialog_refusal &refusal)
{
    std::string text = QueueText(refusal.number);
    if (refusal.number == kRangeMessage) {
        // Room for the longest 32-bit number, 11 characters with its sign, and the closing zero.
        char number[16];
        std::snprintf(number, sizeof number, "%d", refusal.low);
        if (size_t at = text.find("%1"); at != std::string::npos)
            text.replace(at, 2, number);
        std::snprintf(number, sizeof number, "%d", refusal.high);
        if (size_t at = text.find("%2"); at != std::string::npos)
            text.replace(at, 2, number);
    }
    return text;
}

void CScheduleDlg::Load(std::time_t now)
{
    if (values.repeat_unit == 0) {
        count_edit = 1;
        unit_index = 0;
    } else {
        count_edit = values.repeat_count;
        // Stored units run one above the index: unit 3 gives index 2. Unit 1 and codes above 5
        // both give index 0.
        unit_index = values.repeat_unit >= 2 && values.repeat_unit <= 5 ? values.repeat_unit - 1 : 0;
    }
    start_now = values.start_now;
    once = values.repeat_unit == 0;
    if (values.start_now) {
        std::tm tm{};
        localtime_r(&now, &tm);
        hour = tm.tm_hour, minute = tm.tm_min;
        day = tm.tm_mday, month = tm.tm_mon + 1, year = tm.tm_year + 1900;
    } else {
        hour = values.hour, minute = values.minute;
        day = values.day, month = values.month, year = values.year;
    }
}

dialog_refusal CScheduleDlg::Accept(std::time_t now)
{
    // Checked even when the job is to run once, although the count is not stored then.
    if (dialog_refusal r = RangeCheck(count_edit, 1, 999))
        return r;
    values.start_now = start_now;
    if (!start_now) {
        std::tm tm{};
        tm.tm_year = year - 1900, tm.tm_mon = month - 1, tm.tm_mday = day;
        tm.tm_hour = hour, tm.tm_min = minute, tm.tm_sec = 0;
        tm.tm_isdst = -1;   // summer time as the platform has it for that day
        // Seconds are zero and the comparison is strict: at 10:30:20 a start of 10:30 is refused,
        // at exactly 10:30:00 it is taken.
        if (std::mktime(&tm) < now)
            return dialog_refusal{59442, 0, 0};
        values.hour = int16_t(hour), values.minute = int16_t(minute);
        values.day = int16_t(day), values.month = int16_t(month), values.year = int16_t(year);
    }
    if (once) {
        // Unit 0 alone marks a single run; repeat_count keeps its earlier value.
        values.repeat_unit = 0;
    } else {
        values.repeat_count = int32_t(count_edit);
        values.repeat_unit = unit_index + 1;
    }
    return {};
}

// With minimum 5 and maximum 3, the maximum rises to 5 if the minimum moved, otherwise the minimum
// falls to 3.
void CoupleEngineCounts(bool minimum_moved, uint16_t *minimum, uint16_t *maximum)
{
    if (minimum_moved && *minimum > *maximum)
        *maximum = *minimum;
    else if (!minimum_moved && *maximum < *minimum)
        *minimum = *maximum;
}

dialog_refusal AcceptServerLoad(int64_t minimum, int64_t maximum, int64_t third, int64_t cache, uint32_t most)
{
    if (dialog_refusal r = RangeCheck(third, 1, 1000))
        return r;
    if (dialog_refusal r = RangeCheck(cache, 1, 10000))
        return r;
    if (dialog_refusal r = RangeCheck(maximum, 1, int32_t(most)))
        return r;
    if (dialog_refusal r = RangeCheck(minimum, 0, int32_t(most)))
        return r;
    // Both counts can be in range and still cross: with most at 8, a minimum of 6 and a maximum of
    // 4 get this far.
    if (maximum < minimum)
        return dialog_refusal{59414, 0, 0};
    return {};
}

dialog_refusal AcceptPreferences(const queue_preferences &chosen)
{
    if (chosen.startup_mode == 2 && chosen.initial_name.empty())
        return dialog_refusal{59416, 0, 0};
    if (dialog_refusal r = RangeCheck(chosen.polling_interval, 1, 10000))
        return r;
    if (dialog_refusal r = RangeCheck(chosen.past_days, 1, 1000))
        return r;
    return RangeCheck(chosen.past_count, 1, 1000);
}

bool PollingIntervalChanged(const queue_preferences &before, const queue_preferences &after)
{
    return before.polling_interval != after.polling_interval;
}
