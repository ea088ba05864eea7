// The extension files are read record by record; the header's counts are checked against the
// file's size and every text against its slot before anything is used.
#include "calendar_files.h"

#include "data_files.h"
#include "msb_format.h"

#include <cstdint>
#include <cstring>
#include <sys/stat.h>

namespace ulsm {

namespace {

// Places in a cycle count from 1: with offset 0, day 1948440 gives place 1, and so does day
// 1959071, one cycle of 10631 days later.
constexpr int32_t kCycleStart = 1948440;
constexpr int32_t kCycleDays = 10631;

struct Slot {
    size_t offset, room;   // room includes the terminator
};
// Ordered as name, abbreviation, second name, second abbreviation, which the text arrays of reader
// and writer both follow. The slots end at byte 94, where the four length bytes begin.
constexpr Slot kSlots[4] = {{0, 31}, {31, 16}, {47, 31}, {78, 16}};

int32_t get_signed(const unsigned char *p) { return int32_t(msb::get32(p)); }

// The file's header once its magic and counts agree with its size; null when it is absent or
// damaged, which ends the table.
DataFile *open_checked(const CalendarRecord *calendar, uint16_t *eras, uint16_t *adjustments)
{
    DataFile *file = data_open_calendar_file(calendar->name, "rb", ".nlb");
    if (!file)
        return nullptr;
    unsigned char header[kCalendarFileHeader];
    struct stat st;
    // Reading the header leaves the file just behind it, and callers seek from there with
    // Origin::current, so nothing more may be read before the file is returned.
    bool ok = data_read(header, 1, sizeof header, file) == long(sizeof header) && fstat(file->fd, &st) == 0 &&
              msb::get32(header) == kCalendarFileMagic;
    if (ok) {
        *eras = msb::get16(header + 4);
        *adjustments = msb::get16(header + 6);
        ok = uint64_t(st.st_size) >= kCalendarFileHeader + uint64_t(*eras) * kCalendarFileEra +
                                         uint64_t(*adjustments) * kCalendarFileAdjustment;
    }
    if (!ok) {
        data_close(file);
        return nullptr;
    }
    return file;
}

// k counts the file's own records from 0 and must not be negative, since only its upper bound is
// tested. On false, out may already hold some of the texts.
bool era_from_file(const CalendarRecord *calendar, int32_t k, EraFetch *out)
{
    uint16_t eras = 0, adjustments = 0;
    DataFile *file = open_checked(calendar, &eras, &adjustments);
    if (!file)
        return false;
    unsigned char record[kCalendarFileEra];
    bool ok = k < eras && data_seek(file, int32_t(kCalendarFileEra * size_t(k)), Origin::current) == 0 &&
              data_read(record, 1, sizeof record, file) == long(sizeof record);
    data_close(file);
    if (!ok)
        return false;
    std::string *texts[4] = {&out->name, &out->abbreviation, &out->second_name, &out->second_abbreviation};
    for (int t = 0; t < 4; ++t) {
        size_t length = record[94 + t];
        const char *slot = reinterpret_cast<const char *>(record + kSlots[t].offset);
        // A length past its slot, or a text that does not end in it, is damage.
        if (length >= kSlots[t].room || strnlen(slot, kSlots[t].room) < length)
            return false;
        texts[t]->assign(slot, length);
    }
    out->first_day = get_signed(record + 100);
    out->last_day = get_signed(record + 104);
    // The era before this one ends on the day before it begins: the lowest day number has
    // none, so it is damage like a text past its slot.
    return out->first_day != INT32_MIN;
}

}  // namespace

// The file's records continue the numbering of the built-in eras: with 2 built in, index 3 is
// record 1 of the file. A calendar without built-in eras yields none, whatever its file holds.
bool fetch_era(const CalendarRecord *calendar, int32_t index, EraFetch *out)
{
    if (!calendar || calendar->era_count == 0 || index < 0 || !out)
        return false;
    if (index < calendar->era_count) {
        const EraRecord &e = calendar->eras[index];
        *out = EraFetch{e.name ? e.name : "", e.abbreviation ? e.abbreviation : "",
                        e.second_name ? e.second_name : "", e.second_abbreviation ? e.second_abbreviation : "",
                        e.first_day, e.last_day};
        // The file's first era ends the last built-in one: if it begins on day 5000, last_day
        // becomes 4999. Reading into next leaves out intact when the file is absent or damaged.
        EraFetch next;
        if (index + 1 == calendar->era_count && era_from_file(calendar, 0, &next))
            out->last_day = next.first_day - 1;
        return true;
    }
    return era_from_file(calendar, index - calendar->era_count, out);
}

// Numbered on from the built-in entries as the eras are, but the file is consulted even when
// adjustment_count is 0. On false, out is untouched.
bool fetch_adjustment(const CalendarRecord *calendar, int32_t index, int32_t out[3])
{
    if (!calendar || index < 0)
        return false;
    if (index < calendar->adjustment_count) {
        std::memcpy(out, calendar->adjustments[index], 3 * sizeof(int32_t));
        return true;
    }
    int32_t k = index - calendar->adjustment_count;
    uint16_t eras = 0, adjustments = 0;
    DataFile *file = open_checked(calendar, &eras, &adjustments);
    if (!file)
        return false;
    unsigned char entry[kCalendarFileAdjustment];
    // The eras are skipped in units of an adjustment, which holds only while an era record is nine
    // adjustments long: at 12 and 108 bytes, 2 eras and k 1 give 12 * 19 = 228, which is 2 * 108 +
    // 12.
    bool ok = adjustments != 0 && k < adjustments &&
              data_seek(file, int32_t(kCalendarFileAdjustment * (9 * size_t(eras) + size_t(k))), Origin::current) == 0 &&
              data_read(entry, 1, sizeof entry, file) == long(sizeof entry);
    data_close(file);
    if (!ok)
        return false;
    for (int i = 0; i < 3; ++i)
        out[i] = get_signed(entry + 4 * i);
    return true;
}

// Narrows the day to a place in its cycle, then to a year, then to a month. month, day and year
// are written only on success, error only on failure: 84 when no year covers the place, 82 when no
// month does.
bool lunar_day_split(const CalendarRecord *calendar, int32_t day_number, int16_t offset, uint8_t *month,
                     uint16_t *day, uint16_t *year, int32_t *error)
{
    int32_t in_cycle = (day_number + offset - kCycleStart) % kCycleDays + 1;
    const LunarYear *found = nullptr;
    for (uint8_t i = 0; i < calendar->year_count; ++i)
        if (in_cycle >= calendar->years[i].first && in_cycle <= calendar->years[i].last)
            found = &calendar->years[i];
    if (!found) {
        *error = 84;
        return false;
    }
    // Place 400 in a year whose first is 355 is day 46 of that year; in a month whose first is 31,
    // that is day 16.
    int32_t year_day = in_cycle - found->first + 1;
    const LunarMonth *m = nullptr;
    for (uint8_t i = 0; i < calendar->month_count; ++i)
        if (year_day >= calendar->months[i].first && year_day <= calendar->months[i].last)
            m = &calendar->months[i];
    if (!m) {
        *error = 82;
        return false;
    }
    *month = m->month;
    *day = uint16_t(year_day - m->first + 1);
    // year may be null when it is not wanted. Each whole cycle adds 30 years to the year's number
    // within the cycle.
    if (year)
        *year = uint16_t((day_number - kCycleStart) / kCycleDays * 30 + found->year);
    return true;
}

std::string calendar_file_bytes(const EraRecord *eras, size_t era_count, const int32_t (*adjustments)[3],
                                size_t adjustment_count)
{
    // The zero fill supplies the texts' terminators and the record bytes that nothing below
    // writes.
    std::string out(kCalendarFileHeader + kCalendarFileEra * era_count + kCalendarFileAdjustment * adjustment_count,
                    '\0');
    auto *bytes = reinterpret_cast<unsigned char *>(out.data());
    msb::put32(bytes, kCalendarFileMagic);
    msb::put16(bytes + 4, uint16_t(era_count));
    msb::put16(bytes + 6, uint16_t(adjustment_count));
    for (size_t k = 0; k < era_count; ++k) {
        unsigned char *r = bytes + kCalendarFileHeader + kCalendarFileEra * k;
        const char *texts[4] = {eras[k].name, eras[k].abbreviation, eras[k].second_name, eras[k].second_abbreviation};
        for (int t = 0; t < 4; ++t) {
            // Cut to 30 or 15 bytes so the terminator fits, because era_from_file refuses a length
            // that reaches the slot's room. A null text is stored with length 0.
            size_t length = texts[t] ? std::min(std::strlen(texts[t]), kSlots[t].room - 1) : 0;
            if (length)
                std::memcpy(r + kSlots[t].offset, texts[t], length);
            r[94 + t] = uint8_t(length);
        }
        msb::put32(r + 100, uint32_t(eras[k].first_day));
        msb::put32(r + 104, uint32_t(eras[k].last_day));
    }
    for (size_t a = 0; a < adjustment_count; ++a)
        for (int i = 0; i < 3; ++i)
            msb::put32(bytes + kCalendarFileHeader + kCalendarFileEra * era_count + kCalendarFileAdjustment * a + 4 * i,
                       uint32_t(adjustments[a][i]));
    return out;
}

}  // namespace ulsm
