// The multi-line label ("mlabel"): a read-only view that cuts its text into words at blanks
// (the language-support runtime's space class) and after delimiter characters, fills lines
// that fit its inner width, aligns them left, right, centred or justified, keeps explicit line
// breaks and can cut a word wider than a line. It answers the size query from its layout,
// reports its text baseline and scrolls by moving its canvas under attached scroll bars.
//
// Entry points: ucmlsu, ucmlvc, ucmlc, ucmls, ucmlg, ucmlf, ucmlu.
#include <algorithm>
#include <cstring>
#include <new>

#include "label_internal.h"
#include "langsupport.h"

namespace {

// Turns the label text into an array of pieces, gives each piece a position and draws the pieces
// from there. The path is take_charset for the blank table, recut for cutting and measuring,
// ucmlzLayout for lines, align for the horizontal shift and update_bars for the scroll bars; draw
// and answer_size only read the result. ucmls enters this path at the earliest step its mask
// requires, while font changes and resizes enter it later. Pieces point into the label's own text
// copy, so a new text must be followed by a recut before anything reads them.
constexpr uint32_t kForced = 0x10001FE0;
// The bits that creation forces, plus the baseline that get_entry computes, so a caller cannot
// change them later. The label's own scrolling calls uivrs directly and does not pass this filter.
constexpr uint32_t kDroppedOnSet = 0x1FE0 | 0x2000000 | 0x10000000;
constexpr uint32_t kBaseline = 0x2000000;
// These are all the attribute bits except 0x004 and 0x008, which ucmls turns into a new view size
// instead.
constexpr uint32_t kLayoutBits = 0x001 | 0x002 | 0x010 | 0x020 | 0x040 | 0x080 | 0x100;

ucml_label *label_of(ui_view *view)
{
    return view ? static_cast<ucml_label *>(uivrgi(view)) : nullptr;
}

ui_font *font_of(ut_context *ctx, ui_view *view)
{
    ui_view_attrs f{};
    f.mask = UIVA_FONT;
    uivwg(ctx, view, &f);
    return f.font ? static_cast<ui_font *>(f.font) : uisfgs(ctx, nullptr, 0);
}

// The first piece lives inside the words array and must not be freed by itself; the continuations
// are single allocations from cut_piece. The link is read before the piece holding it is freed.
void free_piece_texts(ut_context *ctx, ucml_word *w)
{
    while (w) {
        ucml_word *next = w->continuation;
        if (w->owned)
            uiapcfr(ctx, w->owned);
        w->owned = nullptr;
        w->continuation = nullptr;
        if (w->is_continuation)
            uiapcfr(ctx, w);
        w = next;
    }
}

// Frees the owned texts and continuations of the records in use and empties the list.
void clear_words(ut_context *ctx, ucml_label *l)
{
    for (int32_t i = 0; i < l->count; ++i)
        free_piece_texts(ctx, &l->words[i]);
    l->count = 0;
}

// Grows by doubling, 16, 32, 64 and so on, and returns 12 on failure with the old array still in
// place. Growth can move the array, so a record pointer must not be used after the next call.
int32_t reserve_words(ut_context *ctx, ucml_label *l, int32_t needed)
{
    if (needed <= l->capacity)
        return 0;
    int32_t capacity = std::max(needed, l->capacity ? l->capacity * 2 : 16);
    auto *grown = static_cast<ucml_word *>(uiapcrl(ctx, l->words, size_t(capacity) * sizeof(ucml_word)));
    if (!grown)
        return 12;
    l->words = grown;
    l->capacity = capacity;
    return 0;
}

ucml_word *next_record(ut_context *ctx, ucml_label *l)
{
    if (reserve_words(ctx, l, l->count + 1) != 0)
        return nullptr;
    ucml_word *w = &l->words[l->count++];
    *w = ucml_word{};
    return w;
}

// Bytes of the character that starts at p: one in a single-byte set, else by its UTF-8 lead.
int32_t step(const ucml_label *l, const unsigned char *p, const unsigned char *end)
{
    if (l->single_byte || *p < 0xC0)
        return 1;
    int32_t n = *p >= 0xF0 ? 4 : *p >= 0xE0 ? 3 : 2;
    return int32_t(std::min<ptrdiff_t>(n, end - p));
}

// Compares the n bytes of the character at each byte offset of the delimiters. In well-formed
// UTF-8 this cannot match in the middle of a character, because lead and trailing bytes differ.
bool is_delimiter(const ucml_label *l, const unsigned char *p, int32_t n)
{
    const char *d = l->delimiters.text;
    for (int32_t i = 0; d && i + n <= l->delimiters.length; i += 1)
        if (std::memcmp(d + i, p, size_t(n)) == 0)
            return true;
    return false;
}

// Words: blanks before a word are its leading blanks; a word ends before a blank, at the end
// of the text or just after a delimiter; the first line break among the blanks after it ends
// its line and every further one stands as an empty line of its own.
int32_t cut_words(ut_context *ctx, ucml_label *l)
{
    clear_words(ctx, l);
    const auto *text = reinterpret_cast<const unsigned char *>(l->label.text);
    if (!text)
        return 0;
    const unsigned char *p = text, *end = text + l->label.length;
    int32_t leading = 0;
    // Each pass either skips blanks or takes one word of at least one character, so the loop
    // always moves on. For "well-known" with "-" as delimiter it makes "well-" with brk 2 and
    // "known" with no leading blanks, which then touch when they share a line.
    while (p < end) {
        while (p < end && l->space[*p] && *p != '\n') {
            ++leading;
            ++p;
        }
        if (p < end && *p == '\n') {
            // line breaks before any word of the text count as leading blanks
            ++leading;
            ++p;
            continue;
        }
        if (p >= end)
            break;
        ucml_word *w = next_record(ctx, l);
        if (!w)
            return 12;
        w->text = reinterpret_cast<const char *>(p);
        w->leading = leading;
        leading = 0;
        while (p < end && !l->space[*p]) {
            const int32_t n = step(l, p, end);
            const bool delimiter = is_delimiter(l, p, n);
            p += n;
            if (delimiter) {
                w->brk = 2;
                break;
            }
        }
        w->length = int32_t(reinterpret_cast<const char *>(p) - w->text);
        // A blank after a delimiter wins over the delimiter, so 2 becomes 0 and justification may
        // widen the gap here.
        if (p < end && l->space[*p])
            w->brk = 0;
        const unsigned char *after = p;
        int breaks = 0;
        const unsigned char *last_break = nullptr;
        // Looks ahead without moving p. If the blanks contain no line break, p stays before them
        // and they become the next word's leading blanks.
        while (after < end && l->space[*after]) {
            if (*after == '\n') {
                ++breaks;
                last_break = after;
            }
            ++after;
        }
        if (breaks == 0 || after >= end) {
            if (breaks && after >= end)
                w->brk = 1;
            // Blanks at the end of the text belong to no word and are dropped.
            if (after >= end)
                break;
            continue;
        }
        // Must be set before the loop, since next_record can move the array and leave w dangling.
        // "a\n\nb" gives a with brk 1, one empty record with brk 1 and then b, three lines in all.
        w->brk = 1;
        for (int i = 1; i < breaks; ++i) {
            ucml_word *empty = next_record(ctx, l);
            if (!empty)
                return 12;
            empty->brk = 1;
            empty->text = reinterpret_cast<const char *>(last_break);
        }
        // Goes on just after the last break, so blanks between breaks are lost while those after
        // it indent the next word: "a\n  b" gives b two leading blanks.
        p = last_break + 1;
    }
    return 0;
}

// Every character its own record: a line break an empty record ending its line.
int32_t cut_characters(ut_context *ctx, ucml_label *l)
{
    clear_words(ctx, l);
    const auto *text = reinterpret_cast<const unsigned char *>(l->label.text);
    if (!text)
        return 0;
    const unsigned char *p = text, *end = text + l->label.length;
    while (p < end) {
        ucml_word *w = next_record(ctx, l);
        if (!w)
            return 12;
        const int32_t n = step(l, p, end);
        w->text = reinterpret_cast<const char *>(p);
        if (*p == '\n') {
            w->brk = 1;
        } else {
            w->length = n;
            w->brk = 3;
        }
        p += n;
    }
    return 0;
}

// Everything measured depends on these values, so a change of font must lead back here. recut does
// that whenever l->font is null.
int32_t read_metrics(ut_context *ctx, ui_view *view, ucml_label *l)
{
    l->font = font_of(ctx, view);
    if (!l->font)
        return 1;
    ui_font_metrics m{};
    m.mask = 0x1 | 0x20 | 0x40 | 0x80;
    if (int32_t status = uifngm(ctx, l->font, &m))
        return status;
    l->line_height = m.line_spacing;
    l->baseline = int16_t(m.ascent + m.external_leading);
    l->character_width = m.average_width;
    l->blank_width = int16_t(uitxma(ctx, " ", 1, l->font, 0, 1));
    return 0;
}

void measure_piece(ut_context *ctx, ucml_label *l, ucml_word *w)
{
    w->width = w->length ? int16_t(uitxma(ctx, w->text, w->length, l->font, 0, 1)) : 0;
}

void measure_words(ut_context *ctx, ucml_label *l)
{
    for (int32_t i = 0; i < l->count; ++i)
        for (ucml_word *w = &l->words[i]; w; w = w->continuation)
            measure_piece(ctx, l, w);
}

// The character set of the application, set up in the label's own language environment.
void take_charset(ut_context *ctx, ucml_label *l)
{
    char buffer[512] = {};
    ui_application_attrs app{};
    app.mask = 0x8000;
    app.language_buffer = buffer;
    const ls_handle *handle = nullptr;
    if (uiapg(ctx, &app) == 0 && app.language.text && app.language.length > 0)
        handle = ls_handle_from_text(app.language.text, size_t(app.language.length), &l->handle, l->env);
    if (!handle)
        handle = ls_env_default_handle(l->env);
    // The handle found may be the label's own or one held elsewhere. It is copied in the second
    // case, because the lookups below and the later ones go through l->handle.
    if (handle && handle != &l->handle)
        l->handle = *handle;
    l->single_byte = handle ? ls_is_single_byte(handle, l->env) : 1;
    // In a multi-byte set, bytes from 0x80 up are parts of characters and never count as blanks.
    // Without a handle the plain blank and codes 9 to 13 serve as the space class.
    for (int c = 0; c < 256; ++c)
        l->space[c] = c < 0x80 || l->single_byte
                          ? (handle ? (ls_char_class(uint32_t(c), &l->handle, l->env) & LS_CLASS_SPACE) != 0
                                    : (c == ' ' || (c >= 9 && c <= 13)))
                          : false;
}

// Starts again from the label text, which also joins words that cut_piece had split. On failure
// the list is emptied, so that no half-cut text is laid out.
int32_t recut(ut_context *ctx, ui_view *view, ucml_label *l)
{
    if (!l->font)
        if (int32_t status = read_metrics(ctx, view, l))
            return status;
    int32_t status = l->wrap == 2 ? cut_characters(ctx, l) : cut_words(ctx, l);
    if (status) {
        clear_words(ctx, l);
        return status;
    }
    measure_words(ctx, l);
    return 0;
}

// Cuts a piece wider than the line after the characters whose right ends fit, at least one;
// the rest follows as its continuation.
bool cut_piece(ut_context *ctx, ucml_label *l, ucml_word *w, int32_t available)
{
    int16_t local[256];
    // One entry more than there are bytes, enough even when each byte is a character. Up to 255
    // bytes fit the local array; longer pieces use allocated memory, freed below.
    int16_t *offsets = w->length + 1 <= 256 ? local
                                            : static_cast<int16_t *>(uiapcal(ctx, size_t(w->length + 1) * sizeof(int16_t)));
    if (!offsets)
        return false;
    int32_t keep = 0;
    if (uitxmb(ctx, w->text, w->length, l->font, 0, 1, offsets) == 0) {
        const auto *p = reinterpret_cast<const unsigned char *>(w->text), *end = p + w->length;
        int32_t at = 0, character = 0;
        while (at < w->length) {
            const int32_t n = step(l, p + at, end);
            // With 25 available and five characters each 10 wide, the right ends are 10, 20, 30,
            // 40 and 50, so two characters stay. The test on keep lets the first one through even
            // if it is too wide, otherwise the layout could not advance.
            if (offsets[character + 1] > available && keep > 0)
                break;
            at += n;
            keep = at;
            ++character;
        }
    } else {
        // Without offsets a single character is kept, which still makes progress.
        keep = step(l, reinterpret_cast<const unsigned char *>(w->text),
                    reinterpret_cast<const unsigned char *>(w->text) + w->length);
    }
    if (offsets != local)
        uiapcfr(ctx, offsets);
    if (keep >= w->length)
        return false;
    auto *rest = static_cast<ucml_word *>(uiapcal(ctx, sizeof(ucml_word)));
    if (!rest)
        return false;
    *rest = ucml_word{};
    rest->is_continuation = true;
    rest->text = w->text + keep;
    rest->length = w->length - keep;
    // The rest takes over how the word ended and what followed it, while the kept part gets 3
    // below. That way a line break still acts after the last part and justification adds no space
    // inside the word.
    rest->brk = w->brk;
    rest->continuation = w->continuation;
    w->continuation = rest;
    w->length = keep;
    w->brk = 3;
    measure_piece(ctx, l, w);
    measure_piece(ctx, l, rest);
    return true;
}

int32_t inner_width_of(ut_context *ctx, ui_view *view, int32_t *height)
{
    ui_view_attrs size{};
    size.mask = UIVA_INNER_SIZE;
    if (uivwg(ctx, view, &size) != 0)
        return -1;
    if (height)
        *height = size.inner_height;
    return size.inner_width;
}

void update_bars(ut_context *ctx, ui_view *view, ucml_label *l);

// Lines and the right end of each line's last piece, for the alignment.
void align(ucml_label *l, int32_t available)
{
    if (l->alignment == 1 || l->count == 0)
        return;
    // Without wrapping a line may be wider than the view; the longest line then sets the width the
    // others are aligned to.
    if (l->wrap == 0 && l->widest > available)
        available = l->widest;
    // the pieces in placing order
    auto for_pieces = [&](auto f) {
        for (int32_t i = 0; i < l->count; ++i)
            for (ucml_word *w = &l->words[i]; w; w = w->continuation)
                f(w);
    };
    std::vector<ucml_word *> &line = l->line;
    line.clear();
    auto finish = [&](bool last_line) {
        if (line.empty())
            return;
        ucml_word *last = line.back();
        const int32_t free_width = available - (last->x + last->width);
        if (l->alignment == 0) {
            for (ucml_word *w : line)
                w->x = int16_t(w->x + free_width / 2);
        } else if (l->alignment == 5) {
            const size_t n = line.size();
            // A line with one piece, the last line and a line ended by a break keep their natural
            // gaps; the test for one piece also avoids a division by zero.
            const double gap = (n == 1 || last_line || last->brk == 1) ? 0.0 : double(free_width) / double(n - 1);
            // The sum stays fractional so that rounding does not add up. With 10 free and five
            // words parted by blanks the gap is 2.5 and the shifts are 0, 2, 5, 7 and 10.
            double sum = 0;
            for (ucml_word *w : line) {
                w->x = int16_t(w->x + int32_t(sum));
                if (w->brk == 0 || w->brk == 1)
                    sum += gap;
            }
        } else {
            for (ucml_word *w : line)
                w->x = int16_t(w->x + free_width);
        }
        line.clear();
    };
    int16_t y = 0;
    for_pieces([&](ucml_word *w) {
        // Pieces come in placing order, so a new y means that the line collected so far is
        // complete.
        if (!line.empty() && w->y != y)
            finish(false);
        y = w->y;
        line.push_back(w);
    });
    finish(true);
}

}  // namespace

