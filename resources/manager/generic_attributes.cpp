// What every view's node shares: the generic view attributes under "genattrs", positions and
// sizes stored device-independently in one of five units, and the key tables through which
// each class's masked record becomes keys and back.
//
// Entry points: remugsv, remugsa, remugla, remugfr; remgnsh, remgnsv, remgngd; remukss,
// remukgs, remukfh, remukfv, remukth, remuktv; rem_keys_write, rem_keys_read, rem_keys_free.
//
// A conversion first prepares the unit state for its unit (resolutions of the screen and the
// character cell of the unit's font), so reading geometry in a unit makes that unit the one
// the next save writes.
#include <cmath>
#include <cstring>
#include <string>

#include "rem_ui_internal.h"

namespace {

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would typically give a
// negative position.
int16_t clamp16(int64_t v)
{
    return int16_t(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v);
}

void prepare_units(ut_context *ctx, int32_t unit)
{
    rem_ui_state *ui = rem_ui(ctx);
    if (!ui) return;
    rem_unit_state &u = ui->units;
    // The measurements are reused while the unit stays the same, so a run of values in one unit
    // asks the toolkit only once.
    if (u.computed && u.unit == unit) return;
    u.unit = unit;
    ui_surface_info info{};
    info.mask = 0x40;
    // If the query fails, the resolutions already held in the state are kept.
    if (uisfg(ctx, nullptr, &info) == 0) {
        u.x_resolution = int16_t(info.x_resolution);
        u.y_resolution = int16_t(info.y_resolution);
    }
    // Units 3 and 4 each have their own source for the font; for the other units, or when that
    // source gives nothing, the font is looked up from a request below.
    ui_font *font = unit == 3 ? uisfga(ctx, nullptr, 0) : unit == 4 ? uisfgd(ctx) : nullptr;
    if (!font) {
        ui_font_request request{};
        // The face goes into the request's mask only when a name was really obtained; otherwise
        // the lookup runs with an empty mask. The name is released only after the lookup has used
        // it.
        if (uisfmff(ctx, 0, 0, &request.face) == 0 && request.face.text) request.mask = 0x2;
        font = uifnlk(ctx, &request);
        uizutStringFreeClient(ctx, &request.face);
    }
    u.font = font;
    ui_font_metrics metrics{};
    // Both sizes must be positive, since to_stored divides by them. Without usable metrics the
    // cell is taken as 8 by 12.
    if (font && uifngm(ctx, font, &metrics) == 0 && metrics.average_width > 0 && metrics.height > 0) {
        u.cell_width = metrics.average_width;
        u.cell_height = metrics.height;
    } else {
        u.cell_width = 8;
        u.cell_height = 12;
    }
    u.computed = 1;
}

// Pixels to a stored value and back on one axis (0 horizontal): the status of the unit.
int32_t to_stored(ut_context *ctx, int16_t p, int32_t unit, int axis, int32_t *out)
{
    // This has to run before the state is copied below, or the conversion would use the
    // measurements of the previous unit. With no state at all, 96 pixels of resolution and an 8 by
    // 12 cell stand in.
    prepare_units(ctx, unit);
    rem_ui_state *ui = rem_ui(ctx);
    const rem_unit_state u = ui ? ui->units : rem_unit_state{0, 96, 96, nullptr, 8, 12, 1};
    const int32_t res = axis ? u.y_resolution : u.x_resolution;
    const int32_t cell = axis ? u.cell_height : u.cell_width;
    switch (unit) {
    case 0: *out = p; return 0;
    // Stored as hundredths of the length the resolution is measured over: at 96, 48 pixels give
    // 50.5, cut to 50, and to_pixels turns 50 back into 48.5, cut to 48. A zero resolution keeps
    // the pixels.
    case 1: *out = res ? int32_t(std::trunc(p * 100.0 / res + 0.5)) : p; return 0;
    // Whole cells only, and the integer division drops the rest: 20 pixels in a cell of 8 are
    // stored as 2 and come back as 16.
    case 2: *out = cell ? int32_t(std::trunc(int16_t(p / cell) + 0.5)) : p; return 0;
    case 3:
    case 4: {
        // Eighths of the cell's width or sixteenths of its height. Half a cell is added before
        // dividing, away from zero for either sign: with a width of 6, 10 pixels give (80 + 3) / 6
        // = 13, and -10 gives -13.
        const int32_t scale = axis ? 16 : 8;
        if (!cell) return *out = p, 0;
        *out = p >= 0 ? (scale * p + cell / 2) / cell : (scale * p - cell / 2) / cell;
        return 0;
    }
    // An unknown unit passes the pixels through unchanged, but the status is nonzero: 1 for the
    // vertical axis, REM_BAD_UNIT for the horizontal.
    default: *out = p; return axis ? 1 : REM_BAD_UNIT;
    }
}

int32_t to_pixels(ut_context *ctx, int32_t s, int32_t unit, int axis, int16_t *out)
{
    prepare_units(ctx, unit);
    rem_ui_state *ui = rem_ui(ctx);
    const rem_unit_state u = ui ? ui->units : rem_unit_state{0, 96, 96, nullptr, 8, 12, 1};
    const int32_t res = axis ? u.y_resolution : u.x_resolution;
    // Held in 64 bits so that its product with any stored 32-bit value cannot overflow before
    // clamp16 cuts it down.
    const int64_t cell = axis ? u.cell_height : u.cell_width;
    switch (unit) {
    case 0: *out = clamp16(s); return 0;
    case 1: *out = clamp16(int64_t(std::trunc(res * double(s) * 0.01 + 0.5))); return 0;
    case 2: *out = clamp16(int64_t(std::trunc(double(cell) * s + 0.5))); return 0;
    case 3:
    case 4: {
        // The shift divides by the same 8 or 16 that to_stored multiplied by, and half is half of
        // that, for rounding. Negative values are mirrored so that the shift acts on a positive
        // number: 13 in a cell of 6 gives (78 + 4) >> 3 = 10, and -13 gives -10.
        const int shift = axis ? 4 : 3;
        const int64_t half = axis ? 8 : 4;
        const int64_t ws = cell * s;
        *out = clamp16(s >= 0 ? (ws + half) >> shift : -((half - ws) >> shift));
        return 0;
    }
    default: *out = clamp16(s); return axis ? 1 : REM_BAD_UNIT;
    }
}

rem_node *geometry_write(ut_context *ctx, rem_node *node, const char *key, int16_t value, int axis)
{
    rem_ui_state *ui = rem_ui(ctx);
    // Saving takes the current unit from the state instead of a parameter; with no state, values
    // are stored as plain pixels.
    const int32_t unit = ui ? ui->units.unit : 0;
    int32_t stored = value;
    to_stored(ctx, value, unit, axis, &stored);
    // The long value's first word holds the unit code in its low byte and the axis above it.
    const uint32_t words[2] = {uint32_t(unit & 0xFF) | uint32_t(axis & 0xFF) << 8, uint32_t(stored)};
    // A vertical value in unit 3 has the first word 0x103. Because the unit and axis travel with
    // the number, remgngd can read it whatever unit is current by then.
    return remnsl(ctx, node, key, words);
}

// The offset comes from a key table, and nothing checks it: T must be the real type of the field
// there, and the record must be of the type the table was built for.
template <class T> T &field(void *record, uint16_t offset)
{
    return *reinterpret_cast<T *>(static_cast<char *>(record) + offset);
}
template <class T> const T &field(const void *record, uint16_t offset)
{
    return *reinterpret_cast<const T *>(static_cast<const char *>(record) + offset);
}

bool write_one(ut_context *ctx, rem_node *n, const char *key, rem_key_kind kind, const void *rec, uint16_t off,
               int axis)
{
    // The kind fixes both the width of the field in the record and the form in the node. RK_BOOL,
    // RK_UWORD and RK_U32 sit in 32-bit fields, while RK_UWORD16 has a field of only 16 bits.
    switch (kind) {
    case RK_BOOL: return remnsbo(ctx, n, key, field<int32_t>(rec, off)) != nullptr;
    case RK_UWORD: return remnsuw(ctx, n, key, uint32_t(field<int32_t>(rec, off))) != nullptr;
    case RK_UWORD16: return remnsuw(ctx, n, key, field<uint16_t>(rec, off)) != nullptr;
    case RK_U16: return remnsu2(ctx, n, key, field<uint16_t>(rec, off)) != nullptr;
    case RK_U32: return remnsu4(ctx, n, key, uint32_t(field<int32_t>(rec, off))) != nullptr;
    case RK_S16: return remnss2(ctx, n, key, field<int16_t>(rec, off)) != nullptr;
    case RK_S32: return remnss4(ctx, n, key, field<int32_t>(rec, off)) != nullptr;
    case RK_CSTR: {
        const ui_string &s = field<ui_string>(rec, off);
        // A null text writes no key and still counts as success, whereas RK_TEXT below writes an
        // empty string in that case.
        if (!s.text) return true;
        // A negative length means the text ends at its terminator. The copy gives counted text a
        // terminator too, which the call below relies on as it receives no length.
        std::string copy(s.text, s.length < 0 ? std::strlen(s.text) : size_t(s.length));
        return remnsc(ctx, n, key, copy.c_str()) != nullptr;
    }
    case RK_TEXT: {
        const ui_string &s = field<ui_string>(rec, off);
        return remnss(ctx, n, key, s.text ? s.text : "", s.text ? s.length : 0, s.charset) != nullptr;
    }
    case RK_GEOM:
    case RK_GEOM_H: return geometry_write(ctx, n, key, field<int16_t>(rec, off), axis) != nullptr;
    }
    return false;
}

// 0 read, 1 not read, 1000 out of memory.
int32_t read_one(ut_context *ctx, rem_node *n, const char *key, rem_key_kind kind, void *rec, uint16_t off)
{
    switch (kind) {
    case RK_BOOL: {
        int32_t v;
        // Read into a local first, so the record keeps its old value when the key is missing.
        if (remngbo(ctx, n, key, &v)) return 1;
        field<int32_t>(rec, off) = v;
        return 0;
    }
    case RK_UWORD:
    case RK_UWORD16: {
        uint16_t v;
        if (remnguw(ctx, n, key, &v)) return 1;
        // The 16-bit value is widened for RK_UWORD; storing 32 bits into an RK_UWORD16 field would
        // overwrite what follows it.
        if (kind == RK_UWORD) field<int32_t>(rec, off) = v;
        else field<uint16_t>(rec, off) = v;
        return 0;
    }
    case RK_U16: return remngu2(ctx, n, key, &field<uint16_t>(rec, off)) ? 1 : 0;
    case RK_U32: {
        uint32_t v;
        if (remngu4(ctx, n, key, &v)) return 1;
        field<int32_t>(rec, off) = int32_t(v);
        return 0;
    }
    case RK_S16: return remngs2(ctx, n, key, &field<int16_t>(rec, off)) ? 1 : 0;
    case RK_S32: return remngs4(ctx, n, key, &field<int32_t>(rec, off)) ? 1 : 0;
    case RK_CSTR: {
        int32_t length;
        char *block = nullptr;
        int32_t r = remngch(ctx, n, key, &length, &block);
        if (r == REM_NO_MEMORY) return r;
        if (r || !block) return 1;
        // The record takes over the block, and rem_keys_free or remugfr gives it back through
        // remcfr. The length is counted from the text itself, and the charset is set to 1.
        field<ui_string>(rec, off) = ui_string{block, int32_t(std::strlen(block)), 1};
        return 0;
    }
    case RK_TEXT: {
        int32_t r = rem_ui_read_text(ctx, n, key, &field<ui_string>(rec, off));
        return r == REM_NO_MEMORY ? r : r ? 1 : 0;
    }
    case RK_GEOM:
    // No axis is passed, unlike when writing, because the stored value carries its own.
    case RK_GEOM_H: return remgngd(ctx, n, key, &field<int16_t>(rec, off)) ? 1 : 0;
    }
    return 1;
}

}  // namespace

