// Event sections of a text report: each event's title, column headings from its item
// definitions and one block per record; duration events pair their starts and ends (or print
// them as they come, per process), and what stays unpaired is listed at the end under
// messages 231 and 232. Item values are decoded from the records within their length.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "report_internal.h"

namespace report {

namespace {

// Under the dump option an event's byte dump (item 4 of event 4) is followed by its ASCII
// companion, an item of this number with a built-in definition.
constexpr int32_t kAsciiItem = 513;

// Copies the four bytes out because a field may lie at an offset not aligned for an int32_t. No
// length is passed, so the caller must know that at + 4 lies inside the record. Offsets used here
// are 4 for the process, 8 and 12 for the time, 20 for the facility, 24 for the event and 32 for
// the handle of a start or end.
int32_t get32(const uint8_t *record, size_t at)
{
    int32_t v;
    std::memcpy(&v, record + at, 4);
    return v;
}

void new_page(epclpage *page)
{
    vur__sup_newpage(page);
}

// A data group's callback: what its report prints at a page top.
void page_top(epclpage *page)
{
    // The cast holds only while the page is the first member of Report and the page handed in is
    // the one inside a Report.
    Report *r = reinterpret_cast<Report *>(page);
    if (r->top)
        r->top();
}

Event *find_event(Facility *f, int32_t eve_num)
{
    if (!f)
        return nullptr;
    for (Event &e : f->events)
        if (e.eve.eve_num == eve_num)
            return &e;
    return nullptr;
}

// Adds one heading group and one data group together, so that the two lists keep equal length and
// print_set can walk them in step. Fields hold the address of their group, so a group must stay
// where it is when later ones are added.
void add_groups(Run &run, ColumnSet &set)
{
    const bool plain = run.options & (CONTINUOUS | SINGLE_FILE);
    set.headings.push_back({nullptr, run.width, plain ? nullptr : new_page, 3, 0});
    set.datas.push_back({nullptr, run.width, plain ? nullptr : page_top, 1, 0});
}

void print_headings(Run &, Event &e, ColumnSet &set)
{
    blank_line(e.report);
    // The last argument 0 keeps the heading lines, which are printed again at later page tops and
    // records.
    for (epclgroup &g : set.headings)
        epclbpgrp(&g, &e.report->page, 0);
    blank_line(e.report);
}

// Prints a set's data (its headings first when asked), releasing the data lines.
void print_set(Run &run, Event &e, ColumnSet &set, bool headings)
{
    ColumnSet *s = &set;
    // The callback stays in the report after this function returns, so the run, the event and the
    // set must outlive it. Setting it before the first group is printed makes a page break inside
    // this set repeat this set's headings and not those of the set printed before.
    e.report->top = [&run, &e, s] { print_headings(run, e, *s); };
    auto h = set.headings.begin();
    // Each heading group goes directly above its own data group, so an event too wide for one line
    // reads as pairs of headings and values, whereas print_headings prints the heading groups one
    // after another.
    for (epclgroup &d : set.datas) {
        if (headings)
            epclbpgrp(&*h, &e.report->page, 0);
        epclbpgrp(&d, &e.report->page, 1);
        ++h;
    }
    blank_line(e.report);
}

// Events 12 and 13 keep their process and time columns under the dump option; the others
// show their byte dumps from the left margin.
bool dump_only(const Run &run, const Event &e)
{
    return (run.options & DUMP) && e.eve.eve_num != 12 && e.eve.eve_num != 13;
}

// Under the dump option an event's item 138 of event 7 is shown although its definition
// hides it.
bool shown(const Run &run, const Event &e, const EventItem &it)
{
    return it.visible || ((run.options & DUMP) && e.eve.eve_num == 7 && it.eite.ite_num == 138);
}

// The column width of an item: its ite_width, or with the single-file option a width by type
// for numbers; never wider than the page allows.
uint16_t item_width(const Run &run, const EventItem &it)
{
    const uint16_t W = run.width;
    int32_t width = it.item.ite_width;
    if ((run.options & SINGLE_FILE) && it.item.ite_usage != 5 && it.item.ite_usage != 6 && it.item.ite_type >= 1 &&
        it.item.ite_type <= 4) {
        // The widths are the digits of the largest unsigned value of 1, 2, 4 and 8 bytes: 255,
        // 65535, 4294967295 and 18446744073709551615. Usages 5 and 6 keep their own width; a
        // 4-byte item of usage 5, for one, prints as a message text and not as a number.
        static const int32_t kByType[] = {3, 5, 10, 20};
        width = kByType[it.item.ite_type - 1];
    }
    if (width < 1)
        width = 1;
    // A wrapped item starts at column 2, so a width of W - 2 is the largest that passes the col +
    // width > W test in layout.
    if (width > W - 2)
        width = W - 2;
    return uint16_t(width);
}

// Fixes the columns of an event once; later records only fill the fields made here. The event's
// items and their definitions must therefore be complete before its first record is reported.
bool layout(Run &run, Event &e, Report *report)
{
    e.report = report;
    e.laid_out = true;
    const uint16_t W = run.width;
    const bool per = run.options & PER_PROCESS;
    const bool single = run.options & SINGLE_FILE;
    const bool plain = run.options & (CONTINUOUS | SINGLE_FILE);
    e.title = {nullptr, W, plain ? nullptr : new_page, 3, 0};
    uint16_t col = 1;
    auto title_part = [&](const std::string &text, uint16_t gap) {
        // The gap is added even when the text is then left out for want of room, and a later,
        // shorter part may still be placed. With W = 80 and col = 70, a text of 11 characters ends
        // at column 80 and fits, while one of 12 is skipped.
        col = uint16_t(col + gap);
        if (text.empty() || col + text.size() - 1 > W)
            return;
        put({col, uint16_t(text.size()), EPCL_LEFT, EPCL_CUT, &e.title}, text);
        col = uint16_t(col + text.size());
    };
    const std::string header(e.eve.event_header, strnlen(e.eve.event_header, sizeof e.eve.event_header));
    const uint16_t gap = single ? 2 : 3;
    title_part(message(207), 0);
    title_part(header, 0);
    title_part(message(208), gap);
    title_part(std::string(e.facility->fac.fac_name, strnlen(e.facility->fac.fac_name, 20)), 0);
    title_part(message(209), gap);
    title_part(std::string(e.facility->fac.fac_ver, strnlen(e.facility->fac.fac_ver, 11)), 0);

    const bool duration = e.eve.type == FDF_EVE;
    for (ColumnSet *set : {&e.start, &e.end}) {
        if (set == &e.end && !duration)
            break;
        add_groups(run, *set);
        epclgroup *heading = &set->headings.back(), *data = &set->datas.back();
        auto fixed_column = [&](epclfield &field, uint16_t column, uint16_t width, int32_t title) {
            field = {column, width, EPCL_LEFT, EPCL_CUT, data};
            put({column, width, EPCL_LEFT, EPCL_CUT, heading}, message(title));
            return uint16_t(column + width - 1);
        };
        uint16_t last;
        if (single) {
            fixed_column(set->fac, 2, 4, 208);
            fixed_column(set->pid, 7, 8, 211);
            last = fixed_column(set->eve, 7 + 9, 6, 207);
        } else {
            last = per ? fixed_column(set->pid, 2, 16, 207) : fixed_column(set->pid, 2, 8, 211);
        }
        // The time follows two blank columns (one with the single-file option).
        set->time = {uint16_t(last + (single ? 2 : 3)), 22, EPCL_LEFT, EPCL_WRAP, data};
        const int32_t time_heading = !duration ? 216 : set == &e.start ? 222 : 223;
        if (!dump_only(run, e))
            put({set->time.column, 22, EPCL_LEFT, EPCL_WRAP, heading}, message(time_heading));
    }
    // With the single-file option the fixed columns are the same with and without per
    // process, and the items follow the last one shown after one blank: the time (columns 23
    // to 44), or for a byte dump the event number; they never overwrite it.
    uint16_t first_column;
    // The numbers for the other layouts follow from the columns set above. Per process, 16 columns
    // from 2 end at 17, the time takes 20 to 41, and after two blanks the items start at 44.
    // Otherwise 8 columns end at 9, the time takes 12 to 33 and the items start at 36. A changed
    // width above needs these changed too.
    if (single)
        first_column = dump_only(run, e) ? 23 : 46;
    else if (dump_only(run, e))
        first_column = 2;
    else if (run.options & DUMP)
        first_column = per ? 20 : 12;
    else
        first_column = per ? 44 : 36;
    ColumnSet *set = &e.start;
    col = first_column;
    bool at_end = false;
    for (EventItem &it : e.items) {
        // The first end item moves the layout to the end set, and the items after it stay there
        // whatever their type. first_end splits the list at the same place, so decoding and layout
        // agree. The test comes before the skip below, so an end item that is not shown still
        // makes the switch.
        if (duration && !at_end && it.eite.type == FDF_EITE_END) {
            at_end = true;
            set = &e.end;
            col = first_column;
        }
        it.at_end = at_end;
        // An item skipped here gets no field, but if it is merely hidden, decode_items still steps
        // over its bytes.
        if (!it.recorded || !shown(run, e, it) || !it.has_item)
            continue;
        const uint16_t width = item_width(run, it);
        // A byte dump starts a line of its own.
        const bool dump_line = (run.options & DUMP) && it.item.ite_num == 4 && (it.item.ite_char & 2);
        // With W = 132 and col = 120 a width of 12 stays on the line, and a width of 13 opens a
        // new pair of groups at column 2.
        if (col + width > W || dump_line) {
            add_groups(run, *set);
            col = 2;
        }
        it.field = {col, width, EPCL_LEFT, EPCL_WRAP, &set->datas.back()};
        std::string heading(it.item.ite_header, strnlen(it.item.ite_header, sizeof it.item.ite_header));
        if (heading.empty())
            heading.assign(it.item.ite_name, strnlen(it.item.ite_name, sizeof it.item.ite_name));
        put({col, width, EPCL_LEFT, EPCL_WRAP, &set->headings.back()}, heading);
        col = uint16_t(col + width + (single ? 1 : 2));
    }
    // An event with a report of its own has its title printed once, here. With per process the
    // title is printed by point_record and start_record instead, since one layout serves several
    // reports.
    if (!per) {
        epclbpgrp(&e.title, &e.report->page, 0);
        if (!plain)
            print_headings(run, e, e.start);
    }
    return true;
}

// The event's own report (per event) or its process's (per process); null to skip.
Report *report_for(Run &run, Event &e, int32_t epid)
{
    if (!(run.options & PER_PROCESS)) {
        // The report is opened at the event's first record, so an event without records makes no
        // file here. If opening fails, laid_out stays false and the next record tries again.
        if (!e.laid_out) {
            const std::string name = std::string(run.col.col_name, strnlen(run.col.col_name, sizeof run.col.col_name)) +
                                     std::string(e.eve.eve_name, strnlen(e.eve.eve_name, sizeof e.eve.eve_name)) + ".txt";
            e.own = run.open_report(name, 202, message(210) + " " + std::string(run.col.col_name));
            if (!e.own)
                return nullptr;
            layout(run, e, e.own.get());
        }
        return e.own.get();
    }
    // A filter of 0 lets every process through.
    if (run.filter != 0 && epid != run.filter)
        return nullptr;
    Process *p = run.process(epid);
    if (!p || !p->listing || !p->listing->report)
        return nullptr;
    // The fields point to the event's own groups and not to a report, so the layout made for the
    // first process serves the others too. Only e.report must be set anew for each record, as
    // consecutive records may belong to different processes.
    if (!e.laid_out)
        layout(run, e, p->listing->report.get());
    e.report = p->listing->report.get();
    return e.report;
}

// Writes *status only when it returns null, so callers set it to 1 beforehand and return it as it
// is on failure.
Event *event_of(Run &run, const uint8_t *record, int32_t *status)
{
    Facility *f = run.facility(get32(record, 20));
    if (!f) {
        epcerrlog(228, int(get32(record, 20)));
        *status = 228;
        return nullptr;
    }
    Event *e = find_event(f, get32(record, 24));
    if (!e) {
        epcerrlog(230);
        *status = 230;
        return nullptr;
    }
    return e;
}

// Items before the returned index belong to the start record and the rest to the end record.
// Without an end item the index is the list's size, which leaves the end range empty.
size_t first_end(const Event &e)
{
    for (size_t i = 0; i < e.items.size(); ++i)
        if (e.items[i].eite.type == FDF_EITE_END)
            return i;
    return e.items.size();
}

// The fixed columns of a record: facility and event numbers (single file, "S" or "E" after
// the event number of a start or an end), the process column and the time.
void fill_fixed(Run &run, Event &e, ColumnSet &set, const uint8_t *record, const char *suffix = "")
{
    if (run.options & SINGLE_FILE) {
        put(set.fac, std::to_string(get32(record, 20)));
        put(set.eve, std::to_string(get32(record, 24)) + suffix);
    }
    if (run.options & PER_PROCESS) {
        // A per-process report already belongs to one process, so its first column names the
        // event, matching the 16-column heading that layout gives it. A single file mixes
        // processes and keeps the process id.
        if (!dump_only(run, e))
            put(set.pid, (run.options & SINGLE_FILE)
                             ? std::to_string(get32(record, 4))
                             : std::string(e.eve.event_header, strnlen(e.eve.event_header, sizeof e.eve.event_header)));
    } else if (!(run.options & DUMP)) {
        put(set.pid, std::to_string(get32(record, 4)));
    }
    if (!(run.options & DUMP))
        put(set.time, time_text(run, get32(record, 8), get32(record, 12), false));
}

// Whether a set's headings go before its data: as asked, or with the single-file option the
// first time only.
bool headings_now(Run &run, ColumnSet &set, bool asked)
{
    if (!(run.options & SINGLE_FILE))
        return asked;
    // Asking also marks the headings as printed, so a caller must print them when the answer is
    // true and ask once per printing.
    const bool first = !set.headings_printed;
    set.headings_printed = true;
    return first;
}

// Joins the bytes with nothing between them: 0A FF gives "0AFF" with %02X, "10255" with %u and
// "0120377" with %#o. The format may yield at most 7 characters a byte, or the piece is cut.
std::string bytes_as(const uint8_t *p, size_t n, const char *format)
{
    std::string out;
    char piece[8];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(piece, sizeof piece, format, unsigned(p[i]));
        out += piece;
    }
    return out;
}

std::string fixed_text(const EventItem &it, const uint8_t *p, size_t size)
{
    // The size must not pass 8. Zeroing v first extends shorter values with zeros on a
    // little-endian machine, so the 2 bytes 34 12 become 4660, and a 4-byte -1 prints as
    // 4294967295. Of the format bits the first one tested below wins.
    uint64_t v = 0;
    std::memcpy(&v, p, size);
    const int32_t c = it.item.ite_char;
    char text[64];
    if (c & 1)
        std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(v));
    else if (c & 2)
        return bytes_as(p, size, "%02X");
    else if (c & 4)
        std::snprintf(text, sizeof text, "%#llo", static_cast<unsigned long long>(v));
    else if (c & 8)
        return std::string(reinterpret_cast<const char *>(p), size);
    else if ((c & 16) && size == 8) {
        double d;
        std::memcpy(&d, p, 8);
        // A large double can need more than the 63 characters that fit; snprintf then cuts the
        // text and still ends it with a null.
        std::snprintf(text, sizeof text, "%f", d);
    } else
        std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(v));
    return text;
}