// Places pieces from left to right, then aligns them and updates the scroll bars. Needs current
// widths, so recut comes first after a change of text or font. If the size cannot be read or there
// is no font, it only sets lines to 1.
void ucmlzLayout(ut_context *ctx, ui_view *view, ucml_label *l)
{
    const int32_t inner = inner_width_of(ctx, view, nullptr);
    if (inner < 0 || !l->font) {
        l->lines = 1;
        return;
    }
    const int32_t space = l->innerspace, available = inner - space;
    int32_t x = space, y = space, lines = 0, widest = 0, on_line = 0, last_right = space;
    bool after_break = true;
    auto end_line = [&](bool by_break) {
        widest = std::max(widest, last_right);
        x = space;
        y += l->line_height;
        ++lines;
        on_line = 0;
        after_break = by_break;
    };
    for (int32_t i = 0; i < l->count; ++i) {
        ucml_word *w = &l->words[i];
        while (w) {
            const bool last = i == l->count - 1 && !w->continuation;
            w->x = int16_t(x);
            w->y = int16_t(y);
            int32_t lead = 0;
            if (l->wrap != 2) {
                // A line made by wrapping starts flush. Only the text's first line or one after an
                // explicit break keeps its indentation, and only when blanks are not compressed.
                if (on_line == 0)
                    lead = after_break && !l->compress ? w->leading * l->blank_width : 0;
                else
                    lead = l->compress && w->leading > 0 ? l->blank_width : w->leading * l->blank_width;
            }
            const int32_t at = x + lead;
            const bool fits = l->wrap == 0 || at + w->width <= available;
            // Ends the line and tries the same piece again. on_line is 0 then, so this cannot
            // repeat for one piece, and a piece too wide for an empty line is cut or left to stick
            // out.
            if (!fits && on_line > 0) {
                end_line(false);
                continue;
            }
            // The length test stops the cutting at one byte. The rest becomes the next piece of
            // the loop and may be cut again if it is still too wide.
            if (!fits && l->forcewrap && available >= 1 && w->width >= available && w->length > 1 &&
                cut_piece(ctx, l, w, available)) {
                w->x = int16_t(at);
                last_right = at + w->width;
                end_line(false);
                w = w->continuation;
                continue;
            }
            w->x = int16_t(at);
            x = at + w->width;
            last_right = x;
            ++on_line;
            if (last || w->brk == 1)
                end_line(true);
            w = w->continuation;
        }
    }
    if (on_line > 0)
        end_line(true);
    // Stored before align, which reads it when wrapping is off.
    l->widest = int16_t(widest + space);
    align(l, available);
    l->lines = int16_t(std::max(lines, 1));
    update_bars(ctx, view, l);
}

