// Metafiles: the recorder behind a metafile context, the player, and the device-independent
// bitmaps that recorded blocks and pictures are kept as.
//
// A metafile is the 18-byte header (type 1, 9 header words, version 0x300, size in words,
// objects, largest record in words, 0) and records of a 32-bit size in words, a 16-bit
// function and 16-bit parameters, the last record (3 words, function 0) ending it. Points go
// as x then y, except where a function takes them the other way round (the window origin and
// extent, moves, lines, rectangles and ellipses name y first, and boxes bottom, right, top,
// left). A recording starts with the anisotropic mapping mode and its window extent, the
// picture's size, so a player can map it onto any rectangle.
//
// Invariants of the recorder:
//  1. Every object made is selected at once; the one it replaces is deleted after that, so a
//     player never deletes an object still selected.
//  2. Objects take the lowest free slot of the player's table, as a player gives them out.
#include "win_metafile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "dc_internal.h"
#include "win_font.h"
#include "win_icon.h"

// Records drawing calls as metafile records, plays such records back onto a context, and converts
// between contexts and bitmaps. While a context has a recorder, the record_ functions append to
// it; win_dc_close_metafile puts the header in front and uses the context up. win_metafile_play
// walks the records with a player that holds the mapping and the object table, checking lengths
// before it reads parameters. Recorder and player have to agree on two things: the word order
// within a record and the rule by which objects get their slots. Pictures travel inside records as
// bitmaps, written by win_dc_to_dib and read by win_dib_to_dc.
struct win_metafile {
    std::vector<uint8_t> bits;
};

namespace win_internal {

struct recorder {
    std::vector<uint8_t> records;
    // Starts at 3 words, the size of the ending record, the smallest there is.
    uint32_t largest = 3;
    // True marks a slot in use. The vector never shrinks, so its length is the most slots the
    // player will need, and it goes into the header as the object count.
    std::vector<bool> slots;
    // Slots of the objects now selected, with -1 before the first of its kind.
    int pen = -1, brush = -1, font_slot = -1;
    // Not owned; kept with the pixel size only to tell whether the next text needs a new font
    // record.
    win_font *font = nullptr;
    int font_pixels = 0;
};

}  // namespace win_internal

