// The report formatter: number format masks and number formatting, text fitting, field
// references in boilerplate text, and the formatter state of a run that they read.
// Every routine takes the run context first and returns 0 or a status code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "run_context.h"

struct core_number_mask;
struct ut_context;
struct ui_font;

// ---- Formatter state ---------------------------------------------------------------------
// What the number and text code read of the run's formatter state; a run hangs it on
// run_context::formatter_state. Without one the language and run defaults apply.
struct fmt_state {
    char currency[11];          // run setting: currency text ("$")
    char thousands[2];          // run setting: thousands character (",")
    char decimal[2];            // run setting: decimal character (".")
    char local_currency[11];    // language copies: local currency (up to 10 characters),
    char international[4];      // international currency (3), group separator and
    char group[2];              // decimal character
    char language_decimal[2];
    int32_t character_mode;     // 1: widths are character columns
    int32_t single_byte;        // 1: the run's character set has one byte per character
    // 1 with single_byte in an ASCII run: the databases' UTF-8 text takes a cell for each of
    // its characters, not for each byte
    int32_t utf8_cells;
    // Text measurement (bitmap mode): the toolkit context and the width and vertical scales
    // that turn toolkit units into layout units (value * numerator / denominator).
    ut_context *toolkit;
    int32_t width_scale[2];
    int32_t vertical_scale[2];
    // Character mode of a bitmap output: the width of a cell in the units the width scale gives
    // the toolkit's widths. Texts are then measured across by their letters in their fonts and
    // stacked a line to a cell unless `cell_height` is set; 0 measures them in cells.
    int32_t cell_width;
    // Character mode of a bitmap output: a cell's height in the vertical scale's units. Lines
    // are then stacked by their fonts' heights and a text takes the cells its lines reach into;
    // 0 stacks a line to a cell.
    int32_t cell_height;
    // The first object since the last check that found no room: its name and the code
    // (1 across, 2 down, 3 both).
    const char *unfit_object;
    int32_t unfit_code;
    // The formatting run (fmt_start_run), or null.
    struct fmt_run_data *run;
    // The object whose format trigger is running (the report package reads it), or null.
    const struct fmt_lobj *current_object;
    // The value a format trigger gave its field (SET_FIELD_NUM, _CHAR, _DATE), shown instead
    // of the column's while set: its bytes in a buffer grown as needed, and their length.
    uint8_t *supplied_value;
    uint32_t supplied_length, supplied_capacity;
    int32_t supplied_set;
    // Escape texts handed over by placed objects: the before-page and after-page texts for the
    // next page created, each a 257-byte buffer made on first use with its pending type (0: none
    // pending), and the report's after-report text with its type.
    char *page_escapes[2];
    uint8_t page_escape_types[2];
    char *after_report_escape;
    uint8_t after_report_escape_type;
    // The colour names and fill-pattern names of the report's graphics context, which the
    // colours and patterns of a format trigger's attributes name (none: such attributes drop).
    const char *const *colour_names;
    uint16_t colour_count;
    const char *const *pattern_names;
    uint8_t pattern_count;
    // Measuring scratch reused across the objects of a run.
    const char **run_texts;
    int32_t *run_lengths;
    ui_font **run_fonts;
    int32_t run_capacity;
    // The ascent, descent and external leading of the font last measured, in the vertical
    // scale's units, with that scale: the toolkit keeps every font it makes until it ends,
    // and a run's texts share a few.
    ut_context *metrics_toolkit;
    ui_font *metrics_font;
    int64_t metrics_scale[2];
    int32_t font_metrics[3];
    // A field's number as its mask writes it, before it is made a segment: reused across the
    // fields of a run.
    char *number_text;
    uint32_t number_capacity;
    // The run's OLE objects: its object holder and the cache copier through which OLE field
    // values are read (none without OLE).
    struct ole_object_holder *ole_holder;
    struct ca_heap_record *ole_copier;
};

// Fills a state with the defaults of the run's language ("$", ",", ".").
void fmt_state_init(fmt_state *state);
// Frees the measuring scratch of a state.
void fmt_state_free(run_context *rc, fmt_state *state);
// The run's formatting state, or null outside a formatting run; in the header, as nearly every
// text the formatter makes asks for it several times.
inline fmt_state *fmt_current_state(run_context *rc)
{
    return rc ? static_cast<fmt_state *>(rc->formatter_state) : nullptr;
}

// The language items the formatter reads: 53 international currency, 65 decimal character,
// 66 group separator, 69 local currency. Fills buffer (terminated); 0, or 1 for another item.
int32_t lang_item(run_context *rc, int32_t item, char *buffer, size_t size);

// The allocation failure of the common area.
constexpr uint32_t FMT_ERR_ALLOC = 0x102ED601u;
constexpr uint32_t FMT_ERR_REALLOC = 0x102ED602u;

// ---- Compiled format masks -----------------------------------------------------------------
enum : uint8_t {
    FMASK_ZERO = 0, FMASK_STAR = 1, FMASK_NINE = 2, FMASK_N = 3, FMASK_BLANK_ZERO = 5,
    FMASK_GROUP_LANG = 10, FMASK_GROUP_RUN = 15,
    FMASK_POINT_LANG = 30, FMASK_POINT_RUN = 50, FMASK_POINT_IMPLIED = 60,
    FMASK_S = 70, FMASK_PLUS = 72, FMASK_MINUS = 73, FMASK_OPEN = 74, FMASK_CLOSE = 75,
    FMASK_Y = 76, FMASK_MI = 77, FMASK_PR = 78, FMASK_PR_OPEN = 79, FMASK_PR_CLOSE = 80,
    FMASK_CR = 81, FMASK_DR = 82, FMASK_DB = 83, FMASK_DEFAULT_SIGN = 84,
    FMASK_EEEE = 100, FMASK_LOCAL = 110, FMASK_INTERNATIONAL = 111, FMASK_CURRENCY = 112,
    FMASK_LITERAL = 130, FMASK_ALIGN_LEFT = 150, FMASK_ALIGN_RIGHT = 151, FMASK_V = 170,
    FMASK_RN = 190, FMASK_RN_LOWER = 191, FMASK_FM = 200, FMASK_END = 210, FMASK_ERROR = 230,
};

struct fmask_compiled {
    uint32_t no_mask;
    uint32_t roman;
    uint8_t *elements;
    uint16_t element_count;
    char **literals;
    uint32_t scientific;
    uint16_t integer_digits;
    uint16_t fraction_digits;
    uint16_t scale_digits;
    uint16_t output_width;
    uint16_t left_width;
    uint16_t right_width;
    uint16_t literal_count;
    core_number_mask *roman_mask;
};

// Compiles a mask; reading errors are reported as run messages (result 0, valid 0), check
// errors are pushed and returned (valid 0). The record must be freed in every case.
uint32_t fmask_compile(run_context *rc, const char *mask, fmask_compiled *out, int32_t *valid);
uint32_t fmask_free_compiled(run_context *rc, fmask_compiled *mask);
// One mask word at text: its element code, its literal text (owned by the caller) and where
// reading goes on; continue_flag 0 after the end or an error.
uint32_t fmask_scan_element(run_context *rc, const char *text, uint8_t *code, char **literal,
                            const char **next, int32_t *continue_flag);
uint32_t fmask_read_quoted(run_context *rc, const char *text, char **literal, const char **next);
uint32_t fmask_check_compiled(run_context *rc, fmask_compiled *mask);
// The run's number-mask parser (run_context::parse_number_mask): compiles the mask and gives
// its elements, literals and the language's number characters; a mask that does not compile
// gives no elements. The release call frees what the parse made.
uint32_t fmask_parse_number_callback(run_context *rc, const char *mask, util_number_mask *out);
void fmask_release_number_callback(run_context *rc, util_number_mask *mask);
// The run's number formatting (run_context::format_number_mask): the decimal text under the
// mask (empty: the default format); FMT_ERR_BAD_NUMBER for text that is no number, a mask that
// does not compile, a number too large for the mask or a result longer than out holds.
uint32_t fmask_format_number_callback(run_context *rc, const char *mask, const char *number, char *out, size_t size);

