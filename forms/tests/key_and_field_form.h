// The form of the alignment and right-to-left display tests, made by sqlite3 and the module
// writer: the block T over table t on a window 300 pixels wide, N its key at x 10 to 70 and each
// field beside it at x 90 to 290 (mirrored: 230 to 290, 10 to 210), a text column of t of its own
// name. Neither the items nor the canvas has a direction of its own, so all read as the form
// does; form code in key triggers may change an item's properties while it is on the screen.
#pragma once

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "forms/form_code_compiler.h"
#include "forms/module_writer.h"
#include "forms/test_host.h"
#include "ict.h"
#include "iffix.h"

inline constexpr int32_t kKeyExecuteQuery = 13, kKeyPrint = 35;

// A field of T: one line 22 pixels high, or a multi-line note with a scroll bar.
struct form_field {
    const char *name;  // the item's and its column's
    uint32_t width;    // in characters, the column's too
    uint32_t y = 10, height = 22;
    bool note = false;
};

// A key trigger of the form and the form code it runs (a block, BEGIN to END); a form's are
// given in the order of their keys.
struct form_key_trigger {
    int32_t key;
    std::string code;
};

// The notes form of the right-to-left tests: M a 40-character note 60 pixels high beside the key
// on a window 100 high.
inline constexpr uint32_t kNotesHeight = 100;
inline const form_field kNotesField = {"M", 40, 10, 60, true};

struct key_and_field_form {
    std::string db, module;  // both empty when the form could not be made
    std::string errors;      // the form code's messages when it did not compile
};

// The statement of form code that gives an item of T a property, e.g. DIRECTION RIGHT_TO_LEFT.
inline std::string set_item_property(const std::string &item, const std::string &property, const std::string &value)
{
    return "MERROW40.SET_ITEM_PROPERTY(MERROW40.FIND_ITEM('T." + item + "'), MERROW40." + property +
           ", NULL, MERROW40." + value + ");\n";
}

// The window is titled `title`, `height` pixels high; the form's name, the database's and the
// module's are the title's. `row` holds the fields' texts of the row keyed 1, or nothing for an
// empty table.
inline key_and_field_form make_key_and_field_form(forms_scratch &scratch, const std::string &title, uint32_t height,
                                                  const std::vector<form_field> &fields,
                                                  const std::vector<std::string> &row = {},
                                                  const std::vector<form_key_trigger> &triggers = {})
{
    std::string lower, upper;
    for (char ch : title) {
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    key_and_field_form made{scratch.path(lower + ".db"), "", ""};
    std::string sql = "create table t (n integer primary key";
    for (const form_field &f : fields)
        sql += std::string(", ") + f.name + " varchar(" + std::to_string(f.width) + ")";
    sql += ")";
    if (!row.empty()) {
        sql += "; insert into t values (1";
        for (const std::string &text : row)
            sql += ", '" + text + "'";
        sql += ")";
    }
    if (forms_shell("sqlite3 " + made.db + " \"" + sql + "\" && echo ok") != "ok")
        return {};
    form_desc desc;
    desc.name = upper;
    desc.windows = {{"ROOT_WINDOW", title, 0x800 | 0x2000, 0, 0, 300, height}};
    desc.canvases = {{"MAIN", 0x2 | 0x4, 300, height, 1}};
    form_block_desc b;
    b.name = "T", b.table = "t";
    form_item_desc n;
    n.name = "N", n.column = "N", n.canvas = "MAIN", n.x = 10, n.y = 10, n.display_width = 60, n.display_height = 22;
    n.datatype = ICT_NUMBER, n.width = 6;
    n.flags |= IFFI_BASE_TABLE | IFFI_PRIMARY_KEY;
    b.items = {n};
    for (const form_field &f : fields) {
        form_item_desc item = n;
        item.name = f.name, item.column = f.name, item.x = 90, item.y = f.y;
        item.display_width = 200, item.display_height = f.height;
        item.datatype = ICT_CHAR, item.width = f.width;
        item.flags &= ~IFFI_PRIMARY_KEY;
        if (f.note)
            item.type_flags = 0x0020 | 0x0200;  // MULTI_LINE, SCROLLBAR
        b.items.push_back(item);
    }
    desc.blocks = {b};
    if (!triggers.empty()) {
        form_code_compiler compiler;
        if (!compiler.ready())
            return {};
        compiler.block = "T";
        form_trigger_list_desc list;
        for (const form_key_trigger &t : triggers) {
            const std::vector<unsigned char> code = compiler.compile(t.code, &made.errors);
            if (code.empty())
                return {"", "", made.errors};
            list.triggers.push_back({t.key, 0x02, "", {}, code});
        }
        desc.trigger_lists = {list};
        desc.binds = compiler.binds;
    }
    made.module = module_writer().form(desc).write(scratch.path(lower + ".fmx"));
    return made;
}
