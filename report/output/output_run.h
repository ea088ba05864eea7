// The output runs: the bitmap-mode run (prt_output_run) draws every panel of the formatted
// page records into the PDF or HTML writer, which the formatter's output object classes find
// in the run's writer slots; the character-mode run (chr_output_run) writes the panels of the
// formatted page buffers through the printer definition as text with printer codes or as
// PostScript. Both give 0 or a message number.
//
// The formatter side of a run is reached through out_formatter: start, the next page and
// finish, so that the runs stand on the formatter's page production and not on its storage.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "graphics_classes.h"
#include "page.h"

struct run_context;
struct run_destination_calls;

// What the formatter's printer and mail output and its graphics displays call above it, for a
// report run to install in its context (run_context::destinations).
const run_destination_calls *out_destination_calls(void);

enum {
    OUT_DEST_FILE = 22052, OUT_DEST_PRINTER = 22053, OUT_DEST_SYSOUT = 22054, OUT_DEST_MAIL = 22055,
    OUT_DEST_ENGINE_FILE = 22059,
    OUT_LANDSCAPE = 22057, OUT_PORTRAIT = 22058,
};

// The arguments of an output run after the run context.
struct out_request {
    int32_t destination;
    const char *desname;
    const char *desformat;      // bitmap mode: PDF, HTML or a printer; character mode: read from the run
    int32_t orientation;        // OUT_LANDSCAPE or OUT_PORTRAIT
    int32_t copies;
    const char *local_file;     // the engine worker's output file, or none
    int32_t first_page, last_page;
    int32_t report_errors;      // turn the error stack into run messages before returning
};

// The panels of a character-mode run's pages: across and down of header, body and trailer
// pages, the panel size in cells and the print order (0 row by row, else column by column).
struct out_panel_layout {
    uint16_t panels[3][2];
    int32_t panel_width, panel_height;
    int32_t print_order;
};

// The formatter as an output run drives it.
struct out_formatter {
    // Starts formatting; 0 or a message number.
    uint32_t (*start)(run_context *rc, void *user);
    // Page n in the run's form (bitmap: a page record, character: a current page buffer), or
    // none when the report ended before it.
    uint32_t (*bitmap_page)(run_context *rc, void *user, int32_t n, page_record **out);
    uint32_t (*character_page)(run_context *rc, void *user, int32_t n, page_buffer **out);
    // Gives up the formatted pages up to n (bitmap mode, one copy).
    void (*flush_pages)(run_context *rc, void *user, int32_t n);
    void (*finish)(run_context *rc, void *user);
    void *user;
    // Bitmap mode: the page context the page records live in, the page cache that keeps them
    // (none: they stay in memory) and the display's transform.
    fmt_page_context *page;
    page_cache *cache;
    vg_view_transform view;
    // Character mode: the panels, and the run's character settings, which take the language
    // settings of the printer definition the run reads (none: the pages have none).
    out_panel_layout layout;
    chr_settings *settings;
};

int32_t prt_output_run(run_context *rc, const out_request *request, out_formatter *formatter);
// A file destination's DESNAME that no output can take (a folder, a link that leads nowhere),
// said before anything is made for the run: 0, or the message number, reported.
int32_t out_refuse_desname(run_context *rc, int32_t destination, const char *desname);
// The abort procedure of a printer job: printing goes on (1) while the spooler reports no
// error, and stops (0) at the first one, such as the job cancelled in the printer's queue.
typedef struct win_dc win_dc;
int prt_abort_proc(win_dc *dc, int error);
int32_t chr_output_run(run_context *rc, const out_request *request, out_formatter *formatter);
// A printer that lays out and shapes right-to-left text itself takes whole lines in printing
// order, which the page writer makes of each single-byte line of a right-to-left run (so its
// objects' texts are painted as they are stored).
bool chr_writer_orders_lines(run_context *rc, const chr_settings *settings, uint32_t language_flags);

// The object dump (run option HFKNAME, file destinations): a page's objects as text through
// the graphics system's debug prints. prt_dump_members writes members first to end - 1 of a
// group, each by its class (a member group with all of its own); prt_dump_group from the first
// member that is not the group's clip background, prt_dump_group_but_last without the last
// member, prt_dump_last_member the group that is the last member. The report's classes: a
// button with a tenant (ymbll) or an icon (ymbly) as its attribute part, a field text (ymfvt)
// with its rectangles, texts, lines, runs and fonts.
vg_status prt_dump_members(vg_context *ctx, vg_object *group, int32_t first, int32_t end, FILE *stream);
vg_status prt_dump_group(vg_context *ctx, vg_object *group, FILE *stream);
vg_status prt_dump_group_but_last(vg_context *ctx, vg_object *group, FILE *stream);
vg_status prt_dump_last_member(vg_context *ctx, vg_object *group, FILE *stream);
vg_status prt_dump_ymbll(vg_context *ctx, vg_object *o, FILE *stream);
vg_status prt_dump_ymbly(vg_context *ctx, vg_object *o, FILE *stream);
vg_status prt_dump_ymfvt(vg_context *ctx, vg_object *o, FILE *stream);
