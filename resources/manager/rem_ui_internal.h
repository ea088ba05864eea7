// What the UI-object files share: the layer's state in the resource manager record (class
// registry, name registries, event-name and deferred-target tables, unit state), and the key
// tables through which a masked toolkit record is written to keys and read back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rem_internal.h"
#include "rem_ui.h"

enum { REM_NAME_MAX = 33 };

struct rem_class_entry {
    rem_class_entry *next;
    ui_string name;
    rem_class_registration reg;
};
struct rem_window_record {
    rem_window_record *next;
    ui_window *window;
    char name[REM_NAME_MAX + 1];
    rem_node *node;
};
struct rem_window_name {
    rem_window_name *next;
    char name[REM_NAME_MAX + 1];
    ui_window *window;
};
struct rem_view_record {
    rem_view_record *next;
    ui_view *view;
    ui_window *window;
    char name[REM_NAME_MAX + 1];
    rem_node *node;
};
struct rem_view_name {
    rem_view_name *next;
    char name[REM_NAME_MAX + 1];
    ui_window *window;
    ui_view *view;
};
struct rem_event_name {
    rem_event_name *next;
    char name[REM_NAME_MAX + 1];
    uintptr_t value;
};
// One waiting scroll bar, chained in both tables.
struct rem_deferred {
    rem_deferred *next_by_name;
    rem_deferred *next_by_bar;
    char name[REM_NAME_MAX + 1];
    ui_view *bar;
};
struct rem_unit_state {
    int32_t unit;
    int16_t x_resolution, y_resolution;
    ui_font *font;
    int16_t cell_width, cell_height;
    int32_t computed;
};
enum { REM_EVENT_PROCS, REM_EVENT_PROC_NAMES, REM_EVENT_ARGS, REM_EVENT_ARG_NAMES, REM_EVENT_TABLES };
struct rem_ui_state {
    rem_class_entry *classes[17];
    rem_window_record *windows[17];
    rem_window_name *window_names[17];
    rem_view_record *views[67];
    rem_view_name *view_names[67];
    rem_event_name *events[REM_EVENT_TABLES][17];
    rem_deferred *deferred_by_name[17];
    rem_deferred *deferred_by_bar[17];
    rem_unit_state units;
    int32_t use_count;
    int32_t name_mode;
    int32_t font_matching;
    int32_t mirror_supported;
    int32_t mirror_checked;
    int32_t design_setting;
    int32_t design_current;
};

inline rem_ui_state *rem_ui(ut_context *ctx)
{
    rem_record *rec = rem_get(ctx);
    return rec ? static_cast<rem_ui_state *>(rec->ui_state) : nullptr;
}

// Copies a name cut to 33 characters, always terminated.
void rem_ui_copy_name(char (&out)[REM_NAME_MAX + 1], const char *name, int32_t length = -1);
// Names compare over their first 33 characters.
bool rem_ui_same_name(const char *a, const char *b);
// The toolkit application's default character set, else the string tables' default.
int32_t rem_ui_text_charset(ut_context *ctx);
// A toolkit string read at its length + 1 from the resource manager's allocator, terminated:
// 0, 1 when the key is missing or not a toolkit string, 1000 (pushed) when out of memory.
int32_t rem_ui_read_text(ut_context *ctx, rem_node *node, const char *key, ui_string *out);
// The registration of a class by its view-class record (name read from the toolkit); false
// when the class has no name or is not registered.
bool rem_ui_class_of(ut_context *ctx, ui_view_class *view_class, rem_class_registration *reg, uint32_t mask);
// The deferred-target and event-name tables are emptied at start-up and freed at shut-down.
extern "C" {
void remuezClear(ut_context *ctx);
void remuezFree(ut_context *ctx);
void remuszClear(ut_context *ctx);
void remuszFree(ut_context *ctx);
}
// Checks once (setting not 0) whether the window system mirrors layouts.
void rem_ui_check_mirroring(ut_context *ctx);

// Key tables: one entry per key (or pair of keys under one bit) of a masked record.
enum rem_key_kind : uint8_t {
    RK_BOOL,     // boolean, int32 field
    RK_UWORD,    // unsigned word, int32 field
    RK_UWORD16,  // unsigned word, 16-bit field
    RK_U16,      // u16, 16-bit field
    RK_U32,      // u32, int32 field
    RK_S16,      // s16, 16-bit field
    RK_S32,      // s32, int32 field
    RK_CSTR,     // C string, ui_string field (written only when present)
    RK_TEXT,     // toolkit string, ui_string field
    RK_GEOM,     // geometry, 16-bit field(s); the first key horizontal, the second vertical
    RK_GEOM_H,   // geometry, horizontal, one 16-bit field
};
struct rem_key {
    const char *key;
    const char *key2;   // second key of a pair, or null
    rem_key_kind kind;
    uint32_t bit;
    uint16_t offset;
    uint16_t offset2;
};
#define REM_KEY(k, kind, bit, type, field) {k, nullptr, kind, bit, uint16_t(offsetof(type, field)), 0}
#define REM_PAIR(k1, k2, kind, bit, type, f1, f2) \
    {k1, k2, kind, bit, uint16_t(offsetof(type, f1)), uint16_t(offsetof(type, f2))}

// Writes the keys whose bits are set in `mask` into the node, in table order: 0, or 1 at the
// first failed write.
int32_t rem_keys_write(ut_context *ctx, rem_node *node, const rem_key *keys, size_t count, const void *record,
                       uint32_t mask);
// Reads every key of the table, setting the bit of each one read (a pair only when both
// are): 0, or 1000 (pushed) when a text could not be allocated.
int32_t rem_keys_read(ut_context *ctx, rem_node *node, const rem_key *keys, size_t count, void *record,
                      uint32_t *mask);
// Frees the texts of the table's RK_TEXT and RK_CSTR keys whose bits are set and clears them.
void rem_keys_free(ut_context *ctx, const rem_key *keys, size_t count, void *record, uint32_t mask);

// A window's or scroll box's part description (class, generic record, class record) kept as
// a class key in the object node and a node of "genattrs" and "attrs" beside it. The writer
// skips a class without a save-attributes entry; the reader leaves the part out (0, *read
// false) for a class without a load-attributes entry, gives `unknown` for a class the
// toolkit does not know and allocates both records, which rem_area_free releases.
int32_t rem_area_write(ut_context *ctx, ui_palette *palette, const ui_view_class_request *area, rem_node *obj,
                       const char *class_key, const char *node_key);
int32_t rem_area_read(ut_context *ctx, ui_palette *palette, ui_view_class_request *area, rem_node *obj,
                      const char *class_key, const char *node_key, int32_t unknown, bool *read);
void rem_area_free(ut_context *ctx, ui_view_class_request *area);
// Finds the object node at the path or creates it, then its "attrs" child: null when either
// cannot be had.
rem_node *rem_attrs_node(ut_context *ctx, rem_node *start, const char *path, rem_node **object = nullptr);
// A list of toolkit strings kept as a count key and a list of items, and read back (the count
// becomes the number read): 0, 1 failed write, 1000 out of memory.
int32_t rem_texts_write(ut_context *ctx, rem_node *node, const char *count_key, const char *list_key,
                        const ui_string *items, int32_t count);
int32_t rem_texts_read(ut_context *ctx, rem_node *node, const char *count_key, const char *list_key,
                       ui_string **items, int32_t *count, bool *read);
void rem_texts_free(ut_context *ctx, ui_string *&items, int32_t &count);