// ---- Number formatting ---------------------------------------------------------------------
enum : uint16_t {
    DBNUM_POSITIVE_OVERFLOW = 0, DBNUM_POSITIVE = 1, DBNUM_ZERO = 2, DBNUM_NEGATIVE = 3,
    DBNUM_NEGATIVE_OVERFLOW = 4,
};
constexpr uint32_t FMT_ERR_BAD_NUMBER = 1815;

uint32_t fmask_format_value(run_context *rc, const uint8_t *value, uint16_t length,
                            uint16_t overflow_width, uint16_t maximum_length,
                            const fmask_compiled *mask, uint32_t *capacity, char **buffer);
uint32_t fmask_format_number(run_context *rc, const uint8_t *value, uint16_t length,
                             uint16_t overflow_width, uint16_t maximum_length, uint32_t *capacity,
                             char **buffer);
// digits must hold at least 42 bytes.
uint32_t dbnum_to_digits(run_context *rc, const uint8_t *value, uint16_t length, char *digits,
                         uint16_t *kind, char **digit_text, int32_t *count, int32_t *exponent);
uint32_t dbnum_decode_check(run_context *rc, const uint8_t *value, uint16_t length);
// Rounds the decoded digits to the mask's positions; gives the first and last positions.
void fmask_round_to_mask(const fmask_compiled *mask, uint16_t *kind, char *digits, int32_t *count,
                         int32_t *exponent, int32_t *first, int32_t *last);
// Writes the elements into out (room for the output width and a terminator).
void fmask_apply_elements(run_context *rc, const fmask_compiled *mask, uint16_t kind,
                          const char *digits, int32_t exponent, int32_t first, int32_t last,
                          char *out);
// done is 1 when the date was formatted into out (256 bytes).
uint32_t fmask_format_date(run_context *rc, const uint8_t date[7], const char *mask_text,
                           const uint8_t *compiled_mask, char *out, int32_t *done);

// ---- Text segments, lines and fitting -----------------------------------------------------
// A run of a segment's characters in one font; a run list ends with an entry of count 0.
struct txt_run {
    ui_font *font;
    uint16_t count;
};
// One stored piece of an object's text.
struct txt_segment {
    txt_run *runs;
    char *text;
    uint32_t capacity;
    // 0: the text and the run list are blocks of their own. 1: both live in the segment
    // array's block (a field's value, made whole in one block) and go with the array. 2: only
    // the run list does, its text having grown into a block of its own.
    uint8_t in_array;
};
// Where scanning stands in a segment's text: the text, the byte offset and the byte limit.
struct txt_scanner {
    char *text;
    uint32_t offset;
    uint32_t limit;
};
// One placed line.
// (The gap count sits beside the segment index, where the record has room, so that the
// ascent adds no bytes: a page's lines are many.)
struct txt_line {
    uint16_t segment;
    int16_t gaps;          // justification gaps (character mode)
    uint32_t chars;
    txt_scanner scanner;   // at the line's first character
    uint16_t run;
    uint16_t left;         // characters left in that run at the line start
    int32_t width;
    int32_t baseline;      // top plus the largest ascent (bitmap mode)
    int32_t ascent;        // that largest ascent of the line's characters, 0 for none
};
// Where the text goes on on the next page.
struct txt_position {
    uint16_t segment;
    uint32_t offset;       // wider than a run count: a segment may hold more than 65535 bytes
    uint16_t run;
    uint16_t left;
};
// The text part of an output instance.
struct lout_text {
    txt_segment *segments;
    uint16_t segment_count;
    // Bytes of the block the segments were made in with their run lists and texts (a field's
    // value), which the object's next value is made in again when it fits; 0 for an array
    // of segments that hold their own.
    uint32_t segment_room;
    txt_line *lines;
    uint16_t line_capacity;
    uint16_t line_count;
    uint8_t spacing;        // 0 single, 1 one and a half, 2 double, 3 custom
    int32_t custom_spacing;
    uint8_t clipped;
};
// Sizing kinds across and down.
enum : uint16_t { SIZE_EXPAND = 0, SIZE_CONTRACT = 1, SIZE_FIXED = 2, SIZE_VARIABLE = 3 };
// What fitting reads of a layout object.
struct txt_object {
    const char *name;
    uint16_t horizontal;
    uint16_t vertical;
    int32_t design_width;
    int32_t design_height;
    uint32_t numeric_overflow;
    uint16_t max_lines;
    uint32_t no_line_limit;
    uint32_t text_flags;    // bit 8: full justification
    int32_t direction;      // 1 left to right, 2 right to left
};
constexpr uint32_t TXT_JUSTIFY = 0x100;

// Records the first object since the last check that found no room (1 across, 2 down, 3 both).
void fmt_note_unfit_object(run_context *rc, const char *name, int32_t code);

uint32_t txtfit_fit_text(run_context *rc, const txt_object *object, lout_text *out, int32_t width,
                         int32_t height, uint32_t text_flags, const txt_position *start,
                         txt_position *end, int32_t *placed_any, int32_t *complete,
                         int32_t *used_width, int32_t *used_height);
uint32_t txtfit_single_line(run_context *rc, const txt_object *object, lout_text *out,
                            uint32_t bytes, int32_t width, int32_t height, int32_t *needed);
// Width of the first n characters from a line start (its scanner, run and characters left),
// and the largest ascent, descent and leading of the fonts they use.
uint32_t txtfit_measure_prefix(run_context *rc, uint32_t n, const txt_line *line,
                               const txt_run *runs, int32_t *width, int32_t *ascent,
                               int32_t *descent, int32_t *leading);
uint32_t txtfit_font_metrics(run_context *rc, ui_font *font, int32_t *ascent, int32_t *descent,
                             int32_t *leading);
uint32_t txtfit_count_tabs(run_context *rc, const txt_segment *segment);
void txtfit_tabs_to_blanks(run_context *rc, txt_segment *segments, uint16_t count);

// A segment of a text in one font (run list of one run and the terminator); 0 or the
// allocation failure.
uint32_t txt_segment_make(run_context *rc, txt_segment *segment, const char *text, size_t length,
                          ui_font *font);
// The run entries a segment of a text of `length` bytes needs at most, its terminator included.
inline size_t txt_segment_run_room(size_t length)
{
    // Characters never outnumber bytes.
    return length / UINT16_MAX + 2;
}
// A segment over room of the caller's block (length + 1 bytes of text, txt_segment_run_room
// runs), the text copied in; the segment is marked as living in its array's block.
void txt_segment_place(run_context *rc, txt_segment *segment, const char *text, size_t length, ui_font *font,
                       char *text_room, txt_run *run_room);
// Makes a segment's text hold at least `size` bytes (a text in the array's block moves to a
// block of its own); 0 or the allocation failure.
uint32_t txt_segment_grow_text(run_context *rc, txt_segment *segment, uint32_t size);
// Frees what a segment holds of its own and empties it.
void txt_segment_release(run_context *rc, txt_segment *segment);
// Frees each segment's text and run list, then the array; a null array is allowed.
void text_free_segments(run_context *rc, txt_segment *segments, uint16_t count);
// Frees the line array of an output text.
void lout_text_free_lines(run_context *rc, lout_text *out);
// Characters of a text in the run's character set (UTF-8, or bytes when single-byte).
uint32_t txt_char_count(run_context *rc, const char *text, size_t length);
// Bytes of the first `chars` characters of a text (at most `length` bytes, not past its
// terminator), stepped as txt_char_count steps them.
size_t txt_char_bytes(run_context *rc, const char *text, size_t length, uint32_t chars);

