// Block scroll bars (ifkprg_scroll.cpp): the record of a block's bar and its toolkit view,
// made at form load and destroyed with the form, and the bar's scroll event.
#pragma once

#include <cstdint>

#include "ifgc.h"

struct ut_context;
struct ui_event;

// Minimum 1, maximum and visible size the block's records displayed, until the status line's
// update sets them from the block's counters.
struct ifkprg_scroll_bar {
    pifgc engine;
    ifbk *block;
    void *view;  // none without a window system
    int32_t minimum, maximum, visible, position;
    int32_t hidden = 0;  // switched off while another product runs
};

// 0, or 1 when memory runs out; a block whose definition asks for no bar gets none.
int32_t ifkprg_create_block_scroll_bar(pifgc context, ifbk *block);
int32_t ifkprg_destroy_block_scroll_bar(pifgc context, ifbk *block);
int ifkprg_scroll_bar_event(ut_context *toolkit, ui_event *event, void *bar);
// Turns a scroll into the interpreter's scroll command: 1 when one was queued or merged.
int32_t iftbf_scroll_block(pifgc context, ui_event *event, ifkprg_scroll_bar *bar);
