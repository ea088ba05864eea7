// Window attributes: what a program sets and reads of a toolkit window through the window
// attribute record, the part views and colour map it asks for, and the room the standard
// scroll bars and bars take. A set call on a hidden window only stores; a shown one is moved,
// sized, retitled and maximised or minimised on the screen.
//
// Entry points: uiwns, uiwng, uiwnf, uiwnu, uiwnsu, uiwngc, uiwngv, uiwngh, uiwngvt,
// uiwnght, uiwngst, uiwngp, uiwnfc, uiwnid, uiwngcn, uiwnqv, uiwnqh, uiwnqcg.
#include "gui_internal.h"

#include <cstring>
#include <string>

#include "win_menu.h"

namespace {

// Bits a set call refuses (only creation takes them), after the filtering below.
constexpr uint32_t kCreationOnly1 = 0x4F90FDCDu;
// Covers 0x4 to 0x80, which are the kinds and the views of the two toolbars and the status bar,
// plus bit 0x1000. One refused bit in either mask fails the whole set call.
constexpr uint32_t kCreationOnly2 = 0x10FCu;
// What each kind does not take, dropped silently (index by kind).
constexpr uint32_t kKindDrops[] = {0, 0x0E400004, 0, 0x0DC00000, 0x0DC10400, 0x0DC30400, 0x0DC3FE04, 0x0DC00000};

// Accepted and ignored bits go first; mask 2 counts only when mask 1 says it is there.
void uiwnzStripIgnored(uint32_t *mask, uint32_t *mask2)
{
    *mask &= ~uint32_t(UIWA_IGNORED | UIWA_INCREMENT);
    *mask2 = (*mask & UIWA_MASK2) ? *mask2 & ~uint32_t(UIWA2_IGNORED_1 | UIWA2_IGNORED_2 | UIWA2_FURTHER) : 0;
}

// Kind 3, for example, loses 0x0DC00000: the kinds and views of both scroll bars (0x0D800000) and
// the menu description (0x400000). Kind 2 has a zero entry and loses nothing.
void filter_by_kind(uint32_t kind, uint32_t *mask)
{
    // The range check guards the table index. The kind is unsigned, so a negative one converted by
    // the caller becomes a large number and passes through unfiltered.
    if (kind >= 1 && kind <= 7)
        *mask &= ~kKindDrops[kind];
}

}  // namespace

// Only with right-to-left support: the system window reads and aligns to the right, and so
// does the menu bar of the window that carries it.
void gui::set_reading_order(ut_context *context, ui_window *window, uint32_t order)
{
    // Without the flag nothing is stored either, so a later get goes on answering whatever order
    // the top view already had.
    ui_application *app = gui::application(context);
    if (!app || !(app->rtl_flags & 0x1))
        return;
    // Only 2 means right to left; any other value takes the marks off again.
    bool rtl = order == 2;
    // The order is kept on the top view and not on the window, and both uiwng and uiwnqcg read it
    // back from there. A window that has no top view keeps no record of it.
    if (window->top)
        window->top->reading_order = int32_t(order);
    const uint32_t marks = WIN_EXSTYLE_RTLREADING | WIN_EXSTYLE_RIGHT;
    // Both marks are cleared first and then put back if wanted, so repeated calls and switches in
    // either direction end in the same style, and the other style bits survive.
    uint32_t style = win_get_ex_style(window->system) & ~marks;
    win_set_ex_style(window->system, rtl ? style | marks : style);
    // In single-document mode each window carries its own menu bar; otherwise the bar belongs to
    // the root, even when another window's order is being set.
    ui_window *carrier = (app->state & gui::AP_SINGLE_DOCUMENT) ? window : app->root;
    win_menu *bar = carrier ? win_get_menu(carrier->system) : nullptr;
    // A changed menu bar is not repainted by itself, so it is drawn again, but only when the item
    // update reports success.
    if (bar && uimnzSetItemType(bar, rtl))
        win_draw_menu_bar(carrier->system);
}

namespace {

// The flag may be several bits at once, which are then set or cleared together, as the maximised
// pair is in uiwnzApplyAttrs.
void set_flag(ui_window *window, uint32_t flag, bool on)
{
    window->flags = on ? window->flags | flag : window->flags & ~flag;
}

// The bars of a null window are the root's in single-document mode and none otherwise.
ui_view *bar_of(ut_context *context, ui_window *window, int32_t role)
{
    // A window that is given is searched itself in either mode; the mode matters only for null.
    if (!window) {
        ui_application *app = gui::application(context);
        if (!app || !(app->state & gui::AP_SINGLE_DOCUMENT))
            return nullptr;
        // The root may still be null here; window_part answers null for that.
        window = app->root;
    }
    return gui::window_part(window, role);
}

// Every string of a get, exported into the caller's record; all or none.
int export_strings(ut_context *context, const ui_window *window, uint32_t mask, ui_window_attrs *out)
{
    // The icon bit appears twice because it stands for two strings, a title and a name, which are
    // exported and rolled back separately.
    struct {
        uint32_t bit;
        ui_string *to;
        const ui_string *from;
    } strings[] = {
        {0x40000000u, &out->name, &window->name},
        {0x10000, &out->icon_title, &window->icon_title},
        {0x10000, &out->icon_name, &window->icon_name},
        {0x80000, &out->cursor_name, &window->cursor_name},
    };
    // Five places are enough: the title and the four rows of the table. Only successful exports
    // are noted, so the rollback never frees a string that was not made by this call.
    ui_string *done[5] = {};
    int count = 0;
    int status = 0;
    if (mask & UIWA_TITLE) {
        // The title has no stored copy in the window record; the system window holds it. A missing
        // text is exported as an empty title.
        const char *text = win_get_text(window->system);
        status = uizutStringExportText(context, &out->title, text ? text : "");
        if (status == 0)
            done[count++] = &out->title;
    }
    // The first failure ends the loop, and a failed title keeps it from starting, so the status
    // that is returned is that of the string that failed.
    for (const auto &s : strings) {
        if (status != 0)
            break;
        if (!(mask & s.bit))
            continue;
        *s.to = ui_string{};
        // A string that was never set is exported as an empty one, so the caller gets a string it
        // can free in the same way as the others.
        status = s.from->text ? uizutStringExport(context, s.to, s.from) : uizutStringExportText(context, s.to, "");
        if (status == 0)
            done[count++] = s.to;
    }
    // The caller's record must not keep half a result: what was exported before the failure is
    // freed here, and the caller has nothing to release.
    if (status != 0)
        for (int i = 0; i < count; ++i)
            uizutStringFreeClient(context, done[i]);
    return status;
}

}  // namespace