// ---- Layout objects, field values and field references ------------------------------------
// The records of a repeating frame's source group as the engine walks them: next makes the
// next record current (1) or says there is none (0); save and restore bracket a look-ahead,
// and release gives up a saved state that is not restored (a state may be restored, then
// released; without release the source keeps nothing per save).
struct fmt_records {
    int32_t (*next)(run_context *rc, void *user);
    int64_t (*save)(run_context *rc, void *user);
    void (*restore)(run_context *rc, void *user, int64_t state);
    void *user;
    void (*release)(run_context *rc, void *user, int64_t state) = nullptr;
    // Brings the source's computed columns up to its current record, before the record is
    // left (a record going on on the next page); 0 or the source's error.
    int32_t (*evaluate)(run_context *rc, void *user) = nullptr;
    // A frame that goes on with its records on a new page (continuation mode 2) starts there:
    // the page's summaries count the record it goes on with as accumulated already.
    int32_t (*mark_page)(run_context *rc, void *user) = nullptr;
};
struct rtm_column;
struct rtm_group;
struct bpref_reference;
struct fmt_instance;
struct bpref_code_list;

// Kinds of run-time layout objects.
enum : uint16_t {
    LOBJ_REPEATING_FRAME = 0, LOBJ_REPETITION = 1, LOBJ_FRAME = 2, LOBJ_TEXT = 4, LOBJ_FIELD = 5,
    LOBJ_OLE = 16, LOBJ_DISPLAY = 17, LOBJ_BUTTON = 18,
};
// Buttons: the action that runs a program unit, and the source kind of a column that holds
// what the button plays.
enum : uint16_t { BUTTON_ACTION_UNIT = 4, BUTTON_SOURCE_COLUMN = 1 };
// A graphics display's rows of one group: the group and the columns the display maps.
struct fmt_display_pass {
    rtm_group *group;
    rtm_column *const *columns;
    uint16_t column_count;
};
// Field source kinds (bit codes).
enum : uint16_t {
    SRC_OWN = 1, SRC_COLUMN = 2, SRC_PAGE_NUMBER = 4, SRC_TOTAL_PAGES = 16, SRC_LATE = 64,
    SRC_LATE_FORMULA = 512,
    // A record's value known once its page is complete (its share of a page total): it waits
    // for the page's end like a page's value, each record's under its own key.
    SRC_LATE_PAGE = 1024,
    SRC_COMPUTED_HERE = 0x1BC, SRC_AFTER_LAYOUT = 0xFE40,
};
// Alignments of a field.
enum : uint16_t { ALIGN_LEFT = 1, ALIGN_CENTRE = 2, ALIGN_RIGHT = 4 };

// The edges an anchor point lies on.
enum : uint16_t { EDGE_LEFT = 0, EDGE_RIGHT = 1, EDGE_TOP = 2, EDGE_BOTTOM = 3 };

// What the formatter reads of a run-time layout object.
struct fmt_lobj {
    uint16_t kind;
    const char *name;
    uint16_t horizontal, vertical;
    int32_t width, height;          // design size (layout units; columns in character mode)
    int16_t angle;                  // text rotation in 1/64 degree (0: not rotated)
    int32_t unrotated_width;        // a turned text's own text box, before it is turned
    int32_t unrotated_height;
    uint16_t alignment;
    uint8_t text_direction;         // text and field: 1 left to right, 2 right to left
    ui_font *font;
    rtm_group *group;               // the group whose records the object shows (enclosing)
    // Fields.
    uint16_t source_kind;
    rtm_column *source;
    const fmask_compiled *mask;     // number fields; null: the default format
    const char *date_mask;          // date fields; null: the default date format
    uint32_t printer_code;          // the value names a printer code (character mode)
    // The column's value names a text file, found along the search path, whose contents are
    // shown (and taken for a printer code's number) instead of the name.
    uint8_t read_from_file;
    uint16_t min_widows;            // text: lines that must stay together on the first page
    int32_t keep_together;
    // Anchors: the object's own point (edge codes 0 left, 1 right, 2 top, 3 bottom, with
    // percentages) attached to a point of the enclosing object, with offsets.
    uint16_t own_anchor[2];
    int32_t own_percent[2];
    uint16_t parent_anchor[2];
    int32_t parent_percent[2];
    int32_t parent_offset[2];
    int32_t offset_ignored[2];
    // The object this one is anchored to: an object before it in the same enclosing object.
    // Null: it takes its place in the flow. Set: its parent anchor is a point of that object's
    // extent on the page, so it moves with that object as it grows; on a page where that object
    // placed nothing, the point is where the flow goes on.
    const fmt_lobj *anchor_parent;
    // An anchored object kept with the object it hangs on: when it finds no room where that
    // object started, that object is taken back off the page and both go on the next one.
    int32_t keep_with;
    // A field of a page source that counts the pages of each record of this repeating frame:
    // its page number starts again on the page after one of the frame's records ends, and its
    // total pages is the number of pages of the record the page shows.
    const fmt_lobj *page_reset;
    // A drawn object's graphic object for bitmap pages, made where the layout has it, in the
    // cell (graphic_x, graphic_y): each placement records it, and the page gets a copy moved
    // by the cells between that cell and the one it was placed in. Null: the object leaves
    // nothing on the page.
    void *graphic;
    int32_t graphic_x, graphic_y;
    // Its designed look, which each copy placed takes with a format trigger's changes over it:
    // pen width, then line foreground, background and pattern, fill foreground, background
    // and pattern, dash, cap and join styles and the added flags.
    int32_t graphic_pen;
    uint8_t graphic_look[10];
    // Its formatting instance when it has escape texts (inst_create, inst_set_escape), or null:
    // each time it is placed it hands its page escapes to the next page and its after-report
    // escape to the report.
    fmt_instance *instance;
    // The object must be placed whole: a page that holds only part of it stops the run (1813).
    int32_t keep_whole;
    // Once placed completely, the object keeps its position in its enclosing object on later
    // pages instead of taking its place in the flow.
    int32_t fixed_position;
    // Placement: the position in the enclosing object (x across; y the gap above the object in
    // its enclosing object's flow) and the enclosed objects in flow order.
    int32_t x, y;
    // Set: the object shares the row of the object before it in the flow (y is then the gap
    // below that object's top) instead of starting below it.
    int32_t beside_previous;
    fmt_lobj **children;
    uint16_t child_count;
    // Set by the layout preparation: the object cannot change while the report runs, and its
    // page-condition mark (1 margin or enclosed by a marked object, 2 print on kind 5).
    int32_t has_format_trigger;
    // Whether it prints depends on the enclosing object (relation 1: by the print condition on
    // which part of the enclosing object the page holds; 2: by print condition 5 or 6 on the
    // record status of the repeating frame it hangs on; 0: it always prints).
    uint16_t relation;
    // The format trigger, run each time the object is formatted (for a repeating frame, once per
    // record before its repetition): 0 or a status code already on the error stack, and *prints
    // 0 for a FALSE answer, which keeps the object (the record's repetition) off the page.
    uint32_t (*format_trigger)(run_context *rc, const fmt_lobj *object, void *user, uint8_t *prints);
    void *trigger_user;
    // The columns its format trigger reads, bound once per run for the object's group.
    rtm_column *const *trigger_columns;
    uint16_t trigger_column_count;
    uint16_t print_on;
    int32_t is_static;
    uint16_t page_mark;
    // Repeating frames.
    fmt_records *records;
    uint16_t direction;             // 0 down, 6 across, 2 down then across, 7 across then down
    int32_t spacing_across, spacing_down;
    uint16_t min_records;           // records that must share the frame's first page
    int32_t all_records;            // every record on one page, or the frame moves whole
    uint16_t max_records;           // per page; 0: no limit
    // What a record that does not end on its page does: 0 it goes on on the next page and ends
    // the line of cells; 1 the frame goes on with the next records, and on the next page every
    // record of the page is walked again where it stopped, an ended one keeping an empty cell of
    // the design size; 2 likewise, but ended records are left out. Records with repeating
    // frames inside them go on as with 0 unless the records have a look-ahead (save and
    // restore), which keeps where their inner frames stopped.
    uint16_t continuation;
    // A record is measured whole before it is placed (a frame whose height is not fixed): one
    // that does not end in the room left is not split but starts on the next page.
    int32_t measure_first;
    // The frame reports in its record status the page that places its last record (9, or 10
    // when it was finished before) and the pages its records go on from.
    int32_t last_record_status;
    // Buttons: the action kind, and for an action that runs a program unit the columns that
    // unit reads, bound once per run for the object's group (a button's source column and its
    // kind are `source` and `source_kind`).
    uint16_t action;
    rtm_column *const *action_columns;
    uint16_t action_column_count;
    // A button whose source column holds the name of the file it plays (a character column
    // read from a file), not the medium itself.
    uint8_t source_names_file;
    // A button's program unit, run when it is pressed on a page: the values its columns had on
    // the button's record (fmt_button_values) are put into those columns for the run, and the
    // columns' own values back after it. 0 or the unit's failure, reported.
    uint32_t (*action_run)(run_context *rc, const fmt_lobj *button, const uint8_t *values, uint32_t length,
                           void *user);
    void *action_user;
    // Graphics displays: the columns mapped to the display's parameters, bound for the
    // object's group, and the groups whose rows it reads with their mapped columns.
    rtm_column *const *display_columns;
    uint16_t display_column_count;
    const fmt_display_pass *display_passes;
    uint16_t display_pass_count;
    // A display that is run while its page is laid out (bitmap mode), or an OLE object whose
    // source column holds the object (an OLE field): formats one instance at (x, y) of the
    // area, the misfit noted; *drawn is the object to draw there, whose graphic is the drawing
    // (none: nothing is drawn). 0, or a code already on the error stack.
    uint32_t (*display_format)(run_context *rc, const fmt_lobj *object, void *user, const struct fmt_extent *area,
                               int32_t x, int32_t y, int32_t *placed, int32_t *complete, struct fmt_extent *used,
                               const fmt_lobj **drawn);
    void *display_user;
    // Text boilerplate.
    txt_segment *segments;
    uint16_t segment_count;
    bpref_reference *references;
    uint16_t reference_count;
    bpref_code_list *codes;
    // Set as the run starts: the object's place among the run's objects (from 1), by which
    // the run finds its formatting state; 0 for an object the run did not start with.
    uint16_t run_order;
};
// The run-time layout's objects by name.
struct fmt_name_table {
    fmt_lobj *const *objects;
    uint16_t count;
};

