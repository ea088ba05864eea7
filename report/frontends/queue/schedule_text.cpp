// The schedule text a reschedule sends to the report server, written from the schedule
// dialog's values: lower-case English words, plain decimal numbers, "_", ":" and ",".
#include <string>

#include "queue_core.h"

std::string ScheduleText(const schedule_values &values)
{
    static const char *const units[] = {"minute", "hour", "day", "week", "month"};
    static const char *const months[] = {"january", "february", "march",     "april",   "may",      "june",
                                         "july",    "august",   "september", "october", "november", "december"};
    std::string text;
    if (values.repeat_unit >= 1 && values.repeat_unit <= 5)
        text += "every_" + std::to_string(values.repeat_count) + "_" + units[values.repeat_unit - 1] + "_from_";
    else if (values.repeat_unit != 0)
        return std::string();   // a unit the dialog does not offer: nothing the server could read
    if (values.start_now)
        return text + "now";
    if (values.month < 1 || values.month > 12)
        return std::string();
    return text + std::to_string(values.hour) + ":" + std::to_string(values.minute) + "_" + months[values.month - 1] +
           "_" + std::to_string(values.day) + "," + std::to_string(values.year);
}
