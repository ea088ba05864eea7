// The card view (class "cue_card"): the content of one cue-card entry laid out into items
// (text runs, icon buttons, images with hot regions, bullets) with a line index, drawn on
// expose, and the pointer followed through a small state machine that tells the view's owner
// when a button or link was activated or the pointer rests on a hot region.
//
// Entry points: card_view_create, card_view_set, card_view_of.
//
// The layout keeps these rules:
//  1. Every change of content, width, margins or text size builds all items anew; images are
//     read again through the loader each time.
//  2. A word is never broken: a run wider than the view stays alone on its line.
//  3. The line index holds one entry per line in item order, so drawing and hit testing start
//     at the first line that matters.
#include "viewer_internal.h"

#include "langsupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace lumbrisk {

// The state behind one view. Items point into `fonts` and at the colour fields here, so the object
// must keep its address while items exist, and a changed colour shows at the next drawing without
// a new layout. Content, item images, pixmap, timer and `env` are released in the UIEV_DESTROY
// branch of event_entry.
struct card_view {
    ui_view *view = nullptr;
    int mode = 0;
    cc_node *content = nullptr;
    ui_window *window = nullptr;
    ui_view *bar = nullptr;
    int16_t width = 0, height = 0;
    int16_t margin_x = 10, margin_y = 10;
    int16_t content_height = 0, content_width = 0;
    font_record fonts[6];
    int32_t text_colour = 0, pressed_colour = 0, link_colour = 0, title_colour = 0, heading_colour = 0,
            region_colour = 0;
    int32_t black = 0, white = 0, light_grey = 0, dark_grey = 0;
    std::vector<cc_item> items;
    // Lines hold indices into `items`, so neither may be rebuilt without the other; relayout does
    // both.
    std::vector<line_entry> lines;
    // 0 is nothing active under the pointer, 1 over a button or link, 2 an active item pressed, 3
    // pressed but the pointer has left it, 4 waiting for the release of a press that activates
    // nothing, 5 over a hot region.
    int state = 0;
    // Index of the item last found under the pointer, -1 for none, even when no button is down. In
    // state 3 it stays on the item that was pressed while the pointer is elsewhere.
    long pressed = -1;
    // Points into the regions of items[region_item] and dies with them, so relayout clears both
    // fields.
    const hot_region *region = nullptr;
    long region_item = -1;
    int16_t last_x = 0, last_y = 0;
    ui_timer *timer = nullptr;
    // True once the owner has been told of a hot region and is still due an EV_HOVER_END.
    bool hover_sent = false;
    // The scroll bar's position negated: at position 120 this is -120, and content y 150 lies at y
    // 30 of the visible area.
    int16_t scroll = 0;
    // The off-screen copy: the visible area (pixmap y = content y + scroll), the size it was
    // made with, and the part of the content it holds (empty width: nothing).
    bool offscreen = false;
    ui_surface *pixmap = nullptr;
    int16_t pixmap_width = 0, pixmap_height = 0;
    ui_rect held{0, 0, 0, 0};
    std::string pattern;
    int32_t text_size = 1;
    image_loader_fn loader = nullptr;
    void *loader_data = nullptr;
    ls_env *env = nullptr;
    // Null when the language runtime could not be set up; is_blank and char_bytes then treat the
    // text as one byte per character.
    const ls_handle *handle = nullptr;
};

namespace {

// Indices into card_view::fonts, whose six slots build_fonts fills; card_view_font takes the same
// numbers.
enum { F_BASE, F_BOLD, F_ITALIC, F_TITLE, F_HEADING, F_FIXED };

ui_view_class *card_class(ut_context *context);

void free_items(ut_context *context, card_view *v)
{
    // The images are toolkit objects that clearing the vector would not release, so they go first.
    for (cc_item &item : v->items)
        if (item.image)
            uiimrd(context, item.image);
    v->items.clear();
    v->lines.clear();
}

// ---- Fonts

ui_font *aliased_font(ut_context *context, const char *alias)
{
    // Two lookups are tried: one with the extra 0x400 request bit, then one by the face name
    // alone.
    ui_font_request request{};
    request.mask = 0x2 | 0x400;
    request.face = ui_string{const_cast<char *>(alias), -1, 0};
    int32_t found = 0;
    ui_font *font = uifnmlk(context, &request, &found);
    if (found && font)
        return font;
    request.mask = 0x2;
    font = uifnmlk(context, &request, &found);
    return found ? font : nullptr;
}

int32_t font_size(ut_context *context, ui_font *font)
{
    ui_font_request size{};
    size.mask = 0x4;
    // A failed query counts as size 0.
    return uifng(context, font, &size) == 0 ? size.size : 0;
}

ui_font *derived(ut_context *context, ui_font *base, uint32_t mask, int32_t size, int32_t style, int32_t weight)
{
    // Only the fields named in `mask` count, so callers pass 0 for the others. If the toolkit
    // cannot derive the font the base stands in, and a missing bold shows as plain text instead of
    // failing the view.
    ui_font_request change{};
    change.mask = mask;
    change.size = size;
    change.style = style;
    change.weight = weight;
    ui_font *font = uifnde(context, base, &change);
    return font ? font : base;
}

void read_metrics(ut_context *context, font_record *f)
{
    // The layout builds its lines from these three numbers: leading plus ascent above the
    // baseline, descent below it.
    ui_font_metrics m{};
    m.mask = 0x23;
    uifngm(context, f->font, &m);
    f->leading = m.external_leading;
    f->ascent = m.ascent;
    f->descent = m.descent;
}

} // namespace

// The normal and large text fonts of the cards, also used by the Options dialog.
ui_font *card_text_font(ut_context *context, int32_t text_size)
{
    // The "cuecard" alias is preferred and the font from uisfga is the fallback; null comes back
    // only when both are missing. A larger font that cannot be derived also falls back, to the
    // normal one.
    ui_font *base = aliased_font(context, "cuecard");
    if (!base)
        base = uisfga(context, nullptr, 0);
    if (!base)
        return nullptr;
    if (text_size == 2) {
        ui_font_request larger{};
        larger.mask = 0x4;
        larger.size = font_size(context, base) + 400;
        if (ui_font *large = uifnde(context, base, &larger))
            return large;
    }
    return base;
}

