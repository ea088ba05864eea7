// The terminal context and terminal definitions of the resource manager: where the program
// runs (device class, terminal name) and, for a character-mode terminal, its definition read
// from a "termdef" resource.
//
// Entry points: uttisu / uttsd (start, stop), uttqv (version), utttitl / utttitf / utttdfg
// (definition read, freed, handed out), utttdng (terminal name), uttcpnd (attribute index),
// uttbtl / uttbtll / uttbtli / uttbtlf (bind tables of the terminal), uttpdg / uttpdf
// (product definitions).
#pragma once

#include <stdint.h>

#include "kolvane.h"
#include "rem.h"
#include "ut_keybind.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct utt_attribute {
    char name[32];
    char encoding[16];
} utt_attribute;

typedef struct utt_key {
    char name[32];
    char encoding[16];
    uint8_t code;
} utt_key;

typedef struct utt_modifier {
    char binding[32];
    uint32_t strokes[4][4];
    uint16_t stroke_count;
    uint32_t bit;
} utt_modifier;

typedef struct utt_logical {
    char name[32];
    uint16_t index;
} utt_logical;

typedef struct utt_key_cell utt_key_cell;

typedef struct utt_termdef {
    uint32_t reserved;
    uint8_t version, columns, lines, coordinate_offset, coordinate_style;
    int32_t x_count;
    char **x_strings;
    int32_t y_count;
    char **y_strings;
    // termset, termreset, clear_screen, clear_to_eol, cursor_left, cursor_right, cursor_up,
    // cursor_down, goto_xy, scroll_rg, scroll_up, scroll_down, graph_on, graph_off
    char *control[14];
    uint8_t scroll_top, scroll_bottom, goto_x, goto_y;
    uint8_t box_supported;
    char box_screen[11], box_print[11];
    uint8_t persist;
    // screen_toleft, screen_toright, native_kbd, roman_kbd, native_space, roman_space
    char *language[6];
    // bidirectional, contextual_layout, contextual_shaping, logical_order, visual_order,
    // multibyte, insert_slide
    int32_t language_flags[7];
    uint8_t *charsets;
    int32_t charset_bits;
    utt_attribute *attributes;
    int32_t attribute_count;
    utt_key *keys;
    int32_t key_count;
    utt_modifier *modifiers;
    int32_t modifier_count;
    utt_logical *logicals;
    int32_t logical_count;
    utt_key_cell *key_hash[16];
} utt_termdef;

enum { UTT_GOTO_XY = 8, UTT_SCROLL_RG = 9 };

// Starts the terminal context from the window system: its device class, its terminal resource
// file (when it names one) with the device name, start-up logical attributes and bind tables.
int32_t uttsu(ut_context *ctx);
int32_t uttisu(ut_context *ctx, rem_resource_file *file, const ut_tkstring *terminal_name);
int32_t uttsd(ut_context *ctx);
void uttqv(ut_context *ctx, uint16_t *a, uint16_t *b, uint16_t *c, uint16_t *d, uint16_t *e, uint16_t *f);
int32_t utttitl(ut_context *ctx, rem_resource_file *file);
int32_t utttitf(ut_context *ctx);
utt_termdef *utttdfg(ut_context *ctx);
int32_t utttdng(ut_context *ctx, char *buffer);
int32_t uttcpnd(ut_context *ctx, const char *name, uint16_t *index);
// The terminal's attribute names as toolkit strings {copy of the name, -1, 0}; the caller frees
// each text and the array with remcfr. Null (count 0) without a definition or attributes.
ut_tkstring *uttcpnl(ut_context *ctx, int32_t *count);
// Bind tables of a family's component for the current terminal.
typedef struct utt_bind_list {
    int32_t count;
    char **names;
    ut_binding_table **tables;
} utt_bind_list;
int32_t uttbtl(ut_context *ctx, rem_resource_file *file, const char *family, const char *component,
               ut_binding_table **table);
int32_t uttbtll(ut_context *ctx, rem_resource_file *file, const char *family, const char *component,
                utt_bind_list *list);
