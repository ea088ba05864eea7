// The label family (uilb, class "label"): one line of text over a system static window that
// the family paints itself, with the view's colours, background pattern, font, alignment and
// mnemonic, centred vertically; a disabled label is drawn embossed. A label never takes the
// focus and is never a tab stop.
//
// Entry points: uilbc, uilbs, uilbg, uilbf, uilbu, uilbvc, uilbzMswWndProc.
#include "controls_internal.h"

#include <cstring>

namespace {

// One of these hangs off view->instance for each label. It owns the storage of its label string,
// so every route that ends a view hands the string's address over along with the struct, through
// ctl::free_view on a failed creation and ctl::destroy_event afterwards.
struct label_data {
    int32_t alignment;   // 0 centred, 1 left, 2 right, 3 reading start, 4 reading end
    ui_string label;     // ampersands doubled
};

// Besides what the check box drops: navigable and tabstop.
constexpr uint32_t kDropped = 0x6C0, kDroppedSecond = 0xC;
constexpr uint32_t kWhite = 0x00FFFFFF, kShadow = 0x00808080;

// Yields the font's average character width in pixels, the unit in which preferred and uilbg
// convert cwidth. The result stays 0 if the metrics call fills nothing in, which is why uilbg
// tests it before dividing.
int average_width(ut_context *context, ui_view *view)
{
    int16_t height = 0, leading = 0, maximum = 0, average = 0;
    uifnzTextMetrics(context, ctl::font_of(context, view), &height, &leading, &maximum, &average);
    return average;
}

// Where the text starts: 0 left, 1 centred, 2 right.
int placement(const label_data *data, const ui_view *view)
{
    // Direction matters only to alignments 3 and 4: with a right-to-left view, 3 gives 2 (right)
    // and 4 gives 0 (left). Alignment is stored unchecked, so 1 and any unlisted value end in the
    // default and are drawn from the left.
    bool rtl = ctl::direction_of(view) == 2;
    switch (data->alignment) {
    case 0: return 1;
    case 2: return 2;
    case 3: return rtl ? 2 : 0;
    case 4: return rtl ? 0 : 2;
    default: return 0;
    }
}

// Draws nothing when the text decodes to no characters or there is no font.
void draw_line(ut_context *context, win_dc *dc, ui_font *font, const char *text, int left, int width, int height,
               int place, uint32_t colour)
{
    size_t count = 0;
    const uint32_t *codes = gui::decode_text(context, text, -1, &count);
    if (!codes || count == 0 || !font)
        return;
    int text_width = win_font_extent(font->native, codes, count);
    // With width 100 and a text 40 wide, centring gives x = 30 and right placement x = 60. Text
    // wider than the window makes x negative, so centred text overhangs both edges and
    // right-placed text overhangs the left one.
    int x = place == 1 ? left + (width - text_width) / 2 : place == 2 ? left + width - text_width : left;
    // The font's box is centred, then the ascent is added to reach the baseline: height 20, font
    // height 16 and ascent 13 give 2 + 13 = 15.
    int y = (height - font->metrics.height) / 2 + font->metrics.ascent;
    win_dc_set_text_colour(dc, colour);
    win_dc_set_bk_mode(dc, WIN_TRANSPARENT);
    win_dc_text_out(dc, font->native, x, y, codes, count, 0);
}

// Paints the label: 1 when it did.
int paint(ut_context *context, win_window *window, ui_view *view, label_data *data)
{
    // Returning 0 sends the paint message on to the shared family procedure in uilbzMswWndProc.
    if (!win_is_visible(window))
        return 0;
    // The drawing goes through win_get_dc and not a begin-paint call, so the update region has to
    // be validated here or paint messages would keep arriving.
    win_validate(window);
    const char *stored = uizutStringText(context, &data->label);
    size_t length = std::strlen(stored);
    // Works on a private copy, since shown is later passed to uizutStripAmpersands and replaced by
    // its result, while the stored label must stay as it is for the next paint.
    char *shown = static_cast<char *>(gui::allocate(context, length + 1));
    if (!shown)
        return 0;
    std::memcpy(shown, stored, length + 1);
    if (view->mnemonic) {
        if (char *marked = uizutMarkMnemonic(context, stored, uint32_t(view->mnemonic))) {
            size_t marked_length = std::strlen(marked);
            // The marked text is released with uizutTextFree but shown with gui::release, so it is
            // copied into a gui::allocate block instead of being adopted. If marking or this
            // allocation fails, the unmarked copy is still in shown and gets painted.
            if (char *copy = static_cast<char *>(gui::allocate(context, marked_length + 1))) {
                std::memcpy(copy, marked, marked_length + 1);
                gui::release(context, shown);
                shown = copy;
            }
            uizutTextFree(context, marked);
        }
    }
    shown = uizutStripAmpersands(context, shown);
    win_dc *dc = win_get_dc(window);
    if (!dc) {
        gui::release(context, shown);
        return 0;
    }
    uivwzEraseBackground(context, view, dc, nullptr, 1);
    ui_font *font = ctl::font_of(context, view);
    int width = win_dc_width(dc), height = win_dc_height(dc);
    int place = placement(data, view);
    if (view->flags & VW_ENABLED) {
        uint32_t colour = uicpzColorRef(context, gui::application(context)->default_palette, view->foreground);
        draw_line(context, dc, font, shown, 0, width, height, place, colour);
    } else {
        // Embossed: a highlight one pixel down and right under the shadow-coloured text.
        draw_line(context, dc, font, shown, 1, width, height + 2, place, kWhite);
        draw_line(context, dc, font, shown, 0, width, height, place, kShadow);
    }
    win_release_dc(window, dc);
    gui::release(context, shown);
    return 1;
}

// Works out an inner size and writes it into view_attrs without applying it; the caller does that.
// A requested cwidth always decides the width, whereas the measured text is used only when
// view_attrs carries no size at all.
int preferred(ut_context *context, ui_view *view, label_data *data, ui_view_attrs *view_attrs,
              const ui_label_attrs *attrs)
{
    ui_font *font = ctl::font_of(context, view);
    if (attrs && (attrs->mask & 0x4)) {
        // One character more than asked for is allowed: cwidth 10 with an average of 7 gives 77
        // pixels. uilbg undoes the same sum, so the two must change together.
        int width = int(attrs->cwidth + 1) * average_width(context, view);
        if (!(view_attrs->mask & (UIVA_INNER_SIZE | UIVA_SIZE))) {
            view_attrs->mask |= UIVA_INNER_SIZE;
            // No height was given, so one line of the font is used, including its external
            // leading.
            view_attrs->inner_height = uint16_t(font ? font->metrics.height + font->metrics.external_leading : 0);
        } else if (!(view_attrs->mask & UIVA_INNER_SIZE)) {
            // Only an outer size was given: its height is taken over as the inner height, and the
            // outer bit is cleared so that the two sizes don't compete.
            view_attrs->mask = (view_attrs->mask & ~UIVA_SIZE) | UIVA_INNER_SIZE;
            view_attrs->inner_height = uint16_t(view_attrs->height);
        }
        view_attrs->inner_width = uint16_t(width);
        return 0;
    }
    if (!(view_attrs->mask & (UIVA_INNER_SIZE | UIVA_SIZE))) {
        int width = 0, height = 0;
        ctl::text_extent(context, view, uizutStringText(context, &data->label), &width, &height);
        if (font && font->logfont.italic)
            width += 20;
        view_attrs->mask |= UIVA_INNER_SIZE;
        view_attrs->inner_width = uint16_t(width);
        view_attrs->inner_height = uint16_t(height);
    }
    return 0;
}

int set_attrs(ut_context *context, ui_view *view, label_data *data, const ui_label_attrs *attrs)
{
    if (!attrs)
        return 0;
    uint32_t mask = attrs->mask;
    if (mask & 0x2) {
        // The new text is imported into a temporary first, so a failed import returns with the old
        // label intact. On success the old string is freed and data takes over the new one.
        ui_string copy{};
        if (int status = ctl::import_label(context, &copy, &attrs->label); status != 0)
            return status;
        uizutStringFreeInternal(context, &data->label);
        data->label = copy;
    }
    if (mask & 0x1)
        data->alignment = attrs->alignment;
    if (mask & 0x4) {
        ui_view_attrs size{};
        // Because the current inner size is fetched and flagged, preferred keeps the height and
        // replaces just the width.
        size.mask = UIVA_INNER_SIZE;
        uivwg(context, view, &size);
        preferred(context, view, data, &size, attrs);
        size.mask = UIVA_INNER_SIZE;
        if (int status = uivws(context, view, &size); status != 0)
            return status;
    }
    if (mask & 0x7)
        uivwad(context, view, nullptr);
    return 0;
}

constexpr ui_class_normalise_fn mask_entry = ctl::mask_entry<kDropped, kDroppedSecond>;

int set_entry(ut_context *context, ui_view *view, void *, void *attrs)
{
    auto *request = static_cast<ui_view_attrs *>(attrs);
    int status = ctl::apply_view_attrs(context, view, request, kDropped, kDroppedSecond);
    // mask2 is consulted only when the top bit of mask is set. The repaint is requested whatever
    // status came back, and status is still what the caller receives.
    if ((request->mask & 0x80000000u) && (request->mask2 & 0x2) && (gui::application(context)->rtl_flags & 0x1))
        win_invalidate(view->system);
    return status;
}

int event_entry(ut_context *context, ui_view *view, void *instance, ui_event *event)
{
    auto *data = static_cast<label_data *>(instance);
    uint32_t code = uint32_t(event->word[0]);
    switch (code) {
    case UIEV_DESTROY:
        return ctl::destroy_event(context, view, event, data, &data->label);
    case 0x1030:
        // A label never takes the pointer grab, so its release is nothing of the label's.
        return 0;
    case UIEV_SIZE_QUERY: {
        int width = 0, height = 0;
        ctl::text_extent(context, view, uizutStringText(context, &data->label), &width, &height);
        auto *query = reinterpret_cast<ui_size_request *>(event->word[2]);
        query->answer[0] = query->answer[2] = int16_t(width);
        query->answer[1] = query->answer[3] = int16_t(height);
        return 0;
    }
    default:
        return ctl::family_event(context, view, event);
    }
}

ui_view *create_entry(ut_context *context, ui_view_class *view_class, ui_view *parent, void *view_attrs,
                      void *family_attrs, int role);

ui_view_class g_class = {
    {const_cast<char *>("label"), 5, 0x1F}, nullptr, create_entry, set_entry, ctl::get_entry, mask_entry,
    event_entry, 0, 0, 0, 0x31, nullptr, nullptr,
};

ui_view *create_entry(ut_context *context, ui_view_class *view_class, ui_view *parent, void *view_attrs,
                      void *family_attrs, int role)
{
    auto *attrs = static_cast<const ui_label_attrs *>(family_attrs);
    auto *data = ctl::new_labelled_data(context, &label_data::label);
    if (!data)
        return nullptr;
    data->alignment = 3;
    ui_view_attrs copy;
    ui_view *view = ctl::new_view(context, view_class, parent, view_attrs, role, mask_entry, &copy);
    if (!view) {
        ctl::free_view(context, nullptr, data, &data->label);
        return nullptr;
    }
    uint32_t style = WIN_STYLE_CHILD | WIN_STYLE_CLIPSIBLINGS | WIN_STYLE_CLIPCHILDREN | ctl::border_style(view, role);
    // The window procedure may already run during this call, while view->instance is unset; its
    // check on instance sends such messages to the family procedure.
    if (!ctl::create_window(context, view, "static", style, uilbzMswWndProc)) {
        ctl::free_view(context, view, data, &data->label);
        return nullptr;
    }
    view->instance = data;
    // Overrides whatever the caller asked for, so that uivrs applies both properties as off.
    copy.mask |= UIVA_FOCUSABLE | UIVA_TAB_STOP;
    copy.focusable = 0;
    copy.tab_stop = 0;
    if (uivrs(context, view, &copy) != 0 || set_attrs(context, view, data, attrs) != 0) {
        ctl::free_view(context, view, data, &data->label);
        return nullptr;
    }
    // Reached with no size from the caller. The label text must already be set by set_attrs, since
    // preferred measures it unless cwidth was given.
    if (!(copy.mask & (UIVA_INNER_SIZE | UIVA_SIZE))) {
        ui_view_attrs size{};
        preferred(context, view, data, &size, attrs);
        if (uivrs(context, view, &size) != 0) {
            ctl::free_view(context, view, data, &data->label);
            return nullptr;
        }
    }
    return view;
}

}  // namespace

