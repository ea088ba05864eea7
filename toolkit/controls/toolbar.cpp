// The toolbar (class "toolbar", uitb): a windowed view showing a row or column of icon
// buttons described by menu item records, with labels drawn beside them or shown as tool
// tips. A click runs the menu command of the button's id (the window's menu, else the
// application's), or notifies the toolbar command; check and radio buttons keep their state.
//
// The buttons live in an item table replaced whole by the menu attribute and changed one by
// one through uitbsi. The layout (the shown buttons' entries) is made lazily, at the first
// size query, drawing or pointer event, and rebuilt at one of three levels after a change:
//   1 a new layout (new buttons), 2 the entries rebuilt (icon size, bevel, a hidden button),
//   3 labels measured and the entries placed again (label mode, a label or font).
// A pressed button is armed until its release or the end of the pointer grab (0x1030); it
// draws sunken while the pointer is over it.
//
// Entry points: uitbvc, uitbc, uitbs, uitbg, uitbu, uitbf, uitbsi, uitbgi, uitbif, uitbmniu;
// uitbzAddArtIcon for the programs' built-in button icons.
#include "toolbar_internal.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "win_controls.h"
#include "win_icon.h"

namespace tb {

// A button still in the default font takes the tip font, provided the version 4 look is on and the
// shared tips have one. Any other case, including a bar without tips, falls back to the button's
// own font, which can be null if none was given.
ui_font *label_font(ut_context *, const toolbar *bar, const item *button)
{
    if ((button->flags & IT_DEFAULT_FONT) && ctl::version_4() && bar->tip && bar->tip->tip_font)
        return bar->tip->tip_font;
    return button->font;
}

}  // namespace tb

