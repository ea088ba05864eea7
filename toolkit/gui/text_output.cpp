// Text output: a string in the current font, or a line of runs in their own fonts, drawn on
// the current surface along the baseline, turned clockwise by the graphics context's text
// angle and optionally justified to a width by widening or narrowing its break characters.
// Copy-mode text and printer text go straight to the platform; in the other drawing modes the
// line is first drawn black on white into a mask, which a raster operation chosen by the mode
// combines with the surface. A font the platform cannot draw rotated (a bitmap font) is drawn
// upright into the mask, which is then turned by hand.
//
// Entry points: uiotxs, uiotx, uiotxc; the engine uiopzDrawText and uiopzBlitByMode; uitezGetText,
// which turns character positions of an edit control into byte offsets.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gui_internal.h"
#include "langsupport.h"

namespace {

// The platform's break character: the one that justification widens.
constexpr uint32_t BREAK_CHARACTER = ' ';
constexpr int MASK_WIDTH = 1024, MASK_HEIGHT = 100;

// Whole degrees of a text angle in 1/64 degree.
int32_t degrees(int16_t angle)
{
    int32_t a = angle < 0 ? angle + 23040 : angle;
    return (a / 64) % 360;
}

void sine_cosine(int16_t angle, double *s, double *c)
{
    switch (angle) {
    case 0: *s = 0; *c = 1; return;
    case 5760: *s = 1; *c = 0; return;
    case 11520: *s = 0; *c = -1; return;
    case 17280: *s = -1; *c = 0; return;
    default: *s = std::sin(angle / 64.0 * 0.017453292222222222); *c = std::cos(angle / 64.0 * 0.017453292222222222);
    }
}

// The justification given to the context for one line: taken back when the line is drawn, so
// that a line drawn after it without a width keeps its spaces as they are.
struct line_justification {
    win_dc *dc = nullptr;
    ~line_justification()
    {
        if (dc)
            win_dc_set_text_justification(dc, 0, 0);
    }
};

struct run_entry {
    ui_font *font;
    std::vector<uint32_t> codes;
    int32_t width;
    int32_t breaks;
};

// Draws the runs one after the other along the baseline from (x, y); the drawn advance.
double draw_runs(win_dc *dc, const std::vector<run_entry> &runs, double x, double y, double s, double c,
                 int escapement)
{
    double advance = 0;
    for (const run_entry &run : runs) {
        int moved = win_dc_text_out(dc, run.font->native, int(std::lround(x + advance * c)),
                                    int(std::lround(y + advance * s)), run.codes.data(), run.codes.size(),
                                    escapement);
        advance += moved;
    }
    return advance;
}

// A line is drawn in its reading order: the pieces of consecutive characters on the screen
// from one run and of one direction, left to right.
int visual_runs(ut_context *context, const char *const *texts, const int32_t *lengths, ui_font *const *fonts,
                int32_t count, bool right_to_left, std::vector<run_entry> &runs)
{
    std::vector<ui_font *> chosen(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        chosen[size_t(i)] = fonts[i] ? fonts[i] : gui::default_font(context);
    gui::rtl_text layout;
    if (int status = gui::uitxzRtlLayout(context, texts, lengths, chosen.data(), count, right_to_left, layout);
        status != 0)
        return status;
    std::vector<run_entry> pieces;
    for (size_t v = 0; v < layout.codes.size(); ++v) {
        uint32_t i = layout.to_logical[v];
        ui_font *font = chosen[size_t(layout.run_of[i])];
        bool same = !pieces.empty() && v > 0 &&
                    layout.run_of[layout.to_logical[v - 1]] == layout.run_of[i] &&
                    gui::rtl_character(layout, layout.to_logical[v - 1]) == gui::rtl_character(layout, i);
        if (!same)
            pieces.push_back(run_entry{font, {}, 0, 0});
        pieces.back().codes.push_back(layout.codes[i]);
    }
    runs = std::move(pieces);
    return 0;
}

}  // namespace

extern "C" {

// Combines a mask (white background, black text) with the target by the drawing mode. Text
// without its background: the colours in force are put back afterwards.
void uiopzBlitByMode(win_dc *target, int x, int y, int height, win_dc *mask, int mask_x, int mask_y,
                     int width, int32_t mode)
{
    uint32_t text = win_dc_text_colour(target), back = win_dc_bk_colour(target);
    uint32_t rop, mask_text = text, mask_back = 0xFFFFFF;
    bool brush = true;
    switch (mode) {
    case 1: rop = 0xB8074A; mask_text = 0; break;
    case 2: case 4: rop = 0xB8074A; break;
    case 16: rop = 0x8800C6; brush = false; break;
    case 64: rop = 0x990066; mask_back = back; brush = false; break;
    default: return;  // 8, 32 and 128 only change pixels under a background
    }
    win_brush saved;
    win_dc_get_brush(target, &saved);
    if (brush)
        win_dc_set_brush_solid(target, text);
    win_dc_set_text_colour(target, mask_text);
    win_dc_set_bk_colour(target, mask_back);
    win_dc_blt_mask(target, x, y, width, height, mask, mask_x, mask_y, rop);
    win_dc_set_text_colour(target, text);
    win_dc_set_bk_colour(target, back);
    win_dc_set_brush(target, &saved);
}

int uiopzDrawText(ut_context *context, const char *const *texts, const int32_t *lengths,
                  ui_font *const *fonts, int32_t count, int16_t x, int16_t y, int16_t width)
{
    ui_application *app = gui::application(context);
    ui_surface *surface = app->current_surface;
    gui::graphics_context *gc = app->gc;
    win_dc *dc = surface->dc;

    // 1. measuring: widths, line height, largest ascent, break characters and their width
    std::vector<run_entry> runs;
    runs.reserve(size_t(count));
    int32_t total = 0, line_height = 0, ascent = 0, breaks = 0;
    int64_t break_width = 0;
    for (int32_t i = 0; i < count; ++i) {
        ui_font *font = fonts[i] ? fonts[i] : gui::default_font(context);
        if (!font || !texts[i])
            continue;
        size_t n = 0;
        const uint32_t *codes = gui::decode_text(context, texts[i], lengths[i], &n);
        if (!codes)
            return 12;
        run_entry run{font, std::vector<uint32_t>(codes, codes + n), 0, 0};
        run.width = win_font_extent(font->native, codes, n);
        run.breaks = int32_t(std::count(codes, codes + n, BREAK_CHARACTER));
        total += run.width;
        line_height = std::max(line_height, font->metrics.height);
        ascent = std::max(ascent, font->metrics.ascent);
        breaks += run.breaks;
        break_width += run.breaks * win_font_advance(font->native, BREAK_CHARACTER);
        runs.push_back(std::move(run));
    }
    if (runs.empty())
        return 0;
    // In right-to-left mode a line of several runs is laid out for its reading direction, and so
    // is any line on the screen holding letters read right to left (none stand below U+0590), in
    // either mode: they show in the order they are read. A printer's document keeps its text in
    // typed order, the order its text is read back from the file in.
    const bool leftwards = surface->kind != 2 && std::any_of(runs.begin(), runs.end(), [](const run_entry &r) {
        return std::any_of(r.codes.begin(), r.codes.end(), [](uint32_t code) { return code >= 0x590; });
    });
    if ((gui::rtl_mode(context) && count >= 2) || leftwards)
        if (int status = visual_runs(context, texts, lengths, fonts, count,
                                     gui::rtl_mode(context) && gc->text_direction == 2, runs);
            status != 0)
            return status;

    // 2. justification: the difference spread over the break characters; a line narrower
    //    than measured shrinks by no more than its break characters are wide
    int32_t extra = 0;
    line_justification justified;
    if (width != -1) {
        if (breaks > 0 && total != width) {
            int32_t breaks_wide = int32_t((break_width + 0x8000) >> 16);
            extra = total < width ? width - total : -std::min(breaks_wide, total - width);
            win_dc_set_text_justification(dc, extra, breaks);
            justified.dc = dc;
        }
        total = width;
    }

    double s, c;
    sine_cosine(gc->text_angle, &s, &c);
    int escapement = (2 * (1800 - 5 * degrees(gc->text_angle))) % 3600;
    bool rotated = gc->text_angle != 0;
    int32_t mode = gc->mode;

    // 3. direct drawing
    if (surface->kind == 2 || (mode == 1 && (!rotated || runs.size() == 1))) {
        int bk_mode = win_dc_bk_mode(dc);
        win_dc_set_bk_mode(dc, WIN_TRANSPARENT);
        draw_runs(dc, runs, x, y, s, c, escapement);
        win_dc_set_bk_mode(dc, bk_mode);
        return 0;
    }

    // 4. split drawing: runs in different fonts are drawn one by one
    bool one_font = std::all_of(runs.begin(), runs.end(),
                                [&](const run_entry &r) { return r.font->native == runs[0].font->native; });
    if (!one_font) {
        double px = x, py = y;
        for (int32_t i = 0; i < count; ++i) {
            if (!texts[i])
                continue;
            ui_font *font = fonts[i] ? fonts[i] : gui::default_font(context);
            if (int status = uiopzDrawText(context, &texts[i], &lengths[i], &font, 1, int16_t(px), int16_t(py), -1);
                status != 0)
                return status;
            int32_t run_width = uitxma(context, texts[i], lengths[i], font, 0, 1);
            px = int32_t(px + run_width * c);
            py = int32_t(py + run_width * s);
        }
        return 0;
    }

    // 5. mask drawing: the line's turned block, drawn black on white, combined by the mode
    int32_t first_ascent = runs[0].font->metrics.ascent;
    double top_x = x + first_ascent * s, top_y = y - first_ascent * c;
    double corners_x[4] = {top_x, top_x + total * c, top_x - line_height * s, top_x + total * c - line_height * s};
    double corners_y[4] = {top_y, top_y + total * s, top_y + line_height * c, top_y + total * s + line_height * c};
    int left = int(std::floor(*std::min_element(corners_x, corners_x + 4)));
    int top = int(std::floor(*std::min_element(corners_y, corners_y + 4)));
    int mask_width = int(std::ceil(*std::max_element(corners_x, corners_x + 4))) - left + 2;
    int mask_height = int(std::ceil(*std::max_element(corners_y, corners_y + 4))) - top + 2;
    // outline fonts turn with the line; a bitmap font's upright line is turned afterwards
    bool turn = rotated && !(runs[0].font->metrics.pitch_and_family & 0x6);
    int drawn_width = turn ? total + 2 : mask_width, drawn_height = turn ? line_height + 2 : mask_height;
    win_dc *mask = nullptr;
    bool kept = drawn_width <= MASK_WIDTH && drawn_height <= MASK_HEIGHT;
    if (kept) {
        if (!app->text_mask)
            app->text_mask = win_dc_create(MASK_WIDTH, MASK_HEIGHT);
        mask = app->text_mask;
    } else {
        mask = win_dc_create(drawn_width, drawn_height);
    }
    if (!mask)
        return 12;
    win_dc_clear_clip(mask);
    win_dc_set_brush_solid(mask, 0xFFFFFF);
    win_dc_set_pen(mask, WIN_PS_NULL, 0, 0);
    win_dc_set_rop2(mask, WIN_R2_COPYPEN);
    win_dc_rectangle(mask, 0, 0, drawn_width, drawn_height);
    win_dc_set_text_colour(mask, 0);
    win_dc_set_bk_mode(mask, WIN_TRANSPARENT);
    if (width != -1 && extra != 0)
        win_dc_set_text_justification(mask, extra, breaks);
    if (turn)
        draw_runs(mask, runs, 0, first_ascent, 0, 1, 0);
    else
        draw_runs(mask, runs, x - left, y - top, s, c, escapement);
    win_dc_set_text_justification(mask, 0, 0);
    win_dc *turned = nullptr;
    if (turn) {
        turned = win_dc_create(mask_width, mask_height);
        if (!turned) {
            if (!kept)
                win_dc_destroy(mask);
            return 12;
        }
        win_dc_set_brush_solid(turned, 0xFFFFFF);
        win_dc_set_pen(turned, WIN_PS_NULL, 0, 0);
        win_dc_rectangle(turned, 0, 0, mask_width, mask_height);
        uiopzRotateMask(context, mask, turned, drawn_width, drawn_height, degrees(gc->text_angle), c, s, 0, 0,
                        int(std::lround(top_x)) - left, int(std::lround(top_y)) - top);
    }
    uiopzBlitByMode(dc, left, top, mask_height, turned ? turned : mask, 0, 0, mask_width, mode);
    win_dc_destroy(turned);
    if (!kept)
        win_dc_destroy(mask);
    return 0;
}

void uiopzRotateMask(ut_context *, const win_dc *mask, win_dc *target, int mask_width, int mask_height,
                     int angle, double cosine, double sine, int first_column, int first_row, int pivot_x,
                     int pivot_y)
{
    int32_t cos8 = int32_t(cosine * 256), sin8 = int32_t(sine * 256);
    int width = win_dc_width(target), height = win_dc_height(target);
    for (int ty = 0; ty < height; ++ty)
        for (int tx = 0; tx < width; ++tx) {
            int32_t i = first_row + ty - pivot_y, j = first_column + tx - pivot_x;
            int32_t column, row;
            switch (angle) {
            case 90: column = i; row = -j; break;
            case 180: column = -j; row = -i; break;
            case 270: column = -i; row = j; break;
            default:
                column = (i * sin8 + j * cos8) >> 8;
                row = (i * cos8 - j * sin8) >> 8;
            }
            if (column >= 0 && column < mask_width && row >= 0 && row < mask_height &&
                (win_dc_get_pixel(mask, column, row) & 0xFFFFFF) == 0)
                win_dc_set_pixel(target, tx, ty, 0);
        }
}

int uiotxc(ut_context *context, const char *const *texts, const int32_t *lengths,
           ui_font *const *fonts, int32_t count, int16_t x, int16_t y, int16_t width)
{
    ui_application *app = gui::application(context);
    if (!app || !app->current_surface || count <= 0 || !texts || !lengths || !fonts)
        return 0;
    gui::realize(context);
    int status = uiopzDrawText(context, texts, lengths, fonts, count, x, y, width);
    // a line laid out for right-to-left reading leaves its last run's font current
    if (gui::rtl_mode(context) && count >= 2 && status == 0)
        uigrsn(context, fonts[count - 1]);
    return status;
}

int uiotx(ut_context *context, const char *text, int32_t length, ui_font *font, int16_t x, int16_t y,
          int16_t width)
{
    return uiotxc(context, &text, &length, &font, 1, x, y, width);
}

void uiotxs(ut_context *context, const char *text, int32_t length, int16_t x, int16_t y)
{
    ui_application *app = gui::application(context);
    if (!app || !app->current_surface || !text)
        return;
    ui_font *font = app->gc->font ? app->gc->font : gui::default_font(context);
    if (!font)
        return;
    gui::realize(context);
    if (app->gc->mode == 64) {
        uiotxc(context, &text, &length, &font, 1, x, y, -1);
        return;
    }
    // a plain string goes straight to the platform in the context's text colour, whatever
    // raster operation the mode set for shapes
    size_t n = 0;
    const uint32_t *codes = gui::decode_text(context, text, length, &n);
    if (!codes)
        return;
    win_dc *dc = app->current_surface->dc;
    int bk_mode = win_dc_bk_mode(dc);
    win_dc_set_bk_mode(dc, WIN_TRANSPARENT);
    win_dc_text_out(dc, font->native, x, y, codes, n, (2 * (1800 - 5 * degrees(app->gc->text_angle))) % 3600);
    win_dc_set_bk_mode(dc, bk_mode);
}

uint32_t uitezGetText(ut_context *context, win_window *edit, int32_t start, int32_t end)
{
    if (start == 0 && end == -1)
        return 0xFFFFu << 16;
    size_t start_offset = 0, end_offset = 0;
    if (!gui::edit_offsets(context, edit, start, end, &start_offset, &end_offset))
        return 0xFFFFFFFFu;
    return uint32_t(end_offset & 0xFFFF) << 16 | uint32_t(start_offset & 0xFFFF);
}

}  // extern "C"

namespace gui {

namespace {

// The byte offset of a toolkit character position in an edit control's text, counted from the
// character at byte `offset`, where a line break (CR LF) is one character. Whole blocks of lines are skipped by counting them at once;
// a block ends at a line feed, which is never part of a longer character.
size_t edit_offset(const char *text, size_t n, size_t offset, int32_t position, const ls_handle *handle, ls_env *env)
{
    auto count = [&](size_t from, size_t to) {
        return handle ? ls_char_count(text + from, to - from, handle, env) : to - from;
    };
    auto breaks = [&](size_t from, size_t to) {
        size_t k = 0;
        for (const char *p = text + from; (p = static_cast<const char *>(std::memchr(p, '\n', size_t(text + to - p))));
             ++p)
            k += p > text + from && p[-1] == '\r';
        return k;
    };
    size_t left = position < 0 ? 0 : size_t(position);
    constexpr size_t kBlock = 1 << 16;
    while (n - offset > kBlock) {
        const char *feed = static_cast<const char *>(std::memchr(text + offset + kBlock, '\n', n - offset - kBlock));
        if (!feed)
            break;
        const size_t end = size_t(feed - text) + 1;
        const size_t chars = count(offset, end) - breaks(offset, end);
        if (chars > left)
            break;
        left -= chars;
        offset = end;
    }
    for (;;) {
        const char *feed = static_cast<const char *>(std::memchr(text + offset, '\n', n - offset));
        size_t stop = feed ? size_t(feed - text) : n;
        if (feed && stop > offset && text[stop - 1] == '\r')
            --stop;
        const size_t chars = count(offset, stop);
        if (left <= chars)
            return offset + (handle ? ls_bytes_of_chars(text + offset, stop - offset, left, handle, env) : left);
        if (!feed)
            return n;
        left -= chars + 1;
        offset = size_t(feed - text) + 1;
    }
}

}  // namespace

bool edit_offsets(ut_context *context, win_window *edit, int32_t start, int32_t end, size_t *from, size_t *to)
{
    ui_application *app = gui::application(context);
    const char *text = edit ? win_get_text(edit) : nullptr;
    if (!app || !text)
        return false;
    const size_t n = std::strlen(text);
    const ls_handle *own = app->language ? ls_handle_of_charset(app->toolkit_charset, app->language) : nullptr;
    *from = edit_offset(text, n, 0, start, own, app->language);
    *to = end == 0 || end <= start ? *from : edit_offset(text, n, *from, end - start, own, app->language);
    return true;
}

}  // namespace gui