std::string variable_text(const Run &run, const EventItem &it, const uint8_t *p, size_t n)
{
    const int32_t c = it.item.ite_char;
    // Bit 8, or none of bits 1, 2 and 4, means text, which ends at the first null or after n
    // bytes. Here bit 8 goes before the number formats, while in fixed_text it comes after them.
    if ((c & 8) || !(c & 7))
        return std::string(reinterpret_cast<const char *>(p), strnlen(reinterpret_cast<const char *>(p), n));
    if (c & 1)
        return bytes_as(p, n, "%u");
    if ((c & 2) && (run.options & DUMP) && it.item.ite_num == kAsciiItem) {
        // The companion of a byte dump: the bytes that read as text, dots for the others.
        std::string out(n, '.');
        // A space is neither alphanumeric nor punctuation, so it becomes a dot as well: "a b"
        // shows as "a.b".
        for (size_t i = 0; i < n; ++i)
            if (std::isalnum(p[i]) || std::ispunct(p[i]))
                out[i] = char(p[i]);
        return out;
    }
    if (c & 2)
        return bytes_as(p, n, "%02X");
    return bytes_as(p, n, "%#o");
}

// Opens a facility's messages on first use and keeps them open for later items. A failure is
// logged but not remembered, so the next item that needs them tries again.
bool open_messages(Facility &f)
{
    if (f.msb_open)
        return true;
    const int32_t rc = vur__open_facility_msb(&f.msb, f.fac.msbProductName, f.fac.msbFacilityCode);
    if (rc != 0) {
        epcerrlog(rc);
        return false;
    }
    f.msb_open = true;
    return true;
}

} // namespace

