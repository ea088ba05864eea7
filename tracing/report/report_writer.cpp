// The text report writer (vur__report_main): one finished collection into paged text
// reports: a process listing with the facility registrations, and a section per event (in a
// report per event, or in one report per process). Report file names are made from the
// collection's and the events' names and always stay inside the output directory.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "report_internal.h"

namespace report {

namespace {

// Callback of heading groups: it turns the page and prints no column headings, since the group
// being printed is the heading itself.
void new_page(epclpage *page)
{
    vur__sup_newpage(page);
}

// Callback of data groups. It does not turn the page itself: in a listing, top prints a heading
// group while left is still 0, and that group's new_page callback starts the page. The headings
// thus land above the data line that found no room.
void page_top(epclpage *page)
{
    Report *r = reinterpret_cast<Report *>(page);
    if (r->top)
        r->top();
}

// Record fields have a fixed size and may fill it without a terminating zero, so the scan stops at
// size.
std::string field_text(const char *chars, size_t size)
{
    return std::string(chars, strnlen(chars, size));
}

// A name part of a report file: no folder separator and no "..", so that the file stays in
// the output directory.
bool plain_name(const std::string &name)
{
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos && !name.empty();
}

} // namespace

Listing::~Listing()
{
    for (epclgroup &g : process_groups)
        epclb_empty_group(&g);
    epclb_empty_group(&reg_heading);
    epclb_empty_group(&reg_data);
}

Event::~Event()
{
    epclb_empty_group(&title);
    for (ColumnSet *set : {&start, &end}) {
        for (epclgroup &g : set->headings)
            epclb_empty_group(&g);
        for (epclgroup &g : set->datas)
            epclb_empty_group(&g);
    }
}

// Facilities are added at the front, so when a number is defined twice the later definition is
// found.
Facility *Run::facility(int32_t fac_num)
{
    for (Facility &f : facilities)
        if (f.fac.fac_num == fac_num)
            return &f;
    return nullptr;
}

Process *Run::process(int32_t epid)
{
    for (Process &p : processes)
        if (p.epid == epid)
            return &p;
    return nullptr;
}

std::shared_ptr<Report> Run::open_report(const std::string &name, int32_t title, const std::string &subtitle)
{
    if ((options & SINGLE_FILE) && shared)
        return shared;
    // The size test leaves room for the terminating zero, so that snprintf below cannot shorten
    // the path to a different file name.
    if (!plain_name(name) || directory.size() + name.size() >= sizeof(epclpage::path)) {
        epcerrlog(322);
        return nullptr;
    }
    auto r = std::make_shared<Report>();
    std::snprintf(r->page.path, sizeof r->page.path, "%s%s", directory.c_str(), name.c_str());
    // All reports of the run share one table, which is what keeps the limit on open files; it must
    // be set before the file is opened.
    r->page.files = files;
    epcldesc *t = epclbmessage(title);
    const epcldesc s = {uint16_t(subtitle.size() < width ? subtitle.size() : width), EPCL_TEXT, EPCL_FIXED,
                        const_cast<char *>(subtitle.c_str())};
    vur__sup_setup_reportw(t, &s, width, length, &r->page, nullptr);
    epclb_free_desc(t);
    // wb+ empties an older file once; later writes reopen it with ab+ and append.
    if (!vur__open_report_file(&r->page, "wb+"))
        return nullptr;
    // shared is set after a successful open, so a failed first report does not block the next
    // attempt.
    if (options & SINGLE_FILE)
        shared = r;
    return r;
}

std::string message(int32_t number)
{
    char text[256] = {};
    epcmsb_copy_msg(number, text, sizeof text - 1);
    return text;
}

void put(const epclfield &field, const std::string &text, uint32_t flags)
{
    const epclctext t = {int32_t(text.size()), text.c_str()};
    epclbifld(&field, nullptr, &t, flags);
}

void blank_line(Report *report)
{
    if (report)
        epclbpnl(&report->page);
}

// Gives an empty string when the seconds cannot be added to the time base. The date text has no
// fraction, so the milliseconds are appended: a fraction of 7 ends the text with .007.
std::string time_text(const Run &run, int32_t seconds, int32_t millis, bool long_form)
{
    epctdate base = {};
    base.date = run.col.base_time;
    base.fraction = run.col.base_fraction;
    epctdate at = {};
    const epcinterval interval = {seconds, millis};
    if (epct_add_seconds(&at, &base, &interval, run.col.units > 0 ? run.col.units : 1000, nullptr) != 0)
        return "";
    const core_date_record r = {at.date.year, at.date.month, at.date.day, at.date.hour, at.date.minute, at.date.second};
    uint8_t date[7];
    core_date_from_record(&r, date);
    epcldesc *d = epclbfmtdate(date, nullptr, long_form ? 1 : 0, nullptr);
    std::string text = d ? std::string(d->chars, d->length) : "";
    epclb_free_desc(d);
    char ms[8];
    std::snprintf(ms, sizeof ms, ".%03d", int(at.fraction % 1000));
    return text + ms;
}

namespace {

// The process columns of a listing, laid out at its report's creation.
void lay_out_processes(Run &run, Listing &l)
{
    const bool plain = run.options & (CONTINUOUS | SINGLE_FILE);
    const uint16_t W = run.width;
    // Groups are pushed in pairs of heading and data, and the loops over them step by two. The
    // fields keep pointers to these groups, which a std::list leaves valid when a second pair is
    // added.
    l.process_groups.push_back({nullptr, W, plain ? nullptr : new_page, 3, 0});
    l.process_groups.push_back({nullptr, W, plain ? nullptr : page_top, 1, 0});
    struct Column {
        int32_t heading;
        uint16_t width;
        uint8_t mode;
    } columns[] = {{211, 8, EPCL_CUT}, {212, 8, EPCL_CUT}, {213, 0, EPCL_CUT},
                   {214, 0, EPCL_CUT}, {215, 0, EPCL_CUT}, {216, 25, EPCL_WRAP}};
    // The first five columns start at 2, 12, 22, 32 and 44; the sixth follows after the width of
    // the fifth plus 2.
    uint16_t col = 2;
    const uint16_t steps[] = {10, 10, 10, 12};
    auto heading = l.process_groups.begin();
    for (int i = 0; i < 6; ++i) {
        const std::string text = message(columns[i].heading);
        const uint16_t width = columns[i].width ? columns[i].width : uint16_t(text.size() ? text.size() : 1);
        // A column that would start at or past the page width opens a second pair of groups and
        // continues at column 5. This can happen once, and just for the last two columns.
        if (i >= 4 && col >= W && l.process_groups.size() == 2) {
            l.process_groups.push_back({nullptr, W, plain ? nullptr : new_page, 3, 0});
            l.process_groups.push_back({nullptr, W, plain ? nullptr : page_top, 1, 0});
            col = 5;
        }
        heading = std::prev(l.process_groups.end(), 2);
        epclgroup *data = &l.process_groups.back();
        // Clips the field to the page, since epclbifld ends the process for a field that runs
        // beyond its line: column 60 with width 25 on a page of 80 becomes 21 wide.
        const uint16_t w = col + width - 1 > W ? uint16_t(W - col + 1) : width;
        put({col, w, EPCL_LEFT, columns[i].mode, &*heading}, text);
        l.process_fields.push_back({col, w, EPCL_LEFT, columns[i].mode, data});
        col = uint16_t(i < 4 ? col + steps[i] : col + width + 2);
    }
}

void print_listing_top(Run &run, Listing &l)
{
    // On a fresh report left is 0, so the blank line writes nothing and the first heading group of
    // a paged listing starts page 1 through its callback.
    blank_line(l.report.get());
    for (auto g = l.process_groups.begin(); g != l.process_groups.end(); std::advance(g, 2))
        epclbpgrp(&*g, &l.report->page, 0);
    blank_line(l.report.get());
    (void)run;
}

std::unique_ptr<Listing> make_listing(Run &run, const std::string &name)
{
    auto l = std::make_unique<Listing>();
    l->report = run.open_report(name, 202, message(210) + " " + field_text(run.col.col_name, sizeof run.col.col_name));
    if (!l->report)
        return nullptr;
    lay_out_processes(run, *l);
    Listing *raw = l.get();
    l->report->top = [&run, raw] { print_listing_top(run, *raw); };
    if (!(run.options & (CONTINUOUS | SINGLE_FILE)))
        l->report->top();
    return l;
}

void list_process(Run &run, Listing &l, const epccdf_process &p)
{
    const std::string values[6] = {std::to_string(p.epid), field_text(p.username, sizeof p.username),
                                   field_text(p.computer, sizeof p.computer), field_text(p.os_ver, sizeof p.os_ver),
                                   field_text(p.nodename, sizeof p.nodename),
                                   time_text(run, p.seconds, p.millis, true)};
    for (int i = 0; i < 6; ++i)
        put(l.process_fields[size_t(i)], values[i]);
    if (run.options & SINGLE_FILE)
        return;
    Listing *raw = &l;
    l.report->top = [&run, raw] { print_listing_top(run, *raw); };
    // Starts at the first data group and visits every second one. The break comes before the step,
    // because advancing by two from the last group would run past the end.
    for (auto g = std::next(l.process_groups.begin()); ; std::advance(g, 2)) {
        epclbpgrp(&*g, &l.report->page, 0);
        if (std::next(g) == l.process_groups.end())
            break;
    }
    blank_line(l.report.get());
}

void lay_out_registrations(Run &run, Listing &l)
{
    const bool plain = run.options & (CONTINUOUS | SINGLE_FILE);
    const uint16_t W = run.width;
    l.reg_heading = {nullptr, W, plain ? nullptr : new_page, 3, 0};
    l.reg_data = {nullptr, W, plain ? nullptr : page_top, 1, 0};
    const std::string h3 = message(219), h5 = message(221);
    const uint16_t c3 = 18, c4 = uint16_t(c3 + 13), c5 = uint16_t(c4 + 24);
    struct Column {
        int32_t heading;
        uint16_t column, width;
        uint8_t mode;
    } columns[] = {{211, 2, 8, EPCL_CUT}, {218, 12, 4, EPCL_WRAP}, {219, c3, uint16_t(h3.size()), EPCL_CUT},
                   {216, c4, 22, EPCL_WRAP}, {221, c5, uint16_t(h5.size()), EPCL_CUT}};
    // Columns that start right of the page are left out, so reg_fields can be shorter than five,
    // and list_registration goes by its size.
    for (const Column &c : columns) {
        if (c.column > W)
            continue;
        const uint16_t w = c.column + c.width - 1 > W ? uint16_t(W - c.column + 1) : c.width;
        put({c.column, w, EPCL_LEFT, c.mode, &l.reg_heading}, message(c.heading));
        l.reg_fields.push_back({c.column, w, EPCL_LEFT, c.mode, &l.reg_data});
    }
    // The last column takes the rest of the page and wraps: on a page of 80 its data field is 25
    // wide, columns 55 to 79, while its heading keeps its own width.
    if (l.reg_fields.size() == 5) {
        epclfield &last = l.reg_fields.back();
        last.width = uint16_t(W > last.column ? W - last.column : 1);
        last.mode = EPCL_WRAP;
    }
}

void list_registration(Run &run, Listing &l, const epccdf_fac_regid &r)
{
    const std::string values[5] = {std::to_string(r.epid), std::to_string(r.fac_num),
                                   field_text(r.fac_ver, sizeof r.fac_ver), time_text(run, r.seconds, r.millis, true),
                                   field_text(r.regid, sizeof r.regid)};
    for (size_t i = 0; i < l.reg_fields.size(); ++i)
        put(l.reg_fields[i], values[i]);
    if (run.options & SINGLE_FILE)
        return;
    Listing *raw = &l;
    // From here on a page break prints the registration headings instead of the process headings
    // that list_process set.
    l.report->top = [raw] {
        blank_line(raw->report.get());
        epclbpgrp(&raw->reg_heading, &raw->report->page, 0);
        blank_line(raw->report.get());
    };
    // Releasing the data group lets the next registration start with new lines; otherwise the
    // wrapped lines of a longer text would stay and be printed again.
    epclbpgrp(&l.reg_data, &l.report->page, 1);
    blank_line(l.report.get());
}

// First pass over the definition file: it collects the definitions and fills the process listings
// as records arrive. The collection record has to come before the processes, whose file names and
// times are made from run.col, and a facility before its flags and items.
int32_t epcrp_cdf(Run &run, sepcffile *cdf, int32_t *regid_offset)
{
    for (;;) {
        void *rec = epccdfread(cdf);
        if (rec == EPC_END || !rec)
            return 0;
        // Frees the record on each way out of the loop body, so anything kept from it has to be
        // copied.
        std::unique_ptr<void, void (*)(void *)> hold(rec, std::free);
        int32_t status = 0;
        switch (*static_cast<int32_t *>(rec)) {
        case CDF_COL:
            run.col = *static_cast<epccdf_col *>(rec);
            run.has_col = true;
            break;
        case CDF_PROCESS: {
            const auto &p = *static_cast<epccdf_process *>(rec);
            if (run.filter != 0 && p.epid != run.filter)
                break;
            const std::string col = field_text(run.col.col_name, sizeof run.col.col_name);
            if (run.options & PER_PROCESS) {
                run.processes.emplace_front();
                run.processes.front().epid = p.epid;
                run.processes.front().listing = make_listing(
                    run, (run.options & SINGLE_FILE) ? col + ".txt" : col + "_P" + std::to_string(p.epid) + ".txt");
                // A process whose report could not be opened stays in the list without a listing,
                // which later code tests for.
                if (run.processes.front().listing)
                    list_process(run, *run.processes.front().listing, p);
            } else {
                // All processes share one listing, made at the first one that passes the filter;
                // after a failure the next process tries again.
                if (!run.process_report)
                    run.process_report = make_listing(run, run.mode == 1 ? "PROCESS.txt" : col + "PROCESS.txt");
                if (run.process_report)
                    list_process(run, *run.process_report, p);
            }
            break;
        }
        case CDF_FAC_REGID:
            // Registrations are not printed in this pass. A position for the first one is kept for
            // registration_pass, which runs once the listings exist.
            if (*regid_offset < 0) {
                *regid_offset = epciooffset(cdf) - 299;
                run.reg_laid_out = true;
            }
            break;
        case FDF_FAC:
            run.facilities.emplace_front();
            run.facilities.front().fac = *static_cast<epcfdf_fac *>(rec);
            break;
        case FDF_EVENTFLAGS: {
            const auto &flags = *static_cast<epcfdf_eventflags *>(rec);
            Facility *f = run.facility(flags.fac_num);
            if (!f) {
                epcerrlog(228, int(flags.fac_num));
                return 228;
            }
            f->event_flags = std::make_unique<epcfdf_eventflags>(flags);
            break;
        }
        case FDF_ITEMFLAGS: {
            const auto &flags = *static_cast<epcfdf_itemflags *>(rec);
            Facility *f = run.facility(flags.fac_num);
            if (!f) {
                epcerrlog(228, int(flags.fac_num));
                return 228;
            }
            f->item_flags = std::make_unique<epcfdf_itemflags>(flags);
            break;
        }
        case FDF_EVE:
        case FDF_EVE_POINT:
            status = add_event(run, *static_cast<epcfdf_eve *>(rec));
            break;
        case FDF_ITEM: {
            const auto &item = *static_cast<epcfdf_item *>(rec);
            Facility *f = run.facility(item.fac_num);
            if (!f) {
                epcerrlog(228, int(item.fac_num));
                return 228;
            }
            f->items.push_back(item);
            break;
        }
        case FDF_EITE_POINT:
        case FDF_EITE_START:
        case FDF_EITE_END:
            status = epcrp_eite_to_lst(run, *static_cast<epcfdf_eite *>(rec));
            break;
        default:
            if (*static_cast<int32_t *>(rec) > CDF_PROCESS_END) {
                epcerrlog(237, int(*static_cast<int32_t *>(rec)));
                return 237;
            }
            break;
        }
        // add_event and epcrp_eite_to_lst give 1 for success and 0 for a time text that failed.
        // Both let the pass go on; a higher value stops the run.
        if (status > 1)
            return status;
    }
}

int32_t registration_pass(Run &run, sepcffile *cdf, int32_t offset)
{
    if (sepcffseek(cdf, offset, SEEK_SET) != 0) {
        epcerrlog(227);
        return 227;
    }
    const bool per = run.options & PER_PROCESS;
    // Runs once per listing, before the registrations are read: it makes the layout, and in paged
    // per-process reports it begins a new page with the registration headings.
    auto start = [&](Listing &l) {
        lay_out_registrations(run, l);
        if (per && !(run.options & (CONTINUOUS | SINGLE_FILE))) {
            vur__sup_newpage(&l.report->page);
            epclbpgrp(&l.reg_heading, &l.report->page, 0);
        }
    };
    if (per) {
        for (Process &p : run.processes)
            if (p.listing)
                start(*p.listing);
    } else if (run.process_report) {
        lay_out_registrations(run, *run.process_report);
    }
    for (;;) {
        void *rec = epccdfread(cdf);
        if (rec == EPC_END || !rec)
            return 0;
        std::unique_ptr<void, void (*)(void *)> hold(rec, std::free);
        if (*static_cast<int32_t *>(rec) != CDF_FAC_REGID)
            continue;
        const auto &r = *static_cast<epccdf_fac_regid *>(rec);
        Listing *l = nullptr;
        if (per) {
            // A registration of a process without a listing, for example one the filter left out,
            // is dropped.
            Process *p = run.process(r.epid);
            l = p ? p->listing.get() : nullptr;
        } else {
            l = run.process_report.get();
        }
        if (l)
            list_registration(run, *l, r);
    }
}

void close_listing(std::unique_ptr<Listing> &l)
{
    l.reset();
}

int32_t run_report(Run &run, const char *cdf_path)
{
    sepcffile *cdf = nullptr;
    const int32_t open_status = epccdfopen(cdf_path, &cdf);
    if (open_status != 0 || !cdf) {
        epcerrlog(236, cdf_path);
        return open_status ? open_status : 56;
    }
    int32_t regid_offset = -1;
    int32_t status = epcrp_cdf(run, cdf, &regid_offset);
    if (status == 0 && regid_offset >= 0)
        status = registration_pass(run, cdf, regid_offset);
    sepcffclose(cdf);
    if (status != 0)
        return status;
    const bool has_report = (run.options & PER_PROCESS) ? !run.processes.empty() : bool(run.process_report);
    if (!has_report) {
        epcerrlog(306, cdf_path);
        return 306;
    }
    // Without a filter the shared process listing is complete here, so its groups and its hold on
    // the report are released before the events are read. With a filter it stays until the end.
    if (run.filter == 0 && (!(run.options & PER_PROCESS) || run.mode == 1))
        close_listing(run.process_report);
    if (run.mode == 1)
        return 0;

    std::string dat = cdf_path;
    // The last four characters are replaced, so run.cdf gives run.dat; a path shorter than that
    // just gets .dat added.
    dat = dat.size() >= 4 ? dat.substr(0, dat.size() - 4) + ".dat" : dat + ".dat";
    sepcffile *data = epcdcfopen(dat.c_str());
    if (!data) {
        epcerrlog(235, field_text(run.col.path, sizeof run.col.path).c_str());
        return 235;
    }
    epccdf_version *version = epcverread(data);
    if (!version || version == EPC_END) {
        sepcffclose(data);
        return 314;
    }
    std::free(version);
    for (;;) {
        void *rec = epcdcfread(data);
        if (rec == EPC_END || !rec)
            break;
        std::unique_ptr<void, void (*)(void *)> hold(rec, std::free);
        const size_t length = size_t(epcdcf_last_length());
        const auto *r = static_cast<const uint8_t *>(rec);
        int32_t kind = 0;
        if (length >= 4)
            std::memcpy(&kind, r, 4);
        // The handlers can count on the fixed part of their record: 32 bytes for kind 30, 36 for
        // kinds 27 and 28. Shorter records are skipped.
        const size_t header = kind == 30 ? 32 : 36;
        if ((kind != 27 && kind != 28 && kind != 30) || length < header)
            continue;
        const int32_t rc = kind == 27 ? start_record(run, r, length) : kind == 28 ? end_record(run, r, length)
                                                                               : point_record(run, r, length);
        // 0 means that a time text failed: the run ends here without printing the unmatched
        // records, and the destructors of run close the reports.
        if (rc == 0) {
            sepcffclose(data);
            return 0;
        }
        // Another status from a start record ends the reading, but the unmatched records are still
        // printed; from the other kinds it is ignored.
        if (rc != 1 && kind == 27)
            break;
    }
    sepcffclose(data);
    int written = 0;
    for (Facility &f : run.facilities)
        for (Event &e : f.events) {
            print_unmatched(run, e);
            if (e.own && e.own->page.file)
                ++written;
            // A shared report stays open for the events after this one.
            if (e.own && e.own != run.shared)
                epclb_close_page(&e.own->page);
        }
    if (written == 0 && !(run.options & PER_PROCESS))
        epcerrlog(306, cdf_path);
    // Listings close after the events, because an event without its own report prints its
    // unmatched records into the report of its process.
    for (Process &p : run.processes)
        close_listing(p.listing);
    close_listing(run.process_report);
    return 0;
}

} // namespace

} // namespace report

extern "C" int32_t vur__report_main(const char *cdf_path, const char *directory, uint16_t page_length,
                                    uint16_t page_width, uint32_t options, int32_t filter, int32_t mode)
{
    epclpinit();
    epclsfinit();
    // Headings and labels are messages of the tracing facility's own file.
    vur__open_msb(0);
    // Members are destroyed in reverse order, so the reports close while the files table, in which
    // they clear their entries, still exists. This covers each return of run_report.
    report::Run run;
    run.options = options;
    run.filter = filter;
    run.length = page_length;
    run.width = page_width;
    run.mode = mode;
    run.directory = directory ? directory : "";
    // open_report joins directory and name without a separator, so it is added here; an empty
    // directory stays empty and the names are then relative.
    if (!run.directory.empty() && run.directory.back() != '/' && run.directory.back() != '\\')
        run.directory += '/';
    if (run.width < 80) {
        // The registration listing's last column starts at column 55 and its fixed event
        // columns reach column 45: a narrower page cannot hold them.
        run.width = 80;
    }
    return report::run_report(run, cdf_path ? cdf_path : "");
}