extern "C" {

intptr_t uilbzMswWndProc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    ui_view *view = ctl::view_of(window);
    if (view && view->saved_proc && view->instance) {
        auto *data = static_cast<label_data *>(view->instance);
        ut_context *context = view->context;
        switch (message) {
        case WIN_PAINT:
            // A zero from paint means nothing was drawn, and the message continues to the family
            // procedure below.
            if (paint(context, window, view, data))
                return 0;
            break;
        case WIN_KEYDOWN: case WIN_KEYUP: case WIN_CHAR: case WIN_SYSKEYDOWN: case WIN_SYSCHAR: {
            // A label defers nothing: its keys become key events at once.
            int withdrawn = 0;
            return uivwzDefWndProc(context, view, window, message, wparam, lparam, &withdrawn);
        }
        default:
            break;
        }
    }
    static const ctl::family family{"static", false};
    return ctl::window_proc(family, window, message, wparam, lparam);
}

ui_view *uilbc(ut_context *context, ui_view *parent, const ui_view_attrs *view_attrs, const ui_label_attrs *attrs)
{
    return uivwc(context, &g_class, parent, view_attrs, const_cast<ui_label_attrs *>(attrs));
}

// Shares set_attrs with create_entry, so a bit handled there works both at creation and later.
int uilbs(ut_context *context, ui_view *view, const ui_label_attrs *attrs)
{
    return ctl::set_family_attrs(context, view, attrs, set_attrs);
}