// Walks the items from first up to last while `at` moves through the record, so the list must be
// in the order in which the values were written. When an item does not fit in what is left,
// decoding stops; fields already filled are still printed and the later ones stay blank.
void decode_items(Run &run, Event &e, const uint8_t *record, size_t length, size_t at, size_t first, size_t last)
{
    for (size_t i = first; i < last && i < e.items.size(); ++i) {
        EventItem &it = e.items[i];
        // An item that was not recorded is taken to have no bytes in the record, so `at` stays
        // where it is.
        if (!it.recorded || !it.has_item)
            continue;
        const int32_t type = it.item.ite_type;
        const size_t size = it.item.ite_size > 0 ? size_t(it.item.ite_size) : 0;
        // `at` can lie past the end of a short record, and the test keeps the unsigned subtraction
        // from wrapping.
        const size_t left = at <= length ? length - at : 0;
        std::string text;
        size_t used = 0;
        if (type >= 1 && type <= 4) {
            const size_t n = type == 1 ? 1 : type == 2 ? 2 : type == 3 ? 4 : 8;
            if (left < n)
                return;
            used = n;
            if (type == 3 && it.item.ite_usage == 5) {
                if (!open_messages(*e.facility))
                    continue;
                // The array is zeroed and one byte longer than the length passed, which leaves
                // room for the closing null.
                char buffer[123] = {};
                vur__get_facmsg_msb(&e.facility->msb, get32(record, at), buffer, 122);
                text = buffer;
            } else {
                text = fixed_text(it, record + at, n);
            }
        } else if (type >= 5 && type <= 8) {
            const size_t prefix = type <= 6 ? 1 : type == 7 ? 2 : 4;
            if (left < prefix)
                return;
            uint32_t n = 0;
            std::memcpy(&n, record + at, prefix);
            // Comparing n with left - prefix, which cannot wrap after the check above, avoids a
            // sum that a huge length could overflow.
            if (n > left - prefix)
                return;
            // Type 6 fills a fixed space after its length byte: with a size of 10 and n = 3 it
            // uses 11 bytes. The others use only what they hold, so type 7 with n = 3 uses 5. Type
            // 6 padding that passes the record's end is cut below, and the next item then finds
            // nothing left.
            used = type == 6 ? 1 + (size > n ? size : n) : prefix + n;
            if (used > left)
                used = left;
            if (type == 7 && it.item.ite_usage == 6) {
                char *expanded = nullptr;
                if (open_messages(*e.facility) &&
                    vur_parse_msb_buffer(&e.facility->msb, record, int32_t(at + prefix), &expanded, int32_t(n)) == 0 &&
                    expanded) {
                    text = expanded;
                    std::free(expanded);
                } else {
                    epcerrlog(15);
                }
            } else {
                text = variable_text(run, it, record + at + prefix, n);
            }
            // A byte dump is read again by its ASCII companion from the same length field.
            if ((run.options & DUMP) && type == 7 && (it.item.ite_char & 2) && it.item.ite_num != kAsciiItem)
                used = 0;
        }
        // For a 16-byte dump at offset 36, `at` stays on 36 after the dump itself; the ASCII
        // companion reads the same length field and moves it by 2 + 16 to 54.
        at += used;
        // The test comes after `at` has moved, so hidden items still keep the ones behind them in
        // place. The group is null for an item to which layout gave no field.
        if (shown(run, e, it) && (it.visible || type == 3) && it.field.group)
            put(it.field, text, (it.item.ite_char & 64) ? EPCL_AS_IS : 0);
    }
}

