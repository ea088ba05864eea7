// What the previewer's files share: the record every previewer of one run points to (the
// pages of the formatting run, the open previewers, the display's owner) and the steps the
// window and the commands call.
#pragma once

#include <stdint.h>

#include <vector>

#include "output_run.h"
#include "runtime_preview.h"

// How far the formatting run has come: the formatter's own calls, which a test may replace
// by a run of its own.
struct prev_page_source {
    uint32_t (*format)(run_context *rc, int32_t page, int32_t *reached);
    uint32_t (*page_state)(run_context *rc, int32_t page, int32_t *formatted);
    uint32_t (*last_page)(run_context *rc, int32_t page, int32_t *may_come);
};
const prev_page_source *prev_formatter_source();

struct prev_shared {
    out_formatter *pages = nullptr;        // the run's pages, formatted on demand
    const prev_page_source *source = prev_formatter_source();
    const run_output_request *request = nullptr;
    std::vector<prev_record *> open;       // the open previewers, oldest first
    prev_record *owner = nullptr;          // the display's owner
    int32_t formatted = 0;                 // the last page formatted
    bool started = false, finished = false;
    int32_t result = 0;                    // the run's outcome: 0 or a message number
    int32_t resolution = 96;               // the screen's pixels per inch
};

ut_context *prev_toolkit(run_context *rc);
prev_shared *prev_shared_of(run_context *rc);
// Formats up to page `asked` (-1 the last) and gives the page reached with its record; the
// formatter's result (0, or its code).
uint32_t prev_format_page(run_context *rc, prev_shared *shared, int32_t asked, int32_t *number, page_record **page);
// The page becomes the previewer's current one: its size at the zoom, the views' content and
// a repaint (previewer_window.cpp).
void prev_set_page(run_context *rc, prev_record *previewer, page_record *page, int32_t number);
// A button of the bar or a key of a page view: the page it asks for, with the status window
// while pages must be formatted first.
void prev_navigate(run_context *rc, prev_record *previewer, int32_t request);
// A page's size in pixels at a zoom: (panels x panel size + 1) x resolution / units, shifted.
int16_t prev_page_pixels(int32_t panels, uint32_t panel_units, int32_t resolution, int32_t zoom);