namespace {

int build_fonts(ut_context *context, card_view *v)
{
    ui_font *base = card_text_font(context, v->text_size);
    // A missing base font is the only failure, and it leaves the earlier fonts as they were; the
    // other slots have a substitute.
    if (!base)
        return 1;
    const int32_t size = font_size(context, base);
    v->fonts[F_BASE].font = base;
    v->fonts[F_BOLD].font = derived(context, base, 0x10, 0, 0, 7);
    v->fonts[F_ITALIC].font = derived(context, base, 0x8, 0, 1, 0);
    v->fonts[F_TITLE].font = derived(context, base, 0x4 | 0x10, size + 200, 0, 7);
    v->fonts[F_HEADING].font = base;
    ui_font *fixed = aliased_font(context, "cuecardFixed");
    // The fixed-width font is looked for by alias, then by the family that uisfmff names, and last
    // replaced by the base font. The family string is freed once the lookup is done.
    if (!fixed) {
        ui_string family{};
        if (uisfmff(context, 0, 0, &family) == 0 && family.text) {
            ui_font_request r{};
            r.mask = 0x2;
            r.face = family;
            fixed = uifnlk(context, &r);
            uizutStringFreeClient(context, &family);
        }
    }
    if (!fixed)
        fixed = base;
    v->fonts[F_FIXED].font = derived(context, fixed, 0x4, size, 0, 0);
    // The metrics are read once all slots hold their final font, since several may share the base
    // font.
    for (font_record &f : v->fonts)
        read_metrics(context, &f);
    return 0;
}

int32_t colour(ut_context *context, card_view *v, uint16_t r, uint16_t g, uint16_t b, int32_t fallback, bool *ok)
{
    ui_colour c{};
    c.mask = 0x2 | 0x4;
    c.red = r;
    c.green = g;
    c.blue = b;
    c.extra = 100;
    // Starting from the fallback gives a usable index even when the allocation fails; `ok` tells
    // the two cases apart and may be null. The palette comes from the window, so v->window must be
    // set before the first call.
    int32_t index = fallback;
    const bool got = uicoad(context, uiwngp(context, v->window), &c, &index) == 0;
    if (ok)
        *ok = got;
    return got ? index : fallback;
}

// ---- Layout

struct list_context {
    // `level` is the bullet depth, `counter` the last number given out, and `extra` the part of
    // the indent that close_list could not work out again.
    int kind;  // 0 numbered, 1 bulleted
    int level;
    int counter;
    int16_t extra;
};

// The cursor of one layout pass. `pen_x` is where the next item starts, `top` and `line_height`
// describe the current line, `baseline` is where its text sits, and `left` and `right` bound it.
// `button`, `marker` and `side_image` are indices, not pointers, because adding an item can move
// all the others in memory.
struct layout {
    ut_context *context = nullptr;
    card_view *v = nullptr;
    std::vector<cc_item> *items = nullptr;
    int16_t width = 0;
    int16_t pen_x = 0, top = 0, baseline = 0, line_height = 0, left = 0, right = 0;
    int line_count = 0;
    const font_record *font = nullptr;
    const int32_t *colour = nullptr;
    std::vector<const font_record *> fonts;
    bool line_start = true;
    // Raised when a title, a heading or a 0x0307 element starts; centre_block uses the number to
    // find the items of the block it is centring.
    int32_t block = 0;
    list_context *list = nullptr;
    std::vector<list_context> lists;
    long button = -1, marker = -1, side_image = -1;
    bool preformatted = false, skip_newline = false;
    int16_t widest = 0;
    std::string link;
};

cc_item &make_item(layout &s, int kind)
{
    // Growing the vector can move its elements, so the returned reference holds only until the
    // next item is made.
    s.items->emplace_back();
    cc_item &item = s.items->back();
    item.kind = kind;
    item.group = s.block;
    // The first item made after a line start carries the mark by which build_lines and realign
    // find the line's beginning, whatever its kind.
    if (s.line_start) {
        item.starts_line = true;
        ++s.line_count;
        s.line_start = false;
    }
    return item;
}

void new_line(layout &s)
{
    s.pen_x = s.left;
    // A line without height advances by the height of the current font, so a second call in a row
    // leaves a blank line: leading 1, ascent 12 and descent 3 give 16 pixels.
    if (s.line_height)
        s.top = int16_t(s.top + s.line_height);
    else
        s.top = int16_t(s.top + s.font->leading + s.font->ascent + s.font->descent);
    // The baseline is put back at the top so that the first word of the next line finds it too
    // high and lowers it to suit its font.
    s.baseline = s.top;
    s.line_height = 0;
    s.line_start = true;
}

void ensure_line_start(layout &s)
{
    if (!s.line_start)
        new_line(s);
}

// The items of the current line before the last: text runs follow the baseline, bullets
// shorter than the line are centred.
void realign(layout &s)
{
    auto &items = *s.items;
    // While a line has not begun, the newest items belong to the line above, which must not move.
    if (items.empty() || s.line_start)
        return;
    for (long i = long(items.size()) - 1; i >= 0; --i) {
        cc_item &it = items[size_t(i)];
        if (it.kind == ITEM_TEXT)
            it.y = s.baseline;
        else if (it.kind == ITEM_BULLET && it.height < s.line_height)
            it.y = int16_t(s.top + (s.line_height - 18) / 2);
        if (it.starts_line)
            break;
    }
}

int16_t measure(layout &s, const std::string &text, const font_record *font, ui_extent *extent)
{
    *extent = ui_extent{};
    uitxme(s.context, text.c_str(), -1, font->font, 0, 1, -1, extent);
    return extent->width;
}

bool is_blank(layout &s, const char *text, size_t length)
{
    // This reads the first byte, so callers must have at least one left. Without a language handle
    // only space and tab count as blanks, and a character that cannot be decoded does not count as
    // one.
    uint32_t code = 0;
    if (!s.v->handle)
        return text[0] == ' ' || text[0] == '\t';
    return ls_decode_char(&code, text, length, s.v->handle, s.v->env) && ls_is_blank(code, s.v->handle, s.v->env);
}

size_t char_bytes(layout &s, const char *text, size_t length)
{
    if (!s.v->handle)
        return 1;
    // Never less than 1, even if the runtime answers 0, so the loops in place_words that advance
    // by it cannot stand still.
    const size_t n = ls_bytes_of_chars(text, length, 1, s.v->handle, s.v->env);
    return n ? n : 1;
}

// A run of text w wide at the pen on baseline y, in the current font, colour and link; the pen
// moves past it.
void place_text(layout &s, int16_t y, const ui_extent &extent, int16_t w, std::string text)
{
    cc_item &item = make_item(s, ITEM_TEXT);
    item.x = s.pen_x;
    item.y = y;
    item.ext_x = extent.x;
    item.ext_y = extent.y;
    item.width = w;
    item.height = extent.height;
    item.text = std::move(text);
    // The item keeps pointers to font and colour but its own copy of the link, because s.link is
    // cleared at the end of the link while its words live on.
    item.font = s.font;
    item.colour = s.colour;
    item.link = s.link;
    s.widest = std::max<int16_t>(s.widest, int16_t(s.pen_x + w));
    s.pen_x = int16_t(s.pen_x + w);
}

void place_word(layout &s, std::string text)
{
    ui_extent extent;
    // The width includes the blank that ends the word, so a word fits only if its blank does too.
    int16_t w = measure(s, text, s.font, &extent);
    const int16_t a = int16_t(s.font->leading + s.font->ascent);
    int16_t y;
    bool at_left;
    bool wrapped = false;
    // With the right edge at 190 and the pen at 150, a 45-pixel word wraps. At the left edge it is
    // placed whatever its width, since a new line would offer no more room.
    if (s.pen_x + w <= s.right || s.pen_x == s.left) {
        at_left = s.pen_x == s.left;
        // The tallest font so far sets the height of the line.
        s.line_height = std::max<int16_t>(s.line_height, int16_t(a + s.font->descent));
        if (s.baseline < s.top + a) {
            s.baseline = int16_t(s.top + (a + s.line_height) / 2);
            // The new word has no item yet, so this moves only what is already on the line to the
            // changed baseline.
            realign(s);
        }
        y = s.baseline;
    } else {
        at_left = true;
        wrapped = true;
        // The new line is set up by hand and not by new_line, because its baseline and height come
        // from the word that opens it.
        s.pen_x = s.left;
        s.top = int16_t(s.top + s.line_height);
        s.baseline = int16_t(s.top + a);
        y = s.baseline;
        s.line_height = int16_t(a + s.font->descent);
    }
    // A blank at the left edge would indent the line, so one is removed and the rest measured
    // again. For a word that is a single blank this leaves an item with empty text.
    if (at_left && !text.empty() && is_blank(s, text.data(), text.size())) {
        text.erase(0, char_bytes(s, text.data(), text.size()));
        w = measure(s, text, s.font, &extent);
    }
    // Set just before the item is made, so that make_item marks the wrapped word as the start of a
    // line.
    if (wrapped)
        s.line_start = true;
    place_text(s, y, extent, w, std::move(text));
}

void place_words(layout &s, const char *text)
{
    const size_t length = std::strlen(text);
    const bool multibyte = s.v->handle && !ls_is_single_byte(s.v->handle, s.v->env);
    size_t i = 0;
    // leading blanks belong to the first word
    while (i < length && is_blank(s, text + i, length - i))
        i += char_bytes(s, text + i, length - i);
    size_t start = 0;
    // The second condition is for text made of blanks only: there `i` has already reached the end,
    // and the blanks still have to be placed as one word.
    while (i < length || start < i) {
        bool doubles = false, previous_double = false;
        bool ended = false;
        while (i < length && !is_blank(s, text + i, length - i)) {
            const size_t n = char_bytes(s, text + i, length - i);
            const bool dbl = multibyte && n == 2;
            // Two double-byte characters in a row end the word between them, so text written
            // without blanks can still wrap: "ab" followed by two such characters gives "ab" with
            // the first, then the second alone.
            if (dbl && previous_double && doubles) {
                ended = true;
                break;
            }
            doubles = doubles || dbl;
            previous_double = dbl;
            i += n;
        }
        // Further blanks become words of their own: "a  b" is placed as "a ", " " and "b", which
        // keeps the spacing within a line.
        if (!ended && i < length)
            i += char_bytes(s, text + i, length - i);  // at most one blank ends the word
        if (i > start)
            place_word(s, std::string(text + start, i - start));
        start = i;
        if (i >= length)
            break;
    }
}

void place_preformatted(layout &s, const char *text)
{
    // A newline right after the opening tag is dropped, since the element has already begun a new
    // line. The flag is cleared by the first text, whether or not it began with one.
    if (s.skip_newline && text[0] == '\n')
        ++text;
    s.skip_newline = false;
    const char *p = text;
    for (;;) {
        const char *nl = std::strchr(p, '\n');
        std::string line = nl ? std::string(p, size_t(nl - p)) : std::string(p);
        // An empty line makes no item; the new_line below then advances by the height of the font,
        // which keeps blank lines in "x", "", "y".
        if (!line.empty()) {
            ui_extent extent;
            const int16_t w = measure(s, line, s.font, &extent);
            const int16_t a = int16_t(s.font->leading + s.font->ascent);
            s.line_height = std::max<int16_t>(s.line_height, int16_t(a + s.font->descent));
            if (s.baseline < s.top + a) {
                s.baseline = int16_t(s.top + a);
                realign(s);
            }
            // These lines are not wrapped at the right edge; a long one shows up in `widest` and
            // so in the content width.
            place_text(s, s.baseline, extent, w, std::move(line));
        }
        if (!nl)
            break;
        new_line(s);
        p = nl + 1;
    }
}

void push_font(layout &s, int which)
{
    // The stack holds the fonts to go back to. run_layout puts the base font at its bottom and
    // pop_font leaves that one in place, so an end tag without a start changes nothing.
    s.fonts.push_back(s.font);
    s.font = &s.v->fonts[which];
}

void pop_font(layout &s)
{
    if (s.fonts.size() > 1) {
        s.font = s.fonts.back();
        s.fonts.pop_back();
    }
}

void centre_block(layout &s)
{
    auto &items = *s.items;
    long i = long(items.size()) - 1;
    const int32_t group = s.block;
    // The walk goes backwards from the newest item, one line at a time, and stops at the first
    // item of another group, so text before the block keeps its place.
    while (i >= 0 && items[size_t(i)].group == group) {
        // i is the last item of a line of the block: find the line's first
        long first = i;
        while (first > 0 && !items[size_t(first)].starts_line && items[size_t(first - 1)].group == group)
            --first;
        const cc_item &last = items[size_t(i)];
        const int d = ((s.right - s.left) - (last.x + last.width)) / 2;
        // A line with no room to spare is left alone; a negative shift would push its start out
        // past the left edge.
        if (d > 0)
            for (long k = first; k <= i; ++k)
                items[size_t(k)].x = int16_t(items[size_t(k)].x + d);
        i = first - 1;
    }
}

void shift_after(layout &s, long from, int16_t dy)
{
    // The item at `from` itself stays; only those made after it move.
    for (size_t k = size_t(from) + 1; k < s.items->size(); ++k)
        (*s.items)[k].y = int16_t((*s.items)[k].y + dy);
}

// An attribute's text or number, by code.
const char *string_attr(const cc_node *n, uint16_t code)
{
    // Null covers both a missing attribute and one that holds a number, so callers need only one
    // test.
    const cc_attribute *a = find_attribute(n, code);
    return a ? a->string : nullptr;
}

bool number_attr(const cc_node *n, uint16_t code, uint16_t *value)
{
    const cc_attribute *a = find_attribute(n, code);
    if (!a)
        return false;
    *value = a->value;
    return true;
}

// Indexed by a button's action, 0 to 4; element_start turns away larger actions before it looks
// here.
const char *const kButtonIcons[5] = {"<lumbrisk>uiccwto", "<lumbrisk>uiccwtm", "<lumbrisk>uiccwsm",
                                     "<lumbrisk>uiccwhm", "<lumbrisk>uiccwlm"};

// A marker image of a list item, placed at the view's margin and pending until the text
// beside it has passed its bottom.
void list_marker(layout &s, const cc_node *n)
{
    // Only the head of the attribute list is looked at, which is the attribute written last in the
    // file.
    if (!n->attributes || n->attributes->code != 0x0405 || !n->attributes->string || !s.v->loader)
        return;
    ui_rendered_image *image = nullptr;
    uint16_t w = 0, h = 0;
    // A marker that cannot be loaded is simply left out, and the list item goes on without it.
    if (s.v->loader(s.context, s.v->loader_data, n->attributes->string, &image, &w, &h) != 0 || !image)
        return;
    cc_item &item = make_item(s, ITEM_IMAGE);
    item.image = image;
    item.x = s.v->margin_x;
    item.y = s.top;
    item.width = int16_t(w);
    item.height = int16_t(h);
    s.marker = long(s.items->size()) - 1;
}

void settle_marker(layout &s, int16_t extra)
{
    if (s.marker < 0)
        return;
    const cc_item &m = (*s.items)[size_t(s.marker)];
    // If the text beside the marker ended above the marker's bottom, the next line starts below
    // it: a marker at y 50, 40 high, with the text at 70 and an extra of 5 gives 95. Text that
    // already reaches further down is left where it is.
    if (m.y + m.height > s.top)
        s.top = int16_t(m.y + m.height + extra);
    s.marker = -1;
}

void open_list(layout &s, int kind)
{
    ensure_line_start(s);
    // An outermost bulleted list indents by 18 and an outermost numbered one by 41; inside another
    // list these become 20 and 2.
    int16_t indent = kind == 1 ? 18 : 0;
    list_context c{kind, 0, 0, 0};
    if (s.list) {
        // The level rises only directly inside a bulleted list. draw_item picks a different bullet
        // icon for levels above 0.
        c.level = s.list->kind == 1 ? s.list->level + 1 : 0;
        indent = int16_t(indent + 2);
    } else if (kind == 0) {
        c.extra = 41;
    }
    indent = int16_t(indent + c.extra);
    s.lists.push_back(c);
    s.list = &s.lists.back();
    s.left = int16_t(s.left + indent);
    s.pen_x = s.left;
}

void close_list(layout &s)
{
    if (!s.list)
        return;
    if (s.list->kind == 0)
        ensure_line_start(s);
    // The indent is worked out again by the rules of open_list, before the pop, so that `left`
    // returns to its earlier value: a bulleted list inside another gives 18 + 2 = 20 both times.
    int16_t indent = s.list->kind == 1 ? 18 : 0;
    if (s.lists.size() > 1)
        indent = int16_t(indent + 2);
    indent = int16_t(indent + s.list->extra);
    s.left = int16_t(s.left - indent);
    s.lists.pop_back();
    s.list = s.lists.empty() ? nullptr : &s.lists.back();
    settle_marker(s, 0);
    new_line(s);
    s.pen_x = s.left;
}

void element_start(layout &s, const cc_node *n)
{
    card_view *v = s.v;
    switch (n->tag) {
    case 0x0201:
        if (s.side_image >= 0 && n->attributes && n->attributes->code == 0x0508) {
            const cc_item &image = (*s.items)[size_t(s.side_image)];
            const int16_t beside = int16_t(s.top + s.line_height - image.y);
            // Text shorter than the image beside it is centred against it: an image at y 20, 100
            // high, with text ending at 60, moves the text down by 30. `top` and `line_height`
            // then take the image's values so that the next line begins below the image.
            if (beside < image.height) {
                shift_after(s, s.side_image, int16_t((image.height - beside) / 2));
                s.top = image.y;
                s.line_height = image.height;
            }
            s.top = int16_t(s.top + 5);
            s.left = int16_t(s.left - (image.width + 10));
            new_line(s);
            s.side_image = -1;
        } else {
            new_line(s);
        }
        break;
    case 0x0202: {
        const char *target = string_attr(n, 0x0404);
        // Without a target, or below without a usable icon, no item is made and s.button is not
        // set here.
        if (!target)
            break;
        uint16_t action = 0;
        number_attr(n, 0x0501, &action);
        const char *icon = string_attr(n, 0x0403);
        if (!icon) {
            if (action > 4)
                break;
            icon = kButtonIcons[action];
        }
        ui_string name{const_cast<char *>(icon), -1, 0};
        int16_t iw = 0, ih = 0;
        // The size is asked for only to learn whether the icon can be had; the button is 22 by 22
        // whatever the answer.
        if (uiicgs(s.context, nullptr, &name, &iw, &ih) != 0)
            break;
        ensure_line_start(s);
        cc_item &item = make_item(s, ITEM_BUTTON);
        item.x = s.pen_x;
        item.y = s.top;
        item.width = item.height = 22;
        item.text = icon;
        item.link = target;
        item.action = action;
        s.button = long(s.items->size()) - 1;
        // The text of the button starts 32 pixels in, the 22 of the button and a gap of 10; the
        // end tag takes the 32 back.
        s.left = int16_t(s.left + 32);
        s.pen_x = s.left;
        s.widest = std::max<int16_t>(s.widest, int16_t(item.x + 22));
        break;
    }
    case 0x0203:
        if (const char *popup = string_attr(n, 0x0409)) {
            // The link and its colour stay set until the end tag, so each word placed in between
            // becomes a run with the same target.
            s.link = popup;
            s.colour = &v->link_colour;
        }
        break;
    case 0x0204: {
        // Regions attach to the newest item, so they must follow their image directly; with
        // anything else in between they are dropped.
        if (s.items->empty() || s.items->back().kind != ITEM_IMAGE)
            break;
        uint16_t x, y, w, h;
        const char *popup = string_attr(n, 0x0408);
        if (!number_attr(n, 0x0504, &x) || !number_attr(n, 0x0505, &y) || !number_attr(n, 0x0506, &w) ||
            !number_attr(n, 0x0507, &h) || !popup)
            break;
        const char *sound = string_attr(n, 0x0407);
        auto &regions = s.items->back().regions;
        // Inserting at the front makes region_at find the region written last where two of them
        // overlap.
        regions.insert(regions.begin(), hot_region{int16_t(x), int16_t(y), int16_t(w), int16_t(h), popup,
                                                   sound ? sound : ""});
        break;
    }
    case 0x0205: {
        const int16_t available = int16_t(s.right - s.left);
        const char *name = string_attr(n, 0x0406);
        if (!name || !v->loader)
            break;
        ensure_line_start(s);
        uint16_t align = 0;
        number_attr(n, 0x0502, &align);
        ui_rendered_image *image = nullptr;
        uint16_t w = 0, h = 0;
        if (v->loader(s.context, v->loader_data, name, &image, &w, &h) != 0 || !image)
            break;
        s.top = int16_t(s.top + 5);
        cc_item &item = make_item(s, ITEM_IMAGE);
        item.image = image;
        item.y = s.top;
        item.width = int16_t(w);
        item.height = int16_t(h);
        // A centred image stands alone: in 180 available pixels a 100-pixel image moves 40 to the
        // right and the text goes on below it. Otherwise the following text runs beside the image,
        // 10 pixels from it.
        if (align == 1) {
            item.x = int16_t(s.pen_x + (available - int16_t(w)) / 2);
            s.top = int16_t(item.y + h + 5);
        } else {
            item.x = s.pen_x;
            s.left = int16_t(s.left + w + 10);
            s.pen_x = s.left;
        }
        s.widest = std::max<int16_t>(s.widest, int16_t(item.x + w));
        s.side_image = long(s.items->size()) - 1;
        break;
    }
    case 0x0206: {
        if (!s.list)
            break;
        ensure_line_start(s);
        settle_marker(s, s.list->kind == 1 ? 5 : 0);
        if (s.list->kind == 0) {
            // From the second number on an extra line break follows the one above, which leaves a
            // blank line between numbered items.
            if (s.list->counter > 0)
                new_line(s);
            ++s.list->counter;
            list_marker(s, n);
            // 16 characters hold the longest int, the dot, the blank and the terminator.
            char number[16];
            std::snprintf(number, sizeof number, "%d. ", s.list->counter);
            push_font(s, F_BOLD);
            place_words(s, number);
            pop_font(s);
        } else {
            list_marker(s, n);
            cc_item &item = make_item(s, ITEM_BULLET);
            // The bullet sits in the 18 pixels that open_list added to the indent, while the pen
            // stays where the text begins.
            item.x = int16_t(s.pen_x - 18);
            item.y = s.top;
            item.width = item.height = 18;
            item.level = s.list->level;
            // The bullet's height is the least the line can have; taller text raises it, and
            // realign then centres the bullet.
            s.line_height = 18;
        }
        break;
    }
    case 0x0301:
    case 0x0303: push_font(s, F_BOLD); break;
    case 0x0302:
    case 0x030A: push_font(s, F_FIXED); break;
    case 0x0305: push_font(s, F_ITALIC); break;
    case 0x0304:
        s.top = int16_t(s.top + 4);
        ensure_line_start(s);
        // The new block number comes before the heading's first item, so that centring the heading
        // does not touch the text above it.
        ++s.block;
        push_font(s, F_HEADING);
        s.colour = &v->heading_colour;
        break;
    case 0x0306: open_list(s, 0); break;
    case 0x0307:
        ++s.block;
        ensure_line_start(s);
        new_line(s);
        break;
    case 0x0308:
        new_line(s);
        // `skip_newline` goes with `preformatted` for the first text only; see place_preformatted.
        s.preformatted = s.skip_newline = true;
        push_font(s, F_FIXED);
        break;
    case 0x0309:
        ++s.block;
        push_font(s, F_TITLE);
        s.colour = &v->title_colour;
        break;
    case 0x030C: open_list(s, 1); break;
    default: break;
    }
}

// The end of a heading or of the card's title: its lines centred, then the text's font and
// colour again on a new line below a gap.
void end_centred_block(layout &s, int16_t gap)
{
    centre_block(s);
    pop_font(s);
    s.top = int16_t(s.top + gap);
    s.colour = &s.v->text_colour;
    new_line(s);
}

void element_end(layout &s, uint16_t tag)
{
    card_view *v = s.v;
    switch (tag) {
    case 0x0202: {
        // When the start tag made no button there is no indent to take back either.
        if (s.button < 0)
            break;
        cc_item &button = (*s.items)[size_t(s.button)];
        const int16_t beside = int16_t(s.top + s.line_height - button.y);
        // Whichever is shorter is centred against the other: with 42 pixels of text the button
        // moves down by 10, with 16 the text moves down by 3 and the line takes the button's 22.
        if (22 < beside) {
            button.y = int16_t(button.y + (beside - 22) / 2);
        } else {
            shift_after(s, s.button, int16_t((22 - beside) / 2));
            s.top = button.y;
            s.line_height = 22;
        }
        s.top = int16_t(s.top + 4);
        s.left = int16_t(s.left - 32);
        new_line(s);
        s.button = -1;
        break;
    }
    case 0x0203:
        s.link.clear();
        s.colour = &v->text_colour;
        break;
    case 0x0301:
    case 0x0303:
    case 0x0302:
    case 0x030A:
    case 0x0305: pop_font(s); break;
    case 0x0304: end_centred_block(s, 4); break;
    case 0x0306:
    case 0x030C: close_list(s); break;
    case 0x0307: new_line(s); break;
    case 0x0308:
        new_line(s);
        s.preformatted = false;
        pop_font(s);
        break;
    case 0x0309: end_centred_block(s, 3); break;
    default: break;
    }
}

void build_lines(std::vector<cc_item> &items, std::vector<line_entry> &lines)
{
    lines.clear();
    for (size_t i = 0; i < items.size(); ++i) {
        const cc_item &it = items[i];
        int16_t top, bottom;
        // A text's y is its baseline, so its top is found through the font: with y 50, leading
        // plus ascent 13 and descent 3 it runs from 37 to 53. The y of other items is already
        // their top.
        if (it.kind == ITEM_TEXT) {
            top = int16_t(it.y - (it.font ? it.font->leading + it.font->ascent : 0));
            bottom = int16_t(it.y + (it.font ? it.font->descent : 0));
        } else {
            top = it.y;
            bottom = int16_t(it.y + it.height);
        }
        // The first item opens a line even without the mark, so that lines.back() below has
        // something to refer to.
        if (it.starts_line || lines.empty())
            lines.push_back({i, top, bottom});
        else {
            // The line grows to cover all its items, such as an image taller than the text next to
            // it.
            lines.back().top = std::min(lines.back().top, top);
            lines.back().bottom = std::max(lines.back().bottom, bottom);
        }
    }
}

// Lays the content out at a width into `items`: the content height and width.
void run_layout(ut_context *context, card_view *v, int16_t width, std::vector<cc_item> *items, int16_t *height,
                int16_t *content_width)
{
    // The vector may hold an earlier layout, whose images would be lost if it were just cleared.
    // `items` need not be the view's own: UIEV_SIZE_QUERY lays out into a local one.
    for (cc_item &item : *items)
        if (item.image)
            uiimrd(context, item.image);
    items->clear();
    layout s;
    s.context = context;
    s.v = v;
    s.items = items;
    s.width = width;
    s.pen_x = s.left = v->margin_x;
    s.top = s.baseline = v->margin_y;
    s.right = int16_t(width - v->margin_x);
    s.font = &v->fonts[F_BASE];
    // The bottom entry, which pop_font does not remove.
    s.fonts.push_back(s.font);
    s.colour = &v->text_colour;
    // Room for the 64 open lists the loop below allows, so the vector does not move while s.list
    // points into it.
    s.lists.reserve(64);
    for (const cc_node *n = v->content; n; n = n->next) {
        if (n->tag == CC_TAG_TEXT) {
            if (!n->text)
                continue;
            if (s.preformatted)
                place_preformatted(s, n->text);
            else
                place_words(s, n->text);
        } else if (n->tag & CC_END_BIT) {
            // With the top bit removed, start and end tags share the same numbers in their two
            // switches.
            element_end(s, uint16_t(n->tag & 0x7FFF));
        } else if (s.lists.size() < 64 || (n->tag != 0x0306 && n->tag != 0x030C)) {
            element_start(s, n);
        }
    }
    *height = int16_t(s.top + s.line_height + v->margin_y);
    *content_width = int16_t(s.widest + v->margin_x);
}

void set_scroll_range(ut_context *context, card_view *v)
{
    if (!v->bar)
        return;
    // For 500 pixels of content in a view 200 high the thumb is 200 and the maximum 300. Content
    // that fits entirely gives a maximum of 0.
    const int16_t visible = std::min(v->height, v->content_height);
    ui_scrollbar_attrs r{};
    r.mask = 0x2 | 0x4 | 0x20 | 0x40;
    r.thumbsize = uint16_t(std::max<int16_t>(visible, 1));
    r.minimum = 0;
    r.maximum = std::max<int16_t>(int16_t(v->content_height - visible), 0);
    r.lineincrement = 18;
    r.pageincrement = std::max<int16_t>(visible, 1);
    uisbs(context, v->bar, &r);
}

void relayout(ut_context *context, card_view *v)
{
    run_layout(context, v, v->width, &v->items, &v->content_height, &v->content_width);
    build_lines(v->items, v->lines);
    set_scroll_range(context, v);
    // What follows refers to the layout just replaced: the pixmap shows the old items, and the
    // indices and the region pointer led into them.
    v->held = ui_rect{0, 0, 0, 0};
    v->pressed = -1;
    v->region = nullptr;
    v->region_item = -1;
}

// ---- Drawing

void draw_text_item(ut_context *context, card_view *v, const cc_item &it, int32_t colour)
{
    // The colour is set only when it differs from the current one, since neighbouring words mostly
    // share theirs.
    if (colour != uigrgf(context))
        uigrsf(context, colour);
    uiotx(context, it.text.c_str(), -1, it.font->font, it.x, it.y, -1);
    if (!it.link.empty())
        uiolin(context, int16_t(it.x + it.ext_x), it.y, int16_t(it.x + it.ext_x + it.width), it.y);
    (void)v;
}

void draw_icon(ut_context *context, const std::string &name, int16_t x, int16_t y)
{
    ui_string icon{const_cast<char *>(name.c_str()), -1, 0};
    uioic(context, &icon, x, y);
}

void line(ut_context *context, int32_t c, int x1, int y1, int x2, int y2)
{
    uigrsf(context, c);
    uiolin(context, int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2));
}

