// The notes form of the right-to-left display tests: the block T over table t on the window
// "Notes" (300 by 100), N its key at x 10 to 70, M a multi-line note with a scroll bar at x 90 to
// 290 (mirrored: 230 to 290 and 10 to 210); neither item nor the canvas has a direction of its
// own, so both read as the form does. A test changes the description before writing it.
#pragma once

#include "forms/module_writer.h"
#include "ict.h"
#include "iffix.h"

inline form_desc notes_form_desc()
{
    form_desc desc;
    desc.name = "NOTES";
    desc.windows = {{"ROOT_WINDOW", "Notes", 0x800 | 0x2000, 0, 0, 300, 100}};
    desc.canvases = {{"MAIN", 0x2 | 0x4, 300, 100, 1}};
    form_block_desc b;
    b.name = "T", b.table = "t";
    form_item_desc n;
    n.name = "N", n.column = "N", n.canvas = "MAIN", n.x = 10, n.y = 10, n.display_width = 60, n.display_height = 22;
    n.datatype = ICT_NUMBER, n.width = 6;
    n.flags |= IFFI_BASE_TABLE | IFFI_PRIMARY_KEY;
    form_item_desc m = n;
    m.name = "M", m.column = "M", m.x = 90, m.display_width = 200, m.display_height = 60;
    m.datatype = ICT_CHAR, m.width = 40;
    m.flags &= ~IFFI_PRIMARY_KEY;
    m.type_flags = 0x0020 | 0x0200;  // MULTI_LINE, SCROLLBAR
    b.items = {n, m};
    desc.blocks = {b};
    return desc;
}
