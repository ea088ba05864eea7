// Job rows of the queue manager: their texts, made once from the listing entry's values, the
// comparator of each column and the sort that orders the document's rows as the list orders
// its items.
#include <strings.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>

#include "queue_core.h"
#include "win_locale.h"

namespace {

// Turns a queue entry's values into the texts and the order that a job list shows. The CQueueJob
// constructor makes the texts once, and ColumnText hands out pointers to them by column number.
// JobComparator maps the same numbers, 0 to 10, to comparison functions that read the raw values
// or the finished texts. SortRows then reorders the row pointers with such a function. The
// comparators apply the descending flag themselves, so a caller must not negate their result
// again.
const uint32_t kStateTexts[10] = {10029, 10026, 10020, 10021, 10022, 10023, 10024, 10025, 10028, 10027};
const uint32_t kStatusTexts[10] = {10033, 10032, 10038, 10039, 10037, 10034, 10035, 10040, 10041, 10036};

// Length of a repeat interval for comparison: 2 days (count 2, unit 3) give 172800. A month counts
// as 31 days, and a unit outside 1 to 5 gives 0. The count is widened first, since 1000 months
// already exceed a signed 32-bit value.
int64_t interval_seconds(int32_t count, int32_t unit)
{
    static const int64_t seconds[] = {0, 60, 3600, 86400, 604800, 2678400};
    return unit >= 1 && unit <= 5 ? int64_t(count) * seconds[unit] : 0;
}

int signed_by(int order, int descending)
{
    return descending ? -order : order;
}

}  // namespace

bool operator<(const queue_time &a, const queue_time &b)
{
    return std::tie(a.year, a.month, a.day, a.hour, a.minute, a.second) <
           std::tie(b.year, b.month, b.day, b.hour, b.minute, b.second);
}

std::string FormatDateTime(const std::optional<queue_time> &when)
{
    if (!when)
        return std::string();
    win_date_time t{when->year, when->month, when->day, when->hour, when->minute, when->second, 0};
    char date[128], time[128];
    const uint32_t locale = win_thread_locale();
    // If either part fails the whole text is empty, so a date is never shown without its time.
    if (!win_format_date(locale, &t, date, sizeof date) || !win_format_time(locale, &t, time, sizeof time))
        return std::string();
    return std::string(date) + " " + time;
}

CQueueJob::CQueueJob(const fields &values) : values_(values)
{
    const int32_t state = values.state, status = values.status;
    if (status >= 0 && status <= 9)
        status_text_ = QueueText(kStatusTexts[status]);
    // State 2 shows the queue position instead of a name. It has to be tested first, because the
    // range of the table lookup includes 2.
    if (state == 2)
        state_text_ = std::to_string(values.queue_position);
    else if (state >= 0 && state <= 9)
        state_text_ = QueueText(kStateTexts[state]);
    // -1 to -4 select texts 10048 to 10051, so -3 gives 10048 + 2 = 10050. A value below -4 leaves
    // the text empty.
    if (values.progress >= -4 && values.progress <= -1)
        progress_text_ = QueueText(uint32_t(10048 + (-1 - values.progress)));
    else if (values.progress >= 0)
        progress_text_ = QueueText(10052, std::to_string(values.progress));
    for (int i = 0; i < 5; ++i)
        time_texts_[i] = FormatDateTime(values.times[i]);

    int32_t count = values.repeat_count, unit = values.repeat_unit;
    if (count == 1) {
        static const uint32_t singular[] = {0, 10072, 10071, 10070, 10073, 10069};
        if (unit >= 1 && unit <= 5)
            repeat_text_ = QueueText(singular[unit]);
    } else if (unit >= 1 && unit <= 5) {
        // the largest unit the count divides into, as the user would say it
        if (unit == 1) {
            // The largest divisor comes first, since a multiple of 10080 also divides by 1440 and
            // 60. 120 minutes fail the first two tests and become 2 hours; 90 minutes pass none
            // and stay as they are.
            if (count % 10080 == 0)
                count /= 10080, unit = 4;
            else if (count % 1440 == 0)
                count /= 1440, unit = 3;
            else if (count % 60 == 0)
                count /= 60, unit = 2;
        } else if (unit == 2) {
            if (count % 168 == 0)
                count /= 168, unit = 4;
            else if (count % 24 == 0)
                count /= 24, unit = 3;
        } else if (unit == 3 && count % 7 == 0) {
            count /= 7, unit = 4;
        }
        static const uint32_t plural[] = {0, 10067, 10066, 10065, 10068, 10064};
        // A reduction can end at 1: 1440 minutes become 1 day and take 10070. Minutes and months
        // need no entry, as no reduction ends in those units.
        static const uint32_t singular[] = {0, 0, 10071, 10070, 10073, 0};
        const uint32_t message = count == 1 && singular[unit] ? singular[unit] : plural[unit];
        repeat_text_ = QueueText(message, std::to_string(count));
    }
    normalised_count = count;
    normalised_unit = unit;
}

// The pointer belongs to the row and must not be used after the row is gone. In state 1, column 4
// shows the progress instead of the state.
const char *CQueueJob::ColumnText(int column) const
{
    const std::string *text = nullptr;
    switch (column) {
    case 0: text = &values_.name; break;
    case 1: text = &values_.owner; break;
    case 2: text = &status_text_; break;
    case 3: text = &values_.path; break;
    case 4: text = values_.state == 1 ? &progress_text_ : &state_text_; break;
    case 5: case 6: case 7: case 8: case 9: text = &time_texts_[column - 5]; break;
    case 10: text = &repeat_text_; break;
    default: return nullptr;
    }
    return text->empty() ? nullptr : text->c_str();
}