// Fills in only the fields whose mask bits are set, and returns 17 for a null view or attrs. The
// label comes first, so a failed export leaves the other fields untouched. An exported label is
// released through uilbf.
int uilbg(ut_context *context, ui_view *view, ui_label_attrs *attrs)
{
    if (!view || !attrs)
        return 17;
    auto *data = static_cast<label_data *>(view->instance);
    if (attrs->mask & 0x2) {
        if (int status = ctl::export_label(context, &attrs->label, &data->label); status != 0)
            return status;
    }
    if (attrs->mask & 0x1)
        attrs->alignment = data->alignment;
    if (attrs->mask & 0x4) {
        ui_view_attrs size{};
        size.mask = UIVA_INNER_SIZE;
        uivwg(context, view, &size);
        int average = average_width(context, view);
        // Reverses the sum in preferred: 77 pixels at an average of 7 give 11, reported as 10. The
        // tests avoid a division by zero and keep a view narrower than one character at 0 instead
        // of wrapping the unsigned result.
        int quotient = average > 0 ? size.inner_width / average : 0;
        attrs->cwidth = quotient > 0 ? uint32_t(quotient - 1) : 0;
    }
    return 0;
}

void uilbf(ut_context *context, ui_label_attrs *attrs)
{
    ctl::free_client_label(context, attrs, 0x2);
}

// Trims the caller's mask in place to the bits this family handles: 0x1 alignment, 0x2 label, 0x4
// cwidth. For example, 0xF becomes 0x7. A null mask is handed straight back.
uint32_t *uilbu(ut_context *, uint32_t *mask)
{
    if (mask)
        *mask &= 0x7;
    return mask;
}

ui_view_class *uilbvc(ut_context *)
{
    return &g_class;
}

}  // extern "C"