int32_t add_event(Run &run, const epcfdf_eve &eve)
{
    Facility *f = run.facility(eve.fac_num);
    if (!f) {
        epcerrlog(228, int(eve.fac_num));
        return 228;
    }
    // The order of the terms matters: the event number is checked against zero, the table's count
    // and 256 before it is used as an index. An event that is flagged out is not an error, so the
    // result is still 1.
    if (!f->event_flags || eve.eve_num < 0 || eve.eve_num > f->event_flags->n || eve.eve_num > 256 ||
        f->event_flags->eventflag[eve.eve_num] != 1)
        return 1;
    f->events.emplace_back();
    f->events.back().eve = eve;
    // The event keeps the facility's address, so the facility must not move or go away while its
    // events are in use.
    f->events.back().facility = f;
    return 1;
}

int32_t epcrp_eite_to_lst(Run &run, const epcfdf_eite &eite)
{
    Facility *f = run.facility(eite.fac_num);
    if (!f) {
        epcerrlog(228, int(eite.fac_num));
        return 228;
    }
    // Items attach to an event already in the list, so add_event must have run for it, and the
    // facility's item definitions must be loaded, before this is called.
    Event *e = find_event(f, eite.eve_num);
    if (!e) {
        // An event its flags leave out takes its event items with it.
        if (f->event_flags && eite.eve_num >= 0 && eite.eve_num <= 256 && f->event_flags->eventflag[eite.eve_num] != 1)
            return 1;
        epcerrlog(229, int(eite.eve_num));
        return 229;
    }
    EventItem it;
    it.eite = eite;
    if (f->item_flags && eite.eve_num >= 0 && eite.eve_num <= 256) {
        const epcfdf_itemflag &flag = f->item_flags->entry[eite.eve_num];
        const int32_t n = eite.ite_num;
        // Items 129 to 135 and 136 to 149 each have a bit in a mask, counted from the first of the
        // range: item 131 is bit 2 of resource_mask and item 138 is bit 2 of cf_mask. The
        // remaining items share one switch.
        if (n >= 129 && n <= 135)
            it.recorded = (flag.resource_mask >> (n - 129)) & 1;
        else if (n >= 136 && n <= 149)
            it.recorded = flag.cf_mask != 0 && ((flag.cf_mask >> (n - 136)) & 1);
        else
            it.recorded = flag.fac_items == 1;
    }
    // The definition is copied into the event item. The loop does not stop at a match, so the last
    // of several definitions with the same number counts.
    for (const epcfdf_item &item : f->items)
        if (item.ite_num == eite.ite_num) {
            it.item = item;
            it.has_item = true;
            it.visible = !(item.ite_char & 32);
        }
    // An item without a definition is logged but still added, so its type can mark where the end
    // items begin; layout and decode_items pass over it.
    if (!it.has_item)
        epcerrlog(220, int(eite.ite_num));
    e->items.push_back(it);
    if ((run.options & DUMP) && eite.eve_num == 4 && eite.ite_num == 4 && it.recorded) {
        // The byte dump gets its ASCII companion, and 24 columns in every event that shows it.
        for (epcfdf_item &item : f->items)
            if (item.ite_num == 4)
                item.ite_width = 24;
        // Event items hold copies of the definition, so the width is changed in the facility's
        // list for those still to come and here for those already made, including the one just
        // added.
        for (Event &other : f->events)
            for (EventItem &node : other.items)
                if (node.eite.ite_num == 4 && node.has_item)
                    node.item.ite_width = 24;
        // The companion must directly follow its dump, because decode_items leaves the offset on
        // the dump's length field for it. It copies the dump's eite, type included, and so falls
        // on the same side of a duration event.
        EventItem ascii;
        ascii.eite = eite;
        ascii.eite.ite_num = kAsciiItem;
        ascii.item.fac_num = eite.fac_num;
        ascii.item.ite_num = kAsciiItem;
        ascii.item.ite_type = 7;
        ascii.item.ite_usage = 4;
        std::memcpy(ascii.item.ite_name, "ascii_hex", 9);
        std::memcpy(ascii.item.ite_header, "ASCII", 5);
        ascii.item.ite_width = 8;
        ascii.item.ite_size = 500;
        ascii.item.ite_char = 2;
        ascii.has_item = ascii.visible = ascii.recorded = true;
        e->items.push_back(ascii);
    }
    return 1;
}