namespace gui {

// A window's cursor name takes effect at once: its views set it as the pointer moves over
// them, so the pointer is there. The application's own cursor (busy, help, its set cursor)
// still wins; "default" or a name no module holds is the arrow.
static void show_window_cursor(ut_context *context, ui_window *window)
{
    ui_application *app = application(context);
    if (!app || uizutSetHelpCursor(app, window))
        return;
    win_cursor *cursor = nullptr;
    const char *text = uizutStringText(context, &window->cursor_name);
    // The cursor stays null for an empty name and for "default", which is what selects the arrow
    // below.
    if (text && *text && std::strcmp(text, "default") != 0)
        uizutCachedCursor(context, &window->cursor_name, &cursor);
    win_set_cursor(cursor ? cursor : win_system_cursor(WIN_CURSOR_ARROW));
}

// A set call's move and resize of the system window.
static int uiwnzApplySystemAttrs(ui_window *window, uint32_t mask)
{
    // Only position and size are left to do at this point; the other values were stored or sent to
    // the screen by uiwnzApplyAttrs before it calls this.
    if (!(mask & (UIWA_POSITION | UIWA_SIZE)))
        return 0;
    // A minimised window only notes them: the restore applies them.
    if (window->flags & WN_MINIMISED) {
        // Move and resize are noted separately, so that a call which gave only one of them does
        // not make the restore apply the other.
        if (mask & UIWA_POSITION)
            window->flags |= WN_MOVE_PENDING;
        if (mask & UIWA_SIZE)
            window->flags |= WN_RESIZE_PENDING;
        return 0;
    }
    // A maximised window would keep covering its parent: it is restored, then placed.
    if (window->flags & WN_MAXIMISED) {
        // A hidden window has nothing on the screen to restore, and showing it as restored would
        // make it appear. Clearing the flags below is enough for it.
        if (window->flags & WN_SHOWN)
            win_show_as(window->system, WIN_SW_RESTORE);
        // Both flags go together: if WN_SHOW_MAXIMISED stayed, the next show could undo the
        // placing that follows.
        window->flags &= ~uint32_t(WN_MAXIMISED | WN_SHOW_MAXIMISED);
    }
    place_system_window(window, mask & UIWA_POSITION, mask & UIWA_SIZE);
    return 0;
}

// Works in a fixed order: conflicting requests are refused, strings are copied, values are stored,
// and only then is the system window changed. With creating set, sizes also become the current
// ones, a missing position may be worked out, and the final move is left out. The masks must
// already be filtered, since they are used here as they come.
int uiwnzApplyAttrs(ut_context *context, ui_window *window, const ui_window_attrs *attrs, uint32_t mask,
                       uint32_t mask2, bool creating)
{
    // Asking for maximised with a value of 0 is no conflict, so a call may take a window out of
    // the maximised state and place it at the same time.
    bool maximise = (mask2 & UIWA2_MAXIMISED) && attrs->maximised;
    if (maximise && (mask & (UIWA_POSITION | UIWA_SIZE)))
        return 7;
    // At creation the size may come from the window or from its content view, but not from both.
    if (creating && (mask & UIWA_SIZE) && (mask & UIWA_CONTENT) && attrs->content.attrs &&
        (attrs->content.attrs->mask & (UIVA_INNER_SIZE | UIVA_SIZE)))
        return 7;
    // The strings are copied before anything is stored, so that a failed copy stores nothing.
    ui_string cursor{}, icon_title{}, icon_name{}, name{};
    // Each import runs only while the status is still 0, so the first failure skips the rest and
    // its status is the one returned.
    int status = 0;
    if (mask & UIWA_CURSOR)
        status = uizutStringImport(context, &cursor, &attrs->cursor_name);
    if (status == 0 && (mask & UIWA_ICON))
        status = uizutStringImport(context, &icon_title, &attrs->icon_title);
    // The icon name is optional. Without a text the local string stays empty and later replaces
    // the old name as such.
    if (status == 0 && (mask & UIWA_ICON) && attrs->icon_name.text)
        status = uizutStringImport(context, &icon_name, &attrs->icon_name);
    if (status == 0 && (mask & UIWA_NAME))
        status = uizutStringImport(context, &name, &attrs->name);
    if (status != 0) {
        // All four are freed whichever one failed; those that were never filled are still in their
        // zeroed state.
        for (ui_string *s : {&cursor, &icon_title, &icon_name, &name})
            uizutStringFreeInternal(context, s);
        return status;
    }
    ui_application *app = application(context);
    if (mask2 & UIWA2_DIALOG_LOOK)
        set_flag(window, WN_DIALOG_LOOK, attrs->dialog_look != 0);
    if (mask & UIWA_NAME) {
        // The old string is released before the new one takes its place. The local copy then
        // belongs to the window and must not be freed here.
        uizutStringFreeInternal(context, &window->name);
        window->name = name;
    }
    // Pairs each mask bit with its window flag and the record field that gives the value. From
    // uiwns only the bits 0x20000, 0x40000 and 0x200000 can arrive, because the other six are
    // refused there; creation may use them all.
    const struct {
        uint32_t bit, flag;
        uint32_t ui_window_attrs::*field;
    } booleans[] = {
        {0x800, WN_CLOSABLE, &ui_window_attrs::closable},       {0x4000, WN_MAXIMISABLE, &ui_window_attrs::maximisable},
        {0x2000, WN_MINIMISABLE, &ui_window_attrs::minimisable}, {0x1000, WN_MOVABLE, &ui_window_attrs::movable},
        {0x400, WN_RESIZABLE, &ui_window_attrs::resizable},     {0x8000, WN_TITLE_BAR, &ui_window_attrs::title_bar},
        {0x200000, WN_FLAG_200, &ui_window_attrs::flag_200},    {0x20000, WN_MENU_BAR, &ui_window_attrs::menu_bar},
        {0x40000, WN_FLAG_100, &ui_window_attrs::flag_100},
    };
    for (const auto &b : booleans)
        if (mask & b.bit)
            set_flag(window, b.flag, attrs->*b.field != 0);
    // The pointer is stored as it is given, without a copy, so the colour map has to outlive its
    // use by the window.
    if (mask & UIWA_COLOUR_MAP)
        window->palette = static_cast<ui_palette *>(attrs->colour_map);
    if (mask & UIWA_BACKGROUND)
        window->background = int32_t(attrs->background);
    if (mask & UIWA_FOREGROUND)
        window->foreground = int32_t(attrs->foreground);
    if (mask & UIWA_CURSOR) {
        uizutStringFreeInternal(context, &window->cursor_name);
        window->cursor_name = cursor;
        if (!creating)
            show_window_cursor(context, window);
    }
    // The callback and its user data change as a pair, so the new function is not called with the
    // data of the old one.
    if (mask & UIWA_CALLBACK) {
        window->callback = attrs->callback;
        window->user_data = attrs->user_data;
    }
    // Scroll bars take their room off the largest content size.
    if (mask & UIWA_HORIZONTAL_BAR_KIND) {
        window->horizontal_bar_kind = attrs->horizontal_bar_kind;
        // Kinds 2 and 3 reserve room for the bar. The default kind 1 does not, and leaves the
        // limit alone.
        if (attrs->horizontal_bar_kind == 2 || attrs->horizontal_bar_kind == 3) {
            window->horizontal_bar_height = int16_t(win_system_metric(WIN_METRIC_HSCROLL_HEIGHT));
            // With a largest height of 700 and a bar of 17, 683 remains. The subtraction would add
            // up if repeated, which is why it matters that uiwns refuses the bar kinds after
            // creation.
            window->max_height = int16_t(window->max_height - window->horizontal_bar_height);
        }
    }
    if (mask & UIWA_VERTICAL_BAR_KIND) {
        window->vertical_bar_kind = attrs->vertical_bar_kind;
        if (attrs->vertical_bar_kind == 2 || attrs->vertical_bar_kind == 3) {
            window->vertical_bar_width = int16_t(win_system_metric(WIN_METRIC_VSCROLL_WIDTH));
            // Works on the limit that is in the record at this moment, so it has to come before a
            // largest size given in the same call is stored below.
            window->max_width = int16_t(window->max_width - window->vertical_bar_width);
        }
    }
    if (mask2 & UIWA2_HORIZONTAL_TOOLBAR_KIND)
        window->horizontal_toolbar_kind = attrs->horizontal_toolbar_kind;
    if (mask2 & UIWA2_VERTICAL_TOOLBAR_KIND)
        window->vertical_toolbar_kind = attrs->vertical_toolbar_kind;
    if (mask2 & UIWA2_STATUS_BAR_KIND)
        window->status_bar_kind = attrs->status_bar_kind;
    if (mask & UIWA_ICON) {
        // No icon name, or one naming no icon, is the standard application icon.
        uizutStringFreeInternal(context, &window->icon_title);
        uizutStringFreeInternal(context, &window->icon_name);
        // Title and name are replaced together, so a call that gives only a title also drops the
        // former icon name.
        window->icon_title = icon_title;
        window->icon_name = icon_name;
    }
    if (mask & UIWA_MAX_SIZE) {
        // A given largest size overwrites the one reduced for the scroll bars above, and nothing
        // is taken off it afterwards.
        window->max_width = attrs->max_width;
        window->max_height = attrs->max_height;
        window->flags |= WN_MAXIMUM_GIVEN;
    }
    if (mask & UIWA_MIN_SIZE) {
        window->min_width = attrs->min_width;
        window->min_height = attrs->min_height;
    }
    if (mask & UIWA_MODALITY)
        window->modality = int(attrs->modality);
    if (mask & UIWA_SIZE) {
        // The current size follows when the system window is placed (at once, or at the restore
        // of a minimised one); before there is one it is the size to make it with.
        window->requested_width = attrs->width;
        // Only the requested size changes for an existing window, so a get straight after a set on
        // a minimised window still answers the old content size.
        window->requested_height = attrs->height;
        if (creating) {
            window->content_width = attrs->width;
            window->content_height = attrs->height;
        }
    }
    if (mask & UIWA_POSITION) {
        window->x = attrs->x;
        window->y = attrs->y;
    } else if (creating && (mask & UIWA_SIZE) && window->kind != WK_ROOT && window->kind != WK_DOCUMENT) {
        // Centred on the work area with what frame, caption and menu bar add.
        int frame = win_system_metric(WIN_METRIC_FRAME);
        // Relies on the scroll bar sizes, the title bar flag and the menu bar flag having been
        // stored above; moving this block further up would centre the window with stale sizes.
        int outer_width = 2 * frame + window->vertical_bar_width + window->content_width;
        int outer_height = 2 * frame + window->horizontal_bar_height + window->content_height;
        if (window->flags & WN_TITLE_BAR)
            outer_height += win_system_metric(WIN_METRIC_CAPTION);
        if (uiwnzHasMenuBar(app, window))
            outer_height += win_system_metric(WIN_METRIC_MENU);
        int left, top, right, bottom;
        win_work_area(&left, &top, &right, &bottom);
        // With a work area from 100 to 1900 and an outer width of 800, x is 100 + (1900 - 800 -
        // 100) / 2 = 600, which leaves 500 on each side. The start of the area is added back
        // because it need not be 0, for instance beside a docked taskbar.
        window->x = int16_t(left + (right - outer_width - left) / 2);
        window->y = int16_t(top + (bottom - outer_height - top) / 2);
    }
    if ((mask & UIWA_TITLE) && window->system) {
        const char *text = uizutStringText(context, &attrs->title);
        // A negative length means the text ends at its terminator; otherwise exactly that many
        // bytes count. The copy supplies the terminator that a counted text may lack and that the
        // system call below relies on.
        std::string title = attrs->title.length < 0 ? std::string(text) : std::string(text, size_t(attrs->title.length));
        win_set_text(window->system, title.c_str());
    }
    if (mask2 & UIWA2_READING_ORDER)
        gui::set_reading_order(context, window, attrs->reading_order);
    if (mask2 & UIWA2_PRINTER) {
        // The window's font record, once made, offers the fonts of the surface it is laid out for.
        window->printer = attrs->printer;
        // Font records are tied to a surface, so one that already exists must be told of the
        // change; a window without one needs nothing here.
        ui_application *app = gui::application(context);
        if (window->font_selection && app) {
            ui_font_selection_attrs surface{};
            surface.mask = 0x1;
            // Taking the printer away, with a null value, puts the fonts back on the application's
            // current surface.
            surface.surface = attrs->printer ? attrs->printer : app->current_surface;
            // A failure here returns with the values above already stored, and the state change
            // and the move below are not carried out.
            if (int status = uifms(context, window->font_selection, &surface); status != 0)
                return status;
        }
    }
    // Read once before the state is changed, because it decides whether the new state is stored in
    // the flags or requested from the platform.
    bool shown = window->flags & WN_SHOWN;
    if (mask2 & (UIWA2_MAXIMISED | UIWA2_MINIMISED)) {
        // A value counts only if its own bit is set, so an unrequested field of the record may
        // hold anything.
        bool minimise = (mask2 & UIWA2_MINIMISED) && attrs->minimised;
        if (!shown) {
            // Stored for the next show, which shows it so.
            set_flag(window, WN_MAXIMISED | WN_SHOW_MAXIMISED, maximise);
            // Maximised wins when both are asked for. Both states are rewritten even if only one
            // was named: asking a hidden, maximised window for minimised alone clears its
            // maximised flags.
            set_flag(window, WN_MINIMISED, minimise && !maximise);
        } else if (maximise) {
            // The state flags are not changed here for a shown window, unlike for a hidden one
            // above.
            win_show_as(window->system, WIN_SW_SHOWMAXIMIZED);
        } else if (minimise) {
            // This way of minimising does not activate the window, so the focus is not drawn to
            // it.
            win_show_as(window->system, WIN_SW_SHOWMINNOACTIVE);
        } else if (window->flags & (WN_MAXIMISED | WN_MINIMISED)) {
            // Reached when the values asked for are all 0. A window in its normal state is left
            // alone, which avoids a needless show call.
            win_show_as(window->system, WIN_SW_RESTORE);
        }
    }
    // This comes after the state change on purpose: a hidden window minimised by this very call
    // already has its flag, so its new place is noted as pending and not applied at once.
    return creating ? 0 : uiwnzApplySystemAttrs(window, mask);
}

// Shared by uiwns and uiwnsu, so that the mask a program is told it may set matches what the set
// call goes on to accept or refuse.
void uiwnzFilterMask(uint32_t kind, uint32_t *mask, uint32_t *mask2)
{
    uiwnzStripIgnored(mask, mask2);
    filter_by_kind(kind, mask);
}

// Copies the fields whose bits are set and leaves the others in the target untouched. Strings and
// nested records are assigned as they stand, so both records then refer to the same text; only one
// of them may be freed.
void uiwnzCopyAttrSet(ui_window_attrs *to, const ui_window_attrs *from)
{
    const uint32_t mask = from->mask;
    // 0xFFF keeps the twelve bits that have a row in the second table. Higher bits are removed
    // from the target's mask as well, so it does not claim fields that were not copied.
    const uint32_t mask2 = (mask & UIWA_MASK2) ? from->mask2 & 0xFFF : 0;
    // Each row has a small function and not just a field, because one bit may carry two values,
    // such as x and y. The functions capture nothing and so fit a plain function pointer.
    const struct {
        uint32_t bit;
        void (*copy)(ui_window_attrs *, const ui_window_attrs *);
    } first[] = {
        {0x2, [](ui_window_attrs *t, const ui_window_attrs *f) { t->callback = f->callback; t->user_data = f->user_data; }},
        {0x1, [](ui_window_attrs *t, const ui_window_attrs *f) { t->kind = f->kind; }},
        {0x4, [](ui_window_attrs *t, const ui_window_attrs *f) { t->modality = f->modality; }},
        {0x10, [](ui_window_attrs *t, const ui_window_attrs *f) { t->x = f->x; t->y = f->y; }},
        {0x20, [](ui_window_attrs *t, const ui_window_attrs *f) { t->width = f->width; t->height = f->height; }},
        {0x40, [](ui_window_attrs *t, const ui_window_attrs *f) { t->min_width = f->min_width; t->min_height = f->min_height; }},
        {0x80, [](ui_window_attrs *t, const ui_window_attrs *f) { t->max_width = f->max_width; t->max_height = f->max_height; }},
        {0x100, [](ui_window_attrs *t, const ui_window_attrs *f) {
             t->width_increment = f->width_increment;
             t->height_increment = f->height_increment;
         }},
        {0x200, [](ui_window_attrs *t, const ui_window_attrs *f) { t->title = f->title; }},
        {0x10000000, [](ui_window_attrs *t, const ui_window_attrs *f) { t->foreground = f->foreground; }},
        {0x20000000, [](ui_window_attrs *t, const ui_window_attrs *f) { t->background = f->background; }},
        {0x40000000, [](ui_window_attrs *t, const ui_window_attrs *f) { t->name = f->name; }},
        {0x400, [](ui_window_attrs *t, const ui_window_attrs *f) { t->resizable = f->resizable; }},
        {0x800, [](ui_window_attrs *t, const ui_window_attrs *f) { t->closable = f->closable; }},
        {0x1000, [](ui_window_attrs *t, const ui_window_attrs *f) { t->movable = f->movable; }},
        {0x2000, [](ui_window_attrs *t, const ui_window_attrs *f) { t->minimisable = f->minimisable; }},
        {0x4000, [](ui_window_attrs *t, const ui_window_attrs *f) { t->maximisable = f->maximisable; }},
        {0x8000, [](ui_window_attrs *t, const ui_window_attrs *f) { t->title_bar = f->title_bar; }},
        {0x10000, [](ui_window_attrs *t, const ui_window_attrs *f) { t->icon_title = f->icon_title; t->icon_name = f->icon_name; }},
        {0x20000, [](ui_window_attrs *t, const ui_window_attrs *f) { t->menu_bar = f->menu_bar; }},
        {0x40000, [](ui_window_attrs *t, const ui_window_attrs *f) { t->flag_100 = f->flag_100; }},
        {0x80000, [](ui_window_attrs *t, const ui_window_attrs *f) { t->cursor_name = f->cursor_name; }},
        {0x100000, [](ui_window_attrs *t, const ui_window_attrs *f) { t->colour_map = f->colour_map; }},
        {0x200000, [](ui_window_attrs *t, const ui_window_attrs *f) { t->flag_200 = f->flag_200; }},
        {0x400000, [](ui_window_attrs *t, const ui_window_attrs *f) { t->menu_description = f->menu_description; }},
        {0x2000000, [](ui_window_attrs *t, const ui_window_attrs *f) { t->content = f->content; }},
        {0x800000, [](ui_window_attrs *t, const ui_window_attrs *f) { t->vertical_bar_kind = f->vertical_bar_kind; }},
        {0x1000000, [](ui_window_attrs *t, const ui_window_attrs *f) { t->horizontal_bar_kind = f->horizontal_bar_kind; }},
        {0x4000000, [](ui_window_attrs *t, const ui_window_attrs *f) { t->vertical_bar = f->vertical_bar; }},
        {0x8000000, [](ui_window_attrs *t, const ui_window_attrs *f) { t->horizontal_bar = f->horizontal_bar; }},
    };
    const struct {
        uint32_t bit;
        void (*copy)(ui_window_attrs *, const ui_window_attrs *);
    } second[] = {
        {0x1, [](ui_window_attrs *t, const ui_window_attrs *f) { t->ignored[0] = f->ignored[0]; }},
        {0x2, [](ui_window_attrs *t, const ui_window_attrs *f) { t->ignored[1] = f->ignored[1]; }},
        {0x4, [](ui_window_attrs *t, const ui_window_attrs *f) { t->vertical_toolbar_kind = f->vertical_toolbar_kind; }},
        {0x8, [](ui_window_attrs *t, const ui_window_attrs *f) { t->horizontal_toolbar_kind = f->horizontal_toolbar_kind; }},
        {0x10, [](ui_window_attrs *t, const ui_window_attrs *f) { t->status_bar_kind = f->status_bar_kind; }},
        {0x20, [](ui_window_attrs *t, const ui_window_attrs *f) { t->vertical_toolbar = f->vertical_toolbar; }},
        {0x40, [](ui_window_attrs *t, const ui_window_attrs *f) { t->horizontal_toolbar = f->horizontal_toolbar; }},
        {0x80, [](ui_window_attrs *t, const ui_window_attrs *f) { t->status_bar = f->status_bar; }},
        {0x100, [](ui_window_attrs *t, const ui_window_attrs *f) { t->maximised = f->maximised; }},
        {0x200, [](ui_window_attrs *t, const ui_window_attrs *f) { t->minimised = f->minimised; }},
        {0x400, [](ui_window_attrs *t, const ui_window_attrs *f) { t->reading_order = f->reading_order; }},
        {0x800, [](ui_window_attrs *t, const ui_window_attrs *f) { t->further = f->further; }},
    };
    // The masks are written whatever they hold, so an empty source gives an empty target mask
    // while old values may remain in its fields.
    to->mask = mask;
    to->mask2 = mask2;
    for (const auto &field : first)
        if (mask & field.bit)
            field.copy(to, from);
    for (const auto &field : second)
        if (mask2 & field.bit)
            field.copy(to, from);
}

// Tells whether room for a menu bar must be reckoned with. It also works before the system window
// exists, as in the centring at creation, where it goes by the flag and the root's menu.
bool uiwnzHasMenuBar(const ui_application *app, const ui_window *window)
{
    win_menu *own = window->system ? win_get_menu(window->system) : nullptr;
    bool application_items = app && app->root && app->root->system && win_get_menu(app->root->system);
    // In single-document mode a window has a bar if it has a menu itself, or if its flag is set
    // and the root has a menu to offer.
    if (app && (app->state & AP_SINGLE_DOCUMENT))
        return own || ((window->flags & WN_MENU_BAR) && application_items);
    // In the other mode only the root can have a bar, and either its flag or an existing menu is
    // enough.
    return window->kind == WK_ROOT && ((window->flags & WN_MENU_BAR) || application_items);
}

// Looks only at the direct children of the top view and returns the first with this role, or null.
// Callers may pass a null window or one without views.
ui_view *window_part(const ui_window *window, int32_t role)
{
    if (!window || !window->top)
        return nullptr;
    for (ui_view *view = window->top->first_child; view; view = view->next_sibling)
        if (view->role == role)
            return view;
    return nullptr;
}

// Flags are added to what is there already. Resizable and closable are not among them, so those
// two must be asked for.
void window_defaults(ui_window *window)
{
    window->flags |= WN_MOVABLE | WN_MINIMISABLE | WN_MAXIMISABLE | WN_TITLE_BAR;
    // Kind 1 is neither 2 nor 3, so by default no scroll bar takes room off the largest size.
    window->vertical_bar_kind = window->horizontal_bar_kind = 1;
    window->vertical_toolbar_kind = window->horizontal_toolbar_kind = window->status_bar_kind = 1;
    window->further = 7;
}

// The title is missing from this list because the system window holds it, not the window record.
void window_free_strings(ut_context *context, ui_window *window)
{
    for (ui_string *s : {&window->cursor_name, &window->icon_name, &window->name, &window->icon_title})
        uizutStringFreeInternal(context, s);
}

}  // namespace gui