// A reference to a field inside boilerplate text, and its copy that carries the value.
struct bpref_reference {
    fmt_lobj *field;
    rtm_group *group;
    uint16_t segment;
    uint16_t run;
    txt_segment value;
    int16_t work;
    uint16_t line_count;
    uint32_t resolved;
    uint16_t mode;          // 0 field value, 1 printer code by number, 2 printer code from a field
    uint16_t out_segment;
    uint16_t out_run;
    uint16_t code_index;
    uint16_t code_number;
    rtm_group *count_group;
    int32_t record_count;
};
struct bpref_code {
    uint16_t number, segment, run, out_segment, out_run;
};
struct bpref_code_list {
    uint16_t count;
    bpref_code *entries;
};
// A boilerplate's printer-code list: made empty with room for one entry, copied, grown one
// entry at a time, and freed (the caller's pointer becomes null). A copy takes the numbers of
// the codes its references read from fields, and the places in the substituted text of the
// codes that references before them moved.
uint32_t bppc_list_create(run_context *rc, bpref_code_list **out);
uint32_t bppc_list_copy(run_context *rc, const bpref_code_list *list, bpref_code_list **out);
uint32_t bppc_list_append(run_context *rc, bpref_code_list *list, uint16_t number, uint16_t segment, uint16_t run);
void bppc_list_free(run_context *rc, bpref_code_list **list);
uint32_t bppc_list_take_numbers(run_context *rc, bpref_code_list *list, const bpref_reference *states, uint16_t count);
uint32_t bppc_list_map_positions(run_context *rc, bpref_code_list *list, const bpref_reference *states, uint16_t count);

// The text of a field's column value (types 1 and 8 character, 2 NUMBER, 12 DATE) as
// segments, one per line; a null value is one empty segment. has_value 0 for other types.
// The segments given (an array, the bytes of its block as lout_text::segment_room counts
// them, and its count; all null or 0 for none) are the field's last value: what they hold is
// given up and the new value is made in their block when it fits there.
uint32_t fldval_column_segments(run_context *rc, const fmt_lobj *field, uint32_t width,
                                uint32_t maximum_length, txt_segment **segments, uint32_t *room,
                                uint16_t *count, int32_t *has_value);

// The characters a field's number or date may take (the width and maximum length its value is
// formatted to): its width in character mode; in bitmap mode as many of its font's widest
// digit as its width holds, and 0 for a value of another type, whose text is not cut here.
uint32_t fldval_field_chars(run_context *rc, const fmt_lobj *field);

// The number a field's value starts with, as a printer code takes it: its text (a number in
// the default format, a date through the default date mask; for a field that reads from a
// file, the file's text) read as a decimal number, 0 for a null value or a text that starts
// with no number; cut to 16 bits. 108 when the named file is not found (argument 0 its name).
uint32_t fmt_number_from_column(run_context *rc, const fmt_lobj *object, int16_t *out);

// How many times a one-line text in its runs goes across a width in layout units: the width
// over the text's measured width, and 1 when that is 0 or the text measures nothing.
uint32_t fmt_repetitions_across_width(run_context *rc, const char *text, const txt_run *runs, int32_t width,
                                      int32_t *count);

// Width of a string in its runs: character columns, or measured in bitmap mode.
uint32_t text_string_width(run_context *rc, const char *text, const txt_run *runs, int32_t *width);

struct bpref_scan_result {
    int32_t found;
    uint32_t amp;           // byte offset of the "&"
    uint32_t name;          // byte offset of the name
    uint32_t name_bytes;
    uint32_t length;        // characters of the whole reference
    uint32_t name_length;   // characters of the name
    int32_t kind;           // 0 identifier, 1 number
    uint32_t next;          // byte offset after the reference
};
// Finds the next reference at or after a byte offset of a terminated text.
uint32_t bpref_scan_reference(run_context *rc, const char *text, uint32_t from, bpref_scan_result *out);
void bpref_copy_name(run_context *rc, char *buffer, const char *name, uint32_t bytes, uint32_t size);
fmt_lobj *bpref_find_field(run_context *rc, const char *name, const fmt_name_table *names);
// Gives the reference at byte offset amp (length characters) a run of its own.
uint32_t bpref_split_runs(run_context *rc, txt_segment *segment, uint32_t amp, uint32_t length,
                          uint16_t *run_count, uint16_t *reference_run);
uint32_t bpref_prepare_references(run_context *rc, fmt_lobj *boilerplate,
                                  const fmt_name_table *names, rtm_group *group,
                                  int32_t *all_bound);
uint32_t bpref_fit_values(run_context *rc, bpref_reference *copies, uint16_t count,
                          int32_t *all_resolved);
uint32_t bpref_build_text(run_context *rc, const txt_segment *segments, uint16_t segment_count,
                          bpref_reference *copies, uint16_t count, txt_segment **out,
                          uint16_t *out_count);
uint32_t bpref_copy_states(run_context *rc, const bpref_reference *references, uint16_t count,
                           bpref_reference **copy);
void bpref_free_states(run_context *rc, bpref_reference *copy, uint16_t count);
// Frees what preparation gave a boilerplate: its references and printer-code list.
void bpref_free_prepared(run_context *rc, fmt_lobj *boilerplate);
// 1 same record, 2 group without records, 3 another group, 4 none.
int32_t fmt_field_source_state(run_context *rc, const rtm_column *column, const rtm_group *group);

