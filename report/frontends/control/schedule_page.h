// The Scheduling Options page of the report control: the JobSchedule text read into a start
// and a repetition, and written again from what the page shows.
#pragma once

#include <cstdint>
#include <string>

#include "locale_edits.h"
#include "property_pages.h"

struct schedule_moment {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

class CRunnerScdPropPage {
public:
    bool start_immediately = true;
    schedule_moment start;
    int repeat_count = 0;
    int repeat_unit = -1;   // -1 none, 0 minutes .. 4 months
    bool changed = false;
    std::string schedule_text;
    page_help_info help;   // what the frame shows of the page's help

    // The text into the start and repeat members; false (members unchanged) for a text that
    // cannot be read. An empty text is an immediate start without repetition.
    bool ParseSchedule();
    // The members into the text; `now` stands for an immediate start.
    std::string FormatSchedule(const schedule_moment &now) const;

    // What the page shows after loading the property: the count field and the unit index.
    void Load(const std::string &job_schedule, int *count_field, int *unit_index);
    // The page's apply with what its controls hold: 0 and the text to write in *written (empty
    // *written and 0 when nothing changed), 4556 for a start already past, or the framework's
    // range failure (1) for a count outside 1 to 999.
    int Apply(bool immediately_checked, bool repeat_checked, int count_field, int unit_index,
              const CLocaleTimeEdit &time, const CLocaleDateEdit &date, const schedule_moment &now,
              std::string *written);
};

// The present local time.
schedule_moment schedule_now();