extern "C" {

// Returns 17 for a null window or record, 4 for an attribute that only creation takes, and
// otherwise the status of the step that failed.
int uiwns(ut_context *context, ui_window *window, const ui_window_attrs *attrs)
{
    if (!window || !attrs)
        return 17;
    // The masks are filtered in local copies, so the caller's record stays unchanged and can be
    // used again for another window.
    uint32_t mask = attrs->mask;
    uint32_t mask2 = attrs->mask2;
    gui::uiwnzFilterMask(uint32_t(window->kind), &mask, &mask2);
    // Filtering comes first, so the kind decides between ignoring and refusing: modality (0x4) is
    // dropped for kind 1 but makes the call fail with 4 for kind 2. The refusal happens before
    // anything is stored.
    if ((mask & kCreationOnly1) || (mask2 & kCreationOnly2))
        return 4;
    // Must be read before the attributes are applied, since that call rewrites the flag for a
    // hidden window and the comparison below would find no change.
    bool was_maximised = window->flags & WN_MAXIMISED;
    if (int status = gui::uiwnzApplyAttrs(context, window, attrs, mask, mask2, false); status != 0)
        return status;
    // The menu comes last; if it fails, the attributes applied above remain in force.
    if (mask & UIWA_MENU_DESCRIPTION)
        if (int status = uiwnsm(context, window, &attrs->menu_description); status != 0)
            return status;
    // A hidden window's parts hear of a new maximised state now; a shown one's from the platform.
    if (!(window->flags & WN_SHOWN) && bool(window->flags & WN_MAXIMISED) != was_maximised)
        for (int32_t role : {1, 3, 2, 9, 8, 10})
            if (ui_view *view = gui::window_part(window, role))
                if (int status = uiezEnqueueResize(context, view); status != 0)
                    return status;
    return 0;
}

// Fills the fields named by the caller's mask. The steps that can fail, the strings and the menu
// description, run first, so on an error the plain fields have not been written.
int uiwng(ut_context *context, ui_window *window, ui_window_attrs *attrs)
{
    if (!window || !attrs)
        return 17;
    uint32_t mask = attrs->mask;
    // The masks are not filtered by kind here, and a bit that set calls ignore may still be
    // answered, as UIWA2_FURTHER is.
    uint32_t mask2 = (mask & UIWA_MASK2) ? attrs->mask2 : 0;
    if (int status = export_strings(context, window, mask, attrs); status != 0)
        return status;
    if (mask & UIWA_MENU_DESCRIPTION) {
        if (int status = uiwngm(context, window, &attrs->menu_description);
            status != 0) {
            // The strings have been exported already and must be released. A separate record is
            // used so that the caller's mask stays as it was, and its menu bit is cleared because
            // that description was not delivered.
            ui_window_attrs exported{};
            exported.mask = mask & ~uint32_t(UIWA_MENU_DESCRIPTION);
            exported.title = attrs->title;
            exported.icon_title = attrs->icon_title;
            exported.icon_name = attrs->icon_name;
            exported.cursor_name = attrs->cursor_name;
            exported.name = attrs->name;
            uiwnf(context, &exported);
            return status;
        }
    }
    // Turns a flag bit into exactly 0 or 1, since the flag's own value would mean nothing to the
    // caller.
    auto flag = [&](uint32_t bit) { return uint32_t((window->flags & bit) != 0); };
    if (mask & UIWA_CALLBACK) {
        attrs->callback = window->callback;
        attrs->user_data = window->user_data;
    }
    if (mask & UIWA_KIND)
        attrs->kind = uint32_t(window->kind);
    if (mask & UIWA_MODALITY)
        attrs->modality = uint32_t(window->modality);
    if (mask & UIWA_POSITION) {
        attrs->x = window->x;
        attrs->y = window->y;
        // The user (or a display's window manager) may have moved the system window since: a
        // shown window is where it stands. A minimised or maximised one keeps the place the
        // toolkit was given, to which it is restored.
        if (window->system && (window->flags & WN_SHOWN) && !(window->flags & (WN_MINIMISED | WN_MAXIMISED))) {
            // Only the corner is used. The width and height of this rectangle are discarded; the
            // size answered below is the stored content size.
            int x = 0, y = 0, width = 0, height = 0;
            win_get_rect(window->system, &x, &y, &width, &height);
            attrs->x = int16_t(x);
            attrs->y = int16_t(y);
        }
    }
    if (mask & UIWA_SIZE) {
        attrs->width = window->content_width;
        attrs->height = window->content_height;
    }
    if (mask & UIWA_MIN_SIZE) {
        attrs->min_width = window->min_width;
        attrs->min_height = window->min_height;
    }
    if (mask & UIWA_MAX_SIZE) {
        attrs->max_width = window->max_width;
        attrs->max_height = window->max_height;
    }
    if (mask & UIWA_FOREGROUND)
        attrs->foreground = uint32_t(window->foreground);
    if (mask & UIWA_BACKGROUND)
        attrs->background = uint32_t(window->background);
    const struct {
        uint32_t bit;
        uint32_t ui_window_attrs::*field;
        uint32_t flag;
    } booleans[] = {
        {0x400, &ui_window_attrs::resizable, WN_RESIZABLE},
        {0x800, &ui_window_attrs::closable, WN_CLOSABLE},
        {0x1000, &ui_window_attrs::movable, WN_MOVABLE},
        {0x2000, &ui_window_attrs::minimisable, WN_MINIMISABLE},
        {0x4000, &ui_window_attrs::maximisable, WN_MAXIMISABLE},
        {0x8000, &ui_window_attrs::title_bar, WN_TITLE_BAR},
        {0x20000, &ui_window_attrs::menu_bar, WN_MENU_BAR},
        {0x40000, &ui_window_attrs::flag_100, WN_FLAG_100},
        {0x200000, &ui_window_attrs::flag_200, WN_FLAG_200},
    };
    for (const auto &b : booleans)
        if (mask & b.bit)
            attrs->*b.field = flag(b.flag);
    // Null if the window has no colour map of its own. The application's default is not put in
    // here; uiwngp does that.
    if (mask & UIWA_COLOUR_MAP)
        attrs->colour_map = window->palette;
    if (mask & UIWA_VERTICAL_BAR_KIND)
        attrs->vertical_bar_kind = window->vertical_bar_kind;
    if (mask & UIWA_HORIZONTAL_BAR_KIND)
        attrs->horizontal_bar_kind = window->horizontal_bar_kind;
    if (mask2 & UIWA2_VERTICAL_TOOLBAR_KIND)
        attrs->vertical_toolbar_kind = window->vertical_toolbar_kind;
    if (mask2 & UIWA2_HORIZONTAL_TOOLBAR_KIND)
        attrs->horizontal_toolbar_kind = window->horizontal_toolbar_kind;
    if (mask2 & UIWA2_STATUS_BAR_KIND)
        attrs->status_bar_kind = window->status_bar_kind;
    // For a hidden window this is the state stored for its next show.
    if (mask2 & UIWA2_MAXIMISED)
        attrs->maximised = flag(WN_MAXIMISED);
    if (mask2 & UIWA2_MINIMISED)
        attrs->minimised = flag(WN_MINIMISED);
    // Answers 2 for right to left and 1 in all other cases, including a window without a top view
    // or with an order that was never set.
    if (mask2 & UIWA2_READING_ORDER)
        attrs->reading_order = window->top && window->top->reading_order == 2 ? 2 : 1;
    if (mask2 & UIWA2_FURTHER)
        attrs->further = int32_t(window->further);
    if (mask2 & UIWA2_DIALOG_LOOK)
        attrs->dialog_look = flag(WN_DIALOG_LOOK);
    if ((mask2 & UIWA2_SYSTEM_HANDLE) && attrs->system_handle) {
        // The handle is written into a record of the caller's, which has its own flags to say what
        // is wanted; without bit 0x1 it is left alone.
        auto *handle = static_cast<ui_native_handle *>(attrs->system_handle);
        if (handle->flags & 0x1)
            handle->handle = window->system;
    }
    if (mask2 & UIWA2_PRINTER)
        attrs->printer = window->printer;
    return 0;
}

// Releases what uiwng exported, going by the mask alone. The mask must therefore still be the one
// used for the get: a bit added since would free a string that was not exported, and a bit removed
// would leak one.
void uiwnf(ut_context *context, ui_window_attrs *attrs)
{
    if (!attrs)
        return;
    uint32_t mask = attrs->mask;
    if (mask & UIWA_TITLE)
        uizutStringFreeClient(context, &attrs->title);
    if (mask & UIWA_ICON) {
        uizutStringFreeClient(context, &attrs->icon_title);
        uizutStringFreeClient(context, &attrs->icon_name);
    }
    if (mask & UIWA_CURSOR)
        uizutStringFreeClient(context, &attrs->cursor_name);
    if (mask & UIWA_NAME)
        uizutStringFreeClient(context, &attrs->name);
    if (mask & UIWA_MENU_DESCRIPTION)
        uimnf(context, &attrs->menu_description);
}

// Strips the ignored bits in the caller's record itself and returns the address of the last mask
// word in use: the second if the first announces it, otherwise the first.
uint32_t *uiwnu(ut_context *, ui_window_attrs *attrs)
{
    uiwnzStripIgnored(&attrs->mask, &attrs->mask2);
    return (attrs->mask & UIWA_MASK2) ? &attrs->mask2 : &attrs->mask;
}

void uiwnsu(ut_context *, uint32_t kind, uint32_t mode, ui_window_attrs *attrs)
{
    if ((kind == 1 || kind == 6) && mode != 1) {
        // Clearing the first mask is enough, because the second counts only when the first
        // announces it.
        attrs->mask = 0;
        return;
    }
    // Narrows the caller's masks in place. Attributes that only creation takes stay in them; uiwns
    // refuses those separately.
    gui::uiwnzFilterMask(kind, &attrs->mask, &attrs->mask2);
}

ui_view *uiwngc(ut_context *, ui_window *window) { return gui::window_part(window, 1); }
ui_view *uiwngv(ut_context *, ui_window *window) { return gui::window_part(window, 2); }
ui_view *uiwngh(ut_context *, ui_window *window) { return gui::window_part(window, 3); }
// Unlike the content and scroll bar views above, the two toolbars and the status bar accept a null
// window, which stands for the root in single-document mode.
ui_view *uiwngvt(ut_context *context, ui_window *window) { return bar_of(context, window, 8); }
ui_view *uiwnght(ut_context *context, ui_window *window) { return bar_of(context, window, 9); }
ui_view *uiwngst(ut_context *context, ui_window *window) { return bar_of(context, window, 10); }

// The window's own colour map comes first, then the application's default. The result is null if
// there is no application, or if it has no default either.
ui_palette *uiwngp(ut_context *context, ui_window *window)
{
    ui_application *app = gui::application(context);
    if (window && window->palette)
        return window->palette;
    return app ? app->default_palette : nullptr;
}

int32_t uiwnfc(ut_context *context, ui_window *window, uint16_t red, uint16_t green, uint16_t blue)
{
    ui_colour colour{};
    colour.mask = UICLA_KIND | UICLA_RGB;
    colour.kind = 1;
    colour.red = red;
    colour.green = green;
    colour.blue = blue;
    // -1 is the failure answer, so callers must test for it before using the result as a colour
    // index.
    int32_t index = -1;
    return uicoad(context, uiwngp(context, window), &colour, &index) == 0 ? index : -1;
}

int uiwnid(ut_context *, ui_window *window)
{
    // A null window counts as not being destroyed and gives 0.
    return window && (window->flags & WN_DESTROYING) ? 1 : 0;
}

ut_context *uiwngcn(ui_window *window)
{
    return window ? window->context : nullptr;
}

// Scroll-bar metrics: the system's bar width (height for uiwnqh) and the fixed rest.
static void scroll_metrics(int metric, int32_t *a, int32_t *b, int32_t *c, int32_t *size, int32_t *e)
{
    // The five answers in the order of the parameters; only the fourth depends on the system.
    const int32_t values[] = {0, 0, 1, win_system_metric(metric), 0};
    int32_t *outs[] = {a, b, c, size, e};
    // Any of the output pointers may be null if the caller has no use for that value.
    for (int i = 0; i < 5; ++i)
        if (outs[i])
            *outs[i] = values[i];
}

void uiwnqv(ut_context *, int32_t *a, int32_t *b, int32_t *c, int32_t *width, int32_t *e)
{
    scroll_metrics(WIN_METRIC_VSCROLL_WIDTH, a, b, c, width, e);
}

void uiwnqh(ut_context *, int32_t *a, int32_t *b, int32_t *c, int32_t *height, int32_t *e)
{
    scroll_metrics(WIN_METRIC_HSCROLL_HEIGHT, a, b, c, height, e);
}

// Describes where a part of the given kind sits, from 2 to 6. Kinds below 2 and a null request
// give 17, kinds above 6 give 8, and in both cases the request is not written to.
int uiwnqcg(ut_context *, ui_window *window, int32_t part_kind, ui_part_geometry *request)
{
    if (!request || part_kind < 2)
        return 17;
    if (part_kind > 6)
        return 8;
    // 1 for a window that reads right to left, which mirrors the sides below. A null window is
    // accepted and counts as left to right.
    int32_t r = window && window->top && window->top->reading_order == 2 ? 1 : 0;
    int16_t vscroll = int16_t(win_system_metric(WIN_METRIC_VSCROLL_WIDTH));
    int16_t hscroll = int16_t(win_system_metric(WIN_METRIC_HSCROLL_HEIGHT));
    struct {
        int16_t thickness;
        uint32_t a, b, c;
        int16_t start, end;
    } g{};
    switch (part_kind) {
    case 2:
        // The one case that does not depend on the reading order.
        g = {hscroll, 1, 6, 1, 0, 0};
        break;
    case 3:
        // The first two values swap with the reading order: 1 and 0 for left to right, 0 and 1 for
        // right to left.
        g = {vscroll, uint32_t(1 - r), uint32_t(r), 1, 0, 0};
        break;
    case 4:
        // The insets change ends with the reading order. With a vertical scroll bar of 17 they are
        // 30 and 17 for left to right, and 17 and 30 for right to left.
        g = {30, 0, 1, 1, r ? vscroll : int16_t(30), r ? int16_t(30) : vscroll};
        break;
    case 5:
        g = {30, uint32_t(r), uint32_t(1 - r), 0, 0, hscroll};
        break;
    default:
        // Kind 6 is what remains after the range check above. Its insets are mirrored in the same
        // way as those of kind 4.
        g = {20, 2, 0, 1, r ? vscroll : int16_t(30), r ? int16_t(30) : vscroll};
        break;
    }
    // Only the requested fields are written, so the caller's other values survive.
    uint32_t mask = request->mask;
    if (mask & 0x1)
        request->start_inset = g.start;
    if (mask & 0x2)
        request->end_inset = g.end;
    if (mask & 0x4)
        request->thickness = g.thickness;
    if (mask & 0x8)
        request->a = g.a;
    if (mask & 0x10)
        request->b = g.b;
    if (mask & 0x20)
        request->c = g.c;
    return 0;
}

}  // extern "C"