int CompareJobText(const CQueueJob *a, const CQueueJob *b, int column, int descending)
{
    const char *x = a->ColumnText(column), *y = b->ColumnText(column);
    // A missing text sorts after a present one when ascending and before it when descending,
    // because the sign is turned last. strcasecmp may return any magnitude, so its result is cut
    // to -1, 0 or 1.
    int order = x && y ? strcasecmp(x, y) : x ? -1 : y ? 1 : 0;
    order = order < 0 ? -1 : order > 0 ? 1 : 0;
    return signed_by(order, descending);
}

int CompareJobTime(const CQueueJob *a, const CQueueJob *b, int which, int descending)
{
    const auto &x = a->values().times[which], &y = b->values().times[which];
    int order = x && y ? (*x < *y ? -1 : *y < *x ? 1 : 0) : x ? -1 : y ? 1 : 0;
    return signed_by(order, descending);
}

int CompareJobState(const CQueueJob *a, const CQueueJob *b, int descending)
{
    const auto &x = a->values(), &y = b->values();
    if (x.state != y.state)
        return signed_by(x.state < y.state ? -1 : 1, descending);
    // The states are equal from here on, so one of them decides for both rows which value breaks
    // the tie.
    const int state = x.state;
    if (state == 0 || state == 1)
        return CompareJobTime(a, b, 1, descending);
    if (state == 2)
        return signed_by(x.queue_position < y.queue_position ? -1 : x.queue_position > y.queue_position ? 1 : 0,
                         descending);
    if (state >= 3 && state <= 6) {
        // Times 2, 1 and 0 are tried until one differs. The result already carries the direction
        // and is returned unchanged.
        for (int which : {2, 1, 0})
            if (int order = CompareJobTime(a, b, which, descending))
                return order;
        return 0;
    }
    if (state >= 7 && state <= 9)
        return CompareJobTime(a, b, 0, descending);
    return 0;
}

int CompareRepeatInterval(const CQueueJob *a, const CQueueJob *b, int descending)
{
    const int64_t x = interval_seconds(a->values().repeat_count, a->values().repeat_unit);
    const int64_t y = interval_seconds(b->values().repeat_count, b->values().repeat_unit);
    // Lengths are compared, not units: 60 minutes and 1 hour tie at 3600 and go on to time 4.
    if (x != y)
        return signed_by(x < y ? -1 : 1, descending);
    return CompareJobTime(a, b, 4, descending);
}

namespace {

// The column is a template argument so that the function keeps the plain job_comparator signature
// and fits the table in JobComparator.
template <int Column>
int text_then_state(const CQueueJob *a, const CQueueJob *b, int descending)
{
    if (int order = CompareJobText(a, b, Column, descending))
        return order;
    return CompareJobState(a, b, descending);
}

int status_then_state(const CQueueJob *a, const CQueueJob *b, int descending)
{
    // Orders by the status number, not by the translated text the column shows.
    const int32_t x = a->values().status, y = b->values().status;
    if (x != y)
        return signed_by(x < y ? -1 : 1, descending);
    return CompareJobState(a, b, descending);
}

template <int Which>
int time_column(const CQueueJob *a, const CQueueJob *b, int descending)
{
    return CompareJobTime(a, b, Which, descending);
}

}  // namespace

job_comparator JobComparator(int column)
{
    static const job_comparator comparators[11] = {
        text_then_state<0>, text_then_state<1>, status_then_state, text_then_state<3>, CompareJobState,
        time_column<0>,     time_column<1>,     time_column<2>,    time_column<3>,     time_column<4>,
        CompareRepeatInterval,
    };
    return column >= 0 && column <= 10 ? comparators[column] : nullptr;
}

void SortRows(std::vector<CQueueJob *> &rows, job_comparator compare, int descending)
{
    if (rows.size() < 2 || !compare)
        return;
    // Quicksort in place, the middle element the pivot: the left part recursively, the right
    // part in the loop, so the stack stays as deep as the smaller parts.
    struct sorter {
        std::vector<CQueueJob *> &rows;
        job_comparator compare;
        int descending;
        // Both bounds are inclusive and signed: when the pivot ends at index 0, the left part is
        // (0, -1), which the loop condition rejects.
        void run(ptrdiff_t low, ptrdiff_t high)
        {
            while (low < high) {
                const ptrdiff_t middle = (low + high + 1) / 2;
                std::swap(rows[size_t(middle)], rows[size_t(high)]);
                CQueueJob *pivot = rows[size_t(high)];
                ptrdiff_t store = low;
                // Rows below the pivot gather before store; equal ones stay to the right, so ties
                // do not keep their earlier order. With 5, 1, 4 the pivot is 1, and the first pass
                // leaves 1, 4, 5.
                for (ptrdiff_t i = low; i < high; ++i)
                    if (compare(rows[size_t(i)], pivot, descending) < 0)
                        std::swap(rows[size_t(i)], rows[size_t(store++)]);
                std::swap(rows[size_t(store)], rows[size_t(high)]);
                run(low, store - 1);
                low = store + 1;
            }
        }
    } sort{rows, compare, descending};
    sort.run(0, ptrdiff_t(rows.size()) - 1);
}
