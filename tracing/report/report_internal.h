// The run state of a text report run, shared by the report writer (report_writer.cpp) and
// the event sections (event_sections.cpp). Every report's page context is the first member
// of a Report, so that a line group's new-page callback, which gets the page context, finds
// the report and what its data groups print at a page top.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "epcbase.h"
#include "epclb.h"

namespace report {

enum : uint32_t { PER_PROCESS = 1, CONTINUOUS = 2, DUMP = 4, SINGLE_FILE = 8 };

// With the single-file option every report is the first one made: a report is shared, and
// its file closes when its last user lets it go.
struct Report {
    epclpage page = {};          // first member: a callback's page is its report
    std::function<void()> top;   // what a data group prints at the top of a new page
    bool open_failed = false;
    ~Report() { epclb_close_page(&page); }
};

struct Facility;

struct EventItem {
    epcfdf_eite eite = {};
    epcfdf_item item = {};
    bool has_item = false;
    bool visible = true;
    bool recorded = false;
    bool at_end = false;             // in the end set of a duration event
    epclfield field = {};
};

// One column set: its heading groups and data groups, a first line and its continuations.
struct ColumnSet {
    std::list<epclgroup> headings, datas;
    epclfield pid = {}, time = {};
    epclfield fac = {}, eve = {};    // facility and event numbers (single file)
    bool headings_printed = false;   // single file: headings go once
};

struct PendingStart {
    int32_t epid = 0;
    uint32_t handle = 0;
    std::vector<uint8_t> record;
};

struct Event {
    epcfdf_eve eve = {};
    Facility *facility = nullptr;
    std::vector<EventItem> items;
    bool laid_out = false;
    Report *report = nullptr;        // its own report (per event), or the process's
    std::shared_ptr<Report> own;
    epclgroup title = {};
    ColumnSet start, end;            // a point event uses start alone
    std::list<std::vector<uint8_t>> ends;    // ends without a start, in arrival order
    std::list<PendingStart> starts;          // newest first
    ~Event();                                // releases the groups, closes its own report
};

struct Facility {
    epcfdf_fac fac = {};
    std::list<Event> events;
    std::vector<epcfdf_item> items;
    bool has_event_flags = false, has_item_flags = false;
    std::unique_ptr<epcfdf_eventflags> event_flags;
    std::unique_ptr<epcfdf_itemflags> item_flags;
    epcmsbhandle msb = {};
    bool msb_open = false;
    ~Facility() { epcmsb_close(&msb); }
};

struct Listing {
    std::shared_ptr<Report> report;
    std::list<epclgroup> process_groups;     // heading, data (, heading, data)
    std::vector<epclfield> process_fields;
    epclgroup reg_heading = {}, reg_data = {};
    std::vector<epclfield> reg_fields;
    ~Listing();                              // releases the groups, closes the report
};

struct Process {
    int32_t epid = 0;
    std::unique_ptr<Listing> listing;
};

struct Run {
    epccdf_col col = {};
    bool has_col = false;
    std::string directory;
    uint32_t options = 0;
    int32_t filter = 0;
    uint16_t length = 0, width = 0;
    int32_t mode = 0;
    epclpage *files[EPCL_OPEN_FILES] = {};
    std::list<Facility> facilities;          // newest first
    std::list<Process> processes;            // newest first (per process)
    std::unique_ptr<Listing> process_report; // without per process
    bool reg_laid_out = false;
    std::shared_ptr<Report> shared;          // single file: the report made first

    Facility *facility(int32_t fac_num);
    Process *process(int32_t epid);
    // A report file under the output directory; null when the name would leave it.
    // With the single-file option, the report made first, whatever the name.
    std::shared_ptr<Report> open_report(const std::string &name, int32_t title, const std::string &subtitle);
};

// A date text of an event time: the collection's time base plus seconds and milliseconds.
std::string time_text(const Run &run, int32_t seconds, int32_t millis, bool long_form);
// Places text into a field.
void put(const epclfield &field, const std::string &text, uint32_t flags = 0);
// The text of a message of the tracing facility.
std::string message(int32_t number);
void blank_line(Report *report);

// The event sections: definitions, data records and the unmatched records at the end.
// Each gives 1, a status, or 0 when a time text could not be made.
int32_t add_event(Run &run, const epcfdf_eve &eve);
int32_t epcrp_eite_to_lst(Run &run, const epcfdf_eite &eite);
int32_t point_record(Run &run, const uint8_t *record, size_t length);
int32_t start_record(Run &run, const uint8_t *record, size_t length);
int32_t end_record(Run &run, const uint8_t *record, size_t length);
int32_t print_unmatched(Run &run, Event &event);
// The text of each visible, recorded item of a record, decoded from position `at`; items
// from first to last (exclusive) are read. The texts go into the items' fields.
void decode_items(Run &run, Event &event, const uint8_t *record, size_t length, size_t at, size_t first,
                  size_t last);

} // namespace report
