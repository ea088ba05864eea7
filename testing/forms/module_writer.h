// A writer of run-only form module files for the forms runtime's tests: the 4024-byte header
// by the runtime's own header writer, then the pieces; references are (offset << 8) | piece.
// A standard form puts the form record and its instance record in piece 1 and texts in
// piece 2, with piece 0 left empty for references that name nothing.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct form_parameter_desc {
    std::string name;
    uint32_t datatype;  // 1 character, 3 number, 4 date
    uint32_t maximum;
};

// A stored trigger: its kind, its definition's flags and the name of its (native) body.
// An old-style trigger's step: its flags (SQL step 0x20, ...), statement, failure message and
// labels.
struct form_step_desc {
    uint32_t flags = 0;
    std::string statement, failure_message, label, success_label, failure_label;
};
struct form_trigger_desc {
    int32_t kind;
    uint32_t flags;
    std::string body;
    std::vector<form_step_desc> steps = {};  // an old-style trigger's steps (the body is then unused)
    std::vector<unsigned char> code = {};    // the encoded image of its compiled code (flag 0x02)
};
// A row of the module's bind table: kind (0 item, 1 global, 2 system variable, 4 form
// parameter), its target ("BLOCK.ITEM", the name after "GLOBAL." or "PARAMETER.", or the
// system variable's number), its number and what the generator gave it.
struct form_bind_desc {
    int32_t kind;
    std::string target;
    int32_t number;
    uint32_t datatype = 1, maximum = 255, access = 0;
};
// A program unit of the module: its name and encoded image.
struct form_unit_desc {
    std::string name;
    std::vector<unsigned char> code;
};
// A trigger list of the form (no block), a block (no item) or an item, sorted by kind.
struct form_trigger_list_desc {
    std::string block, item;
    std::vector<form_trigger_desc> triggers;
};

// Blocks, their items and relations, and canvases, as the module stores them.
struct form_item_desc {
    std::string name;
    uint32_t datatype = 1;
    uint32_t flags = 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x1000 | 0x4000000;  // a new item's properties
    uint32_t width = 30;
    std::string column, canvas, mask, hint;
    uint32_t x = 0, y = 0, display_width = 0, display_height = 0;  // on its canvas, form units
    // The item's type (2 text item) and its stored type part, written when any is set: the
    // initial value, label, the type's flags and mnemonic, its elements, the element that
    // stands for other values (-1 none), range bounds, case restriction and query length.
    struct element {
        std::string name, label, value;
        uint32_t x = 0, y = 0, width = 0, height = 0;
    };
    uint32_t kind = 2;
    std::string initial, label, range_low, range_high;
    uint32_t type_flags = 0, mnemonic = 0, case_restriction = 0, query_length = 0;
    int32_t other_index = -1;
    std::vector<element> elements;
    bool has_type_part() const
    {
        return kind != 2 || !initial.empty() || !label.empty() || !range_low.empty() || !range_high.empty() ||
               type_flags || mnemonic || case_restriction || query_length || !elements.empty();
    }
};
struct form_relation_desc {
    std::string name, detail;
    uint32_t deletion_mode = 2;
    uint32_t flags = 0;
};
struct form_block_desc {
    std::string name, table;  // no table: a control block
    uint32_t marks = 0x100;
    uint32_t records_displayed = 1, records_buffered = 0;
    uint32_t navigation_style = 0, key_mode = 0;
    uint32_t flags = 0;  // 0x10 column security is enforced
    std::string default_where, order_by, next_navigation, previous_navigation;
    std::vector<form_item_desc> items;
    std::vector<form_relation_desc> relations;
    // A scroll bar on a window of the form (from 1; 0: no bar): place, size and orientation.
    uint32_t scroll_bar_window = 0, scroll_bar_x = 0, scroll_bar_y = 0, scroll_bar_width = 16, scroll_bar_height = 100;
    uint32_t scroll_bar_horizontal = 0;
};
struct form_canvas_desc {
    std::string name;
    uint32_t flags = 0;  // 0x2 content canvas, 0x2002 horizontal toolbar, 0x4 shown at load, ...
    uint32_t width = 0, height = 0, window = 0;
    uint32_t x = 0, y = 0, view_width = 0, view_height = 0;  // a stacked canvas's view in its window
};
// An alert: name, identifier, title, the three button labels, flags (style and default button,
// iwed.h) and message.
struct form_alert_desc {
    std::string name;
    uint32_t identifier = 0;
    std::string title, button1, button2, button3;
    uint32_t flags = 0;
    std::string message;
};
struct form_window_desc {
    std::string name, title;
    uint32_t flags = 0x2000;  // 0x800 root window, 0x2000 a stored size
    uint32_t x = 0, y = 0, width = 0, height = 0;
};