namespace {

using win_internal::recorder;

// The top byte is widened before its shift, as a value of 0x80 or more would not fit a signed int.
uint32_t rd32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t rd16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
int16_t rds(const uint8_t *p) { return int16_t(rd16(p)); }
void put32(std::vector<uint8_t> &v, uint32_t x)
{
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void put16(std::vector<uint8_t> &v, uint32_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
// Coordinates outside 16 bits are pinned to the nearest end instead of wrapping: 40000 becomes
// 32767.
int16_t clamp16(int v) { return int16_t(std::clamp(v, -32768, 32767)); }

// One record: its words after the size and function, padded to a whole word.
void emit(recorder *r, uint16_t function, const std::vector<uint8_t> &params)
{
    std::vector<uint8_t> &out = r->records;
    // Two words of size, one of function, then the parameters rounded up: 7 bytes make 3 + 4 = 7
    // words, with one zero byte added.
    const uint32_t words = 3 + uint32_t((params.size() + 1) / 2);
    put32(out, words);
    put16(out, function);
    out.insert(out.end(), params.begin(), params.end());
    if (params.size() % 2) out.push_back(0);
    r->largest = std::max(r->largest, words);
}

void emit_words(recorder *r, uint16_t function, std::initializer_list<int> words)
{
    std::vector<uint8_t> p;
    for (int w : words) put16(p, uint16_t(clamp16(w)));
    emit(r, function, p);
}

// Must choose as player::make does, or later select and delete records would name the wrong
// object.
int take_slot(recorder *r)
{
    for (size_t i = 0; i < r->slots.size(); ++i)
        if (!r->slots[i]) {
            r->slots[i] = true;
            return int(i);
        }
    r->slots.push_back(true);
    return int(r->slots.size() - 1);
}

// Makes the object of the record, selects it and deletes the one it replaces (invariant 1).
void replace_object(recorder *r, int *slot, uint16_t function, const std::vector<uint8_t> &params)
{
    emit(r, function, params);
    // The new slot is taken while the old one is still held, so the two always differ. With the
    // pen in 0 and the brush in 1, a new pen goes to 2 and frees 0, and the next brush then takes
    // 0.
    const int made = take_slot(r);
    emit_words(r, win_internal::META_SELECTOBJECT, {made});
    if (*slot >= 0) {
        emit_words(r, win_internal::META_DELETEOBJECT, {*slot});
        r->slots[size_t(*slot)] = false;
    }
    *slot = made;
}

// The top byte is cleared, so only the three colour bytes reach the record.
void put_colour(std::vector<uint8_t> &p, uint32_t colour) { put32(p, colour & 0x00FFFFFF); }

}  // namespace

namespace win_internal {

void record_pen(win_dc *dc)
{
    if (recorder *r = dc->recorder) {
        std::vector<uint8_t> p;
        put16(p, uint16_t(dc->pen_style));
        put16(p, uint16_t(clamp16(dc->pen_width)));
        // The pen's width is stored as a point; its second half is unused and the colour follows
        // at byte 6, where the player reads it.
        put16(p, 0);
        put_colour(p, dc->pen_colour);
        replace_object(r, &r->pen, META_CREATEPENINDIRECT, p);
    }
}

void record_brush(win_dc *dc)
{
    if (recorder *r = dc->recorder) {
        // Solid (style 0) or empty (style 1); a pattern brush is recorded as its solid colour.
        std::vector<uint8_t> p;
        put16(p, dc->brush_kind == 0 ? 1 : 0);
        put_colour(p, dc->brush_colour);
        put16(p, 0);
        replace_object(r, &r->brush, META_CREATEBRUSHINDIRECT, p);
    }
}

void record_word(win_dc *dc, uint16_t function, uint16_t value)
{
    if (recorder *r = dc->recorder) emit_words(r, function, {value});
}

void record_colour(win_dc *dc, uint16_t function, uint32_t colour)
{
    if (recorder *r = dc->recorder) {
        std::vector<uint8_t> p;
        put_colour(p, colour);
        emit(r, function, p);
    }
}

// Callers pass x first; the swap to the record's order happens here.
void record_point(win_dc *dc, uint16_t function, int x, int y)
{
    if (recorder *r = dc->recorder) emit_words(r, function, {y, x});
}

void record_pixel(win_dc *dc, int x, int y, uint32_t colour)
{
    if (recorder *r = dc->recorder) {
        std::vector<uint8_t> p;
        put_colour(p, colour);
        // The colour fills words 0 and 1, which puts y in word 2 and x in word 3.
        put16(p, uint16_t(clamp16(y)));
        put16(p, uint16_t(clamp16(x)));
        emit(r, META_SETPIXEL, p);
    }
}

void record_points(win_dc *dc, uint16_t function, const int *xy, int count)
{
    recorder *r = dc->recorder;
    if (!r || count < 1) return;
    // Longer runs are cut to 8000 points, well within what the 16-bit count can hold.
    count = std::min(count, 8000);
    std::vector<uint8_t> p;
    put16(p, uint16_t(count));
    for (int i = 0; i < 2 * count; ++i) put16(p, uint16_t(clamp16(xy[i])));
    emit(r, function, p);
}

void record_box(win_dc *dc, uint16_t function, int left, int top, int right, int bottom)
{
    if (recorder *r = dc->recorder) emit_words(r, function, {bottom, right, top, left});
}

// Records a copy of the source block as a stretched bitmap. Empty blocks, or a scratch context
// that cannot be made, leave no record.
void record_block(win_dc *dc, int x, int y, int width, int height, const win_dc *source, int sx, int sy, int sw,
                  int sh, uint32_t rop3)
{
    recorder *r = dc->recorder;
    if (!r || !source || width <= 0 || height <= 0 || sw <= 0 || sh <= 0) return;
    // The block alone goes into the record, as a bitmap of its own.
    win_dc *part = win_dc_create(sw, sh);
    if (!part) return;
    win_dc_blt(part, 0, 0, sw, sh, source, sx, sy, WIN_R2_COPYPEN);
    const std::vector<uint8_t> dib = win_dc_to_dib(part);
    win_dc_destroy(part);
    std::vector<uint8_t> p;
    put32(p, rop3);
    put16(p, 0);   // colours of the table are colour references
    // The source offsets are 0, 0 because the bitmap holds just the block. These eight words
    // follow three others, so the bitmap starts at byte 22, as the player expects.
    for (int w : {sh, sw, 0, 0, height, width, y, x}) put16(p, uint16_t(clamp16(w)));
    p.insert(p.end(), dib.begin(), dib.end());
    emit(r, META_STRETCHDIB, p);
}

// Writes a font record only when the font or its pixel size differs from the last text's, then the
// text itself, one byte per character.
void record_text(win_dc *dc, win_font *font, int x, int baseline, const uint32_t *codes, size_t count)
{
    recorder *r = dc->recorder;
    if (!r || !font || !count) return;
    win_textmetric m{};
    win_font_metrics(font, &m);
    if (font != r->font || win_font_pixel_size(font) != r->font_pixels) {
        std::vector<uint8_t> p;
        // A negative height asks for a character height and not a cell height, so the player gets
        // the same pixel size back.
        put16(p, uint16_t(clamp16(-win_font_pixel_size(font))));
        put16(p, 0);
        put16(p, 0);
        put16(p, 0);
        put16(p, uint16_t(m.weight));
        p.push_back(m.italic);
        p.push_back(m.underlined);
        p.push_back(m.struck_out);
        p.push_back(m.charset);
        for (int i = 0; i < 4; ++i) p.push_back(0);
        // The face name fills a fixed 32 bytes, zero-padded, after 18 bytes of other fields; a
        // longer name is cut to 31 and its terminator.
        char face[32] = {};
        std::snprintf(face, sizeof face, "%s", win_font_face(font));
        p.insert(p.end(), face, face + 32);
        replace_object(r, &r->font_slot, META_CREATEFONTINDIRECT, p);
        r->font = font;
        r->font_pixels = win_font_pixel_size(font);
    }
    // Texts are placed by the top of their cell, the default alignment of a player.
    count = std::min<size_t>(count, 4000);
    std::vector<uint8_t> p;
    put16(p, uint16_t(count));
    // Codes above 255 do not fit the one-byte text and turn into question marks.
    for (size_t i = 0; i < count; ++i) p.push_back(codes[i] < 256 ? uint8_t(codes[i]) : uint8_t('?'));
    // The padding puts the y and x that follow on a word boundary: 5 characters take 3 words, so y
    // is word 4 and x word 5.
    if (count % 2) p.push_back(0);
    // The player adds the ascent of its own font again: a baseline of 50 with an ascent of 12 is
    // stored as 38.
    put16(p, uint16_t(clamp16(baseline - m.ascent)));
    put16(p, uint16_t(clamp16(x)));
    emit(r, META_TEXTOUT, p);
}

void drop_recorder(win_dc *dc)
{
    delete dc->recorder;
    dc->recorder = nullptr;
}

}  // namespace win_internal

// Returns a drawing context with a recorder attached, or null if either cannot be allocated. The
// recorder goes in only after the context exists, so no record precedes the three written here.
win_dc *win_dc_create_metafile(int width, int height)
{
    win_dc *dc = win_dc_create(width, height);
    if (!dc) return nullptr;
    dc->recorder = new (std::nothrow) recorder;
    if (!dc->recorder) {
        win_dc_destroy(dc);
        return nullptr;
    }
    emit_words(dc->recorder, win_internal::META_SETMAPMODE, {WIN_MM_ANISOTROPIC});
    emit_words(dc->recorder, win_internal::META_SETWINDOWORG, {0, 0});
    emit_words(dc->recorder, win_internal::META_SETWINDOWEXT, {height, width});
    return dc;
}

// Uses the context up whenever it has a recorder, even if the metafile cannot be allocated and
// null is returned. A context without a recorder is refused and left to the caller.
win_metafile *win_dc_close_metafile(win_dc *dc)
{
    if (!dc || !dc->recorder) return nullptr;
    recorder *r = dc->recorder;
    // The ending record goes in before the sizes are taken, so the header counts it.
    emit_words(r, 0, {});
    auto *mf = new (std::nothrow) win_metafile;
    if (mf) {
        std::vector<uint8_t> &b = mf->bits;
        put16(b, 1);
        put16(b, 9);
        put16(b, 0x0300);
        // A picture with nothing drawn has records of 8, 10, 10 and 6 bytes, so the size is (18 +
        // 34) / 2 = 26 words and the largest record is 5.
        put32(b, uint32_t((18 + r->records.size()) / 2));
        put16(b, uint16_t(r->slots.size()));
        put32(b, r->largest);
        put16(b, 0);
        b.insert(b.end(), r->records.begin(), r->records.end());
    }
    win_internal::drop_recorder(dc);
    win_dc_destroy(dc);
    return mf;
}

// Copies the bits, so the caller keeps its own. Accepts 24 bytes, a header and the ending record,
// up to 64 MiB. Only type and header length are checked here; the records are checked while
// playing.
win_metafile *win_metafile_from_bits(const uint8_t *bits, size_t size)
{
    if (!bits || size < 18 + 6 || size > (64u << 20)) return nullptr;
    const uint16_t type = rd16(bits), header = rd16(bits + 2);
    if ((type != 1 && type != 2) || header != 9) return nullptr;
    auto *mf = new (std::nothrow) win_metafile;
    if (!mf) return nullptr;
    try {
        mf->bits.assign(bits, bits + size);
    } catch (const std::bad_alloc &) {
        delete mf;
        return nullptr;
    }
    return mf;
}

// The pointer belongs to the metafile and holds until it is deleted.
const uint8_t *win_metafile_bits(const win_metafile *metafile, size_t *size)
{
    if (!metafile) {
        if (size) *size = 0;
        return nullptr;
    }
    if (size) *size = metafile->bits.size();
    return metafile->bits.data();
}

void win_metafile_delete(win_metafile *metafile) { delete metafile; }

namespace {

// The objects a playing keeps in its table, by slot.
struct played_object {
    // The kind none marks a free slot, which player::make fills first. For a brush, style 1 means
    // empty and 0 solid; for a pen it is the pen style.
    enum kind_t { none, pen, brush, font, other } kind = none;
    int style = 0, width = 0;
    uint32_t colour = 0;
    win_logfont logfont{};
};

struct player {
    win_dc *dc = nullptr;
    int left = 0, top = 0, width = 0, height = 0;
    // Window origin and extent from the records. An extent of 0 means none has been set, and
    // coordinates are then shifted by the origin but not scaled.
    int org_x = 0, org_y = 0, ext_x = 0, ext_y = 0;
    std::vector<played_object> table;
    // The selected font is owned here, apart from the table, so deleting its slot does not take it
    // away from later texts.
    win_font *font = nullptr;
    int pos_x = 0, pos_y = 0;

    // Multiplies in 64 bits before dividing, so precision is kept and the product cannot overflow.
    // With an extent of 200 on a width of 100, and origin 0, 50 maps to 25.
    int64_t sx(int v) const { return ext_x ? int64_t(v - org_x) * width / ext_x : v - org_x; }
    int64_t sy(int v) const { return ext_y ? int64_t(v - org_y) * height / ext_y : v - org_y; }
    // Results are held within 1048576 either way, so a tiny extent cannot push a coordinate out of
    // int range.
    int x(int v) const { return int(std::clamp<int64_t>(left + sx(v), -1 << 20, 1 << 20)); }
    int y(int v) const { return int(std::clamp<int64_t>(top + sy(v), -1 << 20, 1 << 20)); }
    // A length must not be shifted: adding the origin first cancels its subtraction in sx, leaving
    // only the scaling.
    int len_x(int v) const { return int(std::clamp<int64_t>(sx(v + org_x), -1 << 20, 1 << 20)); }
    int len_y(int v) const { return int(std::clamp<int64_t>(sy(v + org_y), -1 << 20, 1 << 20)); }

    void select(const played_object &o)
    {
        switch (o.kind) {
        case played_object::pen: {
            // A width of 0 or 1 stays one pixel whatever the scale. Thicker pens scale with the
            // picture, from 1 to 1000.
            int w = o.width <= 1 ? 1 : std::max(1, std::abs(len_x(o.width)));
            win_dc_set_pen(dc, o.style, std::min(w, 1000), o.colour);
            break;
        }
        case played_object::brush:
            if (o.style == 1) win_dc_set_brush_null(dc);
            else win_dc_set_brush_solid(dc, o.colour);
            break;
        case played_object::font: {
            win_logfont lf = o.logfont;
            lf.height = std::clamp(len_y(lf.height), -2000, 2000);
            // Scaling down can round the height to 0, which would ask for a default size instead
            // of a tiny one.
            if (lf.height == 0) lf.height = -1;
            win_font *made = win_font_create(&lf, 96);
            // The old font goes only once the new one exists, so a font that cannot be made leaves
            // the previous one in use.
            if (made) {
                if (font) win_font_destroy(font);
                font = made;
            }
            break;
        }
        // A free slot or an object of kind other changes nothing on the context.
        default: break;
        }
    }
    // The first free slot takes a new object.
    void make(const played_object &o)
    {
        for (played_object &slot : table)
            if (slot.kind == played_object::none) {
                slot = o;
                return;
            }
        // The table grows as objects come, without relying on the header's count. Past 4096
        // occupied slots, new objects are dropped.
        if (table.size() < 4096) table.push_back(o);
    }
};

}  // namespace

// Plays the records into the given rectangle and returns 0 only if the ending record was reached.
// On a damaged record it stops, and what was drawn before stays. Pen, brush, colours, modes and
// position are put back on both paths.
int win_metafile_play(win_dc *dc, const win_metafile *metafile, int left, int top, int right, int bottom)
{
    if (!dc || !metafile || metafile->bits.size() < 18) return 1;
    const uint8_t *b = metafile->bits.data();
    const size_t size = metafile->bits.size();
    win_pen pen_before{};
    win_brush brush_before{};
    win_dc_get_pen(dc, &pen_before);
    win_dc_get_brush(dc, &brush_before);
    const uint32_t text_before = win_dc_text_colour(dc), bk_before = win_dc_bk_colour(dc);
    const int mode_before = win_dc_bk_mode(dc), rop_before = win_dc_rop2(dc);
    int cx = 0, cy = 0;
    win_dc_current_position(dc, &cx, &cy);

    player p;
    p.dc = dc;
    p.left = left;
    p.top = top;
    p.width = right - left;
    p.height = bottom - top;
    int status = 1;
    size_t at = 18;
    uint32_t records = 0;
    while (at + 6 <= size && ++records < 10000000) {
        const uint32_t words = rd32(b + at);
        const uint16_t function = rd16(b + at + 4);
        // Fewer than 3 words could not hold the record's own head, and 0 would never advance.
        // Comparing with the remaining bytes halved avoids doubling a large count.
        if (words < 3 || words > (size - at) / 2) break;
        const uint8_t *q = b + at + 6;
        const size_t n = size_t(words) * 2 - 6;   // parameter bytes
        // Moved on before the record is handled, so a case can leave the switch early and the loop
        // still goes on with the next one.
        at += size_t(words) * 2;
        // Reads parameter word i as signed, and gives 0 beyond the record's end.
        auto w = [&](size_t i) { return i * 2 + 2 <= n ? int(rds(q + i * 2)) : 0; };
        auto has = [&](size_t count) { return count * 2 <= n; };
        using namespace win_internal;
        if (function == 0) {
            status = 0;
            break;
        }
        switch (function) {
        case META_SETWINDOWORG:
            if (!has(2)) goto damaged;
            p.org_y = w(0), p.org_x = w(1);
            break;
        case META_SETWINDOWEXT:
            if (!has(2)) goto damaged;
            p.ext_y = w(0), p.ext_x = w(1);
            break;
        // Ignored, since the mapping comes from the window origin and extent alone.
        case META_SETMAPMODE: break;
        case META_SETBKMODE:
            if (!has(1)) goto damaged;
            win_dc_set_bk_mode(dc, w(0) == WIN_TRANSPARENT ? WIN_TRANSPARENT : WIN_OPAQUE);
            break;
        case META_SETROP2:
            if (!has(1)) goto damaged;
            // A mode outside 1 to 16 is skipped and does not count as damage.
            if (w(0) >= 1 && w(0) <= 16) win_dc_set_rop2(dc, w(0));
            break;
        case META_SETTEXTCOLOR:
        case META_SETBKCOLOR: {
            if (n < 4) goto damaged;
            const uint32_t colour = rd32(q) & 0xFFFFFF;
            if (function == META_SETTEXTCOLOR) win_dc_set_text_colour(dc, colour);
            else win_dc_set_bk_colour(dc, colour);
            break;
        }
        case META_MOVETO:
            if (!has(2)) goto damaged;
            win_dc_move_to(dc, p.x(w(1)), p.y(w(0)));
            break;
        case META_LINETO:
            if (!has(2)) goto damaged;
            win_dc_line_to(dc, p.x(w(1)), p.y(w(0)));
            break;
        case META_RECTANGLE:
        case META_ELLIPSE: {
            if (!has(4)) goto damaged;
            const int l = p.x(w(3)), t = p.y(w(2)), r = p.x(w(1)), bt = p.y(w(0));
            if (function == META_RECTANGLE) win_dc_rectangle(dc, l, t, r, bt);
            else win_dc_ellipse(dc, l, t, r, bt);
            break;
        }
        case META_SETPIXEL:
            if (n < 8) goto damaged;
            win_dc_set_pixel(dc, p.x(w(3)), p.y(w(2)), rd32(q) & 0xFFFFFF);
            break;
        case META_POLYGON:
        case META_POLYLINE: {
            if (!has(1)) goto damaged;
            const int count = w(0);
            // Checked before the array is sized, so a count larger than the record stops playing:
            // 3 points need 1 + 6 = 7 words.
            if (count < 0 || !has(1 + 2 * size_t(count))) goto damaged;
            std::vector<int> xy(2 * size_t(count));
            for (int i = 0; i < count; ++i) {
                xy[2 * size_t(i)] = p.x(w(1 + 2 * size_t(i)));
                xy[2 * size_t(i) + 1] = p.y(w(2 + 2 * size_t(i)));
            }
            if (function == META_POLYGON) win_dc_polygon(dc, xy.data(), count);
            else win_dc_polyline(dc, xy.data(), count);
            break;
        }
        case META_CREATEPENINDIRECT: {
            if (n < 10) goto damaged;
            played_object o;
            o.kind = played_object::pen;
            // The style is forced into the known range, so an odd value in the record still gives
            // a pen.
            o.style = std::clamp(w(0), 0, int(WIN_PS_NULL));
            o.width = w(1);
            o.colour = rd32(q + 6) & 0xFFFFFF;
            p.make(o);
            break;
        }
        case META_CREATEBRUSHINDIRECT: {
            if (n < 8) goto damaged;
            played_object o;
            o.kind = played_object::brush;
            o.style = w(0) == 1 ? 1 : 0;   // hatches are drawn solid
            o.colour = rd32(q + 2) & 0xFFFFFF;
            p.make(o);
            break;
        }
        case META_CREATEFONTINDIRECT: {
            if (n < 18) goto damaged;
            played_object o;
            o.kind = played_object::font;
            o.logfont.height = w(0);
            o.logfont.width = w(1);
            o.logfont.weight = w(4);
            o.logfont.italic = q[10];
            o.logfont.underline = q[11];
            o.logfont.strike_out = q[12];
            o.logfont.charset = q[13];
            // Takes what the record has of the name, at most 31 bytes, so that the terminator
            // still fits.
            const size_t face = std::min<size_t>(n - 18, 31);
            std::memcpy(o.logfont.face, q + 18, face);
            o.logfont.face[face] = 0;
            p.make(o);
            break;
        }
        case META_CREATEPALETTE:
        case META_CREATEPATTERNBRUSH:
        case META_DIBCREATEPATTERNBRUSH:
        case META_CREATEREGION: {
            // Objects not drawn here still take their slot.
            played_object o;
            o.kind = played_object::other;
            p.make(o);
            break;
        }
        case META_SELECTOBJECT:
            if (!has(1)) goto damaged;
            // A slot outside the table is passed over and playing goes on.
            if (w(0) >= 0 && size_t(w(0)) < p.table.size()) p.select(p.table[size_t(w(0))]);
            break;
        case META_DELETEOBJECT:
            if (!has(1)) goto damaged;
            // An empty object frees the slot for the next make. What was selected from it stays in
            // force, since select has already applied it.
            if (w(0) >= 0 && size_t(w(0)) < p.table.size()) p.table[size_t(w(0))] = played_object{};
            break;
        case META_TEXTOUT:
        case META_EXTTEXTOUT: {
            // Text that comes before a usable font is not drawn.
            if (!p.font) break;
            int count, tx, ty;
            const uint8_t *text;
            if (function == META_TEXTOUT) {
                if (!has(1)) goto damaged;
                count = w(0);
                // This is worked out before a negative count is refused, so the count is raised to
                // 0 first to keep the sum sensible.
                const size_t padded = (size_t(std::max(count, 0)) + 1) / 2;
                if (count < 0 || !has(1 + padded + 2)) goto damaged;
                text = q + 2;
                ty = w(1 + padded);
                tx = w(2 + padded);
            } else {
                if (!has(4)) goto damaged;
                ty = w(0), tx = w(1), count = w(2);
                const int options = w(3);
                // Either of these option bits means 8 more bytes stand before the text, which then
                // starts at byte 16 instead of 8.
                const size_t start = 8 + ((options & 0x6) ? 8 : 0);
                if (count < 0 || start + size_t(count) > n) goto damaged;
                text = q + start;
            }
            std::vector<uint32_t> codes(text, text + count);
            win_textmetric m{};
            win_font_metrics(p.font, &m);
            // The ascent is added after mapping and is not scaled, as the font was already made at
            // the scaled size.
            win_dc_text_out(dc, p.font, p.x(tx), p.y(ty) + m.ascent, codes.data(), codes.size(), 0);
            break;
        }
        case META_STRETCHDIB: {
            if (n < 22) goto damaged;
            const uint32_t rop3 = rd32(q);
            const int sh = w(3), sw = w(4), ys = w(5), xs = w(6), dh = w(7), dw = w(8), yd = w(9), xd = w(10);
            win_dc *picture = win_dib_to_dc(q + 22, n - 22);
            if (!picture) goto damaged;
            // The source's y counts from the bitmap's bottom row.
            const int from_top = win_dc_height(picture) - ys - sh;
            // Both edges are mapped as points, not as a start and a length, so blocks that touch
            // in the picture still touch after rounding. A block that maps to nothing or is
            // mirrored is skipped.
            const int x0 = p.x(xd), y0 = p.y(yd), x1 = p.x(xd + dw), y1 = p.y(yd + dh);
            if (x1 > x0 && y1 > y0)
                win_dc_stretch_blt(dc, x0, y0, x1 - x0, y1 - y0, picture, xs, from_top, sw, sh, rop3);
            win_dc_destroy(picture);
            break;
        }
        default: break;   // records that draw nothing here
        }
        continue;
    // Reached only by goto: the continue above keeps finished records away from it. Breaking here
    // ends the loop with status still 1.
    damaged:
        break;
    }
    // The font is the one object the player holds for itself; the context's own state is then
    // restored below.
    if (p.font) win_font_destroy(p.font);
    win_dc_set_pen(dc, pen_before.style, pen_before.width, pen_before.colour);
    win_dc_set_brush(dc, &brush_before);
    win_dc_set_text_colour(dc, text_before);
    win_dc_set_bk_colour(dc, bk_before);
    win_dc_set_bk_mode(dc, mode_before);
    win_dc_set_rop2(dc, rop_before);
    win_dc_move_to(dc, cx, cy);
    return status;
}

// Reads uncompressed bitmaps of 1, 4, 8, 24 or 32 bits into a new context that the caller owns.
// Returns null for bad sizes, other formats or too few bytes, before a context is made.
win_dc *win_dib_to_dc(const uint8_t *bytes, size_t size)
{
    if (!bytes || size < 40) return nullptr;
    const uint32_t header = rd32(bytes);
    if (header < 40 || header > size) return nullptr;
    const int32_t width = int32_t(rd32(bytes + 4)), raw_height = int32_t(rd32(bytes + 8));
    const uint16_t bits = rd16(bytes + 14);
    const uint32_t compression = rd32(bytes + 16), used = rd32(bytes + 32);
    // The lower limit on the height also makes the negation below fit an int.
    if (width <= 0 || width > 16384 || raw_height == 0 || raw_height < -16384 || raw_height > 16384) return nullptr;
    if (compression != 0 && !(compression == 3 && bits == 32)) return nullptr;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return nullptr;
    const int height = raw_height < 0 ? -raw_height : raw_height;
    // With compression 3, a 40-byte header is followed by 12 bytes of masks, which are stepped
    // over to reach the pixels.
    size_t at = header + (compression == 3 && header == 40 ? 12 : 0);
    uint32_t palette[256] = {};
    if (bits <= 8) {
        // A count of 0 means a full palette: 16 entries at 4 bits. With a shorter one, pixels
        // naming a missing entry come out black, as the array starts at zero.
        const uint32_t entries = used ? used : (1u << bits);
        if (entries > 256 || at + size_t(entries) * 4 > size) return nullptr;
        for (uint32_t i = 0; i < entries; ++i, at += 4)
            palette[i] = uint32_t(bytes[at + 2]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at]) << 16;
    }
    // Rows are rounded up to whole 4-byte units: 5 pixels of 24 bits are 120 bits and take 16
    // bytes.
    const size_t stride = (size_t(width) * bits + 31) / 32 * 4;
    // The first test keeps the subtraction from wrapping, and dividing by the stride avoids a
    // product that could overflow.
    if (at > size || (size - at) / stride < size_t(height)) return nullptr;
    win_dc *dc = win_dc_create(width, height);
    if (!dc) return nullptr;
    for (int row = 0; row < height; ++row) {
        // A positive height stores the bottom row first, a negative one the top row first.
        const uint8_t *line = bytes + at + stride * size_t(raw_height < 0 ? row : height - 1 - row);
        for (int x = 0; x < width; ++x) {
            uint32_t colour;
            if (bits == 24 || bits == 32) {
                const uint8_t *px = line + size_t(x) * (bits / 8);
                colour = uint32_t(px[2]) | uint32_t(px[1]) << 8 | uint32_t(px[0]) << 16;
            } else {
                const size_t bit = size_t(x) * bits;
                // Pixels are packed from the high bits down: at 4 bits, x = 0 shifts by 4 and x =
                // 1 by 0, both in byte 0.
                const unsigned index = (line[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                colour = palette[index];
            }
            win_dc_set_pixel(dc, x, row, colour);
        }
    }
    return dc;
}

// Writes a 40-byte header and 24-bit rows, bottom row first, which win_dib_to_dc reads back. A
// null context gives an empty vector.
std::vector<uint8_t> win_dc_to_dib(const win_dc *dc)
{
    std::vector<uint8_t> out;
    if (!dc) return out;
    const int width = win_dc_width(dc), height = win_dc_height(dc);
    const size_t stride = (size_t(width) * 3 + 3) / 4 * 4;
    put32(out, 40);
    put32(out, uint32_t(width));
    put32(out, uint32_t(height));
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, uint32_t(stride * size_t(height)));
    put32(out, 3780);
    put32(out, 3780);
    put32(out, 0);
    put32(out, 0);
    for (int row = height - 1; row >= 0; --row) {
        const size_t start = out.size();
        for (int x = 0; x < width; ++x) {
            const uint32_t c = win_dc_get_pixel(dc, x, row);
            // Blue goes first and red last: 0x00112233 is written as 11, 22, 33 in hexadecimal.
            out.push_back(uint8_t(c >> 16));
            out.push_back(uint8_t(c >> 8));
            out.push_back(uint8_t(c));
        }
        // Zero bytes fill the row up to the stride: 5 pixels are 15 bytes and get one more.
        out.resize(start + stride, 0);
    }
    return out;
}