int32_t point_record(Run &run, const uint8_t *record, size_t length)
{
    int32_t status = 1;
    Event *e = event_of(run, record, &status);
    if (!e)
        return status;
    // A record without a report, such as one of a process the filter leaves out, is passed over
    // with 1 and not treated as a failure.
    if (!report_for(run, *e, get32(record, 4)))
        return 1;
    fill_fixed(run, *e, e->start, record);
    // A point event's values begin at offset 32. Starts and ends have their handle there, so
    // theirs begin at 36.
    decode_items(run, *e, record, length, 32, 0, e->items.size());
    const bool per = run.options & PER_PROCESS;
    const bool headings = headings_now(run, e->start, per && !(run.options & CONTINUOUS));
    if (per && (headings || !(run.options & SINGLE_FILE)))
        epclbpgrp(&e->title, &e->report->page, 0);
    print_set(run, *e, e->start, headings);
    return 1;
}

int32_t start_record(Run &run, const uint8_t *record, size_t length)
{
    int32_t status = 1;
    Event *e = event_of(run, record, &status);
    if (!e)
        return status;
    if (!report_for(run, *e, get32(record, 4)))
        return 1;
    if (run.options & PER_PROCESS) {
        fill_fixed(run, *e, e->start, record, "S");
        decode_items(run, *e, record, length, 36, 0, first_end(*e));
        const bool headings = headings_now(run, e->start, !(run.options & CONTINUOUS));
        if (headings || !(run.options & SINGLE_FILE))
            epclbpgrp(&e->title, &e->report->page, 0);
        print_set(run, *e, e->start, headings);
        return 1;
    }
    PendingStart p;
    p.epid = get32(record, 4);
    p.handle = uint32_t(get32(record, 32));
    // The whole record is copied because its end comes in a later call, when the caller's buffer
    // may hold something else.
    p.record.assign(record, record + length);
    // Newest first, so when a process has two open starts with the same handle, an end is paired
    // with the later one.
    e->starts.push_front(std::move(p));
    return 1;
}