namespace {

using namespace tb;

// Applied to every view attribute mask this class handles, in set_entry and mask_entry: bits
// outside are dropped silently and raise no error.
constexpr uint32_t kViewMask = 0xFB57F93Fu, kViewMask2 = 0xFF3u;
// The record bits a button can use. Those left out (0x20, 0x40, 0x800, 0x1000, 0x2000) are the
// fields fill_record answers with fixed empty values.
constexpr uint32_t kButtonMask = 0x479F;

enum { APPLICATION_ACTIVE = 0x1000000 };

// ---- Standard buttons ------------------------------------------------------------------

struct standard_button {
    const char *icon;
    bool hidden;
};

// The id less 0x8001 indexes the table with no range check, so callers must have asked is_standard
// first. The version is compared as major * 256 + minor, so the limit is 3.51: from there on
// 0x800C is hidden, below it 0x800D, and exactly one of the two can be shown.
standard_button standard_of(uint16_t id)
{
    static const char *const icons[16] = {"HELP", "ABOUT", "CUT",  "COPY",    "PASTE", "CLEAR", "FONT", "FONT",
                                          "FONT", "FONT",  "QUIT", "CHSPRNT", "PGSTP", "PRINT", "WN",   "UNDO"};
    int version = win_system_metric(WIN_METRIC_VERSION);
    bool hidden = id == 0x8001 || (id >= 0x8007 && id <= 0x800A) || id == 0x800F ||
                  (id == 0x800C && version >= 3 * 256 + 51) || (id == 0x800D && version < 3 * 256 + 51);
    return {icons[id - 0x8001], hidden};
}

bool is_standard(uint16_t id)
{
    return id >= 0x8001 && id <= 0x8010;
}

// ---- Item texts --------------------------------------------------------------------------

std::string text_of(ut_context *context, const ui_string &string)
{
    // A string without text, or one that yields no text, comes back as an empty string, so callers
    // can append to it or compare it without a null test.
    const char *text = string.text ? uizutStringText(context, &string) : nullptr;
    return text ? std::string(text) : std::string();
}

// Only the three strings belong to the item. The font is borrowed and stays alive.
void free_item(ut_context *context, item *button)
{
    uizutStringFreeInternal(context, &button->label);
    uizutStringFreeInternal(context, &button->help);
    uizutStringFreeInternal(context, &button->icon);
}

// Frees the strings of the first count items and then the table itself. A table given up halfway
// may be passed too, as long as each item counted has been initialised.
void free_items(ut_context *context, item *items, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        free_item(context, &items[i]);
    gui::release(context, items);
}

// ---- Layout ----------------------------------------------------------------------------

int16_t inner_width(const ui_view *view)
{
    // The usable width: a bordered view loses its border on both sides, so a width of 100 with a
    // border of 2 gives 96.
    return int16_t(view->width - ((view->flags & VW_BORDERED) ? 2 * view->border_width : 0));
}

int16_t inner_height(const ui_view *view)
{
    return int16_t(view->height - ((view->flags & VW_BORDERED) ? 2 * view->border_width : 0));
}

// Roles 3, 9 and 10 are rows whatever their shape. Roles 1, 4 and 5 follow the longer side, a
// square counting as a row, so their direction can change with a resize; the remaining roles are
// columns.
bool horizontal_for(const ui_view *view)
{
    switch (view->role) {
    case 3: case 9: case 10:
        return true;
    case 1: case 4: case 5:
        return inner_width(view) >= inner_height(view);
    default:
        return false;
    }
}

// Gives every entry its button position, its label offset and its outer frame, from sizes already
// in the entry. It allocates nothing and moves no entry in memory, so pointers such as bar->armed
// stay valid. Buttons start 3 units in along the bar and are centred across it.
void place(toolbar *bar)
{
    layout *placed = bar->placed;
    ui_view *view = bar->view;
    int w = inner_width(view), h = inner_height(view);
    placed->width = int16_t(w);
    placed->height = int16_t(h);
    bool labels = bar->label_mode == 2;
    // The extra gap applies to a column with labels only; in a row the label belongs to the
    // centred height instead.
    int gap = labels && !placed->horizontal ? 2 : 0;
    bool mirrored = view->reading_order == 2;
    int running = 3;
    for (int32_t i = 0; i < placed->count; ++i) {
        entry &e = placed->entries[i];
        if (labels) {
            // Half the difference centres the label under the button. A button 20 wide with a
            // label 41 wide and box_x 0 gives -21 >> 1 = -11, so the label starts 11 units left of
            // the button.
            e.label_x = int16_t((e.width + e.box_x - e.box_width) >> 1);
            e.label_y = int16_t(e.height - e.box_y + 1);
            e.label_width = e.box_width;
            e.label_height = e.box_height;
        } else {
            e.label_x = e.label_y = e.label_width = e.label_height = 0;
        }
        if (placed->horizontal) {
            int x = running;
            int step = e.width + 1;
            if (step < e.label_width) {
                // A label wider than the button's step pushes the button in by half the shortage
                // and widens the step. With a width of 20 and a label of 41 the step is 21: x
                // moves by (41 - 21 + 1) / 2 = 10, the step becomes 43, and neighbouring labels
                // don't touch.
                x += (e.label_width - step + 1) / 2;
                step = e.label_width + 2;
            }
            // For right-to-left reading the same offset is counted from the right edge, so the
            // first button stands rightmost.
            e.x = int16_t(mirrored ? w - e.width - x : x);
            e.y = int16_t((h - e.height - e.label_height - gap) >> 1);
            running += step;
        } else {
            int x = (w - e.width) >> 1;
            e.x = int16_t(mirrored ? w - e.width - x : x);
            e.y = int16_t(running);
            running += e.height + 1;
            // Only a button with a label reserves room for one. The box height alone can't tell,
            // because an empty label is measured as a space and has a height too.
            if (e.button->label.text && e.button->label.length != 0)
                running += gap + e.label_height;
        }
        // box_x counts only while the measurement is current. After labels are switched off it
        // still holds its old value, and the cleared measured flag keeps that out of the frame.
        int left = e.x + e.label_x - (placed->measured ? e.box_x : 0);
        // The frame is what repaints and exposure tests use. It takes in the one-unit outline that
        // draw_entry puts outside the button, hence x - 1 and width + 2, and stretches to the
        // label where that is wider.
        e.left = int16_t(std::min(left, e.x - 1));
        e.top = int16_t(e.y - 1);
        e.right = int16_t(e.left + std::max(e.width + 2, int(e.label_width)));
        e.bottom = int16_t(e.y + e.label_height + e.height + 1);
    }
}

// Labels, then places. The tip of this toolbar goes first: its entry may be gone.
void lay_out(ut_context *context, toolbar *bar)
{
    hide_tip(context, bar);
    // Measuring comes before placing, because place reads the box sizes. It costs nothing when the
    // measurement is still current, so a mere change of the view's size only moves the entries.
    measure_labels(context, bar);
    place(bar);
}

// Every shown button with an icon that exists gets an entry; a button whose icon cannot be
// found is hidden for good.
int rebuild_entries(ut_context *context, toolbar *bar)
{
    layout *placed = bar->placed;
    hide_tip(context, bar);
    // The armed entry points into the array released next. Dropping it here means that a button
    // held down during a rebuild is no longer pressed, and its release does nothing.
    bar->armed = nullptr;
    gui::release(context, placed->entries);
    placed->entries = nullptr;
    placed->count = 0;
    placed->measured = 0;
    if (bar->count == 0)
        return 0;
    // Room for every item, although hidden ones take no entry; the array may stay partly unused.
    auto *entries = static_cast<entry *>(gui::allocate(context, sizeof(entry) * size_t(bar->count)));
    if (!entries)
        return 12;
    int32_t count = 0;
    // The face plus a bevel on both sides: letter M with bevel 1 gives 18 + 2 = 20, letter L with
    // bevel 2 gives 24 + 4 = 28. All buttons share this size; the icon's own size is not used.
    int16_t size = int16_t((bar->letter == 'M' ? 18 : bar->letter == 'L' ? 24 : 16) + 2 * bar->bevel);
    for (int32_t i = 0; i < bar->count; ++i) {
        item &button = bar->items[i];
        if (button.flags & IT_HIDDEN)
            continue;
        entry e{};
        e.button = &button;
        // A separator is a square gap without an icon, so the icon lookup, which would hide it, is
        // passed over.
        if (button.type == TYPE_SEPARATOR) {
            e.width = e.height = bar->separator;
        } else {
            int16_t w = 0, h = 0;
            if (uiicgs(context, nullptr, &button.icon, &w, &h) != 0) {
                // The flag is set on the item, not just on this layout: later rebuilds skip the
                // button and fill_record reports it as hidden. Only a record that sets it visible
                // gives it another try.
                button.flags |= IT_HIDDEN;
                continue;
            }
            e.width = e.height = size;
        }
        entries[count++] = e;
    }
    if (count == 0) {
        // With everything hidden the layout stays valid but empty, and that counts as success.
        gui::release(context, entries);
        return 0;
    }
    placed->entries = entries;
    placed->count = count;
    // Placing needs the entries and their count in the layout, so it comes after both are stored.
    lay_out(context, bar);
    return 0;
}

// Makes the layout on first use and reuses the same block afterwards, so bar->placed keeps its
// address while its entries are replaced. The direction is settled before rebuild_entries, which
// places by it. Returns 0, or 12 when memory runs out.
int new_layout(ut_context *context, toolbar *bar)
{
    if (!bar->placed) {
        bar->placed = static_cast<layout *>(gui::allocate(context, sizeof(layout)));
        if (!bar->placed)
            return 12;
        *bar->placed = layout{};
    }
    bar->placed->horizontal = horizontal_for(bar->view) ? 1 : 0;
    bar->placed->measured = 0;
    return rebuild_entries(context, bar);
}

int ensure_layout(ut_context *context, toolbar *bar)
{
    // An existing layout is taken as it is; whoever changes the items or sizes must rebuild it.
    return bar->placed ? 0 : new_layout(context, bar);
}

// Forces a new measurement even where the old one was marked current. The bar must already have a
// layout, which callers check.
void remeasure(ut_context *context, toolbar *bar)
{
    bar->placed->measured = 0;
    lay_out(context, bar);
}

void free_layout(ut_context *context, toolbar *bar)
{
    if (!bar->placed)
        return;
    gui::release(context, bar->placed->entries);
    gui::release(context, bar->placed);
    bar->placed = nullptr;
}

// Finds the entry by the item's address. Null means that the button is hidden or that no layout
// exists yet, and callers treat both as nothing to draw. The result holds only until the next
// rebuild.
entry *entry_of(toolbar *bar, const item *button)
{
    if (!bar->placed)
        return nullptr;
    for (int32_t i = 0; i < bar->placed->count; ++i)
        if (bar->placed->entries[i].button == button)
            return &bar->placed->entries[i];
    return nullptr;
}

// The button alone, without label or outline. Pointer tests use it, so a click on a label does not
// hit its button.
ui_rect button_rect(const entry *e)
{
    return ui_rect{e->x, e->y, e->width, e->height};
}

// The button with its outline and label, which is what has to be repainted when the button
// changes.
ui_rect frame_rect(const entry *e)
{
    return ui_rect{e->left, e->top, int16_t(e->right - e->left), int16_t(e->bottom - e->top)};
}

// ---- Drawing -----------------------------------------------------------------------------

// The pixels a named icon covers: drawn once on white and once on black, the pixels its mask
// keeps are left or inverted and so differ, the covered ones come out alike.
std::vector<std::pair<int, int>> icon_shape(ut_context *context, const ui_string *name)
{
    std::vector<std::pair<int, int>> covered;
    int16_t width = 0, height = 0;
    // A missing icon, or one without a size, gives an empty shape, and the caller then draws
    // nothing.
    if (uiicgs(context, gui::application(context)->current_surface, name, &width, &height) != 0 || width <= 0 ||
        height <= 0)
        return covered;
    win_dc *on_white = win_dc_create(width, height), *on_black = win_dc_create(width, height);
    if (on_white && on_black) {
        win_dc_set_pen(on_white, WIN_PS_NULL, 0, 0);
        win_dc_set_brush_solid(on_white, 0xFFFFFF);
        // A GDI rectangle drawn with a null pen comes out one pixel short at the right and bottom,
        // so one is added each way to cover the whole bitmap. Unpainted pixels there would spoil
        // the comparison.
        win_dc_rectangle(on_white, 0, 0, width + 1, height + 1);
        win_dc_set_pen(on_black, WIN_PS_NULL, 0, 0);
        win_dc_set_brush_solid(on_black, 0x000000);
        win_dc_rectangle(on_black, 0, 0, width + 1, height + 1);
        if (uiiczDrawNamed(context, on_white, name, 0, 0) == 0 && uiiczDrawNamed(context, on_black, name, 0, 0) == 0)
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if (win_dc_get_pixel(on_white, x, y) == win_dc_get_pixel(on_black, x, y))
                        covered.emplace_back(x, y);
    }
    win_dc_destroy(on_white);
    win_dc_destroy(on_black);
    return covered;
}

// A disabled button's icon in the embossed style: its shape in white, and in mid grey one
// unit up and left over it.
void draw_embossed(ut_context *context, const ui_string *icon, int16_t x, int16_t y)
{
    ui_surface *surface = gui::application(context)->current_surface;
    if (!surface || !surface->dc)
        return;
    // The shape is found once and drawn twice, because finding it takes two off-screen drawings
    // and a pass over all the pixels.
    const auto covered = icon_shape(context, icon);
    // White goes first so that the grey covers it. A shape pixel at (5, 5) turns white there and
    // grey at (4, 4); white survives only where no grey pixel lands on it, along the lower right
    // edges.
    for (auto [colour, shift] : {std::pair{0xFFFFFFu, 0}, std::pair{0x7F7F7Fu, -1}})
        for (auto [px, py] : covered)
            win_dc_set_pixel(surface->dc, x + px + shift, y + py + shift, colour);
}

void draw_entry(ut_context *context, toolbar *bar, const entry *e, bool sunken, const int16_t *exposed)
{
    const item *button = e->button;
    int16_t x = e->x, y = e->y, w = e->width, h = e->height;
    // The outline runs one unit outside the button on all four sides, within the frame that place
    // worked out.
    uiolin(context, int16_t(x - 1), int16_t(y - 1), int16_t(x + w), int16_t(y - 1));
    uiolin(context, int16_t(x + w), int16_t(y - 1), int16_t(x + w), int16_t(y + h));
    uiolin(context, int16_t(x + w), int16_t(y + h), int16_t(x - 1), int16_t(y + h));
    uiolin(context, int16_t(x - 1), int16_t(y + h), int16_t(x - 1), int16_t(y - 1));
    ui_frame frame{0xF, x, y, w, h, bar->bevel, sunken ? 6 : 5};
    uiofr(context, &frame);
    ui_rect inside{int16_t(x + bar->bevel), int16_t(y + bar->bevel), int16_t(w - 2 * bar->bevel),
                   int16_t(h - 2 * bar->bevel)};
    // The face is filled by lending the background colour to the foreground for one call. Without
    // the restore the label, and the outline of the next button, would be drawn in the background
    // colour.
    int32_t foreground = uigrgf(context);
    uigrsf(context, uigrgb(context));
    uiofrt(context, &inside);
    uigrsf(context, foreground);
    // A sunken button moves its icon one unit right and down, and the clip moves along with it.
    int shift = sunken ? 1 : 0;
    const int16_t clip[4] = {int16_t(inside.x + shift), int16_t(inside.y + shift), inside.width, inside.height};
    uigrsc(context, clip);
    if ((button->flags & IT_ENABLED) || gui::application(context)->toolbar_disable_style != 2)
        uioic(context, &button->icon, clip[0], clip[1]);
    else
        draw_embossed(context, &button->icon, clip[0], clip[1]);
    // Back to the area the caller is drawing. The label lies outside the icon's clip and would be
    // cut away, and so would the next button's outline.
    uigrsc(context, exposed);
    if (bar->label_mode == 2 && button->label.text && button->label.length != 0) {
        ui_font *font = (button->flags & IT_DEFAULT_FONT) && ctl::version_4() ? static_cast<ui_font *>(bar->view->font)
                                                                          : button->font;
        uiotx(context, button->label.text, button->label.length, font, int16_t(x + e->label_x),
              int16_t(y + e->label_y), 0);
    }
}

bool meets(const entry &e, const int16_t *area)
{
    // Edges that merely touch don't count: for an area from 0 with width 20, an entry whose left
    // is 20 is skipped and one at 19 is drawn.
    return e.left < area[0] + area[2] && e.right > area[0] && e.top < area[1] + area[3] && e.bottom > area[1];
}

void expose(ut_context *context, toolbar *bar, const ui_event *event)
{
    if (ensure_layout(context, bar) != 0)
        return;
    layout *placed = bar->placed;
    // The direction can change with the shape of the view for some roles, so it is taken afresh
    // before the sizes are compared.
    placed->horizontal = horizontal_for(bar->view) ? 1 : 0;
    // Only the size across the bar decides, since buttons are centred in it: the width for a
    // column, the height for a row.
    if ((!placed->horizontal && inner_width(bar->view) != placed->width) ||
        (placed->horizontal && inner_height(bar->view) != placed->height))
        lay_out(context, bar);
    // Each word packs two signed 16-bit values, the low half first: x and y in word 2, width and
    // height in word 3.
    const int16_t area[4] = {int16_t(event->word[2] & 0xFFFF), int16_t(event->word[2] >> 16),
                             int16_t(event->word[3] & 0xFFFF), int16_t(event->word[3] >> 16)};
    for (int32_t i = 0; i < placed->count; ++i) {
        const entry &e = placed->entries[i];
        if (e.button->type == TYPE_SEPARATOR || !meets(e, area))
            continue;
        // The armed entry is compared by address. That still works after lay_out above, which
        // changes entries in place and does not reallocate them.
        bool sunken = (e.button->flags & IT_CHECKED) || (&e == bar->armed && bar->pressed_look);
        draw_entry(context, bar, &e, sunken, area);
    }
}

// Draws one button at once, outside any exposure.
void draw_now(ut_context *context, toolbar *bar, const entry *e, bool sunken)
{
    // If drawing can't begin, nothing has been opened, so the matching uivwde is skipped as well.
    if (uivwdb(context, bar->view) != 0)
        return;
    const int16_t whole[4] = {0, 0, inner_width(bar->view), inner_height(bar->view)};
    draw_entry(context, bar, e, sunken, whole);
    uivwde(context);
}

// Marks the whole frame, label included, through uivwad, where draw_now draws by itself. Use it
// for buttons other than the one under the pointer.
void repaint(ut_context *context, toolbar *bar, const entry *e)
{
    ui_rect area = frame_rect(e);
    uivwad(context, bar->view, &area);
}

// ---- Buttons from records ------------------------------------------------------------------

// A new button of the toolbar: enabled, in the toolbar's font, without texts.
int fresh_item(ut_context *context, toolbar *bar, item *button)
{
    *button = item{};
    button->font = static_cast<ui_font *>(bar->view->font);
    button->flags = IT_ENABLED | IT_DEFAULT_FONT;
    // The name starts as a bare size letter because the last character of an icon name is taken to
    // be that letter: fill_record cuts it off, and so reports an empty name for a button that was
    // given no icon.
    return gui::replace_string(context, &button->icon, std::string(1, 'M'));
}

// Applies a record to a button; level is the repaint a change of an existing button needs
// (0 none, 1 inside the bevel, 2 the button, 3 labels placed again, 4 and 5 entries rebuilt).
int apply_record(ut_context *context, toolbar *bar, item *button, const ui_menu_item_record *record, bool fresh,
                 int *level, bool *new_icon)
{
    uint32_t mask = record->mask;
    *level = 0;
    *new_icon = false;
    // An existing button keeps its type and id, and takes neither an accelerator nor a tear-off.
    // The refusal comes before anything has changed.
    if (!fresh && (mask & (0x1 | 0x2 | 0x40 | 0x800)))
        return 4;
    bool standard_hidden = false;
    if (mask & 0x2) {
        button->id = record->id;
        // A standard id supplies label, help and icon when the button is made. The record's own
        // label, help and icon are handled further down, so they override these defaults.
        if (fresh && is_standard(record->id)) {
            std::string stock;
            if (gui::stock_text(context, record->id, &stock)) {
                if (int status = gui::replace_string(context, &button->label, stock); status != 0)
                    return status;
                if (int status = gui::replace_string(context, &button->help, stock); status != 0)
                    return status;
            }
            standard_button standard = standard_of(record->id);
            if (int status = gui::replace_string(context, &button->icon, std::string(standard.icon) + bar->letter); status != 0)
                return status;
            standard_hidden = standard.hidden;
            if (standard_hidden)
                button->flags |= IT_HIDDEN;
        }
    }
    // An existing button doesn't pass through the id branch above, so its id is asked again here.
    // This is what keeps a record from showing a standard button that is hidden on this system.
    if (is_standard(button->id) && standard_of(button->id).hidden)
        standard_hidden = true;
    if (mask & 0x100) {
        uint32_t enabled = record->enabled ? uint32_t(IT_ENABLED) : 0u;
        // The flag is flipped only when it differs, so setting the value a button already has
        // causes no redraw.
        if ((button->flags & IT_ENABLED) != enabled) {
            button->flags ^= IT_ENABLED;
            *level = std::max(*level, 1);
        }
    }
    // Level 5 is set even if the hidden flag stays the same; uitbsi then rebuilds the entries. The
    // icon lookup runs again too, which lets a button hidden for a missing icon come back.
    if ((mask & 0x80) && !standard_hidden) {
        button->flags = record->hidden ? button->flags | IT_HIDDEN : button->flags & ~IT_HIDDEN;
        *level = 5;
    }
    if (mask & 0x400)
        button->flags = record->startgroup ? button->flags | IT_GROUP : button->flags & ~IT_GROUP;
    if (mask & 0x1) {
        if (record->type < TYPE_COMMAND || record->type > TYPE_SEPARATOR)
            return 17;
        button->type = uint8_t(record->type);
        // A separator takes nothing more from the record: state, label, font, help and icon are
        // ignored.
        if (button->type == TYPE_SEPARATOR)
            return 0;
    }
    // The type has to be settled before this test, as only check and radio buttons have a state.
    // Checking a radio button this way leaves the rest of its group alone; that is done by
    // check_radio, on a click.
    if ((mask & 0x200) && (button->type == TYPE_CHECK || button->type == TYPE_RADIO)) {
        uint32_t checked = record->state ? uint32_t(IT_CHECKED) : 0u;
        if ((button->flags & IT_CHECKED) != checked) {
            button->flags ^= IT_CHECKED;
            *level = std::max(*level, 2);
        }
    }
    bool labels_shown = bar->label_mode == 2;
    if (mask & 0x8) {
        if (int status = gui::replace_string(context, &button->label, &record->label); status != 0)
            return status;
        // Dropped even while labels are hidden, so that the new text is measured once they are
        // shown. The next test only decides whether that must happen now.
        if (bar->placed)
            bar->placed->measured = 0;
        if (labels_shown && button->label.text && button->label.length != 0)
            *level = std::max(*level, 3);
    }
    if ((mask & 0x4) && record->font != reinterpret_cast<ui_font_request *>(button->font)) {
        button->font = reinterpret_cast<ui_font *>(record->font);
        if (bar->placed)
            bar->placed->measured = 0;
        if (labels_shown && button->label.text && button->label.length != 0)
            *level = std::max(*level, 3);
    }
    // Naming a font takes the button off the default font even if it is the one already stored,
    // and label_font then stops using the tip font for it.
    if (mask & 0x4)
        button->flags &= ~IT_DEFAULT_FONT;
    if (mask & 0x4000) {
        if (int status = gui::replace_string(context, &button->help, &record->help); status != 0)
            return status;
    }
    if (mask & 0x10) {
        // The name is stored with the bar's current size letter: HELP becomes HELPM or HELPL. Only
        // new_icon is reported, since the repaint depends on whether the icon's size changed,
        // which uitbsi finds out.
        if (int status = gui::replace_string(context, &button->icon, text_of(context, record->icon) + bar->letter); status != 0)
            return status;
        *new_icon = true;
    }
    return 0;
}

int button_from_record(ut_context *context, toolbar *bar, item *button, const ui_menu_item_record *record)
{
    // The item must be initialised first: apply_record tests its flags and replaces its strings.
    if (int status = fresh_item(context, bar, button); status != 0)
        return status;
    int level = 0;
    bool new_icon = false;
    // A missing record is not an error; it leaves a plain enabled button with id 0.
    if (!record)
        return 0;
    // The level and the new-icon mark are dropped, because the table this button goes into is laid
    // out as a whole.
    return apply_record(context, bar, button, record, true, &level, &new_icon);
}

// ---- Toolbar attributes ----------------------------------------------------------------

int set_toolbar(ut_context *context, toolbar *bar, const ui_toolbar_attrs *attrs, bool creating)
{
    uint32_t mask = attrs->mask;
    int level = 0;
    // Keeps the lowest level other than 0, since here a lower number means more work: a label
    // change (3) together with a new icon size (2) leaves 2. The levels of apply_record run the
    // other way.
    auto raise = [&level](int to) { level = level == 0 ? to : std::min(level, to); };
    if (mask & 0x4) {
        if (attrs->showlabels < 0 || attrs->showlabels > 2)
            return 8;
        // Only a move into or out of mode 2 changes the layout. Between 0 and 1 no labels are
        // drawn beside the buttons, so storing the mode is enough.
        if (attrs->showlabels != bar->label_mode && (attrs->showlabels == 2 || bar->label_mode == 2))
            raise(3);
        bar->label_mode = attrs->showlabels;
    }
    if (mask & 0x2) {
        // An icon size of 0 stands for 1.
        int32_t size = attrs->iconsize == 0 ? 1 : attrs->iconsize;
        if (size < 1 || size > 2)
            return 8;
        char letter = size == 1 ? 'M' : 'L';
        if (letter != bar->letter) {
            bar->letter = letter;
            // A new letter resets the separator and the bevel too, so 2 gives a separator of 16
            // and a bevel of 2.
            bar->separator = size == 1 ? 8 : 16;
            bar->bevel = int16_t(size);
            // The size letter is overwritten in place as the last character, HELPM becoming HELPL,
            // so the strings need no new memory.
            for (int32_t i = 0; i < bar->count; ++i)
                if (ui_string &icon = bar->items[i].icon; icon.text && icon.length > 0)
                    icon.text[icon.length - 1] = letter;
            raise(2);
        }
    }
    // Handled after the icon size, which sets a bevel of its own, so that an explicit value wins:
    // iconsize 2 with bevelwd 1 gives buttons of 24 + 2 = 26.
    if (mask & 0x8) {
        if (attrs->bevelwd < 0)
            return 8;
        if (attrs->bevelwd != bar->bevel) {
            bar->bevel = attrs->bevelwd;
            raise(2);
        }
    }
    // Comes after the icon size, because the new items' icon names take the bar's letter as it is
    // by now.
    if (mask & 0x1) {
        int32_t count = attrs->menu.nitems & 0xFFFF;
        item *items = nullptr;
        if (count > 0) {
            items = static_cast<item *>(gui::allocate(context, sizeof(item) * size_t(count)));
            if (!items)
                return 12;
        }
        // The new table is completed before the old one is touched, so a bad record leaves the bar
        // with its present buttons.
        for (int32_t i = 0; i < count; ++i) {
            if (int status = button_from_record(context, bar, &items[i], attrs->menu.items[i]); status != 0) {
                // The failing item is counted as well, since it may already own some strings.
                free_items(context, items, i + 1);
                return status;
            }
        }
        // The tip, the armed entry and the entries all lead to the old items, so they are dropped
        // before the items are freed.
        hide_tip(context, bar);
        bar->armed = nullptr;
        if (bar->placed) {
            gui::release(context, bar->placed->entries);
            bar->placed->entries = nullptr;
            bar->placed->count = 0;
        }
        free_items(context, bar->items, bar->count);
        bar->items = items;
        bar->count = count;
        raise(1);
    }
    // Without a layout there is nothing to update: the stored values are picked up when
    // ensure_layout makes one. During creation that is left for later too.
    if (creating || level == 0 || !bar->placed)
        return 0;
    int status = level == 1 ? new_layout(context, bar) : level == 2 ? rebuild_entries(context, bar) : 0;
    if (level == 3)
        remeasure(context, bar);
    uivwad(context, bar->view, nullptr);
    return status;
}

// Fills a record from a button by the record's mask.
int fill_record(ut_context *context, const toolbar *bar, const item *button, ui_menu_item_record *record)
{
    // The caller's mask picks the fields, and the copied strings then belong to the record and are
    // released by uitbif with the same mask. If a copy fails, strings copied before it remain in
    // the record for the caller to release.
    uint32_t mask = record->mask;
    if (mask & 0x8)
        if (int status = uizutStringCopyNew(context, &record->label, &button->label); status != 0)
            return status;
    if (mask & 0x4000)
        if (int status = uizutStringCopyNew(context, &record->help, &button->help); status != 0)
            return status;
    if (mask & 0x10) {
        // A shallow copy whose length is cut by one to leave out the size letter: HELPM is
        // reported as HELP. The item's own string stays whole, and the same name can be given back
        // in a record.
        ui_string base = button->icon;
        if (base.text && base.length > 0)
            --base.length;
        std::string name = base.text ? std::string(base.text, size_t(base.length)) : std::string();
        ui_string named{const_cast<char *>(name.c_str()), int32_t(name.size()), button->icon.charset};
        if (int status = uizutStringCopyNew(context, &record->icon, &named); status != 0)
            return status;
    }
    if (mask & 0x1)
        record->type = button->type;
    if (mask & 0x2)
        record->id = button->id;
    if (mask & 0x4) {
        // Reports the font the button is shown with, so a default-font button answers with the tip
        // font in the version 4 look.
        ui_font *font = button->font;
        if (ctl::version_4() && (button->flags & IT_DEFAULT_FONT) && bar->tip)
            font = bar->tip->tip_font;
        record->font = reinterpret_cast<ui_font_request *>(font);
    }
    if (mask & 0x80)
        record->hidden = (button->flags & IT_HIDDEN) ? 1 : 0;
    if (mask & 0x100)
        record->enabled = (button->flags & IT_ENABLED) ? 1 : 0;
    if (mask & 0x200)
        record->state = (button->flags & IT_CHECKED) ? 1 : 0;
    if (mask & 0x400)
        record->startgroup = (button->flags & IT_GROUP) ? 1 : 0;
    // The remaining fields mean nothing for a toolbar button and get fixed empty values, so a
    // caller asking for the full mask reads no leftovers.
    if (mask & 0x20)
        record->mnemonic = 0;
    if (mask & 0x40)
        record->accelerator = ui_key{0, 0, 0, 351};
    if (mask & 0x800)
        record->tearoff = 0;
    if (mask & 0x1000)
        record->submenu = ui_menu_description{0, nullptr};
    if (mask & 0x2000)
        record->oleclientgroup = 0;
    return 0;
}

// The first match wins if an id occurs twice, and hidden buttons are found too.
item *find_button(toolbar *bar, uint16_t id)
{
    for (int32_t i = 0; i < bar->count; ++i)
        if (bar->items[i].id == id)
            return &bar->items[i];
    return nullptr;
}

// ---- Notifications ---------------------------------------------------------------------

bool application_level(const toolbar *bar)
{
    // A bar without a window counts as application level, as does one in a window of kind 1.
    // Window-level events need a window to go to.
    const ui_window *window = bar->view->window;
    return !window || window->kind == 1;
}

// The notification's code at application level, and at window level.
void notify(ut_context *context, toolbar *bar, bool application, uint32_t code, uint32_t window_code,
            const item *button)
{
    ui_event event{};
    event.word[0] = application ? code : window_code;
    // With no button, words 2 and 3 stay zero.
    if (button) {
        event.word[2] = button->id;
        event.word[3] = (button->flags & IT_CHECKED) ? 1 : 0;
    }
    if (application) {
        uiedws(context, &event);
    } else {
        event.word[1] = reinterpret_cast<uintptr_t>(bar->view->window);
        uiedwn(context, bar->view->window, &event);
    }
}

// ---- Pointer -----------------------------------------------------------------------------

entry *hit(toolbar *bar, int x, int y)
{
    // Marks every button as not under the pointer before looking. Callers clear the mark on the
    // entry they get back, so they must do it after this call.
    for (int32_t i = 0; i < bar->count; ++i)
        bar->items[i].flags |= IT_NOT_UNDER;
    if (!bar->placed)
        return nullptr;
    for (int32_t i = 0; i < bar->placed->count; ++i) {
        entry &e = bar->placed->entries[i];
        ui_rect r = button_rect(&e);
        // uirtwh returns 0 for a point inside. A separator ends the search and counts as no
        // button.
        if (uirtwh(&r, x, y) == 0)
            return e.button->type == TYPE_SEPARATOR ? nullptr : &e;
    }
    return nullptr;
}

int press(ut_context *context, toolbar *bar, const ui_event *event)
{
    ui_application *app = gui::application(context);
    app->toolbar_window = bar->view->window ? bar->view->window->system : nullptr;
    hide_tip(context, bar);
    // Ends the quick mode in which motion shows tips at once; after a press the next tip waits for
    // its delay again.
    bar->tip->tip_mode = 0;
    if (ensure_layout(context, bar) != 0)
        return 0;
    entry *e = hit(bar, int16_t(event->word[2]), int16_t(event->word[3]));
    // A disabled button is armed as well, so that its release is taken by the bar and clears the
    // help shown below. Release and motion check the enabled flag themselves.
    bar->armed = e;
    if (!e)
        return 0;
    item *button = e->button;
    if (button->flags & IT_ENABLED) {
        button->flags &= ~IT_NOT_UNDER;
        draw_now(context, bar, e, true);
        bar->pressed_look = 1;
    } else if (app->toolbar_disable_style == 1) {
        uiwsbl(context);
    }
    show_help(context, bar, button);
    // Remembered so that grab_released can clear the help text if the button's release never
    // arrives.
    bar->tip->help_shown = 1;
    return 1;
}

void motion(ut_context *context, toolbar *bar, const ui_event *event)
{
    ui_application *app = gui::application(context);
    if (!(app->state & APPLICATION_ACTIVE))
        return;
    int x = int16_t(event->word[2]), y = int16_t(event->word[3]);
    if (entry *armed = bar->armed) {
        item *button = armed->button;
        // A checked button stays sunken wherever the pointer goes, and a disabled one doesn't
        // sink, so neither follows the pointer.
        if (!(button->flags & IT_ENABLED) || (button->flags & IT_CHECKED))
            return;
        ui_rect r = button_rect(armed);
        bool inside = uirtwh(&r, x, y) == 0;
        // Drawn only when the pointer crosses the button's edge, not on each motion event.
        if (inside != bool(bar->pressed_look)) {
            draw_now(context, bar, armed, inside);
            bar->pressed_look = inside ? 1 : 0;
        }
        // No tips are shown or timed while a button is held down.
        return;
    }
    if (ensure_layout(context, bar) != 0)
        return;
    entry *e = hit(bar, x, y);
    tips *tip = bar->tip;
    // The tips are shared by all the toolbars of the application, so the one showing may belong to
    // another bar and is hidden through that bar's own data.
    if (tip->current != e || tip->toolbar != bar->view) {
        if (tip->toolbar)
            hide_tip(context, data_of(tip->toolbar));
    } else {
        e->button->flags &= ~IT_NOT_UNDER;
        return;   // resting on the same button
    }
    if (!e)
        return;
    tip->toolbar = bar->view;
    tip->current = e;
    e->button->flags &= ~IT_NOT_UNDER;
    // In quick mode the tip appears at once; otherwise a timer is started with the tips' delay.
    if (tip->tip_mode)
        show_tip(context, nullptr, tip);
    else
        uitmsc(context, tip->delay, kDelay);
}

// A radio button checked: the others of its group unchecked and redrawn.
void check_radio(ut_context *context, toolbar *bar, item *chosen)
{
    // The index comes from the address, so chosen must be an item of this bar's table.
    int32_t at = int32_t(chosen - bar->items);
    int32_t first = at;
    // A group runs from a button marked as its start, or from the first of a run of radio buttons,
    // up to the next mark or other type. With four radio buttons marked at 0 and 2, choosing 1
    // gives first = 0 and last = 1, and buttons 2 and 3 keep their state.
    while (!(bar->items[first].flags & IT_GROUP) && first > 0 && bar->items[first - 1].type == TYPE_RADIO)
        --first;
    int32_t last = at;
    while (last + 1 < bar->count && bar->items[last + 1].type == TYPE_RADIO &&
           !(bar->items[last + 1].flags & IT_GROUP))
        ++last;
    for (int32_t i = first; i <= last; ++i) {
        item &other = bar->items[i];
        if (&other == chosen || !(other.flags & IT_CHECKED))
            continue;
        other.flags &= ~IT_CHECKED;
        // A hidden member has no entry; its flag changes and nothing is repainted.
        if (entry *e = entry_of(bar, &other))
            repaint(context, bar, e);
    }
    // The chosen button is not repainted here, as release draws it when the click is finished.
    chosen->flags |= IT_CHECKED;
}

bool in_application_menu(ut_context *context, uint16_t id)
{
    // An empty mask asks for no fields; only the status matters, which tells whether the id
    // exists.
    ui_menu_item_record none{};
    return uiwsgi(context, id, &none) == 0;
}

bool in_window_menu(ut_context *context, ui_window *window, uint16_t id)
{
    ui_menu_item_record none{};
    return window && uiwngi(context, window, id, &none) == 0;
}

int release(ut_context *context, toolbar *bar, const ui_event *event)
{
    entry *e = bar->armed;
    // Disarmed before the command runs: the command may replace the entries or bring further
    // events, and neither should meet a pressed button.
    bar->armed = nullptr;
    if (!e)
        return 0;
    bar->pressed_look = 0;
    item *button = e->button;
    ui_rect r = button_rect(e);
    bool inside = uirtwh(&r, int16_t(event->word[2]), int16_t(event->word[3])) == 0;
    if ((button->flags & IT_ENABLED) && inside) {
        // The state changes before the command runs, so a handler, and the notification's word 3,
        // see the new state.
        if (button->type == TYPE_CHECK) {
            button->flags ^= IT_CHECKED;
        } else if (button->type == TYPE_RADIO) {
            // Clicking the radio button that is already on runs no command. It is drawn sunken
            // already, so only the help text has to go.
            if (button->flags & IT_CHECKED) {
                bar->tip->help_shown = 0;
                clear_help(context, bar);
                return 1;
            }
            check_radio(context, bar, button);
        }
        // The level is worked out on the first click and kept in the flags; show_help uses it from
        // then on.
        if (!(button->flags & IT_LEVEL_KNOWN)) {
            button->flags |= IT_LEVEL_KNOWN;
            if (application_level(bar) || in_application_menu(context, button->id))
                button->flags |= IT_APPLICATION;
        }
        bool application = button->flags & IT_APPLICATION;
        // The id and the icon name are copied because the item may be gone once the command has
        // run.
        uint16_t id = button->id;
        std::string icon = text_of(context, button->icon);
        // A command of the bar's window's own menu runs as that menu's item (greyed there, it
        // beeps), then one of the application's menu; any other is the toolbar command.
        ui_window *owner = bar->view->window;
        int status = in_window_menu(context, owner, id) ? uiwnmno(context, owner, id)
                     : application                      ? uiwsmno(context, id)
                                                        : 17;
        if (status == 17)
            notify(context, bar, application, UIEV_TOOLBAR_COMMAND, UIEV_WIN_TOOLBAR_COMMAND, button);
        else if (status == 18)
            uiwsbl(context);
        // The command may have replaced the buttons: the button is found again.
        button = nullptr;
        // The icon is compared along with the id, so that of two buttons sharing an id the right
        // one is found. If the command changed the icon, the id alone decides.
        for (int32_t i = 0; i < bar->count && !button; ++i)
            if (bar->items[i].id == id && text_of(context, bar->items[i].icon) == icon)
                button = &bar->items[i];
        if (!button)
            button = find_button(bar, id);
        e = button ? entry_of(bar, button) : nullptr;
    }
    // Sinks or raises the button according to its state. If the pointer was let go outside or the
    // button is disabled, no command ran and e is still the entry that was armed.
    if (e)
        draw_now(context, bar, e, e->button->flags & IT_CHECKED);
    bar->tip->help_shown = 0;
    clear_help(context, bar);
    return 1;
}

int grab_released(ut_context *context, toolbar *bar)
{
    entry *e = bar->armed;
    // After an ordinary release the bar is no longer armed, so the end of the grab does nothing
    // and is passed on.
    if (!e)
        return 0;
    if ((bar->view->flags & VW_SHOWN) && bar->pressed_look)
        draw_now(context, bar, e, false);
    if (bar->tip->help_shown) {
        bar->tip->help_shown = 0;
        clear_help(context, bar);
    }
    bar->armed = nullptr;
    bar->pressed_look = 0;
    bar->tip->tip_mode = 0;
    return 1;
}

void size_query(ut_context *context, toolbar *bar, ui_size_request *query)
{
    if (!query)
        return;
    int w = query->width, h = query->height;
    // A size given in both directions is answered unchanged. If either is 0, both are worked out
    // from the layout, and the size given for the other one is replaced.
    if (w == 0 || h == 0) {
        if (ensure_layout(context, bar) == 0) {
            const layout *placed = bar->placed;
            if (placed->horizontal) {
                int tallest = 0;
                for (int32_t i = 0; i < placed->count; ++i)
                    tallest = std::max(tallest, placed->entries[i].bottom - placed->entries[i].top);
                // The margin of 3 at the start is repeated at the end. Three buttons of 20 without
                // labels stand at 3, 24 and 45; the last frame ends at 66, so the width is 69, and
                // the height is 22 + 6 = 28. With no buttons the width stays as asked.
                w = placed->count ? placed->entries[placed->count - 1].right + 3 : w;
                h = tallest + 6;
            } else {
                int widest = 0;
                for (int32_t i = 0; i < placed->count; ++i)
                    widest = std::max(widest, placed->entries[i].right - placed->entries[i].left);
                w = widest + 6;
                h = placed->count ? placed->entries[placed->count - 1].bottom + 3 : h;
            }
        }
    }
    query->answer[0] = query->answer[2] = int16_t(w);
    query->answer[1] = query->answer[3] = int16_t(h);
}

void resized(ut_context *context, toolbar *bar, const ui_event *event)
{
    const layout *placed = bar->placed;
    if (!(bar->view->flags & VW_SHOWN) || !placed)
        return;
    // Word 2 packs the new width in its low half and the height in its high half.
    int width = int16_t(event->word[2] & 0xFFFF), height = int16_t(event->word[2] >> 16);
    // A change along the bar alone leaves the buttons where they are. Otherwise the view is
    // repainted, and expose places the entries for the new size.
    if ((placed->horizontal && height == placed->height) || (!placed->horizontal && width == placed->width))
        return;
    uivwad(context, bar->view, nullptr);
}

void destroy(ut_context *context, ui_view *view, toolbar *bar)
{
    if (bar) {
        hide_tip(context, bar);
        free_items(context, bar->items, bar->count);
        free_layout(context, bar);
        // The tips pointer is saved because the bar that holds it is released before tip_release
        // is called.
        tips *tip = bar->tip;
        // Detached before the bar is freed, so that data_of finds nothing for events arriving
        // while the view goes away.
        view->instance = nullptr;
        gui::release(context, bar);
        tip_release(context, tip);
    }
    gui::uivwzFree(context, view, 1);
}

int event_entry(ut_context *context, ui_view *view, void *, ui_event *event)
{
    toolbar *bar = data_of(view);
    uint32_t code = uint32_t(event->word[0]);
    // Handled ahead of the switch: the instance hears of the event while the bar still exists, and
    // afterwards the view is gone, so the usual passing on at the end is left out.
    if (code == UIEV_DESTROY) {
        int result = uiezCallVWInstance(context, event, view);
        destroy(context, view, bar);
        return result;
    }
    // Without toolbar data, as while the view is being made or taken down, the event gets the
    // common handling.
    if (!bar)
        return ctl::family_event(context, view, event);
    int consumed = 1;
    switch (code) {
    case 0x1004:
        poll_tip(context, event, bar->tip);
        break;
    case UIEV_HIDDEN:
        hide_tip(context, bar);
        break;
    case UIEV_FOCUS_OUT:
        // the pointer left the toolbar
        if (gui::application(context)->state & APPLICATION_ACTIVE) {
            tips *tip = bar->tip;
            hide_tip(context, bar);
            int x = 0, y = 0;
            win_get_cursor_pos(&x, &y);
            ui_view *under = ctl::view_of(win_window_from_point(x, y));
            // Moving straight on to another toolbar keeps the quick mode, so the next tip there
            // appears without the delay; going anywhere else ends it.
            if (!under || under->view_class != uitbvc(context))
                tip->tip_mode = 0;
        }
        break;
    case UIEV_RESIZE:
        resized(context, bar, event);
        break;
    case UIEV_SIZE_QUERY:
        size_query(context, bar, reinterpret_cast<ui_size_request *>(event->word[2]));
        break;
    case UIEV_BUTTON_DOWN:
        consumed = press(context, bar, event);
        break;
    case UIEV_BUTTON_UP:
        consumed = release(context, bar, event);
        break;
    case UIEV_MOTION:
        motion(context, bar, event);
        break;
    case UIEV_EXPOSE:
        expose(context, bar, event);
        break;
    case UIEV_CAPTURE_END:
        consumed = grab_released(context, bar);
        break;
    default:
        consumed = 0;
        break;
    }
    // These codes are passed on as not consumed even if the switch handled them. For the others
    // the last argument says whether the toolbar used the event.
    bool handed_on = code == 0x1001 || code == 0x1008 || code == 0x1009 || code == 0x1013 || code == 0x1014 ||
                     code == 0x1020 || (code >= 0x1029 && code <= 0x102C) || (code & 0x8000);
    if (handed_on || !consumed)
        return uivrcep(context, view, event, 0);
    return uivrcep(context, view, event, 1);
}

int set_entry(ut_context *context, ui_view *view, void *, void *attrs)
{
    auto *given = static_cast<const ui_view_attrs *>(attrs);
    if (!view || !given)
        return 17;
    // The caller's attributes are const, so the mask is trimmed on a copy.
    ui_view_attrs copy = *given;
    copy.mask &= kViewMask;
    if (copy.mask & UIVA_MASK2)
        copy.mask2 &= kViewMask2;
    // Kept from before uivrs, which may change it; comparing afterwards shows whether the bar has
    // to be mirrored.
    int32_t reading_order = view->reading_order;
    if (int status = uivrs(context, view, &copy); status != 0)
        return status;
    toolbar *bar = data_of(view);
    // Either change moves the buttons, so the entries are placed again. Colours and the enabled
    // state only need the repaint below.
    bool again = reading_order != view->reading_order || (copy.mask & UIVA_SIZE);
    if (bar && bar->placed && again)
        lay_out(context, bar);
    if (again || (copy.mask & (UIVA_ENABLED | UIVA_FOREGROUND | UIVA_BACKGROUND | UIVA_PATTERN)))
        uivwad(context, view, nullptr);
    return 0;
}

// Trims the masks in place and returns the first one. The second mask is touched only if the first
// says, by its top bit, that it is in use.
uint32_t mask_entry(ut_context *, void *attrs)
{
    auto *view_attrs = static_cast<ui_view_attrs *>(attrs);
    view_attrs->mask &= kViewMask;
    if (view_attrs->mask & 0x80000000u)
        view_attrs->mask2 &= kViewMask2;
    return view_attrs->mask;
}

int release_entry(ut_context *context, ui_view_class *)
{
    tip_shutdown(context);
    return 0;
}

// Declared ahead because g_class holds its address.
ui_view *create_entry(ut_context *context, ui_view_class *view_class, ui_view *parent, void *view_attrs,
                      void *family_attrs, int role);

// The one class record for all toolbars. Its address is their identity: own compares a view's
// class with it.
ui_view_class g_class = {
    {const_cast<char *>("toolbar"), 7, 0x1F}, release_entry, create_entry, set_entry, ctl::get_entry, mask_entry,
    event_entry, 0, -9, 0, 0xD1, nullptr, nullptr,
};

ui_view *create_entry(ut_context *context, ui_view_class *view_class, ui_view *parent, void *view_attrs,
                      void *family_attrs, int role)
{
    ui_application *app = gui::application(context);
    if (!app->toolbar_tips && !uitbvc(context))
        return nullptr;
    tips *tip = app->toolbar_tips;
    auto *bar = ctl::new_data<toolbar>(context);
    if (!bar)
        return nullptr;
    // The defaults match icon size 1, so attributes asking for that size find the letter unchanged
    // and leave separator and bevel alone.
    bar->label_mode = 1;
    bar->separator = 8;
    bar->bevel = 1;
    bar->letter = 'M';
    bar->tip = tip;
    // Set up before the view, since the toolbar font is read from the tips just below.
    if (tip_setup(context, tip) != 0) {
        gui::release(context, bar);
        return nullptr;
    }
    ui_view_attrs given = view_attrs ? *static_cast<const ui_view_attrs *>(view_attrs) : ui_view_attrs{};
    if (!(given.mask & UIVA_FONT)) {
        given.mask |= UIVA_FONT;
        given.font = tip->toolbar_font;
    }
    // A bar's role (a toolbar of the root window is its role-9 bar) may come with the view
    // attributes the toolbar is made with.
    if (given.mask & UIVA_ROLE)
        role = given.role;
    ui_view_attrs copy;
    ui_view *view = ctl::new_view(context, view_class, parent, &given, role, mask_entry, &copy);
    if (!view || !gui::create_core_window(context, view)) {
        if (view)
            gui::uivwzFree(context, view, 1);
        gui::release(context, bar);
        return nullptr;
    }
    // Linked both ways before any attributes are applied: new items take their font from
    // bar->view.
    view->instance = bar;
    bar->view = view;
    auto *attrs = static_cast<const ui_toolbar_attrs *>(family_attrs);
    // View attributes first, then the buttons, and the size last, so that an unset size can be
    // worked out from the buttons.
    if (uivrs(context, view, &copy) != 0 || (attrs && set_toolbar(context, bar, attrs, true) != 0) ||
        ctl::size_if_unset(context, view, &copy, 0x8, true) != 0) {
        // Detached first, so that freeing the view finds no bar whose data is already gone.
        view->instance = nullptr;
        free_items(context, bar->items, bar->count);
        free_layout(context, bar);
        gui::release(context, bar);
        gui::uivwzFree(context, view, 1);
        return nullptr;
    }
    // Counted only once nothing can fail any more, so the failure paths above have no count to
    // give back.
    ++tip->uses;
    return view;
}

// The toolbar data of a view of this class; null for any other view.
toolbar *own(ui_view *view)
{
    // The guard for the public calls: it keeps a view of another class from having its data read
    // as a toolbar. Null leads them to return 17.
    return view && view->view_class == &g_class ? data_of(view) : nullptr;
}

}  // namespace

