// The fixture of the scroll tests, on the screen and played: a table of twelve rows (N 1 to 12,
// M 'row') made by sqlite3, and a form whose block T shows four of them with its scroll bar
// beside them on the window "Rows", M placed `m_x` form units along the canvas.
#pragma once

#include <cstdint>
#include <string>

#include "forms/module_writer.h"
#include "forms/test_host.h"
#include "ict.h"
#include "ifkzqn.h"

// The bar's left edge and height on the form's window, in pixels.
inline constexpr int kRowsBarX = 230, kRowsBarHeight = 88;

struct rows_form {
    std::string db, module;  // both empty when the table could not be made
};

inline rows_form make_rows_form(forms_scratch &scratch, uint32_t m_x = 115)
{
    rows_form made{scratch.path("rows.db"), ""};
    if (forms_shell("sqlite3 " + made.db + " 'create table t (n integer primary key, m text)' && for k in $(seq 12); "
                    "do sqlite3 " + made.db + " \"insert into t values ($k, 'row')\"; done && echo ok") != "ok")
        return {};
    form_desc desc;
    desc.name = "ROWS";
    desc.windows = {{"ROOT_WINDOW", "Rows", 0x800 | 0x2000, 0, 0, 300, 140}};
    desc.canvases = {{"MAIN", 0x2 | 0x4, 300, 140, 1}};
    form_block_desc b;
    b.name = "T", b.table = "t", b.records_displayed = 4, b.key_mode = 1;
    b.scroll_bar_window = 1, b.scroll_bar_x = kRowsBarX, b.scroll_bar_y = 10, b.scroll_bar_height = kRowsBarHeight;
    form_item_desc n;
    n.name = "N", n.column = "N", n.canvas = "MAIN", n.x = 10, n.y = 10, n.display_width = 100;
    n.datatype = ICT_NUMBER, n.width = 6;
    n.flags |= IFFI_BASE_TABLE | IFFI_PRIMARY_KEY | 0x8000;  // framed
    n.display_height = 22;
    form_item_desc m = n;
    m.name = "M", m.column = "M", m.x = m_x, m.datatype = ICT_CHAR, m.width = 20;
    m.flags &= ~IFFI_PRIMARY_KEY;
    b.items = {n, m};
    desc.blocks = {b};
    made.module = module_writer().form(desc).write(scratch.path("rows.fmx"));
    return made;
}