int32_t end_record(Run &run, const uint8_t *record, size_t length)
{
    int32_t status = 1;
    Event *e = event_of(run, record, &status);
    if (!e)
        return status;
    // Only a duration event has an end laid out; an end record of another event is damage
    // and is passed over, as a record of no known kind is.
    if (e->eve.type != FDF_EVE)
        return 1;
    if (!report_for(run, *e, get32(record, 4)))
        return 1;
    if (run.options & PER_PROCESS) {
        fill_fixed(run, *e, e->end, record, "E");
        decode_items(run, *e, record, length, 36, first_end(*e), e->items.size());
        print_set(run, *e, e->end, headings_now(run, e->end, !(run.options & CONTINUOUS)));
        return 1;
    }
    const int32_t epid = get32(record, 4);
    const uint32_t handle = uint32_t(get32(record, 32));
    for (auto it = e->starts.begin(); it != e->starts.end(); ++it)
        if (it->epid == epid && it->handle == handle) {
            // The bytes are moved out before the erase, which destroys the list entry, and are
            // needed below to decode the start items.
            const std::vector<uint8_t> start = std::move(it->record);
            e->starts.erase(it);
            fill_fixed(run, *e, e->start, start.data(), "S");
            fill_fixed(run, *e, e->end, record, "E");
            decode_items(run, *e, start.data(), start.size(), 36, 0, first_end(*e));
            decode_items(run, *e, record, length, 36, first_end(*e), e->items.size());
            print_set(run, *e, e->start, headings_now(run, e->start, true));
            print_set(run, *e, e->end, headings_now(run, e->end, true));
            return 1;
        }
    // An end without a waiting start is copied and kept in order of arrival for print_unmatched.
    e->ends.emplace_back(record, record + length);
    return 1;
}