void draw_button(ut_context *context, card_view *v, const cc_item &it, bool pressed)
{
    // The caller's foreground colour is put back at the end, as the edges are drawn in several
    // colours.
    const int32_t saved = uigrgf(context);
    const int x = it.x, y = it.y, w = it.width, h = it.height;
    if (!pressed) {
        line(context, v->dark_grey, x, y, x + w - 1, y);
        line(context, v->dark_grey, x, y, x, y + h - 1);
        line(context, v->dark_grey, x + w - 2, y + 2, x + w - 2, y + h - 2);
        line(context, v->dark_grey, x + 2, y + h - 2, x + w - 2, y + h - 2);
        line(context, v->white, x + 1, y + 1, x + w - 3, y + 1);
        line(context, v->white, x + 1, y + 1, x + 1, y + h - 3);
        line(context, v->black, x + w - 1, y + 1, x + w - 1, y + h - 1);
        line(context, v->black, x + 1, y + h - 1, x + w - 1, y + h - 1);
        uigrsf(context, v->light_grey);
        const ui_point dots[2] = {{int16_t(x + w - 2), int16_t(y + 1)}, {int16_t(x + 1), int16_t(y + h - 2)}};
        uiopts(context, dots, 2);
        draw_icon(context, it.text, int16_t(x + 2), int16_t(y + 2));
    } else {
        line(context, v->black, x, y, x + w - 1, y);
        line(context, v->black, x, y, x, y + h - 2);
        line(context, v->dark_grey, x + 1, y + 1, x + w - 2, y + 1);
        line(context, v->dark_grey, x + 1, y + 1, x + 1, y + h - 3);
        line(context, v->dark_grey, x + w - 1, y, x + w - 1, y + h - 1);
        line(context, v->dark_grey, x, y + h - 1, x + w - 1, y + h - 1);
        line(context, v->light_grey, x + 1, y + h - 2, x + w - 2, y + h - 2);
        line(context, v->light_grey, x + w - 2, y + 1, x + w - 2, y + h - 2);
        // The pressed look swaps the edge colours and draws the icon one pixel lower than the
        // raised one.
        draw_icon(context, it.text, int16_t(x + 2), int16_t(y + 3));
    }
    uigrsf(context, saved);
}

