// The text layout library of the tracing library's reports: counted texts placed as fields
// into line groups, groups printed to report files with page breaks, a two-line page header
// and page numbers, and at most 20 report files open at once. Entries: vur__sup_setup_reportw,
// epclbifld, epclbpgrp, vur__sup_newpage, vur__open_report_file, epclbpnl, epclbmessage,
// epclcl_t, epclbfmtdate, and the report writer's vur__report_main.
#pragma once

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { EPCL_TEXT = 14, EPCL_FIXED = 1, EPCL_OWNED = 2, EPCL_OPEN_FILES = 20 };
enum { EPCL_LEFT = 1, EPCL_RIGHT = 2, EPCL_CENTRE = 3 };
enum { EPCL_WRAP = 0, EPCL_CUT = 1, EPCL_STARS = 2 };
enum { EPCL_AS_IS = 64 };

typedef struct epcldesc {
    uint16_t length;
    uint8_t type;
    uint8_t storage;
    char *chars;
} epcldesc;

typedef struct epclctext {
    int32_t length;
    const char *chars;
} epclctext;

typedef struct epclline {
    struct epclline *next;
    epcldesc desc;
    uint16_t used;
} epclline;

struct epclpage;
typedef void (*epclnewpage)(struct epclpage *page);

typedef struct epclgroup {
    epclline *first;
    uint16_t width;
    epclnewpage callback;
    uint16_t spacing;
    uint16_t line_count;
} epclgroup;

typedef struct epclfield {
    uint16_t column;
    uint16_t width;
    uint8_t justification;
    uint8_t mode;
    epclgroup *group;
} epclfield;

typedef struct epclheader {
    epclgroup a;
    epclfield page_number;
    epcldesc *label;
    epclgroup b;
} epclheader;

typedef struct epclpage {
    uint16_t length;
    uint16_t left;
    uint32_t number;
    epclheader header;
    FILE *file;
    char path[256];
    struct epclpage **files;  // the run's table of EPCL_OPEN_FILES entries
} epclpage;

void vur__sup_setup_reportw(const epcldesc *title, const epcldesc *subtitle, uint16_t width, uint16_t length,
                            epclpage *page, void *date_context);
void epclbifld(const epclfield *field, const epcldesc *text, const epclctext *counted, uint32_t flags);
void epclbpgrp(epclgroup *group, epclpage *page, int32_t release);
void vur__sup_newpage(epclpage *page);
FILE *vur__open_report_file(epclpage *page, const char *mode);
epclpage *epclbpnl(epclpage *page);
epcldesc *epclbmessage(int32_t number);
epcldesc *epclcl_t(int32_t number);
// date: a core-library date (7 bytes) or null for now.
epcldesc *epclbfmtdate(const uint8_t *date, const epcldesc *unused, int32_t long_form, void *context);
// Frees a descriptor of class 2 and its characters; one of class 1 is left alone.
void epclb_free_desc(epcldesc *desc);
// Releases a group's lines and leaves it empty.
void epclb_empty_group(epclgroup *group);
// Writes the text reports of one collection (its .cdf path) into a directory: options
// 1 per process, 2 continuous, 4 byte dumps, 8 single file; filter a process id or 0; mode 1 the process
// listing only. 0, or a status of the tracing facility.
int32_t vur__report_main(const char *cdf_path, const char *directory, uint16_t page_length, uint16_t page_width,
                         uint32_t options, int32_t filter, int32_t mode);
// Closes a page context's file and takes it out of the table, and releases its header.
void epclb_close_page(epclpage *page);

#ifdef __cplusplus
}
#endif