// Stops at the first key that fails and leaves the earlier ones in the node, so a failed save can
// be partly written.
int32_t rem_keys_write(ut_context *ctx, rem_node *node, const rem_key *keys, size_t count, const void *record,
                       uint32_t mask)
{
    for (size_t i = 0; i < count; ++i) {
        const rem_key &k = keys[i];
        if (!(mask & k.bit)) continue;
        if (!write_one(ctx, node, k.key, k.kind, record, k.offset, 0)) return 1;
        // The second key of a pair shares the bit of the first. Only for RK_GEOM is it the
        // vertical one: "x" is written with axis 0 and "y" with axis 1.
        if (k.key2 && !write_one(ctx, node, k.key2, k.kind, record, k.offset2, k.kind == RK_GEOM ? 1 : 0)) return 1;
    }
    return 0;
}

// Bits are added to the mask and none are cleared, so a caller can run several tables into one
// mask but must zero it first. A missing key is not an error; only running out of memory ends the
// loop, and the mask then tells which strings already need freeing.
int32_t rem_keys_read(ut_context *ctx, rem_node *node, const rem_key *keys, size_t count, void *record,
                      uint32_t *mask)
{
    for (size_t i = 0; i < count; ++i) {
        const rem_key &k = keys[i];
        int32_t r = read_one(ctx, node, k.key, k.kind, record, k.offset);
        if (r == REM_NO_MEMORY) return r;
        // The bit of a pair is set only if both halves were read. With "x" present and "y"
        // missing, x has been stored in the record but its bit stays clear, so the mask decides
        // what is valid.
        if (r == 0 && k.key2) {
            r = read_one(ctx, node, k.key2, k.kind, record, k.offset2);
            if (r == REM_NO_MEMORY) return r;
        }
        if (r == 0) *mask |= k.bit;
    }
    return 0;
}

