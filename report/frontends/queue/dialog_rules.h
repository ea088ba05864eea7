// What the queue manager's dialogs and its preferences sheet check and hand back, apart from
// their windows: the schedule dialog's loading and acceptance, the server status dialog's
// engine counts, the queue and past-jobs pages' checks and what the sheet changes when it ends
// with OK. A check that fails names the message that keeps the dialog open.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "queue_core.h"

// A refused entry: the message and, for the range message, its bounds; number 0 when accepted.
struct dialog_refusal {
    uint32_t number = 0;
    int32_t low = 0, high = 0;
    explicit operator bool() const { return number != 0; }
};
// The range message of a number field ("a whole number from LOW to HIGH").
constexpr uint32_t kRangeMessage = 61715;
dialog_refusal RangeCheck(int64_t value, int32_t low, int32_t high);
std::string RefusalText(const dialog_refusal &refusal);

// ---- the schedule dialog (165) --------------------------------------------------------------

// The controls' side of the dialog: the two radio groups, the repeat count's edit, the unit's
// index (0 minute .. 4 month) and the date and time the two edit controls show.
struct CScheduleDlg {
    schedule_values values;   // the members: start, run-now flag, count and unit code
    bool start_now = true, once = true;
    int64_t count_edit = 1;
    int unit_index = 0;
    int hour = 0, minute = 0, day = 1, month = 1, year = 2000;

    // The controls from the members; `now` stands in for the start while starting now.
    void Load(std::time_t now);
    // OK: the members from the controls, or what refuses them (59442: the start has passed,
    // measured against `now`; the range message for a count outside 1 to 999).
    dialog_refusal Accept(std::time_t now);
};

// ---- the server status dialog (135) ---------------------------------------------------------

// The up-down controls of the minimum (1008) and maximum (1010) engines stay in order: the one
// that did not move follows the one that moved past it (positions as 16-bit unsigned numbers).
void CoupleEngineCounts(bool minimum_moved, uint16_t *minimum, uint16_t *maximum);
// OK: the third value 1 to 1,000, the cache 1 to 10,000, the maximum 1 to M, the minimum 0 to
// M (range message), then 59414 when the maximum is below the minimum.
dialog_refusal AcceptServerLoad(int64_t minimum, int64_t maximum, int64_t third, int64_t cache, uint32_t most);

// ---- the preferences sheet (32841) ----------------------------------------------------------

struct queue_preferences {
    int startup_mode = 0;          // "Initial Queue": 0 ask, 1 the last queue, 2 the named one
    std::string initial_name;      // "Initial Queue Name"
    int64_t polling_interval = 15; // seconds, 1 to 10,000
    int past_mode = 0;             // "Past Jobs": 0 all, 1 by days, 2 by count
    int64_t past_days = 10, past_count = 100;
    bool warn_current = true, warn_scheduled = true;
};
// OK of the sheet: the queue page (59416 for the named mode without a name, the interval's
// range), then the past-jobs page (days and count 1 to 1,000 whatever the mode).
dialog_refusal AcceptPreferences(const queue_preferences &chosen);
// Whether the polling timer is to be restarted: only a changed interval restarts it.
bool PollingIntervalChanged(const queue_preferences &before, const queue_preferences &after);