int32_t print_unmatched(Run &run, Event &e)
{
    if (e.starts.empty() && e.ends.empty())
        return 1;
    epclgroup heading = {nullptr, run.width, (run.options & SINGLE_FILE) ? nullptr : new_page, 3, 0};
    const std::string text231 = message(231);
    const epclfield field = {1, uint16_t(text231.size() ? text231.size() : 1), EPCL_LEFT, EPCL_CUT, &heading};
    // Makes sure the event has a report and puts the record on a new page. An event's own report
    // that is opened only now gets no further page turn.
    auto page_for = [&](int32_t epid) {
        if (!e.laid_out || !e.report) {
            if (!report_for(run, e, epid))
                return false;
            if (run.options & PER_PROCESS)
                vur__sup_newpage(&e.report->page);
        } else {
            vur__sup_newpage(&e.report->page);
        }
        return true;
    };
    put(field, text231);
    for (const PendingStart &p : e.starts) {
        if (!page_for(p.epid))
            continue;
        epclbpgrp(&heading, &e.report->page, 0);
        fill_fixed(run, e, e.start, p.record.data(), "S");
        decode_items(run, e, p.record.data(), p.record.size(), 36, 0, first_end(e));
        print_set(run, e, e.start, true);
    }
    // Emptying both lists makes a second call for the same event return at once.
    e.starts.clear();
    put(field, message(232));
    for (const std::vector<uint8_t> &r : e.ends) {
        if (!page_for(get32(r.data(), 4)))
            continue;
        epclbpgrp(&heading, &e.report->page, 0);
        // layout builds an end set only for duration events, and without its groups there is
        // nothing to fill.
        if (!e.end.datas.empty()) {
            fill_fixed(run, e, e.end, r.data(), "E");
            decode_items(run, e, r.data(), r.size(), 36, first_end(e), e.items.size());
            print_set(run, e, e.end, true);
        }
    }
    e.ends.clear();
    // The group is a local variable, but its lines are not, and printing with 0 has kept them, so
    // they must be released here.
    epclb_empty_group(&heading);
    return 1;
}

} // namespace report