// ---- Formatting run and page loop ----------------------------------------------------------
// What a run formats: the four regions (each may be absent), their size, the body's panels and
// the report triggers (null: none; each returns 0, or the message that reported its failure;
// the triggers before the report and between pages give their answer, 1 for true).
struct fmt_look;
struct fmt_report {
    fmt_lobj *header, *trailer, *body, *margin;
    int32_t width, height;
    uint16_t panels_across, panels_down;
    int32_t (*before_report)(run_context *rc, void *user, uint8_t *answer);
    int32_t (*between_pages)(run_context *rc, void *user, uint8_t *answer);
    int32_t (*after_report)(run_context *rc, void *user);
    void *user;
    // Called once a page's objects are placed and its end-of-page values (computed fields
    // outside any group, such as page totals) are filled in; nonzero stops the run.
    int32_t (*page_end)(run_context *rc, void *user, int32_t page) = nullptr;
    // Values of a page's end kept apart per record (SRC_LATE_PAGE): late_key names the record
    // a field waits with when it is placed, and late_value puts the value under that key
    // into the field's column before the field is filled in at the page's end (nonzero stops
    // the run). Null: every such field shows its column's value at the page's end.
    uint64_t (*late_key)(run_context *rc, void *user, const fmt_lobj *field) = nullptr;
    int32_t (*late_value)(run_context *rc, void *user, const fmt_lobj *field, int32_t page, uint64_t key) = nullptr;
    // The run's number-format characters as the report's system parameters set them (the
    // run-time model's currency, thousands and decimal); null or 0: the defaults stay.
    const char *currency = nullptr;
    char thousands = 0, decimal = 0;
    // The report's graphics context's colour and fill-pattern names, which format triggers
    // name; and whether the pages are drawn in bitmap mode though laid out in character cells
    // (the attributes a trigger gives are then taken as bitmap output takes them).
    const char *const *colour_names = nullptr;
    uint16_t colour_count = 0;
    const char *const *pattern_names = nullptr;
    uint8_t pattern_count = 0;
    int32_t bitmap_output = 0;
    // A bitmap output laid out in character cells measures its texts across by their letters:
    // the toolkit that measures them, the scale that turns its widths into the units of
    // `cell_width`, and a cell's width in those units (0: texts are measured in cells).
    ut_context *toolkit = nullptr;
    int32_t width_scale[2] = {1, 1};
    int32_t cell_width = 0;
    // A cell's height in those units: lines are stacked by their fonts' heights (0: a line to
    // a cell).
    int32_t cell_height = 0;
    // The font the object `object` names is measured in when a format trigger gave it a face,
    // size, style or weight: its current font with those replaced (null: its own font).
    ui_font *(*look_font)(void *user, const char *object, const fmt_look *look) = nullptr;
    void *look_font_user = nullptr;
};
// The attributes a format trigger gave the object being formatted (the report package's
// SET_ATTR): `mask` holds the attribute bits of the fields set, each field as the output mode
// takes it. Colours and patterns are indexes into the formatter state's name tables.
struct fmt_look {
    uint32_t mask;
    int32_t border_width;
    uint8_t edge_colour, edge_background, fill_colour, fill_background, text_colour;
    uint8_t edge_pattern, fill_pattern;
    int32_t fill;               // character mode: 0 transparent
    int32_t text_attribute;     // character mode: bit 1 bold, 2 reverse, 4 underline
    char face[64];
    int32_t size;               // bitmap mode: hundredths of a point
    int32_t style, weight;
    int32_t spacing, custom_spacing;
    int32_t justification;      // 1 left, 2 centre, 4 right, plus 8 full
    // Character mode: the printer codes sent before and after the object ("&12 &<13>").
    std::string before_code, after_code;
};
enum : uint32_t {
    LOOK_BORDER_WIDTH = 0x1, LOOK_BEFORE_CODE = 0x2, LOOK_AFTER_CODE = 0x4, LOOK_EDGE_COLOUR = 0x8,
    LOOK_EDGE_BACKGROUND = 0x10, LOOK_EDGE_PATTERN = 0x20, LOOK_FILL_COLOUR = 0x40,
    LOOK_FILL_BACKGROUND = 0x80, LOOK_FILL_PATTERN = 0x100, LOOK_TEXT = 0x200, LOOK_FACE = 0x400,
    LOOK_SIZE = 0x800, LOOK_STYLE = 0x1000, LOOK_WEIGHT = 0x2000, LOOK_TEXT_COLOUR = 0x4000,
    LOOK_SPACING = 0x8000, LOOK_JUSTIFICATION = 0x10000, LOOK_FORMAT_MASK = 0x20000,
    LOOK_LINKS = 0x40000 | 0x80000 | 0x100000 | 0x200000,
};
// The formatter's receiver of the report package's SET_ATTR, which a formatting run installs
// on the run's language bridge (qro_bridge::set_attributes) while it runs.
struct guq_attributes;
int32_t fmt_set_attributes(run_context *rc, const guq_attributes &attributes, void *data);
// The receiver of the report package's field procedures (qro_bridge::set_field): a field of a
// column of the value's type takes the value for its text; any other object ignores it.
int32_t fmt_set_field_value(run_context *rc, int32_t type, const uint8_t *bytes, uint32_t length);
// A printer code inside a placed text: the column in the text and the code's number.
struct fmt_placed_code {
    int32_t column;
    uint16_t number;
};
// One object's text placed on a page, as the page recorder keeps it until pages are drawn.
struct fmt_placed {
    int32_t page;
    const char *object;
    int32_t x, y;
    char *text;
    // A turned text: its angle (1/64 degree) and the centre of its text rectangle, about
    // which the line at (x, y) is turned.
    int16_t angle;
    int32_t centre_x, centre_y;
    // What a format trigger changed of the object's look, or null.
    const fmt_look *look;
    // The width of the text's rectangle, which its printer codes enclose.
    int32_t width;
    // The printer codes inside the text (character mode), or null.
    fmt_placed_code *codes;
    uint16_t code_count;
    // A drawn object placed at (x, y) with its graphic object, or null for a text.
    const fmt_lobj *drawn;
    // The link texts a format trigger gave the object that this placement carries (link tag,
    // bookmark, action, hyperlink; null: none), which the writers give what they draw of it.
    char *links[4];
    // The direction its text reads in (1 left to right, 2 right to left), by which a character
    // page puts each of its lines into printing order.
    uint8_t direction;
    // A button: the values of its record that its action plays or runs with (fmt_button_values),
    // or null.
    uint8_t *action_values;
    uint32_t action_values_length;
    // Its layout object's alignment across (ALIGN_CENTRE, ALIGN_RIGHT; anything else left) in
    // a box of `box_width` cells from x, which the writers align each line in; a turned text
    // is placed as it stands.
    uint16_t alignment;
    int32_t box_width;
    // How far below the top of its cell at y the line's top stands, in the units of the cell
    // height (a bitmap output whose lines are stacked by their fonts' heights; else 0).
    int32_t rise;
};
// The values a button's action takes from the record it was placed on: its source column's,
// or each column its program unit reads, in order. Each is kept as its type (8 bits), null
// flag (8 bits), length (32 bits, little-endian) and bytes.
struct fmt_button_value {
    uint8_t type;
    bool null;
    const uint8_t *bytes;
    uint32_t length;
};
// The values of the button's record as the placement keeps them; empty for a button that
// takes none.
std::string fmt_button_values(const fmt_lobj *button);
// Value `index` of kept values; false past the last one or in a damaged run of bytes.
bool fmt_button_value_at(const uint8_t *values, uint32_t length, uint32_t index, fmt_button_value *out);
// Phases of a run.
enum : uint16_t {
    FMT_STARTED = 0, FMT_HEADER = 1, FMT_BODY = 2, FMT_TRAILER = 3, FMT_COMPLETE = 4,
    FMT_STOPPED = 100, FMT_STOPPED_LIMIT = 101, FMT_STOPPED_UNFIT = 102, FMT_CANCELLED = 103,
};
// Destinations.
enum : int32_t {
    DEST_SCREEN = 22051, DEST_FILE = 22052, DEST_PRINTER = 22053, DEST_SYSOUT = 22054,
    DEST_MAIL = 22055, DEST_PREVIEW = 22056,
};