namespace {

// Works in whole lines and whole blank widths. When the text got shorter it moves the canvas back
// first, then tells the bars, so both show the same position.
void update_bars(ut_context *ctx, ui_view *view, ucml_label *l)
{
    if (!l->vertical_bar && !l->horizontal_bar)
        return;
    ui_view_attrs g{};
    g.mask = UIVA_INNER_SIZE | UIVA_SCROLL;
    if (uivwg(ctx, view, &g) != 0)
        return;
    if (l->vertical_bar && l->line_height > 0) {
        int32_t visible = std::clamp<int32_t>(g.inner_height / l->line_height, 1, std::max<int32_t>(l->lines, 1));
        // The canvas offset is zero or negative, hence the minus sign to get a line number.
        int32_t position = -(g.scroll_y / l->line_height);
        // With 10 lines, 4 visible and position 8, 10 is less than 12, so the position becomes 6
        // and a line height of 10 gives an offset of -60.
        if (l->lines < position + visible) {
            position = std::max(l->lines - visible, 0);
            ui_view_attrs canvas{};
            canvas.mask = UIVA_SCROLL;
            canvas.scroll_x = g.scroll_x;
            canvas.scroll_y = int16_t(-(position * l->line_height));
            if (uivrs(ctx, view, &canvas) != 0)
                return;
        }
        ui_scroll_range r{};
        r.mask = 0x1F;
        r.value = int16_t(position);
        r.thumbsize = int16_t(visible);
        r.minimum = 0;
        r.maximum = l->lines;
        r.line = 1;
        r.page = int16_t(visible);
        uivwsrs(ctx, l->vertical_bar, &r);
        uivwsrn(ctx, l->vertical_bar);
    }
    if (l->horizontal_bar && l->blank_width > 0) {
        ui_scroll_range r{};
        r.mask = 0x1F;
        r.line = 1;
        if (l->wrap == 0) {
            const int32_t whole = l->widest / l->blank_width;
            // Rounds up, so a partly filled last column can be reached: 45 wide with blanks of 4
            // makes 12 columns.
            const int32_t columns = whole + (l->widest % l->blank_width ? 1 : 0);
            const int32_t visible = std::min<int32_t>(g.inner_width / l->blank_width, whole);
            int32_t position = -(g.scroll_x / l->blank_width);
            if (columns < position + visible) {
                position = std::max(columns - visible, 0);
                ui_view_attrs canvas{};
                canvas.mask = UIVA_SCROLL;
                canvas.scroll_x = int16_t(-(position * l->blank_width));
                canvas.scroll_y = g.scroll_y;
                if (uivrs(ctx, view, &canvas) != 0)
                    return;
            }
            r.value = int16_t(position);
            r.thumbsize = int16_t(visible);
            r.maximum = int16_t(columns);
            r.page = int16_t(visible);
        } else {
            // Wrapped text has nothing to scroll sideways, so the thumb fills the whole range.
            r.thumbsize = 100;
            r.maximum = 100;
            r.page = 100;
        }
        uivwsrs(ctx, l->horizontal_bar, &r);
        uivwsrn(ctx, l->horizontal_bar);
    }
}

void draw(ut_context *ctx, ui_view *view, ucml_label *l)
{
    for (int32_t i = 0; i < l->count; ++i)
        for (ucml_word *w = &l->words[i]; w; w = w->continuation) {
            // Empty records only hold a line open and have no text to draw.
            if (!w->length)
                continue;
            ui_rect r{w->x, w->y, w->width, l->line_height};
            if (uivwrd(ctx, view, &r))
                uiotx(ctx, w->text, w->length, l->font, w->x, int16_t(w->y + l->baseline), -1);
        }
}

// Without a given size it answers from the pieces: the widest one and a single line as the smaller
// pair, the laid-out text as the larger. With a given width it keeps that width and offers the
// line bottoms around the given height.
void answer_size(ucml_label *l, ui_size_request *q)
{
    const int16_t space = l->innerspace;
    int16_t *a = q->answer;
    if (q->width < 1 && q->height <= space) {
        int32_t smallest_x = 32767, widest = 0, right = 0;
        for (int32_t i = 0; i < l->count; ++i)
            for (ucml_word *w = &l->words[i]; w; w = w->continuation) {
                // The leftmost x is subtracted so that the shift from centring or right alignment
                // does not count as width.
                smallest_x = std::min<int32_t>(smallest_x, w->x);
                widest = std::max<int32_t>(widest, w->width);
                right = std::max<int32_t>(right, w->x + w->width);
            }
        if (l->count == 0)
            smallest_x = 0;
        a[0] = int16_t(widest + space - smallest_x + space);
        a[2] = int16_t(std::max(right + space - smallest_x, 0) + space);
        a[1] = int16_t(l->line_height + space);
        a[3] = int16_t((l->count ? l->words[l->count - 1].y + l->line_height : l->line_height) + space);
        return;
    }
    a[0] = a[2] = q->width;
    for (int32_t i = 0; i < l->count; ++i) {
        const int32_t bottom = l->words[i].y + l->line_height;
        if (q->height - space == bottom) {
            a[1] = a[3] = int16_t(space + bottom);
            return;
        }
        // With no inner space and lines of 10, a height of 24 is answered with 20 in a[1] and 30
        // in a[3].
        if (q->height - space < bottom) {
            a[3] = int16_t(space + bottom);
            return;
        }
        a[1] = int16_t(space + bottom);
    }
}

// Also serves creation that stopped halfway, so null words and a null env are allowed. The pieces
// must go before the array that holds them.
void free_label(ut_context *ctx, ucml_label *l)
{
    clear_words(ctx, l);
    if (l->words)
        uiapcfr(ctx, l->words);
    ucstrclear(ctx, &l->label);
    ucstrclear(ctx, &l->delimiters);
    if (l->env) {
        ls_env_end(l->env);
        uiapcfr(ctx, l->env);
    }
    // Called by hand because the record sits in toolkit memory; it releases the storage of the
    // line vector.
    l->~ucml_label();
    uiapcfr(ctx, l);
}

void damage(ut_context *ctx, ui_view *view)
{
    uivwad(ctx, view, nullptr);
}

int release_entry(ut_context *, ui_view_class *)
{
    return 0;
}

ui_view *create_entry(ut_context *ctx, ui_view_class *view_class, ui_view *parent, void *view_attrs, void *data,
                      int)
{
    void *memory = uiapcal(ctx, sizeof(ucml_label));
    if (!memory)
        return nullptr;
    auto *l = new (memory) ucml_label;
    l->env = static_cast<ls_env *>(uiapcal(ctx, ls_env_size()));
    char setting[128] = {};
    if (!l->env || ls_default_setting(setting, sizeof setting) != 0 || ls_env_init(l->env, setting) != 0) {
        if (l->env)
            uiapcfr(ctx, l->env);
        // An environment that was not set up must not be ended, so its memory is freed here and
        // free_label finds null.
        l->env = nullptr;
        free_label(ctx, l);
        return nullptr;
    }
    ui_view_attrs attrs{};
    if (view_attrs)
        uivwzCopyAttrSet(ctx, &attrs, static_cast<const ui_view_attrs *>(view_attrs));
    // The attributes are a local set by now, so forcing these values does not alter the caller's
    // record.
    attrs.mask |= kForced;
    attrs.flag_a = 1;
    attrs.scrollable = 1;
    attrs.scroll_x = attrs.scroll_y = 0;
    attrs.mnemonic = 0;
    attrs.focusable = 0;
    attrs.tab_stop = 0;
    attrs.flag_c = 0;
    attrs.enabled = 1;
    attrs.creation_word = 0;
    ui_view *view = uivrc(ctx, view_class, l, parent, &attrs);
    if (!view) {
        free_label(ctx, l);
        return nullptr;
    }
    // Must come before ucmls, which multiplies cwidth and cheight by the metrics read here.
    read_metrics(ctx, view, l);
    const auto *given = static_cast<const ucml_attrs *>(data);
    ucml_attrs record = given ? *given : ucml_attrs{};
    // Setting this bit also makes ucmls run take_charset and recut for a label created without
    // attributes. The literal is not freed, as ucmls copies it.
    if (!(record.mask & 0x040)) {
        record.mask |= 0x040;
        record.delimiters = ui_string{const_cast<char *>("-"), 1, 0};
    }
    ucmls(ctx, view, &record);
    return view;
}

int set_entry(ut_context *ctx, ui_view *view, void *instance, void *view_attrs)
{
    auto *l = static_cast<ucml_label *>(instance);
    ui_view_attrs attrs{};
    uivwzCopyAttrSet(ctx, &attrs, static_cast<const ui_view_attrs *>(view_attrs));
    attrs.mask &= ~kDroppedOnSet;
    if (int status = uivrs(ctx, view, &attrs))
        return status;
    if (l && (attrs.mask & 0x403C000))
        damage(ctx, view);
    if (l && (attrs.mask & 0x20000)) {
        // A null font makes recut read the metrics again; widths and line height change with it,
        // so the layout follows.
        l->font = nullptr;
        if (int32_t status = recut(ctx, view, l))
            return status;
        ucmlzLayout(ctx, view, l);
    }
    return 0;
}

int get_entry(ut_context *ctx, ui_view *view, void *instance, void *view_attrs)
{
    auto *l = static_cast<ucml_label *>(instance);
    auto *attrs = static_cast<ui_view_attrs *>(view_attrs);
    const bool baseline = attrs->mask & kBaseline;
    // The bit is kept from uivrg and put back below, as the label answers it itself.
    attrs->mask &= ~kBaseline;
    int status = uivrg(ctx, view, attrs);
    if (baseline) {
        attrs->mask |= kBaseline;
        ui_view_attrs size{};
        size.mask = UIVA_INNER_SIZE | UIVA_SIZE;
        uivwg(ctx, view, &size);
        // Measured from the outer top edge. With height 30, inner height 26, inner space 2 and
        // baseline 11 it is 2 + 2 + 11 = 15.
        attrs->class_word1 = int16_t((size.height - size.inner_height) / 2 + (l ? l->innerspace + l->baseline : 0));
    }
    return status;
}

int event_entry(ut_context *ctx, ui_view *view, void *instance, ui_event *event)
{
    auto *l = static_cast<ucml_label *>(instance);
    const uint32_t code = uint32_t(event->word[0]);
    if (!l)
        return uivrce(ctx, view, event);
    switch (code) {
    case UIEV_CREATED:
        return uivrce(ctx, view, event);
    case UIEV_DESTROY: {
        // The bars are told while the label still exists; its record is freed only after uivrce
        // has handled the event.
        for (ui_view *bar : {l->vertical_bar, l->horizontal_bar})
            if (bar) {
                ui_scroll_range none{};
                none.mask = 0x20;
                uivwsrs(ctx, bar, &none);
            }
        int status = uivrce(ctx, view, event);
        free_label(ctx, l);
        return status;
    }
    case UIEV_RESIZE:
        // Pieces cut for the old width must be joined before a new layout, or a wider label would
        // keep the old cuts. In the other modes the pieces do not depend on the width.
        if (l->forcewrap && l->wrap != 2)
            recut(ctx, view, l);
        ucmlzLayout(ctx, view, l);
        damage(ctx, view);
        return 0;
    case UIEV_SIZE_QUERY:
        if (auto *query = reinterpret_cast<ui_size_request *>(event->word[2]))
            answer_size(l, query);
        return uivrce(ctx, view, event);
    case UIEV_EXPOSE:
        draw(ctx, view, l);
        return 0;
    case UIEV_SCROLLEE_ATTACH:
        (event->word[2] ? l->horizontal_bar : l->vertical_bar) = reinterpret_cast<ui_view *>(event->word[3]);
        update_bars(ctx, view, l);
        return 0;
    case UIEV_SCROLL: {
        ui_view_attrs canvas{};
        canvas.mask = UIVA_SCROLL;
        ui_view_attrs now{};
        now.mask = UIVA_SCROLL;
        uivwg(ctx, view, &now);
        canvas.scroll_x = now.scroll_x;
        canvas.scroll_y = now.scroll_y;
        // The position counts lines or blank widths: 3 with a line height of 14 gives an offset of
        // -42. The other axis keeps its present offset.
        const int32_t position = int32_t(intptr_t(event->word[5]));
        if (event->word[2] == 0)
            canvas.scroll_y = int16_t(-(l->line_height * position));
        else
            canvas.scroll_x = int16_t(-(position * l->blank_width));
        return uivrs(ctx, view, &canvas);
    }
    default:
        return (code & 0x8000) ? uivrce(ctx, view, event) : 0;
    }
}

}  // namespace