void draw_region_frame(ut_context *context, card_view *v, const cc_item &image, const hot_region &r)
{
    const int32_t saved = uigrgf(context);
    uigrsf(context, v->region_colour);
    uigrsw(context, 4);
    // Regions are stored relative to their image, so moving the image in the layout needs no
    // change to them.
    const ui_rect rect{int16_t(image.x + r.x), int16_t(image.y + r.y), r.width, r.height};
    uiort(context, &rect);
    uigrsw(context, 1);
    uigrsf(context, saved);
}

void draw_image(ut_context *context, const cc_item &it)
{
    const ui_image_point at{it.x, it.y};
    uioimr(context, it.image, nullptr, &at);
}

void draw_item(ut_context *context, card_view *v, size_t i)
{
    const cc_item &it = v->items[i];
    switch (it.kind) {
    case ITEM_TEXT: draw_text_item(context, v, it, *it.colour); break;
    case ITEM_BULLET: draw_icon(context, it.level ? "<lumbrisk>uiccwb2" : "<lumbrisk>uiccwb1", it.x, it.y); break;
    case ITEM_BUTTON: draw_button(context, v, it, false); break;
    case ITEM_IMAGE:
        draw_image(context, it);
        // A redraw of the image brings back the frame of the region the pointer is on, which would
        // otherwise be painted over.
        if (long(i) == v->pressed && v->region)
            draw_region_frame(context, v, it, *v->region);
        break;
    }
}

