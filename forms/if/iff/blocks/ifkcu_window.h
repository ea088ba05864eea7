// The display window of a multi-record block (ifkcu_window.cpp): its lines and records, and
// the window position and current record after a page up or page down.
#pragma once

#include <cstdint>
#include <vector>

#include "ifkzqn.h"

struct ifkcu_line {
    uint32_t marks = 0;            // IFKCU_REDRAW, and the mark of the operation that filled it
    ifrc_record *record = nullptr;
};
inline constexpr uint32_t IFKCU_REDRAW = 0x1;
struct ifkcu_window {
    ifbk *block = nullptr;
    uint32_t flags = 0;            // IFKCU_LIVE
    int32_t line_count = 1;
    int32_t first = 1, last = 1;   // the numbers of the records on the first and last line
    std::vector<ifkcu_line> lines;
};
inline constexpr uint32_t IFKCU_LIVE = 0x2;  // the window's records are displayed

// Records a page moves by: 1 + 4 * (lines - 1) / 5.
int32_t ifkcu_page_size(int32_t line_count);
ifkcu_window *ifkcu_new_window(ifbk *block, int32_t line_count);
void ifkcu_free_window(ifkcu_window *window);
int32_t ifkcu_window_holds(const ifkcu_window *window, int32_t number);
void ifkcu_set_first(pifgc c, ifkcu_window *window, int32_t first);
void ifkcu_shift_lines(pifgc c, ifkcu_window *window, int32_t from, int32_t to, int32_t shift, uint32_t mark);
void ifkcu_record_inserted(pifgc c, ifkcu_window *window, int32_t number);
void ifkcu_record_deleted(pifgc c, ifkcu_window *window, int32_t number);
void ifkcu_reset_window(pifgc c, ifkcu_window *window);
void ifkcu_show_window(pifgc c, ifkcu_window *window);
void ifkcu_hide_window(pifgc c, ifkcu_window *window);
// Where a page up or page down leaves the block's window (*first) and the cursor (*current,
// a record number; 0 on entry: none requested): the current record, none without records.
// Page down fetches rows of the open query as needed and gives message 37 at its end.
ifrc_record *ifkcu_scroll_up_target(pifgc c, ifbk *block, int32_t *first, int32_t *current);
ifrc_record *ifkcu_scroll_down_target(pifgc c, ifbk *block, int32_t *first, int32_t *current);