extern "C" {

ui_view_class *ucmlvc(ut_context *ctx)
{
    ui_string name{const_cast<char *>("mlabel"), -1, 0};
    if (ui_view_class *known = uivcfd(ctx, &name))
        return known;
    ui_class_attrs attrs{};
    attrs.mask = 0x1FF;
    attrs.name = name;
    attrs.release = release_entry;
    attrs.create = create_entry;
    attrs.set = set_entry;
    attrs.get = get_entry;
    attrs.normalise = reinterpret_cast<ui_class_normalise_fn>(ucmlu);
    attrs.event = event_entry;
    attrs.accepts_nonzero = attrs.accepts_zero = 1;
    attrs.child_capacity = 0;
    return uivcc(ctx, &attrs);
}

int32_t ucmlsu(ut_context *ctx)
{
    return ucmlvc(ctx) ? 0 : 1;
}

ui_view *ucmlc(ut_context *ctx, ui_view *parent, const ui_view_attrs *view_attrs, const ucml_attrs *attrs)
{
    ui_view_class *view_class = ucmlvc(ctx);
    if (!view_class)
        return nullptr;
    return uivwc(ctx, view_class, parent, view_attrs, const_cast<ucml_attrs *>(attrs));
}

// Each step prepares the next: size, then plain values, then strings, then cutting, then layout.
// The view must be a label, since label_of checks only for null. A failure returns early and keeps
// what was already set.
int32_t ucmls(ut_context *ctx, ui_view *view, const ucml_attrs *attrs)
{
    ucml_label *l = label_of(view);
    if (!l)
        return 1;
    const uint32_t mask = attrs->mask;
    if (mask & (0x004 | 0x008)) {
        ui_view_attrs size{};
        size.mask = UIVA_INNER_SIZE;
        if (int32_t status = uivwg(ctx, view, &size))
            return status;
        if (mask & 0x004)
            size.inner_width = uint16_t(attrs->cwidth * l->character_width);
        if (mask & 0x008)
            size.inner_height = uint16_t(l->line_height * attrs->cheight);
        size.mask = UIVA_INNER_SIZE;
        if (int32_t status = uivws(ctx, view, &size))
            return status;
    }
    // 255 is accepted as another way to ask for justified text; ucmlg reports it as 5.
    if (mask & 0x001)
        l->alignment = attrs->alignment == 255 ? 5 : attrs->alignment;
    if (mask & 0x010)
        l->compress = attrs->compress;
    if (mask & 0x020)
        l->wrap = attrs->wrap;
    if (mask & 0x080)
        l->innerspace = attrs->innerspace;
    if (mask & 0x100)
        l->forcewrap = attrs->forcewrap;
    if (mask & 0x002) {
        ucstrclear(ctx, &l->label);
        if (ucstrcopy(ctx, &l->label, &attrs->label) != 0)
            return 13;
    }
    if (mask & 0x040) {
        ucstrclear(ctx, &l->delimiters);
        if (ucstrcopy(ctx, &l->delimiters, &attrs->delimiters) != 0)
            return 13;
    }
    // Only these three change how the text is cut; the other layout bits go straight to placing
    // the pieces.
    if (mask & (0x002 | 0x040 | 0x020)) {
        take_charset(ctx, l);
        if (int32_t status = recut(ctx, view, l))
            return status;
    }
    if (mask & kLayoutBits) {
        ucmlzLayout(ctx, view, l);
        damage(ctx, view);
    }
    return 0;
}

int32_t ucmlg(ut_context *ctx, ui_view *view, ucml_attrs *attrs)
{
    ucml_label *l = label_of(view);
    if (!l)
        return 1;
    const uint32_t mask = attrs->mask;
    if (mask & 0x001) attrs->alignment = l->alignment;
    if (mask & 0x010) attrs->compress = l->compress;
    if (mask & 0x020) attrs->wrap = l->wrap;
    if (mask & 0x080) attrs->innerspace = l->innerspace;
    if (mask & 0x100) attrs->forcewrap = l->forcewrap;
    if (mask & (0x004 | 0x008)) {
        int32_t height = 0;
        const int32_t width = inner_width_of(ctx, view, &height);
        if (width < 0)
            return 1;
        if (mask & 0x004) attrs->cwidth = l->character_width ? width / l->character_width : 0;
        // Reports at least one line even if the view is lower than that.
        if (mask & 0x008) attrs->cheight = std::max<int32_t>(l->line_height ? height / l->line_height : 0, 1);
    }
    // The strings are copies for the caller, to be released by ucmlf with the same mask. That also
    // holds after a 13, because the label may already have been copied.
    if ((mask & 0x002) && ucstrcopy(ctx, &attrs->label, &l->label) != 0)
        return 13;
    if ((mask & 0x040) && ucstrcopy(ctx, &attrs->delimiters, &l->delimiters) != 0)
        return 13;
    return 0;
}

// Goes by the mask alone, so a bit may be set only if the record owns that string.
void ucmlf(ut_context *ctx, void *record)
{
    auto *attrs = static_cast<ucml_attrs *>(record);
    if (attrs->mask & 0x002)
        ucstrclear(ctx, &attrs->label);
    if (attrs->mask & 0x040)
        ucstrclear(ctx, &attrs->delimiters);
}

uint32_t ucmlu(ut_context *, void *)
{
    return 0;
}

}  // extern "C"