void draw_exposed(ut_context *context, card_view *v, int16_t top, int16_t bottom)
{
    size_t first = 0;
    // Lines that end above the exposed part are passed over without looking at their items.
    for (; first < v->lines.size(); ++first)
        if (v->lines[first].bottom >= top)
            break;
    if (first == v->lines.size())
        return;
    size_t last = first + 1;
    // The line found first is drawn in any case; further ones join until a line begins below the
    // exposed part.
    while (last < v->lines.size() && v->lines[last].top <= bottom)
        ++last;
    const size_t end = last < v->lines.size() ? v->lines[last].first : v->items.size();
    for (size_t i = v->lines[first].first; i < end; ++i)
        draw_item(context, v, i);
}

// The pixmap kept at least as large as the view and not more than 100 pixels larger.
void fit_pixmap(ut_context *context, card_view *v)
{
    // Whether or not the pixmap is replaced, the view's size may have changed, so its old content
    // no longer counts.
    v->held = ui_rect{0, 0, 0, 0};
    if (!v->offscreen)
        return;
    // For a view 300 wide, a pixmap 380 wide is kept and one of 450 is replaced, which saves a new
    // pixmap at each small step of a resize.
    if (v->pixmap && v->pixmap_width >= v->width && v->pixmap_height >= v->height &&
        v->pixmap_width - v->width <= 100 && v->pixmap_height - v->height <= 100)
        return;
    if (v->pixmap)
        uipmd(context, v->pixmap);
    v->pixmap = nullptr;
    // A view without area gets no pixmap; `expose` then draws directly, as it does when the
    // creation below fails.
    if (v->width <= 0 || v->height <= 0)
        return;
    ui_pixmap_request made{};
    made.mask = 0x1 | 0x2;
    made.width = v->width;
    made.height = v->height;
    made.palette = uiwngp(context, v->window);
    v->pixmap = uipmc(context, &made);
    if (v->pixmap) {
        v->pixmap_width = v->width;
        v->pixmap_height = v->height;
    }
}

bool holds(const ui_rect &outer, const ui_rect &r)
{
    // An empty `outer` holds nothing, which is how clearing `held` forces a fresh drawing.
    return outer.width > 0 && outer.height > 0 && r.x >= outer.x && r.y >= outer.y &&
           r.x + r.width <= outer.x + outer.width && r.y + r.height <= outer.y + outer.height;
}

// One expose; the rectangle is in content coordinates, the view's own drawing is begun.
void expose(ut_context *context, card_view *v, const ui_rect &r)
{
    const int16_t bottom = int16_t(r.y + r.height);
    if (!v->pixmap) {
        draw_exposed(context, v, r.y, bottom);
        return;
    }
    // The pixmap covers only the visible area: at scroll -100, content y 120 is found at pixmap y
    // 20.
    const ui_rect source{r.x, int16_t(r.y + v->scroll), r.width, r.height};
    const ui_point at{r.x, r.y};
    // Content drawn by an earlier expose is only copied again.
    if (holds(v->held, r)) {
        uiopm(context, v->pixmap, &source, &at);
        return;
    }
    // The view's drawing gives way to the pixmap's, and comes back for the copy.
    uivwde(context);
    // The pixmap's colours are the window's: its device context takes the window's palette
    // before the drawing's colours are set on it.
    ui_palette *palette = uiwngp(context, v->window);
    uicpzSelectPalette(context, palette, uipmzDeviceContext(v->pixmap));
    // If the pixmap cannot be drawn on, the palette is put back and the view's drawing begun
    // again, so the expose is still answered directly.
    if (uisfdb(context, v->pixmap) != 0) {
        uicpzRestorePalette(context, palette);
        if (uivwdb(context, v->view) == 0)
            draw_exposed(context, v, r.y, bottom);
        return;
    }
    // With this origin the item drawing keeps using content coordinates and still lands in the
    // visible part of the pixmap.
    uigrso(context, 0, v->scroll);
    ui_view_attrs colours{};
    colours.mask = UIVA_FOREGROUND | UIVA_BACKGROUND;
    if (uivwg(context, v->view, &colours) == 0) {
        uigrsb(context, colours.background);
        if (!v->pattern.empty()) {
            uigrsf(context, colours.foreground);
            const ui_string name{const_cast<char *>(v->pattern.c_str()), int32_t(v->pattern.size()), 0};
            uigrsp(context, &name);
            // The pattern keeps the phase the window gives the view's own background: the
            // pixmap's corner is the view's place in its window.
            int x = 0, y = 0;
            // Adds up the positions of the view and its ancestors until the window changes, which
            // gives the view's place in its window.
            for (ui_view *u = v->view, *up = uivwgp(context, u); up && uivwgw(context, up) == v->window;
                 u = up, up = uivwgp(context, up)) {
                ui_view_attrs place{};
                place.mask = UIVA_POSITION;
                uivwg(context, u, &place);
                x += place.x;
                y += place.y;
            }
            // C++ remainders take the sign of the dividend, so 8 is added to stay within 0 to 7: x
            // = 13 gives -5, then 3.
            uigrsx(context, int16_t(((-x) % 8 + 8) % 8), int16_t(((-y) % 8 + 8) % 8));
        } else {
            uigrsf(context, colours.background);
        }
    } else {
        uigrsf(context, v->white);
    }
    const ui_rect fill{r.x, r.y, int16_t(r.width - 1), int16_t(r.height - 1)};
    uiofrt(context, &fill);
    const ui_string none{nullptr, 0, 0};
    uigrsp(context, &none);
    uigrsf(context, v->text_colour);
    draw_exposed(context, v, r.y, bottom);
    uisfde(context);
    uicpzRestorePalette(context, palette);
    if (uivwdb(context, v->view) != 0)
        return;
    uiopm(context, v->pixmap, &source, &at);
    // Recorded only after the drawing and the copy have gone through; `held` is the last rectangle
    // alone, not a union of several.
    v->held = r;
}

// Draws a link's runs (every adjacent run with the same target) in a colour, outside an
// expose.
void draw_link(ut_context *context, card_view *v, size_t i, int32_t colour)
{
    if (uivwdb(context, v->view) != 0)
        return;
    const std::string &target = v->items[i].link;
    size_t from = i, to = i;
    // place_word splits a link into one item per word, so the neighbours on both sides are
    // gathered to change colour together.
    while (from > 0 && v->items[from - 1].kind == ITEM_TEXT && v->items[from - 1].link == target)
        --from;
    while (to + 1 < v->items.size() && v->items[to + 1].kind == ITEM_TEXT && v->items[to + 1].link == target)
        ++to;
    for (size_t k = from; k <= to; ++k)
        draw_text_item(context, v, v->items[k], colour);
    uivwde(context);
}