// The mask comes by value, so the caller has to clear the text bits itself, as remuafr does. Only
// the first field of a key is looked at, so a string must not be the second half of a pair.
void rem_keys_free(ut_context *ctx, const rem_key *keys, size_t count, void *record, uint32_t mask)
{
    for (size_t i = 0; i < count; ++i) {
        const rem_key &k = keys[i];
        if (!(mask & k.bit) || (k.kind != RK_TEXT && k.kind != RK_CSTR)) continue;
        ui_string &s = field<ui_string>(record, k.offset);
        remcfr(ctx, s.text);
        s = ui_string{};
    }
}

extern "C" {

int32_t remukss(ut_context *ctx, int32_t unit)
{
    if (rem_ui_state *ui = rem_ui(ctx)) ui->units.unit = unit;
    return 0;
}

int32_t remukgs(ut_context *ctx, int32_t *unit)
{
    // Without any state the answer is 0, plain pixels, which matches what geometry_write then
    // stores.
    rem_ui_state *ui = rem_ui(ctx);
    *unit = ui ? ui->units.unit : 0;
    return 0;
}

int32_t remukfh(ut_context *ctx, int16_t pixels, int32_t unit, int32_t *stored)
{
    return to_stored(ctx, pixels, unit, 0, stored);
}
int32_t remukfv(ut_context *ctx, int16_t pixels, int32_t unit, int32_t *stored)
{
    return to_stored(ctx, pixels, unit, 1, stored);
}
int32_t remukth(ut_context *ctx, int32_t stored, int32_t unit, int16_t *pixels)
{
    return to_pixels(ctx, stored, unit, 0, pixels);
}
int32_t remuktv(ut_context *ctx, int32_t stored, int32_t unit, int16_t *pixels)
{
    return to_pixels(ctx, stored, unit, 1, pixels);
}

rem_node *remgnsh(ut_context *ctx, rem_node *node, const char *key, int16_t value)
{
    return geometry_write(ctx, node, key, value, 0);
}
rem_node *remgnsv(ut_context *ctx, rem_node *node, const char *key, int16_t value)
{
    return geometry_write(ctx, node, key, value, 1);
}

// Undoes geometry_write: a first word of 0x103 is split into unit 3 and axis 1, which selects
// remuktv. An axis above 1 is refused before any conversion.
int32_t remgngd(ut_context *ctx, rem_node *node, const char *key, int16_t *value)
{
    uint32_t words[2];
    if (int32_t r = remngl(ctx, node, key, words)) return r;
    const int32_t unit = int32_t(words[0] & 0xFF);
    const int32_t axis = int32_t((words[0] >> 8) & 0xFF);
    if (axis > 1) return REM_BAD_UNIT;
    int16_t pixels;
    int32_t r = axis ? remuktv(ctx, int32_t(words[1]), unit, &pixels) : remukth(ctx, int32_t(words[1]), unit, &pixels);
    // The caller's value changes only on full success, so a field keeps its default when the key
    // is missing or its unit is unknown.
    if (r == 0) *value = pixels;
    return r;
}

// Asks the toolkit for the view's attributes and passes them to remugsa. The record filled by
// uivwg is released with uivwf, not remugfr, and only once the strings have been written.
int32_t remugsv(ut_context *ctx, ui_view *view, rem_node *start, const char *path)
{
    ui_view_attrs attrs{};
    attrs.mask = UIVA_FLAG_A | UIVA_SCROLLABLE | UIVA_SCROLL | UIVA_MNEMONIC | UIVA_FOCUSABLE | UIVA_TAB_STOP |
                 UIVA_FLAG_C | UIVA_ENABLED | UIVA_MODE | UIVA_FOREGROUND | UIVA_BACKGROUND | UIVA_PATTERN | UIVA_FONT |
                 UIVA_BORDERED | UIVA_BORDER_WIDTH | UIVA_BORDER_STYLE | UIVA_SHOW_REQUESTED | UIVA_CLASS_WORD2 |
                 UIVA_FLAG_B | UIVA_CREATION_WORD | UIVA_EVENT_MASK | UIVA_MASK2;
    attrs.mask2 = UIVA2_MAPPED | UIVA2_READING_ORDER | UIVA2_LAYOUT_WORD | UIVA2_DIRECTION_WORD |
                  UIVA2_KEYBOARD_DIRECTION | UIVA2_NAME | UIVA2_DIMMED;
    // Position and inner size are requested only if uivwgp returns something for the view;
    // otherwise their bits stay clear and no such keys are written.
    if (uivwgp(ctx, view)) attrs.mask |= UIVA_POSITION | UIVA_INNER_SIZE;
    uivwu(ctx, uivwgc(ctx, view), &attrs);
    if (uivwg(ctx, view, &attrs) != 0) {
        remep(ctx, REM_TOOLKIT_REFUSED);
        return REM_BAD_GENERIC;
    }
    int32_t r = remugsa(ctx, uiwngp(ctx, uivwgw(ctx, view)), &attrs, start, path);
    uivwf(ctx, &attrs);
    return r;
}

int32_t remugsa(ut_context *ctx, ui_palette *palette, const ui_view_attrs *a, rem_node *start, const char *path)
{
    rem_node *obj = remnfd(ctx, start, path);
    if (!obj) obj = remnct(ctx, start, path);
    // Both the object's node and its "genattrs" child are reused if present, so generic attributes
    // can be saved before or after the keys of the class.
    rem_node *g = obj ? remnfd(ctx, obj, "genattrs") : nullptr;
    if (obj && !g) g = remnct(ctx, obj, "genattrs");
    if (!g) return REM_BAD_GENERIC;
    if (!palette) palette = uiwsdp(ctx);
    const uint32_t m = a->mask;
    // The second mask counts only when the top bit of the first is set. Otherwise e is 0 and none
    // of the extended keys is written, whatever mask2 holds.
    const uint32_t e = (m & 0x80000000u) ? a->mask2 : 0;
    using A = ui_view_attrs;
    static const rem_key first[] = {
        REM_PAIR("x", "y", RK_GEOM, 0x4, A, x, y),
        REM_PAIR("innerwd", "innerht", RK_GEOM, 0x8, A, inner_width, inner_height),
        REM_PAIR("outerwd", "outerht", RK_GEOM, 0x10, A, width, height),
        REM_KEY("cleardamage", RK_BOOL, 0x20, A, flag_a),
    };
    if (rem_keys_write(ctx, g, first, 4, a, m)) return REM_BAD_GENERIC;
    // The canvas keys are written only for a view that scrolls. For any other, "canvasmovable" is
    // left out instead of being stored as false, and the canvas origin is dropped even if its bit
    // 0x80 is set.
    if ((m & 0x40) && a->scrollable) {
        if (!remnsbo(ctx, g, "canvasmovable", 1)) return REM_BAD_GENERIC;
        static const rem_key canvas[] = {REM_PAIR("canvasx", "canvasy", RK_GEOM, 0x80, A, scroll_x, scroll_y)};
        if (rem_keys_write(ctx, g, canvas, 1, a, m)) return REM_BAD_GENERIC;
    }
    static const rem_key second[] = {
        REM_KEY("navigable", RK_BOOL, 0x200, A, focusable),
        REM_KEY("group", RK_BOOL, 0x800, A, flag_c),
    };
    if (rem_keys_write(ctx, g, second, 2, a, m)) return REM_BAD_GENERIC;
    if ((m & 0x20000) && a->font)
        if (int32_t r = remunsv(ctx, static_cast<ui_font *>(a->font), g, "font")) return r;
    // The code is stored as text in the interface's charset, so it is converted first. If the
    // conversion gives nothing, an empty string is written; the buffer starts zeroed because
    // strlen needs a terminator.
    if (m & 0x100) {
        const int32_t cs = rem_ui_text_charset(ctx);
        char text[8] = {};
        const int n = utcscts(ctx, uint32_t(a->mnemonic), text, cs, 6);
        if (!remnss(ctx, g, "mnemonic", text, n > 0 ? int32_t(std::strlen(text)) : 0, cs)) return REM_BAD_GENERIC;
    }
    static const rem_key third[] = {
        REM_KEY("tabstop", RK_BOOL, 0x400, A, tab_stop),
        REM_KEY("enabled", RK_BOOL, 0x1000, A, enabled),
        REM_KEY("eventmode", RK_UWORD, 0x2000, A, mode),
        REM_KEY("eventmask", RK_U32, 0x40000000, A, event_mask),
    };
    if (rem_keys_write(ctx, g, third, 4, a, m)) return REM_BAD_GENERIC;
    if (m & 0x4000)
        if (int32_t r = remucsv(ctx, palette, a->foreground, g, "fgcolor")) return r;
    if (m & 0x8000)
        if (int32_t r = remucsv(ctx, palette, a->background, g, "bgcolor")) return r;
    static const rem_key fourth[] = {
        REM_KEY("bgpattern", RK_CSTR, 0x10000, A, pattern),
        REM_KEY("borderuse", RK_BOOL, 0x40000, A, bordered),
        REM_KEY("borderwd", RK_GEOM_H, 0x80000, A, border_width),
        REM_KEY("borderbevel", RK_UWORD, 0x100000, A, border_style),
        REM_KEY("cmdevat", RK_U16, 0x4000000, A, class_word2),
    };
    if (rem_keys_write(ctx, g, fourth, 5, a, m)) return REM_BAD_GENERIC;
    // This key has a table of its own because its bit belongs to the second mask: 0x1 must be
    // tested against e, not m.
    static const rem_key map[] = {REM_KEY("maprequest", RK_BOOL, 0x1, A, mapped)};
    if (rem_keys_write(ctx, g, map, 1, a, e)) return REM_BAD_GENERIC;
    static const rem_key fifth[] = {
        REM_KEY("private", RK_BOOL, 0x8000000, A, flag_b),
        REM_KEY("highlightfocus", RK_BOOL, 0x10000000, A, creation_word),
    };
    if (rem_keys_write(ctx, g, fifth, 2, a, m)) return REM_BAD_GENERIC;
    static const rem_key extended[] = {
        REM_KEY("direction", RK_UWORD, 0x2, A, reading_order),
        REM_KEY("validkeys", RK_U32, 0x8, A, direction_word),
        REM_KEY("defaultkeys", RK_U32, 0x10, A, keyboard_direction),
        REM_KEY("dirchange", RK_U32, 0x4, A, layout_word),
        REM_KEY("name", RK_TEXT, 0x40, A, name),
        REM_KEY("drawthru", RK_BOOL, 0x80, A, dimmed),
    };
    // Uses e again: 0x4 and 0x8 mean "dirchange" and "validkeys" here, but position and inner size
    // in the first mask.
    if (rem_keys_write(ctx, g, extended, 6, a, e)) return REM_BAD_GENERIC;
    return 0;
}

int32_t remugla(ut_context *ctx, ui_palette *palette, rem_generic_attrs *out, rem_node *start, const char *path)
{
    ui_view_attrs &a = out->view;
    // Cleared before anything can fail, so after an early return the masks name no string to free.
    a.mask = 0;
    a.mask2 = 0;
    rem_node *obj = remnfd(ctx, start, path);
    rem_node *g = obj ? remnfd(ctx, obj, "genattrs") : nullptr;
    if (!g) return REM_BAD_GENERIC;
    if (!palette) palette = uiwsdp(ctx);
    uint32_t m = 0, e = 0;
    using A = ui_view_attrs;
    static const rem_key first[] = {
        REM_PAIR("x", "y", RK_GEOM, 0x4, A, x, y),
        REM_PAIR("innerwd", "innerht", RK_GEOM, 0x8, A, inner_width, inner_height),
        REM_PAIR("outerwd", "outerht", RK_GEOM, 0x10, A, width, height),
        REM_KEY("cleardamage", RK_BOOL, 0x20, A, flag_a),
        REM_KEY("canvasmovable", RK_BOOL, 0x40, A, scrollable),
        REM_PAIR("canvasx", "canvasy", RK_GEOM, 0x80, A, scroll_x, scroll_y),
    };
    // The status is dropped because only the two string kinds can report that memory ran out, and
    // this table has neither. Missing keys show in m.
    rem_keys_read(ctx, g, first, 6, &a, &m);
    ui_string mnemonic{};
    int32_t length;
    // The mnemonic may be stored as text or as a plain number; the number is tried only if no text
    // is found. The text lives in a local buffer, and just its code reaches the record.
    if (remngsl(ctx, g, "mnemonic", &length) == 0) {
        char text[8] = {};
        mnemonic.text = text;
        uint32_t code;
        if (remnls(ctx, g, "mnemonic", 4, &mnemonic) == 0 && utcsstc(ctx, text, mnemonic.charset, &code) == 0) {
            a.mnemonic = int32_t(code);
            m |= 0x100;
        }
    } else {
        uint32_t code;
        if (remngu4(ctx, g, "mnemonic", &code) == 0) {
            a.mnemonic = int32_t(code);
            m |= 0x100;
        }
    }
    static const rem_key second[] = {
        REM_KEY("group", RK_BOOL, 0x800, A, flag_c),
        REM_KEY("navigable", RK_BOOL, 0x200, A, focusable),
        REM_KEY("tabstop", RK_BOOL, 0x400, A, tab_stop),
        REM_KEY("enabled", RK_BOOL, 0x1000, A, enabled),
        REM_KEY("eventmode", RK_UWORD, 0x2000, A, mode),
    };
    rem_keys_read(ctx, g, second, 5, &a, &m);
    int32_t raw;
    // "rawmode" is consulted only when "eventmode" was not read, so the latter wins if both are
    // present. Any nonzero value becomes mode 1.
    if (!(m & 0x2000) && remngbo(ctx, g, "rawmode", &raw) == 0) {
        a.mode = raw ? 1 : 0;
        m |= 0x2000;
    }
    static const rem_key mask_key[] = {REM_KEY("eventmask", RK_U32, 0x40000000, A, event_mask)};
    rem_keys_read(ctx, g, mask_key, 1, &a, &m);
    // As with the font below, a colour that is missing or cannot be loaded leaves its bit clear
    // and does not fail the load.
    if (remnfd(ctx, g, "fgcolor") && remucld(ctx, palette, &a.foreground, g, "fgcolor") == 0) m |= 0x4000;
    if (remnfd(ctx, g, "bgcolor") && remucld(ctx, palette, &a.background, g, "bgcolor") == 0) m |= 0x8000;
    static const rem_key pattern[] = {REM_KEY("bgpattern", RK_CSTR, 0x10000, A, pattern)};
    // The pattern is the first string to be allocated, so a failure here has nothing to release,
    // and the record's masks are still 0.
    if (rem_keys_read(ctx, g, pattern, 1, &a, &m)) return REM_BAD_GENERIC;
    if (remnfd(ctx, g, "font")) {
        ui_font *font = nullptr;
        if (remunld(ctx, &font, g, "font") == 0) {
            a.font = font;
            m |= 0x20000;
        }
    }
    static const rem_key third[] = {
        REM_KEY("borderuse", RK_BOOL, 0x40000, A, bordered),
        REM_KEY("borderwd", RK_GEOM_H, 0x80000, A, border_width),
        REM_KEY("borderbevel", RK_UWORD, 0x100000, A, border_style),
        REM_KEY("cmdevat", RK_U16, 0x4000000, A, class_word2),
        REM_KEY("private", RK_BOOL, 0x8000000, A, flag_b),
        REM_KEY("highlightfocus", RK_BOOL, 0x10000000, A, creation_word),
    };
    rem_keys_read(ctx, g, third, 6, &a, &m);
    // A view counts as mapped unless a key says otherwise. "maprequest" is read after "ismapped"
    // and overrides it; it alone also sets the attribute and its bit, while "ismapped" reaches
    // only out->mapped.
    out->mapped = 1;
    int32_t flag;
    if (remngbo(ctx, g, "ismapped", &flag) == 0) out->mapped = flag;
    if (remngbo(ctx, g, "maprequest", &flag) == 0) {
        a.mapped = flag;
        out->mapped = flag;
        e |= 0x1;
    }
    static const rem_key extended[] = {
        REM_KEY("direction", RK_UWORD, 0x2, A, reading_order),
        REM_KEY("validkeys", RK_U32, 0x8, A, direction_word),
        REM_KEY("defaultkeys", RK_U32, 0x10, A, keyboard_direction),
        REM_KEY("dirchange", RK_U32, 0x4, A, layout_word),
    };
    rem_keys_read(ctx, g, extended, 4, &a, &e);
    int32_t failed = 0;
    // A length of 1 or less counts as no name. The search then moves from "genattrs" to a
    // character string on the object's own node, which is given charset 1.
    if (remngsl(ctx, g, "name", &length) == 0 && length > 1) {
        failed = rem_ui_read_text(ctx, g, "name", &a.name);
        if (failed == 0) e |= 0x40;
    } else if (remngcl(ctx, obj, "name", &length) == 0 && length > 1) {
        int32_t l;
        char *block = nullptr;
        failed = remngch(ctx, obj, "name", &l, &block);
        if (failed == 0 && block) {
            a.name = ui_string{block, int32_t(std::strlen(block)), 1};
            e |= 0x40;
        }
    }
    static const rem_key last[] = {REM_KEY("drawthru", RK_BOOL, 0x80, A, dimmed)};
    rem_keys_read(ctx, g, last, 1, &a, &e);
    // The top bit marks mask2 as meaningful, the condition that remugsa and remugfr test before
    // they look at it.
    if (e) m |= 0x80000000u;
    a.mask = m;
    a.mask2 = e;
    // The masks must be stored before this point, because remugfr goes by them: a pattern read
    // earlier is released here when the name runs out of memory. Any other failure of the name
    // just leaves the view without one.
    if (failed == REM_NO_MEMORY) {
        remugfr(ctx, &a);
        return REM_BAD_GENERIC;
    }
    return 0;
}

// For records filled by remugla, whose strings are given back through remcfr. Clearing each bit
// with its string lets the function be called twice, and the remaining attributes stay valid.
void remugfr(ut_context *ctx, ui_view_attrs *a)
{
    if (!a) return;
    if (a->mask & 0x10000) {
        remcfr(ctx, a->pattern.text);
        a->pattern = ui_string{};
        a->mask &= ~0x10000u;
    }
    if ((a->mask & 0x80000000u) && (a->mask2 & 0x40)) {
        remcfr(ctx, a->name.text);
        a->name = ui_string{};
        a->mask2 &= ~0x40u;
    }
}

}  // extern "C"