uint32_t fmt_start_run(run_context *rc, int32_t bitmap, const fmt_report *report,
                       int32_t destination, fmt_state **out);
// Formats until page `page` (-1: the end) is complete or the run stops; gives the last page
// it can deliver (0: none).
uint32_t fmt_format_next_page(run_context *rc, int32_t page, int32_t *out_page);
uint32_t fmt_query_page_state(run_context *rc, int32_t page, int32_t *flag);
uint32_t fmt_query_last_page(run_context *rc, int32_t page, int32_t *flag);
uint32_t fmt_finish_run(run_context *rc, int32_t free_flag);
uint16_t fmt_phase(run_context *rc);
// The status word a repeating frame's last placement left (36 neutral, 18 too few records).
uint16_t fmt_object_status(run_context *rc, const fmt_lobj *object);
// The escape (0 before-page, 1 after-page) that page `page` took when it was created: its text
// (up to 256 bytes) and type; 0 when it took none.
int32_t fmt_page_escape(run_context *rc, int32_t page, int32_t which, const char **text, uint8_t *type);
// The output-instance trees of a complete page (its margin, header or trailer, and its body),
// owned by the run; null for a region that placed nothing.
struct lout_instance;
uint32_t fmt_page_outputs(run_context *rc, int32_t page, const lout_instance **margin, const lout_instance **body);
// The same trees handed over to the caller, who releases them (lout_release_all): an output that
// draws each page once takes them in place of a copy; the page's recorder entries stay the run's
// until fmt_release_pages, and its trees are null from then on.
uint32_t fmt_take_page_outputs(run_context *rc, int32_t page, lout_instance **margin, lout_instance **body);
// Gives up the output trees and recorder entries of the complete pages up to `page`, once they
// are drawn; their trees are null and their entries are no longer found from then on.
void fmt_release_pages(run_context *rc, int32_t page);
// What the recorder holds for the current run, in placement order.
uint32_t fmt_placed_count(run_context *rc);
const fmt_placed *fmt_placed_at(run_context *rc, uint32_t index);
// The run's virtual-memory file and how many runs share it.
struct ca_virtual_memory *fmt_vm_file(run_context *rc, int32_t *uses);
// Turns the common-area error stack into one run message and clears it; with code -1 an empty
// stack reports message 65.
void fmt_report_error_stack(run_context *rc, int32_t code);
// Warns with run message `number` (argument 0 the text); 0, or 99 when the user chose to cancel.
// Runs without a message window only report the message and go on.
int32_t fmt_warn_or_ask_cancel(run_context *rc, int32_t number, const char *text);

// ---- Deferred field values --------------------------------------------------------------------
// A field (or a boilerplate text showing one) placed before its value is known: it fills the
// output it was placed as once the value comes. The run names outputs by handles of its own.
struct defer_entry {
    const fmt_lobj *object;
    fmt_instance *instance;
    int64_t output;
    const rtm_group *group;
    uint64_t record;        // the record whose end gives a group value, or 0
    int32_t page_count;     // the run's logical page count when it was registered
    uint16_t page_number;
};
struct ca_list;
// The four deferred lists of a run, each made on first use: 0 values of the report's end
// (total pages), 1 of the page's end, 2 of the end of a reset frame's record, 3 of the end of a
// group's record; and the spare lists that discarded snapshots leave, reused by later ones.
struct defer_lists {
    ca_list *lists[4];
    struct spare {
        ca_list *list;
        int32_t count;
    } *pool;
    int32_t pool_top, pool_capacity;
};
// What a snapshot keeps: the entry counts of lists 0 and 1, copies of the entries of lists 2
// and 3, and which lists existed.
struct defer_list_snapshot {
    int32_t counts[2];
    ca_list *copies[2];
    uint8_t exists[4];
};
// Tries one entry whose value may be known now: 0 or an error, *done when it was filled.
typedef uint32_t (*defer_fill_fn)(run_context *rc, const defer_entry *entry, uint16_t mask, int32_t flag,
                                  void *user, int32_t *done);

// The list a field's source kind defers it to, or -1 (a page-number source with a reset frame
// waits for the frame's record, a computed value with a group for the group's record).
int32_t defer_list_of_source(const fmt_lobj *object);
// Puts a copy of the entry in every list its object's value depends on: a field's own, a text's
// references' lists, each once.
uint32_t defer_register(run_context *rc, defer_lists *lists, const defer_entry *entry, int32_t page_count);
// Tries the entries of list n from the front: a field only when the mask holds its source kind.
// Filled entries leave the list; a failure stops the walk and leaves the rest.
uint32_t defer_resolve(run_context *rc, defer_lists *lists, uint16_t mask, int32_t flag, int32_t n,
                       defer_fill_fn fill, void *user);
void defer_replace_output(run_context *rc, defer_lists *lists, int64_t old_output, int64_t new_output);
int32_t defer_count_pending(run_context *rc, const defer_lists *lists);
int32_t defer_last_page(run_context *rc, const defer_lists *lists);
uint32_t defer_snapshot(run_context *rc, defer_lists *lists, defer_list_snapshot *snapshot);
uint32_t defer_restore(run_context *rc, defer_lists *lists, defer_list_snapshot *snapshot);
uint32_t defer_discard_snapshot(run_context *rc, defer_lists *lists, defer_list_snapshot *snapshot);
// Frees the spare lists, and with defer_free also the four lists with their entries.
void defer_pool_free(run_context *rc, defer_lists *lists);
void defer_free(run_context *rc, defer_lists *lists);

// ---- Formatting instances -------------------------------------------------------------------
// A group-state holder: the saved column state of the records that drive a repeating frame's
// fetch, shared by the copies of its instance through a use count.
struct fmt_group_state {
    int32_t count;
    struct fmt_records *records;
    int64_t saved;
    int32_t has_saved;          // 0 once the saved state was dropped
};
// The formatting state of one layout object, mirroring the object tree: a frame's or a
// repetition's body is the chain of its enclosed objects' instances (linked by next).
struct fmt_instance {
    uint16_t kind;
    fmt_instance *first_chain, *second_chain, *next;
    uint16_t state_word;
    int32_t placements;
    uint8_t attributes[20];
    char *printer_before, *printer_after;
    char *links[4];                 // link tag, bookmark, action, hyperlink
    char *escapes[6];               // before/after report, before/after form, before/after page
    uint8_t escape_types[6];
    fmt_instance *body;             // frames and repetitions
    fmt_instance *repetitions[2];   // repeating frames: in use and free
    fmt_group_state *group_state;   // repeating frames
    uint32_t mark;
    txt_position position;          // texts
    uint8_t first_fit;
    char *text;
};
uint32_t inst_create(run_context *rc, const fmt_lobj *object, uint16_t kind, fmt_instance **out);
uint32_t inst_copy(run_context *rc, const fmt_instance *instance, int32_t with_chains,
                   int32_t with_next, fmt_instance **copy);