void highlight(ut_context *context, card_view *v, long i, bool on)
{
    // The index may be -1 or left from an earlier layout, so it is tested before use.
    if (i < 0 || size_t(i) >= v->items.size())
        return;
    const cc_item &it = v->items[size_t(i)];
    if (it.kind == ITEM_TEXT && !it.link.empty())
        draw_link(context, v, size_t(i), on ? v->pressed_colour : v->link_colour);
    else if (it.kind == ITEM_BUTTON && uivwdb(context, v->view) == 0) {
        draw_button(context, v, it, on);
        uivwde(context);
    }
}

void frame_region(ut_context *context, card_view *v)
{
    if (v->region_item < 0 || !v->region || uivwdb(context, v->view) != 0)
        return;
    draw_region_frame(context, v, v->items[size_t(v->region_item)], *v->region);
    uivwde(context);
}

void unframe_region(ut_context *context, card_view *v, long item, const hot_region *r)
{
    if (item < 0 || !r)
        return;
    const cc_item &image = v->items[size_t(item)];
    ui_rect area{int16_t(image.x + r->x - 2), int16_t(image.y + r->y - 2), int16_t(r->width + 4),
                 int16_t(r->height + 4)};
    uivwad(context, v->view, &area);
}

// ---- Pointer

struct hit {
    // 0 and 3 are motion, 1 and 4 a press, 2 and 5 a release, the second of each pair being over
    // something active. 6 is loss of focus and 7 a button other than the first.
    int cls;
    long item = -1;
    const hot_region *region = nullptr;
};

bool inside(const cc_item &it, int px, int py)
{
    // The measured extent's own offset is added because a text's y is its baseline and not the top
    // of its box.
    const int x = it.x + it.ext_x, y = it.y + it.ext_y;
    return px >= x && px < x + it.width && py >= y && py < y + it.height;
}

long search_line(card_view *v, size_t line, int px, int py)
{
    const size_t end = line + 1 < v->lines.size() ? v->lines[line + 1].first : v->items.size();
    for (size_t i = v->lines[line].first; i < end; ++i) {
        const cc_item &it = v->items[i];
        // The items of a line run from left to right, so once one starts beyond the pointer the
        // later ones cannot match.
        if (it.x > px)
            return -1;
        if (inside(it, px, py))
            return long(i);
    }
    return -1;
}

long hit_test(card_view *v, int px, int py)
{
    if (v->lines.empty())
        return -1;
    for (size_t l = 0; l + 1 < v->lines.size(); ++l) {
        const cc_item &first = v->items[v->lines[l].first];
        // A button or image can reach down beside several lines while belonging to the first of
        // them only, so its whole box is tested apart from the line's own band.
        if ((first.kind == ITEM_BUTTON || first.kind == ITEM_IMAGE) && inside(first, px, py))
            return long(v->lines[l].first);
        // A line's band reaches to the top of the next, so the gap between them counts for the
        // upper line.
        if (py >= v->lines[l].top && py < v->lines[l + 1].top) {
            const long found = search_line(v, l, px, py);
            if (found >= 0)
                return found;
        }
    }
    // The last line has no successor to bound it and is searched without a band test.
    return search_line(v, v->lines.size() - 1, px, py);
}

const hot_region *region_at(const cc_item &it, int px, int py)
{
    for (const hot_region &r : it.regions)
        if (px >= it.x + r.x && px < it.x + r.x + r.width && py >= it.y + r.y && py < it.y + r.y + r.height)
            return &r;
    return nullptr;
}

hit classify(card_view *v, uint32_t code, int px, int py, int button)
{
    hit h{0};
    // There is no pointer position to test here, so the item stays -1.
    if (code == UIEV_FOCUS_OUT)
        return {6};
    h.item = hit_test(v, px, py);
    bool active = false;
    if (h.item >= 0) {
        const cc_item &it = v->items[size_t(h.item)];
        if (it.kind == ITEM_BUTTON || (it.kind == ITEM_TEXT && !it.link.empty()))
            active = true;
        else if (it.kind == ITEM_IMAGE && (h.region = region_at(it, px, py)))
            active = true;
    }
    if (code == UIEV_BUTTON_DOWN)
        h.cls = button != 1 ? 7 : active ? 4 : 1;
    else if (code == UIEV_BUTTON_UP)
        h.cls = button != 1 ? 7 : active ? 5 : 2;
    else
        h.cls = active ? 3 : 0;
    if (!active)
        h.region = nullptr;
    return h;
}

void set_cursor(ut_context *context, card_view *v, bool hand)
{
    if (!v->window)
        return;
    ui_window_attrs a{};
    a.mask = UIWA_CURSOR;
    a.cursor_name = ui_string{const_cast<char *>(hand ? "<lumbrisk>uiccwha" : "default"), -1, 0};
    // The cursor belongs to the window and not to the view, so it has to be set back when the
    // pointer leaves an active item.
    uiwns(context, v->window, &a);
}

int send(ut_context *context, card_view *v, ui_event *event)
{
    // Word 1 tells the owner which view speaks; the other words are filled in by the callers.
    event->word[1] = reinterpret_cast<uintptr_t>(v->view);
    return uivrce(context, v->view, event);
}

void activate(ut_context *context, card_view *v, long i, bool release, int px, int py)
{
    const cc_item &it = v->items[size_t(i)];
    if (it.kind == ITEM_BUTTON) {
        // The string handed over lives on this stack frame and points into the item, so it is
        // valid only while `send` runs.
        ui_string target{const_cast<char *>(it.link.c_str()), -1, 0};
        ui_event e{};
        // Actions 0 to 4 map to five consecutive event codes; a larger one, possible when the card
        // names its own icon, counts as 0.
        e.word[0] = uint32_t(EV_GO_TO_CARD + (it.action <= 4 ? it.action : 0));
        e.word[2] = reinterpret_cast<uintptr_t>(&target);
        send(context, v, &e);
    } else if (it.kind == ITEM_TEXT && !it.link.empty() && release) {
        ui_string name{const_cast<char *>(it.link.c_str()), -1, 0};
        ui_event e{};
        e.word[0] = EV_LINK;
        e.word[2] = reinterpret_cast<uintptr_t>(&name);
        e.word[3] = uint16_t(px);
        e.word[4] = uint16_t(py);
        // Words 5 to 8 give the run's box in content coordinates, next to the pointer position in
        // 3 and 4.
        e.word[5] = uint16_t(it.x + it.ext_x);
        e.word[6] = uint16_t(it.y + it.ext_y);
        e.word[7] = uint16_t(it.width);
        e.word[8] = uint16_t(it.height);
        send(context, v, &e);
    }
}

void start_hover(ut_context *context, card_view *v);

void end_hover(ut_context *context, card_view *v)
{
    // This needs the region and its image, so it comes before the two fields are cleared below.
    unframe_region(context, v, v->region_item, v->region);
    if (v->timer)
        uitmca(context, v->timer);
    // The end is announced only if the timer had fired; a pointer that just passed over the region
    // sends nothing. The flag is cleared first, so a nested call cannot announce it twice.
    if (v->hover_sent) {
        v->hover_sent = false;
        ui_event e{};
        e.word[0] = EV_HOVER_END;
        send(context, v, &e);
    }
    v->region = nullptr;
    v->region_item = -1;
}

int hover_fired(ut_context *context, ui_event *, void *data)
{
    auto *v = static_cast<card_view *>(data);
    // The timer may fire after a new layout or after the region was left, and there is then
    // nothing to report.
    if (v->pressed < 0 || !v->region || v->region_item < 0)
        return 0;
    const cc_item &image = v->items[size_t(v->region_item)];
    const hot_region &r = *v->region;
    ui_string popup{const_cast<char *>(r.popup.c_str()), -1, 0};
    ui_string sound{const_cast<char *>(r.sound.c_str()), -1, 0};
    ui_event e{};
    e.word[0] = EV_HOT_REGION;
    e.word[2] = reinterpret_cast<uintptr_t>(&popup);
    // A region without a sound passes 0 instead of the address of an empty string.
    e.word[3] = r.sound.empty() ? 0 : reinterpret_cast<uintptr_t>(&sound);
    e.word[4] = uint16_t(v->last_x);
    e.word[5] = uint16_t(v->last_y);
    e.word[6] = uint16_t(image.x + r.x);
    e.word[7] = uint16_t(image.y + r.y);
    e.word[8] = uint16_t(r.width);
    e.word[9] = uint16_t(r.height);
    // Set before sending, because the owner may answer with card_view_set, which clears it; set
    // afterwards, it would undo that.
    v->hover_sent = true;
    send(context, v, &e);
    return 0;
}

void start_hover(ut_context *context, card_view *v)
{
    frame_region(context, v);
    // One timer serves the life of the view: it is made at the first hover, started again for each
    // region and cancelled in end_hover.
    if (!v->timer) {
        ui_timer_attrs t{};
        t.mask = 0x1;
        t.callback = hover_fired;
        t.user_data = v;
        v->timer = uitmc(context, &t);
    }
    if (v->timer)
        uitmsc(context, v->timer, 500);
}

void enter_region(ut_context *context, card_view *v, const hit &h)
{
    v->region = h.region;
    v->region_item = h.item;
    start_hover(context, v);
}