int32_t uttbtli(ut_context *ctx, const utt_bind_list *list, const char *name, ut_binding_table **table);
int32_t uttbtlf(ut_context *ctx, utt_bind_list *list);
// The bind-table list loaded at start-up, or null; a table of it by name (1 when none).
utt_bind_list *uttkbtl(ut_context *ctx);
int32_t uttkbt(ut_context *ctx, const char *name, ut_binding_table **table);

// Logical attributes: a named look resolved for the current device. The pattern text is the
// record's own (remcfr) except in the records a list keeps, which uttlalf frees.
typedef struct utt_logical_attr {
    uint32_t mask;               // UTT_LA_* bits: the fields given
    ui_font *font;
    uint16_t terminal_attribute;
    int32_t foreground;          // colours of the display's palette
    int32_t background;
    ut_tkstring pattern;
} utt_logical_attr;
enum : uint32_t {
    UTT_LA_FONT = 0x1, UTT_LA_TERMINAL_ATTRIBUTE = 0x2, UTT_LA_FOREGROUND = 0x4, UTT_LA_BACKGROUND = 0x8,
    UTT_LA_PATTERN = 0x10,
};
typedef struct utt_attr_list {
    int32_t count;
    char **names;
    utt_logical_attr *attrs;
} utt_attr_list;
int32_t uttlal(ut_context *ctx, ui_palette *display, rem_resource_file *file, const char *name,
               utt_logical_attr *attr);
int32_t uttlall(ut_context *ctx, ui_palette *display, rem_resource_file *file, const char *name,
                utt_attr_list *list);
// A copy of the first record of that name; its pattern text stays the list's.
int32_t uttlali(ut_context *ctx, const utt_attr_list *list, const char *name, utt_logical_attr *attr);
int32_t uttlalf(ut_context *ctx, utt_attr_list *list);
// uttlali on the list "cm_logicals" loaded at start-up; 1 when there is none.
int32_t uttcla(ut_context *ctx, const char *name, utt_logical_attr *attr);

// Product definitions: the parts a "productdef" resource names.
typedef struct utt_name_list {
    int32_t count;
    char **names;
} utt_name_list;
typedef struct utt_productdef {
    uint32_t mask;           // 1 description, 2 family, 4 bind-table lists, 8 bind tables,
                             // 16 logical attribute lists, 32 logical attributes
    char name[32];
    char *description;
    char *family;
    utt_name_list lists[4];  // in the order of the mask bits 4, 8, 16, 32
} utt_productdef;
int32_t uttpdg(ut_context *ctx, rem_resource_file *file, uint32_t mask, int32_t *count, utt_productdef **array);
int32_t uttpdf(ut_context *ctx, int32_t count, utt_productdef *array);

// Bind-table generator. The error record keeps the last error's text (from the resource
// manager's allocator; the caller frees it with remcfr) and a flag set when one was reported.
typedef struct utt_gen_error {
    int32_t flag;
    char *text;
} utt_gen_error;
typedef struct utt_gen_request {
    ut_context *context;
    rem_resource_file *file;  // where the generated resources are written
    const char *terminal;
    const char *family;
    const char *component;
    int32_t list_flag;        // 0: a "bindtable" per component; else one "btlist"
    rem_node *output;         // scratch node the result is built under
    rem_node *family_tree;    // top node of the "componentfamily" resource
    rem_node *bindings_tree;  // top node of the terminal's "bindings" resource
    utt_gen_error *error;
} utt_gen_request;
int32_t uttgen(utt_gen_request *request, utt_gen_error *error);
int32_t uttgbi(utt_gen_request *request, utt_gen_error *error, rem_node *node, const char *path);
void uttgepr(const utt_gen_error *error);
int32_t uttumsg(ut_context *ctx, rem_resource_file *file, const char *key, ut_tkstring *text,
                const char *default_text);
char *uttubsn(ut_context *ctx, const char *first, const char *second, char *buffer);

// The terminal's key code of a key name; 1 when the name is not there.
int32_t utt_key_code(ut_context *ctx, const char *name, uint32_t *code);
// Decodes a control string's escapes in place.
void utt_decode(char *text);

#ifdef __cplusplus
}
#endif