// A list of values: its column mappings (group column, display width, title, receiving
// item as BLOCK.ITEM or none), the item it belongs to, and its record group (made from the
// query when the form has no group of the name).
struct form_lov_desc {
    struct mapping {
        std::string column;
        uint32_t width = 10;
        std::string title, target;
    };
    std::string name, title;
    uint32_t flags = 0;
    std::string group, query, item;
    uint32_t x = 0, y = 0, width = 0, height = 0;
    std::vector<mapping> mappings;
};

// A colour of the form's colour table (16-bit components) and a font of its font table (face,
// size in hundredths of a point, weight 1 to 9).
struct form_colour_desc {
    uint16_t red = 0, green = 0, blue = 0;
};
struct form_font_desc {
    std::string face;
    int32_t size = 1000, weight = 4;
};
// A visual attribute: its name, the terminal's logical attribute it takes in character mode,
// its colours as numbers of the form's colour table, its fill pattern (255 none), its font
// (face, size, style, weight, spacing) and flags (0x1 swaps the default colours).
struct form_visual_attribute_desc {
    std::string name, logical;
    uint32_t foreground = 0, background = 0, pattern = 255;
    std::string font;
    int32_t size = 0, style = 0, weight = 0, spacing = 0;
    uint32_t flags = 0;
};
// An editor: name and title (its further references name nothing).
struct form_editor_desc {
    std::string name, title;
};

struct form_desc {
    std::string name = "ORDERS";
    uint32_t validation_unit = 0;
    std::vector<std::string> user_triggers;
    std::vector<form_parameter_desc> parameters;
    std::string charset;  // a language setting text, empty for none
    std::vector<form_trigger_list_desc> trigger_lists;
    std::vector<form_block_desc> blocks;
    std::vector<form_canvas_desc> canvases;
    std::vector<form_window_desc> windows;
    std::vector<form_lov_desc> lovs;
    std::vector<form_alert_desc> alerts;
    std::vector<form_colour_desc> colours;
    std::vector<form_font_desc> fonts;
    std::vector<form_visual_attribute_desc> visual_attributes;
    std::vector<form_editor_desc> editors;
    std::string menu_module, menu_start, menu_group;
    uint32_t menu_type = 0;
    std::vector<form_bind_desc> binds;
    std::vector<form_unit_desc> units;
    // Libraries the form's code attaches, in order: {file name, library name}.
    std::vector<std::pair<std::string, std::string>> libraries;
};

class module_writer {
public:
    module_writer();
    static uint32_t reference(uint32_t piece, uint32_t offset) { return offset << 8 | piece; }
    // A new piece (empty until bytes are appended); its number.
    uint32_t add_piece();
    uint32_t append(uint32_t piece, const void *bytes, size_t count);
    uint32_t append_zeros(uint32_t piece, size_t count);
    uint32_t append_text(uint32_t piece, const std::string &text);
    void put_word(uint32_t piece, uint32_t offset, uint32_t value);
    // Builds a form of the description; returns *this.
    module_writer &form(const form_desc &desc);
    // The form's bind table and program-unit chain, named from its record.
    void code_chains(const form_desc &desc, uint32_t record);
    // The whole file: header (type, version, piece count) then the pieces.
    std::vector<unsigned char> bytes(uint32_t type = 0, uint32_t version = 142) const;
    // Writes the file; the path written.
    std::string write(const std::string &path, uint32_t type = 0, uint32_t version = 142) const;

    std::vector<std::vector<unsigned char>> pieces;
    std::map<std::string, uint32_t> item_records;  // "BLOCK.ITEM" -> its record's offset in piece 1
    // Overrides of the header's piece count and sizes, for damaged files.
    int64_t piece_count_word = -1;
    std::vector<std::pair<uint32_t, uint32_t>> size_overrides;
};