void pointer_event(ut_context *context, card_view *v, ui_event *event)
{
    const uint32_t code = uint32_t(event->word[0]);
    int px = int16_t(event->word[2]), py = int16_t(event->word[3]);
    int button = 1;
    bool held = false;
    // The event codes the buttons as bits, so 1 is the first, 4 the second and the rest count as
    // the third; classify tells only the first from the others.
    if (code == UIEV_BUTTON_DOWN || code == UIEV_BUTTON_UP)
        button = event->word[4] == 1 ? 1 : event->word[4] == 4 ? 2 : 3;
    if (code == UIEV_MOTION) {
        held = (event->word[5] & 0x7) != 0;
        // Kept for hover_fired, which runs from the timer and has no pointer position of its own.
        v->last_x = int16_t(px);
        v->last_y = int16_t(py);
    }
    if (code == UIEV_FOCUS_OUT)
        px = py = -32768;
    const hit h = classify(v, code, px, py, button);
    // The other buttons change neither the state nor the remembered item.
    if (h.cls == 7)
        return;
    // Compared with the item from before this event, since v->pressed is not updated until the
    // end.
    const bool over_pressed = h.item >= 0 && h.item == v->pressed;
    long next_pressed = h.item;
    // A usual click: motion onto a link gives class 3 and state 1, the press state 2 with the
    // highlight, and the release over the same item activates it. Dragging off goes to state 3,
    // coming back returns to 2, and a release elsewhere ends in 0 without activating.
    switch (v->state) {
    case 0:
        // A motion with a button already down began somewhere else, so it is ignored until the
        // release.
        if ((h.cls == 0 || h.cls == 3) && held)
            v->state = 4;
        else if (h.cls == 3) {
            set_cursor(context, v, true);
            if (h.region) {
                enter_region(context, v, h);
                v->state = 5;
            } else {
                v->state = 1;
            }
        } else if (h.cls == 4) {
            highlight(context, v, h.item, true);
            v->state = 2;
        } else if (h.cls == 1) {
            v->state = 4;
        }
        break;
    case 1:
        if (h.cls == 0 || h.cls == 6) {
            set_cursor(context, v, false);
            v->state = 0;
        } else if (h.cls == 1) {
            v->state = 4;
        } else if (h.cls == 4) {
            highlight(context, v, h.item, true);
            v->state = 2;
        } else if (h.cls == 3 && h.region) {
            enter_region(context, v, h);
            v->state = 5;
        }
        break;
    case 2:
        if (h.cls == 0 || h.cls == 6 || (h.cls == 3 && !over_pressed)) {
            set_cursor(context, v, false);
            highlight(context, v, v->pressed, false);
            // The pressed item is kept, not the one now under the pointer, so that state 3
            // recognises the way back.
            next_pressed = v->pressed;
            v->state = 3;
        } else if (h.cls == 2) {
            highlight(context, v, v->pressed, false);
            set_cursor(context, v, false);
            v->state = 0;
        } else if (h.cls == 5) {
            highlight(context, v, v->pressed, false);
            // A release over another active item only takes the highlight off.
            if (over_pressed)
                activate(context, v, h.item, true, px, py);
            set_cursor(context, v, false);
            v->state = 0;
        }
        break;
    case 3:
        if (h.cls == 3 && over_pressed) {
            set_cursor(context, v, true);
            highlight(context, v, h.item, true);
            v->state = 2;
        } else if (h.cls == 0 || h.cls == 6 || h.cls == 3) {
            next_pressed = v->pressed;
        } else if (h.cls == 2) {
            set_cursor(context, v, false);
            v->state = 0;
        } else if (h.cls == 5) {
            // The release can come over the pressed item without a motion event to announce the
            // return, and it still counts as a click.
            if (over_pressed)
                activate(context, v, h.item, true, px, py);
            highlight(context, v, v->pressed, false);
            set_cursor(context, v, false);
            v->state = 0;
        }
        break;
    case 4:
        // Only a release leaves this state; the motion after it finds out what lies under the
        // pointer.
        if (h.cls == 2 || h.cls == 5)
            v->state = 0;
        break;
    case 5:
        if (h.cls == 0 || h.cls == 6) {
            set_cursor(context, v, false);
            end_hover(context, v);
            v->state = 0;
        } else if (h.cls == 3) {
            // Moving within one region leaves the timer and the frame alone; going straight to
            // another region ends the first hover before the next begins. A null region here means
            // a link or button, hence state 1.
            if (h.region != v->region) {
                end_hover(context, v);
                if (h.region)
                    enter_region(context, v, h);
            }
            v->state = h.region ? 5 : 1;
        } else if (h.cls == 1 || h.cls == 4) {
            // Pressing on a region ends the hover and activates nothing.
            end_hover(context, v);
            set_cursor(context, v, false);
            v->state = 4;
        }
        break;
    default: break;
    }
    v->pressed = next_pressed;
}

// ---- Class entries

void apply_content(ut_context *context, card_view *v, cc_node *content)
{
    // The view owns its content and frees the list it replaces. Being given the same list again
    // must not free it, since it is then laid out anew.
    if (v->content != content)
        free_nodes(v->content);
    v->content = content;
    (void)context;
}

ui_view *create_entry(ut_context *context, ui_view_class *view_class, ui_view *parent, void *view_attrs,
                      void *data, int)
{
    auto *v = new (std::nothrow) card_view;
    if (!v)
        return nullptr;
    ui_view_attrs generic = view_attrs ? *static_cast<ui_view_attrs *>(view_attrs) : ui_view_attrs{};
    // The background pattern is copied because `expose` paints the background of the pixmap
    // itself. A negative length marks a NUL-terminated string.
    if ((generic.mask & 0x10000) && generic.pattern.text)
        v->pattern = generic.pattern.length < 0 ? std::string(generic.pattern.text)
                                                : std::string(generic.pattern.text, size_t(generic.pattern.length));
    // Scrollable, so that the toolkit moves the view's origin and hands exposes and pointer
    // positions over in content coordinates.
    generic.mask |= UIVA_FLAG_A | UIVA_SCROLLABLE;
    generic.flag_a = 1;
    generic.scrollable = 1;
    ui_view *view = uivrc(context, view_class, v, parent, &generic);
    if (!view) {
        // No view took the instance over, so it is deleted here; once the view exists this is left
        // to its destroy event.
        delete v;
        return nullptr;
    }
    v->view = view;
    // The window must be known before the first call of `colour`, which takes the palette from it.
    v->window = uivwgw(context, view);
    ui_view_attrs size{};
    size.mask = UIVA_SIZE;
    uivwg(context, view, &size);
    v->width = size.width;
    v->height = size.height;
    v->env = static_cast<ls_env *>(std::malloc(ls_env_size()));
    char setting[128] = {};
    // If a step fails, `env` is freed and left null together with `handle`, and the layout goes on
    // with one-byte characters.
    if (v->env && ls_default_setting(setting, sizeof setting) == 0 && ls_env_init(v->env, setting) == 0)
        v->handle = ls_env_default_handle(v->env);
    else {
        std::free(v->env);
        v->env = nullptr;
    }
    const auto *a = static_cast<const card_view_attrs *>(data);
    // Without attributes the mask is 0, so none of the reads through `a` below takes place.
    const uint32_t m = a ? a->mask : 0;
    if (m & 0x1)
        v->mode = a->mode;
    if (m & 0x4)
        v->text_size = a->text_size == 2 ? 2 : 1;
    if (m & 0x8)
        v->offscreen = a->offscreen != 0;
    if (m & 0x10) {
        v->margin_x = a->margin_x;
        v->margin_y = a->margin_y;
    }
    if (m & 0x1000) {
        v->loader = a->loader;
        v->loader_data = a->loader_data;
    }
    bool black_ok = false, white_ok = false, ok = false;
    // The order matters, as later colours use earlier ones as fallbacks: the greys fall back to
    // white and black, the text to black, and most of the others to the text colour.
    v->black = colour(context, v, 0, 0, 0, 0, &black_ok);
    v->white = colour(context, v, 0xFFFF, 0xFFFF, 0xFFFF, 0, &white_ok);
    v->light_grey = colour(context, v, 0xBFFF, 0xBFFF, 0xBFFF, v->white, nullptr);
    v->dark_grey = colour(context, v, 0x7FFF, 0x7FFF, 0x7FFF, v->black, nullptr);
    v->text_colour = (m & 0x20) ? a->text_colour : colour(context, v, 0, 0, 0x9999, v->black, nullptr);
    v->pressed_colour = (m & 0x40) ? a->pressed_colour : colour(context, v, 0xFFFF, 0, 0, v->text_colour, &ok);
    v->link_colour = (m & 0x200) ? a->link_colour : colour(context, v, 0x7FFF, 0, 0x7FFF, v->text_colour, &ok);
    v->title_colour = (m & 0x400) ? a->title_colour : v->text_colour;
    v->heading_colour = (m & 0x800) ? a->heading_colour : colour(context, v, 0x9999, 0x9999, 0x9999, v->text_colour, &ok);
    v->region_colour = (m & 0x100) ? a->region_colour : colour(context, v, 0xFFFF, 0, 0xFFFF, v->text_colour, &ok);
    // Only black, white and the base font are indispensable. The instance is not deleted here,
    // because the destroy branch of event_entry does that.
    if (!black_ok || !white_ok || build_fonts(context, v) != 0) {
        uivwd(context, view);
        return nullptr;
    }
    // The content is taken over only after the checks that can fail, so when creation returns null
    // the nodes still belong to the caller.
    if (m & 0x2) {
        apply_content(context, v, a->content);
        relayout(context, v);
    }
    fit_pixmap(context, v);
    return view;
}