uint32_t inst_copy_all(run_context *rc, const fmt_instance *instance, fmt_instance **copy);
uint32_t inst_copy_one(run_context *rc, const fmt_instance *instance, fmt_instance **copy);
void inst_release(run_context *rc, fmt_instance *instance, int32_t with_chains, int32_t with_next);
void inst_release_one(run_context *rc, fmt_instance *instance);
void inst_release_all(run_context *rc, fmt_instance *instance);
void inst_release_with_chains(run_context *rc, fmt_instance *instance);
// Releases every repetition of a repeating frame's instance and empties both its lists.
void inst_release_repetitions(run_context *rc, const fmt_lobj *object, fmt_instance *instance);
// One instance back to its start from its object (kind 20: the object's own; 1: a repetition):
// its printer codes and link texts go, its escapes are no longer set; a repeating frame lets
// its repetitions and its group column state go, a field its text buffer, and a text or field
// starts its text again.
uint32_t inst_reset(run_context *rc, const fmt_lobj *object, fmt_instance *instance, uint16_t kind);
// Every instance of a tree back to its start: a repeating frame keeps its repetitions, which
// are reset with their bodies; a body's instances are reset with the enclosed objects they
// mirror.
uint32_t inst_reset_tree(run_context *rc, const fmt_lobj *object, fmt_instance *instance, uint16_t kind);
// Sets one of the six escape texts (a copy of text) with its type.
uint32_t inst_set_escape(run_context *rc, fmt_instance *instance, int32_t which, const char *text,
                         uint8_t type);
enum { ESCAPE_TEXT_SIZE = 257 };
// Hands a placed instance's before-page and after-page escapes to the next page and its
// after-report escape to the report (texts cut to 256 bytes).
uint32_t inst_hand_over_escapes(run_context *rc, const fmt_instance *instance);
// For the page being created: the pending escape (0 before-page, 1 after-page) copied into text
// (ESCAPE_TEXT_SIZE bytes) with its type, and no longer pending; 0 when none is pending.
int32_t fmt_take_page_escape(run_context *rc, int32_t which, char *text, uint8_t *type);

// ---- Enclosing objects: group-state holders and condition words ------------------------------
// Saves the column state of the records (null: a holder with nothing saved) in a holder with use
// count 1.
uint32_t grpstate_hold(run_context *rc, fmt_records *records, fmt_group_state **out);
// Puts the saved state back; keep 0 also drops the saved state (the holder stays).
uint32_t grpstate_restore(run_context *rc, fmt_group_state *holder, int32_t keep);
fmt_group_state *grpstate_share(run_context *rc, fmt_group_state *holder);
// Lowers the use count; at 0 the saved state and the holder go. *holder becomes null.
void grpstate_release(run_context *rc, fmt_group_state **holder);
// Condition words: a low group (bits 1, 2, 4) and a high group (bits 8, 0x10, 0x20).
uint16_t condword_merge_parent(run_context *rc, uint16_t a, uint16_t b);
uint16_t condword_merge_siblings(run_context *rc, uint16_t a, uint16_t b);

// ---- Sizing, anchoring and fit ---------------------------------------------------------------
struct fmt_extent {
    int32_t empty;
    int32_t x0, x1, y0, y1;
};
enum : uint8_t { MISFIT_ACROSS = 1, MISFIT_DOWN = 2 };

uint32_t obj_extent_from_anchor(run_context *rc, const fmt_lobj *object, int32_t x, int32_t y,
                                int32_t width, int32_t height, fmt_extent *out);
uint32_t obj_apply_sizing(run_context *rc, const fmt_lobj *object, int32_t content_width,
                          int32_t content_height, int32_t *width, int32_t *height);
// The box of a button or a graphics display of the given size at (x, y): placed and complete
// when its extent lies in the container; otherwise neither, the extent empty and the misfit
// noted.
uint32_t inst_place_box(run_context *rc, const fmt_lobj *object, const fmt_extent *container, int32_t x, int32_t y,
                        int32_t width, int32_t height, int32_t *placed, int32_t *complete, fmt_extent *extent);
// A button's instance at (x, y): one whose source column is null on this record is not shown
// and counts as complete; otherwise its design size, as inst_place_box places it.
uint32_t button_format_instance(run_context *rc, const fmt_lobj *object, const fmt_extent *container, int32_t x,
                                int32_t y, int32_t anchor_x, int32_t anchor_y, int32_t *placed, int32_t *complete,
                                fmt_extent *extent);
uint32_t obj_fit_in_area(run_context *rc, const fmt_lobj *object, const fmt_extent *area, int32_t x,
                         int32_t y, uint8_t *misfit, fmt_extent *out);
uint32_t obj_anchor_point(run_context *rc, const fmt_lobj *parent, const fmt_lobj *child,
                          int32_t continuation, const fmt_extent *parent_extent, int32_t *x,
                          int32_t *y);
uint32_t obj_needed_parent_size(run_context *rc, const fmt_lobj *child, int32_t x, int32_t y,
                                const fmt_extent *child_extent, const fmt_extent *container,
                                const fmt_extent *parent_extent, int32_t *width, int32_t *height);
// Rotated text: the size and bounding size from the unrotated and content sizes; the longest
// free side that keeps a rectangle turned by an angle (within one quadrant) with a fixed side
// inside two rooms; the fit of a rotated text at (x, y) in an area (the high bounds exclusive).
uint32_t obj_rotated_size(run_context *rc, const fmt_lobj *object, int32_t unrotated_width,
                          int32_t unrotated_height, int32_t content_width, int32_t content_height,
                          int32_t *width, int32_t *height, int32_t *bounding_width,
                          int32_t *bounding_height);
uint32_t obj_rotated_side_limit(run_context *rc, int32_t first_room, int32_t second_room, int32_t side,
                                int16_t angle, int32_t *limit);
uint32_t obj_fit_rotated(run_context *rc, const fmt_lobj *object, int32_t unrotated_width,
                         int32_t unrotated_height, const fmt_extent *area, int32_t x, int32_t y,
                         uint8_t *misfit, int32_t *width, int32_t *height);
// The misfit bits of an object extent in a container extent (3 for an empty container).
uint8_t fmt_extent_misfit(const fmt_extent *object, const fmt_extent *container);
// Sets message 1814's arguments from the unfit-object note and clears the note.
void fmt_set_unfit_message_args(run_context *rc);
// An object's name, into the buffer when one is given (cut to its size); 0.
int32_t fmt_lookup_object_name(run_context *rc, const fmt_lobj *object, const char **name, char *buffer, size_t size);
// Message argument `index` becomes the object's name, at most 80 characters.
void fmt_set_object_name_arg(run_context *rc, const fmt_lobj *object, int32_t index);

// Extents (inclusive bounds; empty 1 = empty): the union of two; the target widened by another;
// the source shrunk by d on every side; the source shrunk (shrink set) or grown by dx across and
// dy down split between its sides, the odd unit on the low side when odd_side is set. The last
// two answer whether the result is non-empty (an empty source gives 0).
// The first two are taken in place: a page's output tree merges an extent for every text it
// holds and again for every node as it is covered. The merge writes the target field by field:
// a whole extent made and copied in at once was read back before its parts were written, a
// stall for nearly every text.
inline void extent_union(fmt_extent *result, const fmt_extent *a, const fmt_extent *b)
{
    if (a->empty) {
        *result = *b;
        return;
    }
    if (b->empty) {
        *result = *a;
        return;
    }
    *result = fmt_extent{0, a->x0 < b->x0 ? a->x0 : b->x0, a->x1 > b->x1 ? a->x1 : b->x1,
                         a->y0 < b->y0 ? a->y0 : b->y0, a->y1 > b->y1 ? a->y1 : b->y1};
}
inline void extent_merge(fmt_extent *target, const fmt_extent *other)
{
    if (other->empty)
        return;
    if (target->empty) {
        target->empty = 0;
        target->x0 = other->x0;
        target->x1 = other->x1;
        target->y0 = other->y0;
        target->y1 = other->y1;
        return;
    }
    const int32_t x0 = other->x0, x1 = other->x1, y0 = other->y0, y1 = other->y1;
    if (x0 < target->x0)
        target->x0 = x0;
    if (x1 > target->x1)
        target->x1 = x1;
    if (y0 < target->y0)
        target->y0 = y0;
    if (y1 > target->y1)
        target->y1 = y1;
}
int32_t extent_inset(fmt_extent *result, const fmt_extent *source, int32_t d);
int32_t extent_resize(fmt_extent *result, const fmt_extent *source, int32_t dx, int32_t dy, int32_t shrink,
                      int32_t odd_side);

