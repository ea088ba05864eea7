// The Scheduling Options page's reader of JobSchedule texts: any text is read or refused, and a
// text read is written again into one the page reads back to the same start and repetition.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "schedule_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CRunnerScdPropPage page;
    page.schedule_text.assign(reinterpret_cast<const char *>(data), size);
    if (!page.ParseSchedule() || page.start_immediately)
        return 0;
    CRunnerScdPropPage again;
    again.schedule_text = page.FormatSchedule(schedule_moment{2030, 1, 1, 0, 0, 0});
    if (!again.ParseSchedule() || again.start.year != page.start.year || again.start.month != page.start.month ||
        again.start.day != page.start.day || again.start.hour != page.start.hour ||
        again.start.minute != page.start.minute || again.repeat_unit != page.repeat_unit ||
        again.repeat_count != page.repeat_count)
        std::abort();
    return 0;
}