int event_entry(ut_context *context, ui_view *view, void *instance, ui_event *event)
{
    auto *v = static_cast<card_view *>(instance);
    const uint32_t code = uint32_t(event->word[0]);
    if (!v)
        return uivrce(context, view, event);
    switch (code) {
    case UIEV_DESTROY: {
        // The default handling runs while the instance still exists, and its status is kept for
        // the return after the delete.
        const int status = uivrce(context, view, event);
        if (v->timer) {
            // The timer's callback holds a pointer to `v`, so the timer is stopped and destroyed
            // before `v` goes.
            uitmca(context, v->timer);
            uitmd(context, v->timer);
        }
        free_items(context, v);
        free_nodes(v->content);
        if (v->pixmap)
            uipmd(context, v->pixmap);
        if (v->env) {
            ls_env_end(v->env);
            std::free(v->env);
        }
        delete v;
        return status;
    }
    case UIEV_RESIZE: {
        ui_view_attrs size{};
        size.mask = UIVA_SIZE;
        uivwg(context, view, &size);
        v->width = size.width;
        v->height = size.height;
        // A new width moves the line breaks, and the old position would point at other text, so
        // the view goes back to the top.
        ui_view_attrs origin{};
        origin.mask = UIVA_SCROLL;
        uivrs(context, view, &origin);
        v->scroll = 0;
        relayout(context, v);
        fit_pixmap(context, v);
        uivwad(context, view, nullptr);
        return uivrce(context, view, event);
    }
    case UIEV_SIZE_QUERY: {
        auto *q = reinterpret_cast<ui_size_request *>(event->word[2]);
        if (!q)
            return 0;
        // The trial layout leaves the view's own items alone, though it does load the images once
        // more.
        std::vector<cc_item> trial;
        int16_t h = 0, c = 0;
        int16_t w = q->width;
        if (w > 0) {
            run_layout(context, v, w, &trial, &h, &c);
        } else {
            run_layout(context, v, 200, &trial, &h, &c);
            // With no width given, the area found at 200 wide is recast at about 5 to 3: a height
            // of 300 gives the root of 300 * 200 * 5 / 3 = 100000, so 316. It is not made narrower
            // than the content width found in the trial.
            int16_t d = int16_t(std::sqrt(double(h) * 200.0 * 5.0 / 3.0));
            if (d < c)
                d = c;
            run_layout(context, v, d, &trial, &h, &c);
            w = d;
        }
        // These images belong to the trial alone, and destroying the vector would not release
        // them; run_layout has already released those of the first trial.
        for (cc_item &item : trial)
            if (item.image)
                uiimrd(context, item.image);
        q->answer[0] = q->answer[2] = w;
        q->answer[1] = q->answer[3] = h;
        return 0;
    }
    case UIEV_SCROLLEE_ATTACH:
        if (event->word[2] == 0) {
            v->bar = reinterpret_cast<ui_view *>(event->word[3]);
            set_scroll_range(context, v);
        }
        return 0;
    case UIEV_SCROLL: {
        // Tracking events are passed over, so the content moves when the bar reports some other
        // kind of change.
        if (event->word[2] != 0 || event->word[7] == UISB_TRACKING)
            return 0;
        const int16_t position = int16_t(event->word[5]);
        ui_view_attrs origin{};
        origin.mask = UIVA_SCROLL;
        origin.scroll_y = int16_t(-position);
        uivrs(context, view, &origin);
        v->scroll = int16_t(-position);
        // The pixmap holds the view's visible area: scrolled, it holds other content.
        v->held = ui_rect{0, 0, 0, 0};
        return 0;
    }
    case UIEV_EXPOSE: {
        // Each word packs two 16-bit numbers, x or width in the low half and y or height in the
        // high: 0x00140005 is x 5, y 20.
        const ui_rect r{int16_t(event->word[2] & 0xFFFF), int16_t(event->word[2] >> 16),
                         int16_t(event->word[3] & 0xFFFF), int16_t(event->word[3] >> 16)};
        expose(context, v, r);
        return 0;
    }
    case UIEV_BUTTON_DOWN: {
        // Mode 2 leaves the pointer unfollowed; the press itself still goes on to the default
        // handling, unlike the events below.
        if (v->mode != 2)
            pointer_event(context, v, event);
        return uivrce(context, view, event);
    }
    case UIEV_BUTTON_UP:
    case UIEV_MOTION:
    case UIEV_FOCUS_OUT:
        if (v->mode != 2)
            pointer_event(context, v, event);
        return 0;
    default:
        // Of the codes not handled above, only those with the 0x8000 bit set are passed on.
        return (code & 0x8000) ? uivrce(context, view, event) : 0;
    }
}

int set_entry(ut_context *context, ui_view *view, void *, void *attrs)
{
    return uivrs(context, view, static_cast<ui_view_attrs *>(attrs));
}

int get_entry(ut_context *context, ui_view *view, void *, void *attrs)
{
    return uivrg(context, view, static_cast<ui_view_attrs *>(attrs));
}

ui_view_class *card_class(ut_context *context)
{
    ui_string name{const_cast<char *>("cue_card"), 8, 0};
    // The class is looked up by name first, so it is registered once and later calls get the same
    // pointer, on which the comparison in card_view_of relies.
    if (ui_view_class *known = uivcfd(context, &name))
        return known;
    ui_class_attrs attrs{};
    attrs.mask = 0x1 | 0x4 | 0x8 | 0x10 | 0x40;
    attrs.name = name;
    attrs.create = create_entry;
    attrs.set = set_entry;
    attrs.get = get_entry;
    attrs.event = event_entry;
    return uivcc(context, &attrs);
}

} // namespace

ui_view *card_view_create(ut_context *context, ui_view *parent, const ui_view_attrs *generic,
                          const card_view_attrs *attrs)
{
    ui_view_class *view_class = card_class(context);
    if (!view_class)
        return nullptr;
    return uivwc(context, view_class, parent, generic, const_cast<card_view_attrs *>(attrs));
}

card_view *card_view_of(ut_context *context, ui_view *view)
{
    // The cast below is valid only for this class, so a view of another class gives null.
    if (!view || uivwgc(context, view) != card_class(context))
        return nullptr;
    return static_cast<card_view *>(uivrgi(view));
}

int card_view_set(ut_context *context, ui_view *view, const card_view_attrs *attrs)
{
    card_view *v = card_view_of(context, view);
    if (!v || !attrs)
        return 1;
    // Bits not tested here have no effect on an existing view: mode, off-screen copy, region
    // colour and loader are taken at creation.
    const uint32_t m = attrs->mask;
    bool again = false, changed = false;
    if (m & 0x2) {
        apply_content(context, v, attrs->content);
        again = true;
    }
    if (m & 0x20) v->text_colour = attrs->text_colour;
    if (m & 0x40) v->pressed_colour = attrs->pressed_colour;
    if (m & 0x200) v->link_colour = attrs->link_colour;
    if (m & 0x400) v->title_colour = attrs->title_colour;
    if (m & 0x800) v->heading_colour = attrs->heading_colour;
    // The items point at the colour fields, so a new colour needs a redraw but no layout.
    if (m & (0x20 | 0x40 | 0x200 | 0x400 | 0x800))
        changed = true;
    if (m & 0x4) {
        const int32_t size = attrs->text_size == 2 ? 2 : 1;
        if (size != v->text_size) {
            v->text_size = size;
            if (build_fonts(context, v) != 0)
                return 1;
            again = true;
        }
    }
    // Margins equal to the present ones are ignored, which spares a layout and the reloading of
    // the images.
    if ((m & 0x10) && (attrs->margin_x != v->margin_x || attrs->margin_y != v->margin_y)) {
        v->margin_x = attrs->margin_x;
        v->margin_y = attrs->margin_y;
        again = true;
    }
    if (again) {
        // The state refers to items that are about to be replaced, so the pointer handling starts
        // over and a waiting hover timer is stopped. No EV_HOVER_END is sent in this case.
        v->state = 0;
        if (v->timer)
            uitmca(context, v->timer);
        v->hover_sent = false;
        relayout(context, v);
    }
    if (again || changed) {
        // The pixmap must be forgotten as well, or `expose` would copy the old picture back; for a
        // mere change of colour relayout has not done it.
        v->held = ui_rect{0, 0, 0, 0};
        uivwad(context, view, nullptr);
    }
    return 0;
}

void card_view_attach_bar(ut_context *context, ui_view *view, ui_view *bar)
{
    if (card_view *v = card_view_of(context, view)) {
        // Does directly what UIEV_SCROLLEE_ATTACH does by event; relayout then keeps the bar's
        // range up to date.
        v->bar = bar;
        set_scroll_range(context, v);
    }
}

// The reference stays usable as long as the view, but indices and pointers into it end with the
// next layout.
const std::vector<cc_item> &card_view_items(const card_view *v) { return v->items; }
const std::vector<line_entry> &card_view_lines(const card_view *v) { return v->lines; }
int16_t card_view_content_height(const card_view *v) { return v->content_height; }
// `which` is used as an index unchecked, so it must lie within 0 to 5.
const font_record &card_view_font(const card_view *v, int which) { return v->fonts[which]; }
int card_view_state(const card_view *v) { return v->state; }
const cc_node *card_view_content(const card_view *v) { return v->content; }

} // namespace lumbrisk