namespace tb {

void measure_labels(ut_context *context, toolbar *bar)
{
    layout *placed = bar->placed;
    if (bar->label_mode != 2 || !placed || placed->measured)
        return;
    for (int32_t i = 0; i < placed->count; ++i) {
        entry &e = placed->entries[i];
        item *button = e.button;
        // The font is stored in the item itself, so the tip font replaces the one fresh_item took
        // from the view.
        if ((button->flags & IT_DEFAULT_FONT) && ctl::version_4() && bar->tip->tip_font)
            button->font = bar->tip->tip_font;
        // An empty label is measured as one space and so keeps a line's height. In a row the
        // height is part of the centring, and buttons with and without text in the same font stay
        // level.
        bool empty = !button->label.text || button->label.length == 0;
        ui_extent box{};
        uitxme(context, empty ? " " : button->label.text, empty ? 1 : button->label.length, button->font, 0, 1, -1,
               &box);
        e.box_x = box.x;
        e.box_y = box.y;
        e.box_width = box.width;
        e.box_height = box.height;
    }
    placed->measured = 1;
}

void show_help(ut_context *context, toolbar *bar, const item *button)
{
    // Before the first click the flags don't tell the button's level, so the bar's own level is
    // used.
    bool application = (button->flags & IT_LEVEL_KNOWN) ? bool(button->flags & IT_APPLICATION)
                                                         : application_level(bar);
    ui_event event{};
    event.word[0] = application ? UIEV_STATUS_HELP : UIEV_WIN_STATUS_HELP;
    event.word[2] = button->id;
    event.word[3] = (button->flags & IT_CHECKED) ? 1 : 0;
    // Points at the item's own string, not a copy, so it is good only while the item exists.
    event.word[5] = reinterpret_cast<uintptr_t>(&button->help);
    event.word[6] = 1;
    if (application) {
        uiedws(context, &event);
    } else {
        event.word[1] = reinterpret_cast<uintptr_t>(bar->view->window);
        uiedwn(context, bar->view->window, &event);
    }
}

void clear_help(ut_context *context, toolbar *bar)
{
    notify(context, bar, application_level(bar), UIEV_STATUS_HELP_CLEAR, UIEV_WIN_STATUS_HELP_CLEAR, nullptr);
}

}  // namespace tb