// ---- Output instances --------------------------------------------------------------------------
// What one layout object produced on a page, in the shape of the object tree: a frame's or a
// repetition's body is the chain of its enclosed objects' outputs (linked by next), a repeating
// frame's rows are repetitions whose bodies hold one record's objects. Positions are relative to
// the parent. Every text and array a record holds is its own and goes with it.
struct lout_block;
struct lout_instance {
    uint16_t kind;
    lout_instance *parent;
    lout_instance *first_chain, *second_chain, *next;
    uint8_t attributes[20];
    int32_t x, y, width, height;
    uint8_t needs_output, changed;
    uint8_t fixed_geometry;         // a format trigger fixed its position and size
    char *printer_before, *printer_after;
    char *links[4];                 // link tag, bookmark, action, hyperlink
    lout_instance *body;            // frames and repetitions
    lout_instance *rows[2];         // repeating frames: two chains of repetition rows
    // Texts: the flags word, the text extent, the fitted text (segments and the lines pointing
    // into them) and the page recorder's entries of the lines as placed.
    uint16_t text_flags;
    fmt_extent text_extent;
    lout_text text;
    uint32_t *recorded;
    uint16_t recorded_count;
    // The room of the first entry, where recorded points while the text holds one line: most
    // texts do, and a block each was an allocation per text per page.
    uint32_t recorded_first;
    // What a panel set reads: the layout object, what its entries hold (the page emitter reads
    // it), the layer it is drawn on; set once added to a set (or when it placed nothing), and
    // for a repetition row once added. A kept page's tree gives each text node its first
    // recorder entry (fmt_placed) as what it holds.
    const void *object;
    void *instance;
    uint16_t layer;
    int32_t nothing_placed;
    int32_t added;
    // The block the record was carved from with others of its tree, or null for a record of
    // its own.
    lout_block *block;
};
// Kind 20: the object's own kind. No output is made for kind 3 or a null object.
uint32_t lout_create(run_context *rc, const fmt_lobj *object, uint16_t kind, lout_instance **out);
// Where the records of trees made and released together (a page's output trees) are carved
// from: a block holds up to a few dozen, and goes once the last record carved from it is released,
// whatever the order and whoever releases it. A record never outlives the room's use of its
// block: the room is given up before the trees are released.
struct lout_room {
    lout_block *block = nullptr;
    uint32_t used = 0, size = 0;  // records carved from the block, and its room for them
};
// As lout_create, the record carved from the room's block.
uint32_t lout_create_in(run_context *rc, lout_room *room, const fmt_lobj *object, uint16_t kind,
                        lout_instance **out);
// The output tree of an object: a frame's body from its enclosed objects, a repeating frame
// without rows.
uint32_t lout_create_tree(run_context *rc, const fmt_lobj *object, lout_instance **out);
// Empties an output for reuse, keeping the record.
void lout_clear(run_context *rc, lout_instance *output, int32_t with_chains, int32_t with_next);
void lout_release(run_context *rc, lout_instance *output, int32_t with_chains, int32_t with_next);
void lout_release_one(run_context *rc, lout_instance *output);
void lout_release_with_chains(run_context *rc, lout_instance *output);
void lout_release_all(run_context *rc, lout_instance *output);
// Copies start without link texts; a copy's lines point into its own segments.
uint32_t lout_copy(run_context *rc, const lout_instance *output, int32_t with_chains, int32_t with_next,
                   lout_instance **copy);
// The record and its own parts, without parent, chains, next sibling, body or rows.
uint32_t lout_copy_single(run_context *rc, const lout_instance *output, lout_instance **copy);
// The record and its own parts, its chains those of the source (shared).
uint32_t lout_snapshot(run_context *rc, const lout_instance *output, lout_instance **copy);

// ---- Page counters ---------------------------------------------------------------------------
// One counter per field whose source is a page or panel number.
struct pgnum_counter {
    uint16_t sections;      // 1 header, 2 body, 4 trailer; 0x100 counts panels
    uint16_t start;
    uint16_t increment;
    int32_t reset_group;    // 0 none
    int32_t value;
    uint16_t state;         // 1 counting, 2 restart at the next page, 3 frozen (with a reset group)
};
struct pgnum_saved {
    int32_t value;
    uint16_t state;
};
// Where an output instance lies: x, y and its section (1 header, 2 trailer, 3 body, 4 margin).
struct pgnum_position {
    int32_t x, y;
    uint16_t type;
};
// The panel layout the counters read: panels across and down of header, body and trailer.
struct pgnum_layout {
    uint16_t panels[3][2];
    int32_t body_panel_width, body_panel_height;
    int32_t page_width, page_height;
    int32_t down_first;
};
enum : uint16_t { PGNUM_HEADER = 1, PGNUM_BODY = 2, PGNUM_TRAILER = 4, PGNUM_PANELS = 0x100 };

// Advances the counters of a section (PGNUM_HEADER, PGNUM_BODY or PGNUM_TRAILER).
uint32_t pgnum_advance(run_context *rc, pgnum_counter *counters, uint16_t count, uint16_t section,
                       const pgnum_layout *layout);
void pgnum_set_state(run_context *rc, pgnum_counter *counters, uint16_t count, uint16_t state);
uint32_t pgnum_save(run_context *rc, const pgnum_counter *counters, uint16_t count,
                    pgnum_saved **saved);
void pgnum_restore(run_context *rc, pgnum_counter *counters, uint16_t count, pgnum_saved *saved);
int32_t pgnum_panel_number(run_context *rc, const pgnum_position *position, const pgnum_layout *layout);
// The value a field of a page source kind shows; 0 when the kind sets nothing.
int32_t pgnum_field_value(run_context *rc, uint16_t kind, const pgnum_counter *counter,
                          const pgnum_position *position, const pgnum_layout *layout,
                          int32_t *value);

// ---- Layout preparation -----------------------------------------------------------------------
// Binds the sources of an object tree once per run: boilerplate references, and fields whose
// source is not at their own record level fail with 1336; a button's action columns as a
// format trigger's, its source column with 1346; a graphics display's mapped columns.
uint32_t laybind_object_tree(run_context *rc, fmt_lobj *object, const fmt_name_table *names);
// Binds the columns an object's format trigger reads for `group`: a page-level or cross-product
// summary fails with 1275, a group's column that no group of that record level supplies with 1314.
uint32_t laybind_trigger_columns(run_context *rc, const fmt_lobj *object, const rtm_group *group);
// The same for the columns a program unit of the object reads (a button's action): `columns`.
uint32_t laybind_unit_columns(run_context *rc, const fmt_lobj *object, rtm_column *const *columns, uint16_t count,
                              const rtm_group *group);
// Binds a graphics display's parameter columns for its group and each group's mapped columns
// for that group; a column that none supplies fails with 1268.
uint32_t laybind_display_columns(run_context *rc, const fmt_lobj *display);
// The group among `group` and its enclosing groups that supplies the column (none for a column of
// the report or the page); a group's column that none of them supplies pushes `code` with the
// column's name as argument 1 and returns it.
uint32_t laybind_resolve_column(run_context *rc, const rtm_column *column, const rtm_group *group, uint32_t code,
                                const rtm_group **out);
// Marks the objects whose size and presence cannot change; the result tells whether the object
// and its following siblings are static.
uint32_t laybind_mark_static(run_context *rc, fmt_lobj *object, int32_t enclosing_static,
                             int32_t *result);
// Marks the page condition of an object tree whose root the caller marked.
uint32_t laybind_mark_print_condition(run_context *rc, fmt_lobj *object);