extern "C" {

ui_view_class *uitbvc(ut_context *context)
{
    ui_application *app = gui::application(context);
    // The tips double as the mark that the class is registered, so both happen once per
    // application. Without an application the class is returned unregistered.
    if (app && !app->toolbar_tips) {
        auto *tip = ctl::new_data<tips>(context);
        if (!tip)
            return nullptr;
        app->toolbar_tips = tip;
        uivcrg(context, &g_class);
    }
    return &g_class;
}

ui_view *uitbc(ut_context *context, ui_view *parent, const ui_view_attrs *view_attrs, const ui_toolbar_attrs *attrs)
{
    // Asking for the class first also makes the shared tips that create_entry needs.
    ui_view_class *view_class = uitbvc(context);
    if (!view_class)
        return nullptr;
    return uivwc(context, view_class, parent, view_attrs, const_cast<ui_toolbar_attrs *>(attrs));
}

int uitbs(ut_context *context, ui_view *view, const ui_toolbar_attrs *attrs)
{
    toolbar *bar = own(view);
    if (!bar || !attrs)
        return 17;
    // With creating false, an existing layout is brought up to date and repainted at once.
    return set_toolbar(context, bar, attrs, false);
}

int uitbg(ut_context *context, ui_view *view, ui_toolbar_attrs *attrs)
{
    toolbar *bar = own(view);
    if (!bar || !attrs)
        return 17;
    // Unknown bits are refused before anything is written to the caller's structure.
    if (attrs->mask & ~0xFu)
        return 6;
    if (attrs->mask & 0x1) {
        // One block holds the pointers with the records behind them, so uitbf frees the lot with a
        // single call. An empty bar still asks for one byte, which lets null mean out of memory.
        size_t block = sizeof(ui_menu_item_record *) * size_t(bar->count) +
                       sizeof(ui_menu_item_record) * size_t(bar->count);
        auto *pointers = static_cast<ui_menu_item_record **>(uiapcal(context, block ? block : 1));
        if (!pointers)
            return 12;
        auto *records = reinterpret_cast<ui_menu_item_record *>(pointers + bar->count);
        for (int32_t i = 0; i < bar->count; ++i) {
            records[i] = ui_menu_item_record{};
            // The full mask is left in each record, and by it uitbif later knows that all three
            // strings are to be freed.
            records[i].mask = 0x7FFF;
            pointers[i] = &records[i];
            if (int status = fill_record(context, bar, &bar->items[i], &records[i]); status != 0) {
                // The failing record is included: it was zeroed first, so strings it did not
                // receive are still empty.
                for (int32_t j = 0; j <= i; ++j)
                    uitbif(context, &records[j]);
                uiapcfr(context, pointers);
                return status;
            }
        }
        attrs->menu = ui_menu_description{bar->count, pointers};
    }
    if (attrs->mask & 0x2)
        attrs->iconsize = bar->letter == 'L' ? 2 : 1;
    if (attrs->mask & 0x4)
        attrs->showlabels = bar->label_mode;
    if (attrs->mask & 0x8)
        attrs->bevelwd = bar->bevel;
    return 0;
}

void uitbu(ut_context *, ui_toolbar_attrs *attrs)
{
    if (attrs)
        attrs->mask &= 0xF;
}

void uitbf(ut_context *context, ui_toolbar_attrs *attrs)
{
    if (!attrs || !(attrs->mask & 0x1) || !attrs->menu.items)
        return;
    // The strings go first, because a block from uitbg holds the records as well as the pointers
    // to them.
    for (int32_t i = 0; i < (attrs->menu.nitems & 0xFFFF); ++i)
        uitbif(context, attrs->menu.items[i]);
    uiapcfr(context, attrs->menu.items);
    // Cleared so that a second call finds no items and does nothing.
    attrs->menu = ui_menu_description{0, nullptr};
}

int uitbsi(ut_context *context, ui_view *view, uint16_t id, const ui_menu_item_record *record)
{
    toolbar *bar = own(view);
    if (!bar || !record)
        return 17;
    item *button = find_button(bar, id);
    if (!button)
        return 17;
    ui_string old_icon{};
    // A copy of the old name, since apply_record replaces it and the old icon's size is needed
    // below to judge the change.
    if (int status = uizutStringImport(context, &old_icon, &button->icon); status != 0)
        return status;
    int level = 0;
    bool new_icon = false;
    int status = apply_record(context, bar, button, record, false, &level, &new_icon);
    entry *e = entry_of(bar, button);
    if (status == 0 && (level != 0 || new_icon)) {
        // A button without an entry has nothing on screen to update. Only level 5 matters, as it
        // may bring the button into view.
        if (!e) {
            if (level != 5)
                level = 0;
        } else if (new_icon) {
            int16_t old_w = 0, old_h = 0, new_w = 0, new_h = 0;
            // An icon of another size, or one that can't be found, calls for a rebuild, which also
            // hides a button whose icon is missing. With equal sizes, redrawing the face will do.
            if (uiicgs(context, nullptr, &old_icon, &old_w, &old_h) != 0 ||
                uiicgs(context, nullptr, &button->icon, &new_w, &new_h) != 0 || old_w != new_w || old_h != new_h)
                level = 4;
            else
                level = std::max(level, 1);
        }
        if (level == 2) {
            repaint(context, bar, e);
        } else if (level == 1) {
            // A checked button's icon is shifted by one, so its area reaches over the far bevel.
            // With a size of 20 and a bevel of 1, it is 18 wide unchecked and 19 checked.
            int16_t shrink = int16_t((button->flags & IT_CHECKED) ? bar->bevel : 2 * bar->bevel);
            ui_rect inside{int16_t(e->x + bar->bevel), int16_t(e->y + bar->bevel), int16_t(e->width - shrink),
                           int16_t(e->height - shrink)};
            uivwad(context, view, &inside);
        } else if (level == 3 && bar->placed) {
            remeasure(context, bar);
            uivwad(context, view, nullptr);
        } else if ((level == 4 || level == 5) && bar->placed) {
            rebuild_entries(context, bar);
            uivwad(context, view, nullptr);
        }
    }
    // Reached whether or not the record was applied, so the copy is released either way.
    uizutStringFreeInternal(context, &old_icon);
    return status;
}

int uitbgi(ut_context *context, ui_view *view, uint16_t id, ui_menu_item_record *record)
{
    toolbar *bar = own(view);
    if (!bar || !record)
        return 17;
    item *button = find_button(bar, id);
    if (!button)
        return 17;
    // The caller sets the mask beforehand and releases the copied strings with uitbif.
    return fill_record(context, bar, button, record);
}

void uitbif(ut_context *context, ui_menu_item_record *record)
{
    if (!record)
        return;
    // Goes by the mask alone, so it must still be the one the record was filled with; the record
    // itself is not freed.
    if (record->mask & 0x8)
        uizutStringFreeClient(context, &record->label);
    if (record->mask & 0x10)
        uizutStringFreeClient(context, &record->icon);
    if (record->mask & 0x4000)
        uizutStringFreeClient(context, &record->help);
}

void uitbmniu(ut_context *, ui_menu_item_record *record)
{
    if (record)
        record->mask &= kButtonMask;
}

}  // extern "C"

bool uitbzAddArtIcon(uint32_t module, const char *name, const char *const *rows)
{
    win_icon *icon = win_icon_from_art(rows, 16, 16, 1);
    if (!icon)
        return false;
    bool added = true;
    // Added under the bare name and with the size letter M, because buttons look their icons up
    // with the letter attached. Once one fails, the rest are not tried.
    for (const std::string &n : {std::string(name), std::string(name) + "M"})
        added = added && win_add_icon_resource(module, n.c_str(), icon);
    // Destroyed after both names have been tried, whatever the outcome.
    win_icon_destroy(icon);
    return added;
}
