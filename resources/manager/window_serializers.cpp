// Windows kept with their own attributes and the view trees of their content and areas, so
// that one load creates the window with all its views; beside them the application root
// (the window system's attributes with the root window's description) and the application's
// attributes.
//
// Entry points: remuwsv, remuwsa, remuwla, remuwld, remuwfr; remuwss, remuwsl, remuwsfr,
// remurlf, remuwzReadRoot; remuapsa, remuapla, remuapfr.
//
// Every failure after the window was created destroys it, and the description read for it
// is freed on every path.
#include <cstring>

#include "rem_ui_internal.h"

namespace {

using W = ui_window_attrs;
// Each row ties a key to a value kind, a mask bit and a field, and the same table serves reading
// and writing, so a changed row changes both directions. The RK_GEOM kind is also a selector:
// read_window skips those rows for the root, and remurlf reads only them.
const rem_key window_keys[] = {
    REM_KEY("type", RK_UWORD, 0x1, W, kind),
    REM_KEY("modality", RK_UWORD, 0x4, W, modality),
    REM_PAIR("x", "y", RK_GEOM, 0x10, W, x, y),
    REM_PAIR("wd", "ht", RK_GEOM, 0x20, W, width, height),
    REM_PAIR("minwd", "minht", RK_GEOM, 0x40, W, min_width, min_height),
    REM_PAIR("maxwd", "maxht", RK_GEOM, 0x80, W, max_width, max_height),
    REM_PAIR("incwd", "incht", RK_GEOM, 0x100, W, width_increment, height_increment),
    REM_KEY("title", RK_TEXT, 0x200, W, title),
    REM_KEY("canresize", RK_BOOL, 0x400, W, resizable),
    REM_KEY("canclose", RK_BOOL, 0x800, W, closable),
    REM_KEY("canmove", RK_BOOL, 0x1000, W, movable),
    REM_KEY("canminimize", RK_BOOL, 0x2000, W, minimisable),
    REM_KEY("canmaximize", RK_BOOL, 0x4000, W, maximisable),
    REM_KEY("cantitle", RK_BOOL, 0x8000, W, title_bar),
};
// Two bits in this range have no row because their values need their own calls: 0x100000 for the
// colour map and 0x400000 for the menu description.
const rem_key window_middle[] = {
    REM_KEY("appmenu", RK_BOOL, 0x20000, W, menu_bar),
    REM_KEY("navigation", RK_BOOL, 0x40000, W, flag_100),
    REM_KEY("cursor", RK_CSTR, 0x80000, W, cursor_name),
    REM_KEY("colormapredraw", RK_BOOL, 0x200000, W, flag_200),
};
// Kept apart from the other keys because read_window ignores a failure here, while it gives up on
// one in window_keys or window_middle. The bits also decide, through area_allowed, whether the
// scroll areas are read at all.
const rem_key window_kinds[] = {
    REM_KEY("vsatype", RK_UWORD, 0x800000, W, vertical_bar_kind),
    REM_KEY("hsatype", RK_UWORD, 0x1000000, W, horizontal_bar_kind),
};
// These bits belong to mask2, not mask. The two words overlap: 0x4 is modality in mask but the
// vertical tool area's kind here, so this table must be passed together with the second word.
const rem_key window_extended[] = {
    REM_KEY("vtatype", RK_UWORD, 0x4, W, vertical_toolbar_kind),
    REM_KEY("htatype", RK_UWORD, 0x8, W, horizontal_toolbar_kind),
    REM_KEY("statustype", RK_UWORD, 0x10, W, status_bar_kind),
    REM_KEY("maximized", RK_BOOL, 0x100, W, maximised),
    REM_KEY("iconified", RK_BOOL, 0x200, W, minimised),
    REM_KEY("direction", RK_UWORD, 0x400, W, reading_order),
    REM_KEY("use3D", RK_BOOL, 0x1000, W, dialog_look),
    REM_KEY("dirchange", RK_U32, 0x800, W, further),
};
const rem_key window_pattern[] = {REM_KEY("bgpattern", RK_CSTR, 0x40000000, W, name)};

// One row drives reading, writing, freeing and filling an area, through pointers to members of the
// attribute record and a getter for the live view.
struct area_row {
    const char *class_key, *node_key;
    // Picks the word that both bits of the row are tested in: mask2 when true, mask otherwise.
    bool extended;
    // The first bit says that the area's request is present in the record, the second that its
    // kind field is. An area can have its kind set and still have no request.
    uint32_t bit, kind_bit;
    // Null for the content area, which has no kind and is therefore accepted by area_allowed
    // without a test.
    uint32_t W::*kind;
    // The one kind value with which the area takes a view class: 3 for the scroll areas, 2 for the
    // tool and status areas.
    uint32_t wanted;
    ui_view_class_request W::*request;
    ui_view *(*part)(ut_context *, ui_window *);
};
// In the order they are read: content, vertical and horizontal scroll areas, vertical and
// horizontal tool areas, status area.
const area_row areas[] = {
    {"contentclass", "content", false, 0x2000000, 0, nullptr, 0, &W::content, uiwngc},
    {"vsaclass", "vsa", false, 0x4000000, 0x800000, &W::vertical_bar_kind, 3, &W::vertical_bar, uiwngv},
    {"hsaclass", "hsa", false, 0x8000000, 0x1000000, &W::horizontal_bar_kind, 3, &W::horizontal_bar, uiwngh},
    {"vtaclass", "vta", true, 0x20, 0x4, &W::vertical_toolbar_kind, 2, &W::vertical_toolbar, uiwngvt},
    {"htaclass", "hta", true, 0x40, 0x8, &W::horizontal_toolbar_kind, 2, &W::horizontal_toolbar, uiwnght},
    {"statusclass", "status", true, 0x80, 0x10, &W::status_bar_kind, 2, &W::status_bar, uiwngst},
};

// An area with a kind counts only if the kind is both present and the wanted one. For "vta", mask2
// must hold 0x4 and vertical_toolbar_kind must be 2; a kind of 2 without the bit is refused. Only
// kind fields are read, so callers may use a record whose strings and requests are already
// released.
bool area_allowed(const W &a, const area_row &row, uint32_t m, uint32_t e)
{
    if (!row.kind) return true;
    const uint32_t bits = row.extended ? e : m;
    return (bits & row.kind_bit) && a.*row.kind == row.wanted;
}

// The description's colour map when it has one, else the window system's default.
ui_palette *colours_of(ut_context *ctx, const W &a)
{
    if ((a.mask & 0x100000) && a.colour_map) return static_cast<ui_palette *>(a.colour_map);
    return uiwsdp(ctx);
}

// Reads "attrs" of a window node: everything, or (root) without geometry, colours, palette,
// leader and extended keys.
int32_t read_window(ut_context *ctx, W *a, ui_palette *palette, rem_node *obj, bool root)
{
    rem_node *attrs = obj ? remnfd(ctx, obj, "attrs") : nullptr;
    if (!attrs) return REM_BAD_WINDOW;
    // The bits live in the record from the start, so that a failure frees what was read.
    uint32_t &m = a->mask;
    uint32_t &e = a->mask2;
    ui_palette *colours = uiwsdp(ctx);
    if (!root) {
        ui_palette *own = nullptr;
        // The node's own palette wins over the caller's. With neither, colours are resolved with
        // the window system's default and bit 0x100000 stays clear, so the record names no colour
        // map.
        if (remnfd(ctx, attrs, "colorpal") && remupld(ctx, &own, attrs, "colorpal") == 0) {
            a->colour_map = own;
            colours = own;
            m |= 0x100000;
        } else if (palette) {
            a->colour_map = palette;
            colours = palette;
            m |= 0x100000;
        }
    }
    // Keys are read one by one so that the geometry pairs can be left out for the root.
    for (const rem_key &k : window_keys) {
        if (root && k.kind == RK_GEOM) continue;
        if (rem_keys_read(ctx, attrs, &k, 1, a, &m)) return REM_BAD_WINDOW;
    }
    if (!root) {
        char leader[REM_NAME_MAX + 1];
        int32_t length;
        if (remnlc(ctx, attrs, "leader", REM_NAME_MAX + 1, &length, leader) == 0) {
            // Terminates the name even when it fills the whole buffer.
            leader[REM_NAME_MAX] = 0;
            // The leader is stored by name and looked up among the windows known now. If none is
            // found the load goes on without a leader and bit 0x2 stays clear.
            if (ui_window *found = remuwfd(ctx, leader)) {
                a->ignored[1] = found;
                e |= 0x2;
            }
        }
    }
    const bool named = remnfd(ctx, attrs, "iconname") != nullptr;
    // The root gets an icon only when it has a name for it; an image alone is not read there.
    if (named || !root) {
        // The icon bits are gathered in a word of their own because 0x20000000, used here for the
        // image, means the background colour in the main mask.
        uint32_t icon = 0;
        static const rem_key icons[] = {
            REM_KEY("iconname", RK_TEXT, 0x10000, W, icon_title),
            REM_KEY("iconimage", RK_CSTR, 0x20000000, W, icon_name),
        };
        const int32_t failed = rem_keys_read(ctx, attrs, icons, 2, a, &icon);
        // Name and image share the single bit 0x10000. It is set before the failure is reported,
        // so that remuwfr frees whichever of the two was read.
        if (icon) m |= 0x10000;
        if (failed) return REM_BAD_WINDOW;
        // With an image and no name, icon is 0x20000000: the record still gets 0x10000, which also
        // covers the title, so the title is made empty.
        if ((icon & 0x20000000) && !(icon & 0x10000)) a->icon_title = ui_string{};
    }
    if (rem_keys_read(ctx, attrs, window_middle, 4, a, &m)) return REM_BAD_WINDOW;
    // A failure is not reported. If a kind's bit stays clear, area_allowed refuses the matching
    // scroll area below.
    rem_keys_read(ctx, attrs, window_kinds, 2, a, &m);
    if (!root) {
        rem_keys_read(ctx, attrs, window_extended, 8, a, &e);
        int32_t colour;
        // The stored colour is turned into a value of the palette chosen above, so this cannot
        // move ahead of the palette step.
        if (remnfd(ctx, attrs, "fgcolor") && remucld(ctx, colours, &colour, attrs, "fgcolor") == 0) {
            a->foreground = uint32_t(colour);
            m |= 0x10000000;
        }
        if (remnfd(ctx, attrs, "bgcolor") && remucld(ctx, colours, &colour, attrs, "bgcolor") == 0) {
            a->background = uint32_t(colour);
            m |= 0x20000000;
        }
        if (rem_keys_read(ctx, attrs, window_pattern, 1, a, &m)) return REM_BAD_WINDOW;
    }
    // The bit is set only after the menu was read, so remuwfr never frees a description that
    // failed to load.
    if (remnfd(ctx, attrs, "menu")) {
        if (remuml(ctx, &a->menu_description, attrs, "menu") != 0) return REM_BAD_WINDOW;
        m |= 0x400000;
    }
    // The root stops after the content and the two scroll areas. The other three depend on mask2,
    // which is not read for the root.
    for (size_t i = 0; i < (root ? 3u : 6u); ++i) {
        const area_row &row = areas[i];
        if (!area_allowed(*a, row, m, e)) continue;
        bool read = false;
        // The class and view keys lie on the window node itself, beside "attrs", hence obj. The
        // area's bit is set only when something was read, and a failure returns without it.
        if (int32_t r = rem_area_read(ctx, colours, &(a->*row.request), obj, row.class_key, row.node_key,
                                      REM_BAD_WINDOW, &read))
            return r;
        if (read) (row.extended ? e : m) |= row.bit;
    }
    // Bit 0x80000000 tells the other functions that mask2 counts. It is set only here, so after an
    // early return the caller must set it before releasing the record.
    if (e) m |= 0x80000000u;
    return 0;
}

// An empty name writes no key, so a window without an event procedure leaves no trace in its node.
// Both strings are looked into at once and must not be null.
int32_t write_event_names(ut_context *ctx, rem_node *n, const char *procedure, const char *argument)
{
    if (procedure[0] && !remnsc(ctx, n, "eventprocname", procedure)) return 1;
    if (argument[0] && !remnsc(ctx, n, "eventargname", argument)) return 1;
    return 0;
}

}  // namespace

extern "C" {

// Writes only what the masks mark as present, and returns at the first failure with the keys
// written so far left in the node. The record is not changed and stays the caller's.
int32_t remuwsa(ut_context *ctx, const ui_window_attrs *a, rem_node *start, const char *path)
{
    rem_node *obj = nullptr;
    rem_node *attrs = rem_attrs_node(ctx, start, path, &obj);
    if (!attrs) return REM_BAD_WINDOW;
    ui_palette *palette = colours_of(ctx, *a);
    const uint32_t m = a->mask;
    // Without its flag in mask, mask2 is taken as empty, whatever it holds.
    const uint32_t e = (m & 0x80000000u) ? a->mask2 : 0;
    if (rem_keys_write(ctx, attrs, window_keys, sizeof window_keys / sizeof *window_keys, a, m)) return REM_BAD_WINDOW;
    if (m & 0x10000) {
        // The shared icon bit does not tell which half is there, so the title is written only if
        // it has text.
        if (a->icon_title.text && !remnss(ctx, attrs, "iconname", a->icon_title.text, a->icon_title.length,
                                          a->icon_title.charset))
            return REM_BAD_WINDOW;
        // The image hangs on 0x10000 here, not on the 0x20000000 of read_window, because a
        // finished record has just the one icon bit.
        static const rem_key icon[] = {REM_KEY("iconimage", RK_CSTR, 0x10000, W, icon_name)};
        if (rem_keys_write(ctx, attrs, icon, 1, a, m)) return REM_BAD_WINDOW;
    }
    if (rem_keys_write(ctx, attrs, window_middle, 4, a, m)) return REM_BAD_WINDOW;
    if (m & 0x400000)
        if (int32_t r = remums(ctx, &a->menu_description, attrs, "menu")) return r;
    if (rem_keys_write(ctx, attrs, window_kinds, 2, a, m)) return REM_BAD_WINDOW;
    if (rem_keys_write(ctx, attrs, window_extended, 8, a, e)) return REM_BAD_WINDOW;
    // An area needs both its own bit and the matching kind. A vertical scroll area with 0x4000000
    // set but a kind other than 3 is left out, just as the reader would skip it.
    for (const area_row &row : areas)
        if ((((row.extended ? e : m) & row.bit)) && area_allowed(*a, row, m, e))
            if (int32_t r = rem_area_write(ctx, palette, &(a->*row.request), obj, row.class_key, row.node_key))
                return r;
    if (m & 0x10000000)
        if (int32_t r = remucsv(ctx, palette, int32_t(a->foreground), attrs, "fgcolor")) return r;
    if (m & 0x20000000)
        if (int32_t r = remucsv(ctx, palette, int32_t(a->background), attrs, "bgcolor")) return r;
    if (rem_keys_write(ctx, attrs, window_pattern, 1, a, m)) return REM_BAD_WINDOW;
    return 0;
}

// Saves a live window: its attributes are queried and written by remuwsa, then each area's class
// name and view tree, and last the event names, name and info. A failure can leave the node partly
// written.
int32_t remuwsv(ut_context *ctx, ui_window *window, rem_node *start, const char *path)
{
    rem_node *obj = nullptr;
    if (!rem_attrs_node(ctx, start, path, &obj)) return REM_BAD_WINDOW;
    ui_window_attrs kind{};
    // The kind is asked for first, on its own, because the menu description is added to the main
    // query only for kind 2.
    kind.mask = UIWA_KIND;
    if (uiwng(ctx, window, &kind) != 0) {
        remep(ctx, REM_TOOLKIT_REFUSED);
        return REM_BAD_WINDOW;
    }
    uiwnf(ctx, &kind);
    ui_window_attrs a{};
    // No area requests are asked for. The areas are taken further down from the live views, which
    // bring their whole view trees.
    a.mask = UIWA_KIND | UIWA_MODALITY | UIWA_IGNORED | UIWA_POSITION | UIWA_SIZE | UIWA_MIN_SIZE | UIWA_MAX_SIZE |
             UIWA_INCREMENT | UIWA_TITLE | UIWA_RESIZABLE | UIWA_CLOSABLE | UIWA_MINIMISABLE | UIWA_MAXIMISABLE |
             UIWA_TITLE_BAR | UIWA_ICON | UIWA_MENU_BAR | UIWA_FLAG_100 | UIWA_CURSOR | UIWA_COLOUR_MAP |
             UIWA_FLAG_200 | UIWA_VERTICAL_BAR_KIND | UIWA_HORIZONTAL_BAR_KIND | UIWA_FOREGROUND | UIWA_BACKGROUND |
             UIWA_NAME | UIWA_MASK2;
    a.mask2 = UIWA2_VERTICAL_TOOLBAR_KIND | UIWA2_HORIZONTAL_TOOLBAR_KIND | UIWA2_STATUS_BAR_KIND | UIWA2_MAXIMISED |
              UIWA2_MINIMISED | UIWA2_READING_ORDER | UIWA2_FURTHER | UIWA2_DIALOG_LOOK;
    if (kind.kind == 2) a.mask |= UIWA_MENU_DESCRIPTION;
    uiwnu(ctx, &a);
    if (uiwng(ctx, window, &a) != 0) {
        remep(ctx, REM_TOOLKIT_REFUSED);
        return REM_BAD_WINDOW;
    }
    // The empty path makes obj itself the window node.
    int32_t r = remuwsa(ctx, &a, obj, "");
    // The palette itself travels with the window, so its colours load as they were.
    if (r == 0 && (a.mask & 0x100000) && a.colour_map)
        r = remupsv(ctx, static_cast<ui_palette *>(a.colour_map), obj, "attrs.colorpal");
    const uint32_t m = a.mask, e = (a.mask & 0x80000000u) ? a.mask2 : 0;
    // The copy outlives the release in the next step, but only its kind fields may be used
    // afterwards; its pointers refer to what uiwnf was given to release.
    const W kinds = a;
    // Comes before the test of r, so that the queried attributes are released on failure too.
    uiwnf(ctx, &a);
    if (r) return r;
    // The areas in the order they are written: content, horizontal and vertical scroll areas,
    // then the tool areas and the status area.
    static const int order[] = {0, 2, 1, 3, 4, 5};
    for (int i : order) {
        const area_row &row = areas[i];
        if (row.kind && !area_allowed(kinds, row, m, e)) continue;
        // The window may lack a view for an area that its kind allows; such an area writes neither
        // key.
        ui_view *view = row.part(ctx, window);
        if (!view) continue;
        ui_string name{};
        if (int32_t s = remuvcn(ctx, uivwgc(ctx, view), &name)) return s;
        // The result is kept aside so that the class name can be released before a failure
        // returns.
        bool written = remnsc(ctx, obj, row.class_key, name.text) != nullptr;
        remcfr(ctx, name.text);
        if (!written) return REM_BAD_WINDOW;
        if (int32_t s = remuvsv(ctx, view, obj, row.node_key)) return s;
    }
    char procedure[REM_NAME_MAX + 1], argument[REM_NAME_MAX + 1];
    remuwzEventNames(ctx, window, procedure, argument);
    if (write_event_names(ctx, obj, procedure, argument)) return REM_BAD_WINDOW;
    char name[REM_NAME_MAX + 1];
    remuwgn(ctx, window, name);
    if (name[0] && !remnsc(ctx, obj, "name", name)) return REM_BAD_WINDOW;
    if (rem_node *info = remuwgi(ctx, window))
        if (remncp(ctx, obj, "info", info, "") != 0) return REM_BAD_WINDOW;
    return 0;
}

// Only the two masks are cleared at the start, so fields whose bits stay clear keep what the
// caller had in them. On success the caller owns the contents and gives them back through remuwfr.
int32_t remuwla(ut_context *ctx, ui_window_attrs *a, ui_palette *palette, rem_node *start, const char *path)
{
    a->mask = 0;
    a->mask2 = 0;
    int32_t r = read_window(ctx, a, palette, remnfd(ctx, start, path), false);
    if (r) {
        // read_window sets this flag only on success. Without it remuwfr would take mask2 as empty
        // and leave tool and status areas that were already read.
        if (a->mask2) a->mask |= UIWA_MASK2;
        remuwfr(ctx, a);
    }
    return r;
}

// Frees the strings, menu description and area requests marked in the masks, then clears those
// bits, so a second call finds nothing to do. Geometry, kinds, colours and the colour map are left
// as they are, and the colour map may be the caller's own palette.
void remuwfr(ut_context *ctx, ui_window_attrs *a)
{
    const uint32_t m = a->mask;
    const uint32_t e = (m & 0x80000000u) ? a->mask2 : 0;
    static const rem_key texts[] = {
        REM_KEY("title", RK_TEXT, 0x200, W, title),
        REM_KEY("iconname", RK_TEXT, 0x10000, W, icon_title),
        REM_KEY("iconimage", RK_CSTR, 0x10000, W, icon_name),
        REM_KEY("cursor", RK_CSTR, 0x80000, W, cursor_name),
        REM_KEY("bgpattern", RK_CSTR, 0x40000000, W, name),
    };
    rem_keys_free(ctx, texts, 5, a, m);
    if (m & 0x400000) remumfr(ctx, &a->menu_description);
    for (const area_row &row : areas)
        if ((row.extended ? e : m) & row.bit) rem_area_free(ctx, &(a->*row.request));
    a->mask &= ~(0x200u | 0x10000u | 0x80000u | 0x40000000u | 0x400000u | 0x2000000u | 0x4000000u | 0x8000000u);
    // 0xE0 is 0x20, 0x40 and 0x80, the three areas of mask2. The kind bits stay, which remuwld
    // relies on when it tests the areas after the release.
    if (a->mask & 0x80000000u) a->mask2 &= ~0xE0u;
}

// Runs in a fixed order: read the description, create the window, link the scroll bars, release
// the description, load the view trees, then set events, name and info. The caller's pointer is
// null until all of it has succeeded.
int32_t remuwld(ut_context *ctx, ui_window **window, ui_palette *palette, rem_node *start, const char *path)
{
    *window = nullptr;
    rem_ui_state *ui = rem_ui(ctx);
    if (!ui) return REM_BAD_WINDOW;
    rem_ui_check_mirroring(ctx);
    rem_node *obj = remnfd(ctx, start, path);
    if (!obj) return REM_BAD_WINDOW;
    if (ui->mirror_supported) {
        uint16_t design;
        // The design layout is shared state that holds for the duration of this load. Each way out
        // from here puts design_current back to -1 if it was set.
        if (remnguw(ctx, obj, "designlayout", &design) == 0) ui->design_current = design;
        else if (ui->design_setting != 1) ui->design_current = 1;
    }
    ui_window_attrs a{};
    if (int32_t r = remuwla(ctx, &a, palette, obj, "")) {
        ui->design_current = -1;
        return r;
    }
    // The toolkit keeps a part's creation data as the view's own instance, so our class
    // records stay ours: the parts are made from their class and generic attributes.
    ui_window_attrs create = a;
    for (const area_row &row : areas) (create.*row.request).class_data = nullptr;
    ui_window *w = uiwnc(ctx, &create);
    if (!w) {
        remuwfr(ctx, &a);
        ui->design_current = -1;
        return REM_BAD_WINDOW;
    }
    int32_t r = 0;
    const uint32_t m = a.mask, e = (a.mask & 0x80000000u) ? a.mask2 : 0;
    // Scroll areas that are scroll bars take their targets by name.
    struct bar {
        uint32_t bit;
        ui_view_class_request W::*request;
        const char *key;
        ui_view *(*self)(ut_context *, ui_window *);
        ui_view *(*other)(ut_context *, ui_window *);
    } bars[] = {{0x8000000, &W::horizontal_bar, "hsa.attrs.scrollee", uiwngh, uiwngv},
                {0x4000000, &W::vertical_bar, "vsa.attrs.scrollee", uiwngv, uiwngh}};
    // Must run before the release below, because it reads the view class from the requests. Only a
    // scroll area whose class is uisbvc's and which names a target goes further, and after a
    // failure the remaining bar is skipped.
    for (const bar &b : bars) {
        char name[REM_NAME_MAX + 1];
        int32_t length;
        if (r || !(m & b.bit) || (a.*b.request).view_class != uisbvc(ctx) ||
            remnlc(ctx, obj, b.key, REM_NAME_MAX + 1, &length, name) != 0)
            continue;
        name[REM_NAME_MAX] = 0;
        // The target is looked for under the content first, then under the other scroll area.
        ui_view *target = remuvf(ctx, uiwngc(ctx, w), name);
        if (!target && b.other(ctx, w)) target = remuvf(ctx, b.other(ctx, w), name);
        if (target) {
            ui_scrollbar_attrs s{};
            s.mask = 0x80;
            s.scrollee = target;
            // The view trees of the areas are loaded only in the loop further down, so a target
            // among them does not exist yet. Its name is then handed to remuszDefer together with
            // the bar.
            uisbs(ctx, b.self(ctx, w), &s);
        } else if (remuszDefer(ctx, b.self(ctx, w), name) != 0)
            r = REM_NO_MEMORY;
    }
    // The window exists and the scroll bars are handled, so the description can go before the
    // views are loaded, and no later way out has to free it.
    remuwfr(ctx, &a);
    for (const area_row &row : areas) {
        if (r) break;
        // Reads only the kind fields of a, which remuwfr left in place, and the masks saved before
        // the release.
        if (row.kind && !area_allowed(a, row, m, e)) continue;
        ui_view *view = row.part(ctx, w);
        // An area without a node in the description keeps the view made with the window and gets
        // nothing loaded into it.
        if (view && remnfd(ctx, obj, row.node_key)) r = remgvlf(ctx, view, obj, row.node_key);
    }
    if (r == 0) {
        char procedure[REM_NAME_MAX + 1] = "", argument[REM_NAME_MAX + 1] = "";
        int32_t length;
        if (remnlc(ctx, obj, "eventprocname", REM_NAME_MAX + 1, &length, procedure) == 0) procedure[REM_NAME_MAX] = 0;
        if (remnlc(ctx, obj, "eventargname", REM_NAME_MAX + 1, &length, argument) == 0) argument[REM_NAME_MAX] = 0;
        ui_event_callback proc = procedure[0] ? remggep(ctx, procedure) : nullptr;
        void *arg = argument[0] ? remggea(ctx, argument) : nullptr;
        // One of the two is enough to set the handler. If neither name is given or resolves, the
        // window is left as it was created.
        if ((proc || arg) && remuwse(ctx, w, 0, proc, arg) != 0) r = REM_BAD_WINDOW;
    }
    if (r == 0) {
        char name[REM_NAME_MAX + 1];
        int32_t length;
        if (remnlc(ctx, obj, "name", REM_NAME_MAX + 1, &length, name) == 0) {
            name[REM_NAME_MAX] = 0;
            remuwsn(ctx, w, name);
        }
        if (remnfd(ctx, obj, "info") && remuwsi(ctx, w, obj, "info") != 0) r = REM_BAD_WINDOW;
    }
    if (r) {
        // remuwdp needs the window, so it comes before uiwnd destroys it.
        remuwdp(ctx, w);
        uiwnd(ctx, w);
        ui->design_current = -1;
        return r;
    }
    // Mirroring waits until the views are loaded, and takes design_current before it is reset. It
    // covers each area the window has, also those without a node in the description.
    if (ui->mirror_supported) {
        for (const area_row &row : areas)
            if (ui_view *view = row.part(ctx, w)) remuvzMirror(ctx, view, ui->design_current);
        ui->design_current = -1;
    }
    *window = w;
    return 0;
}

// The root variant of remuwla: it takes no palette and skips what read_window leaves out for the
// root. Geometry and the root's own colours are applied to the live root window by remurlf
// instead.
int32_t remuwzReadRoot(ut_context *ctx, ui_window_attrs *a, rem_node *start, const char *path)
{
    a->mask = 0;
    a->mask2 = 0;
    int32_t r = read_window(ctx, a, nullptr, remnfd(ctx, start, path), true);
    if (r) {
        if (a->mask2) a->mask |= UIWA_MASK2;
        remuwfr(ctx, a);
    }
    return r;
}

int32_t remuwss(ut_context *ctx, const ui_ws_attrs *root, rem_node *start, const char *path)
{
    rem_node *n = remnfd(ctx, start, path);
    // The node is created when the path does not exist yet, so saving into a fresh tree works
    // without preparation.
    if (!n) n = remnct(ctx, start, path);
    if (!n) return 1;
    // Only bits that the caller set and that uiwsu also returns are written.
    const uint32_t m = uiwsu(root->mask) & root->mask;
    using R = ui_ws_attrs;
    static const rem_key cursor[] = {REM_KEY("cursor", RK_CSTR, 0x2, R, cursor)};
    if (rem_keys_write(ctx, n, cursor, 1, root, m)) return 1;
    // The callback and its argument are stored as names, which remuwsl turns back into pointers
    // when loading.
    if ((m & 0x1) && write_event_names(ctx, n, remggpn(ctx, root->callback), remggan(ctx, root->user_data)))
        return 1;
    if (m & 0x4)
        if (int32_t r = remums(ctx, &root->menu, n, "menu")) return r;
    if ((m & 0x8) && root->root_attrs)
        if (int32_t r = remuwsa(ctx, static_cast<const ui_window_attrs *>(root->root_attrs), n, "root")) return r;
    static const rem_key rest[] = {
        REM_KEY("singledocument", RK_BOOL, 0x10, R, single_document),
        REM_KEY("needappmenu", RK_BOOL, 0x20, R, second_mode),
        REM_KEY("transientmenu", RK_BOOL, 0x40, R, unused40),
        REM_KEY("typeovermode", RK_UWORD, 0x80, R, flag80),
        REM_KEY("currentkeycs", RK_UWORD, 0x200, R, ws_charset),
        REM_KEY("layoutdirection", RK_UWORD, 0x400, R, reading_order),
        REM_KEY("devicename", RK_CSTR, 0x800, R, ws_name),
        REM_KEY("terminalfile", RK_CSTR, 0x1000, R, second_text),
        REM_KEY("use3D", RK_BOOL, 0x4000, R, three_d),
    };
    return rem_keys_write(ctx, n, rest, sizeof rest / sizeof *rest, root, m) ? 1 : 0;
}

// Bits are gathered in a local word and put into the record at the end, or just before it is
// released on failure. On success the caller releases the contents with remuwsfr.
int32_t remuwsl(ut_context *ctx, ui_ws_attrs *root, rem_node *start, const char *path)
{
    root->mask = 0;
    rem_node *n = remnfd(ctx, start, path);
    if (!n) return 1;
    uint32_t m = 0;
    using R = ui_ws_attrs;
    static const rem_key cursor[] = {REM_KEY("cursor", RK_CSTR, 0x2, R, cursor)};
    if (rem_keys_read(ctx, n, cursor, 1, root, &m)) return REM_NO_MEMORY;
    char procedure[REM_NAME_MAX + 1] = "", argument[REM_NAME_MAX + 1] = "";
    int32_t length;
    if (remnlc(ctx, n, "eventprocname", REM_NAME_MAX + 1, &length, procedure) == 0) procedure[REM_NAME_MAX] = 0;
    if (remnlc(ctx, n, "eventargname", REM_NAME_MAX + 1, &length, argument) == 0) argument[REM_NAME_MAX] = 0;
    root->callback = procedure[0] ? remggep(ctx, procedure) : nullptr;
    root->user_data = argument[0] ? remggea(ctx, argument) : nullptr;
    if (root->callback || root->user_data) m |= 0x1;
    // A menu that fails to load is left out and does not fail the whole load.
    if (remnfd(ctx, n, "menu") && remuml(ctx, &root->menu, n, "menu") == 0) m |= 0x4;
    static const rem_key single[] = {REM_KEY("singledocument", RK_BOOL, 0x10, R, single_document)};
    rem_keys_read(ctx, n, single, 1, root, &m);
    if (remnfd(ctx, n, "root")) {
        auto *w = static_cast<ui_window_attrs *>(remcal(ctx, sizeof(ui_window_attrs)));
        if (!w) {
            // remuwsfr goes by the record's mask, so the bits must be stored first or the cursor
            // and menu already read would be kept.
            root->mask = m;
            remuwsfr(ctx, root);
            return remep(ctx, REM_NO_MEMORY);
        }
        *w = ui_window_attrs{};
        // On failure remuwzReadRoot has already released what it read, so only the block itself is
        // freed here, and the load goes on without a root description.
        if (remuwzReadRoot(ctx, w, n, "root") == 0) {
            root->root_attrs = w;
            m |= 0x8;
        } else
            remcfr(ctx, w);
    }
    static const rem_key rest[] = {
        REM_KEY("needappmenu", RK_BOOL, 0x20, R, second_mode),
        REM_KEY("transientmenu", RK_BOOL, 0x40, R, unused40),
        REM_KEY("typeovermode", RK_UWORD, 0x80, R, flag80),
        REM_KEY("currentkeycs", RK_UWORD, 0x200, R, ws_charset),
        REM_KEY("layoutdirection", RK_UWORD, 0x400, R, reading_order),
        REM_KEY("devicename", RK_CSTR, 0x800, R, ws_name),
        REM_KEY("terminalfile", RK_CSTR, 0x1000, R, second_text),
        REM_KEY("use3D", RK_BOOL, 0x4000, R, three_d),
    };
    int32_t r = rem_keys_read(ctx, n, rest, sizeof rest / sizeof *rest, root, &m);
    // Accepts a boolean as well: if the word form gave no value, the key is tried again as a
    // boolean and the bit set by hand.
    if (!(m & 0x80) && remngbo(ctx, n, "typeovermode", &root->flag80) == 0) m |= 0x80;
    // Stored before the failure test, because the release below frees only what the mask marks.
    root->mask = m;
    if (r) {
        remuwsfr(ctx, root);
        return REM_NO_MEMORY;
    }
    return 0;
}

// The contents of the root description are released before the block that holds them, and the
// pointer is then cleared.
void remuwsfr(ut_context *ctx, ui_ws_attrs *root)
{
    using R = ui_ws_attrs;
    static const rem_key texts[] = {
        REM_KEY("cursor", RK_CSTR, 0x2, R, cursor),
        REM_KEY("devicename", RK_CSTR, 0x800, R, ws_name),
        REM_KEY("terminalfile", RK_CSTR, 0x1000, R, second_text),
    };
    rem_keys_free(ctx, texts, 3, root, root->mask);
    if (root->mask & 0x4) remumfr(ctx, &root->menu);
    if ((root->mask & 0x8) && root->root_attrs) {
        remuwfr(ctx, static_cast<ui_window_attrs *>(root->root_attrs));
        remcfr(ctx, root->root_attrs);
        root->root_attrs = nullptr;
    }
    // 0x180E is 0x2, 0x4, 0x8, 0x800 and 0x1000, the five parts released above. Plain values such
    // as the character set keep their bits.
    root->mask &= ~0x180Eu;
}

// Applies the stored geometry and colours of the root window to the live one. A missing node is an
// error, but a node without "root.attrs" and a window system without a root window both count as
// success with nothing to do.
int32_t remurlf(ut_context *ctx, rem_node *start, const char *path)
{
    rem_node *n = remnfd(ctx, start, path);
    if (!n) return 1;
    rem_node *attrs = remnfd(ctx, n, "root.attrs");
    if (!attrs) return 0;
    ui_window_attrs a{};
    uint32_t m = 0;
    for (const rem_key &k : window_keys)
        if (k.kind == RK_GEOM) rem_keys_read(ctx, attrs, &k, 1, &a, &m);
    ui_palette *palette = nullptr;
    // This palette only resolves the two colours; it is not put into the record, so the root
    // window's colour map is not changed.
    if (!remnfd(ctx, attrs, "colorpal") || remupld(ctx, &palette, attrs, "colorpal") != 0) palette = uiwsdp(ctx);
    int32_t colour;
    if (remnfd(ctx, attrs, "fgcolor") && remucld(ctx, palette, &colour, attrs, "fgcolor") == 0) {
        a.foreground = uint32_t(colour);
        m |= 0x10000000;
    }
    if (remnfd(ctx, attrs, "bgcolor") && remucld(ctx, palette, &colour, attrs, "bgcolor") == 0) {
        a.background = uint32_t(colour);
        m |= 0x20000000;
    }
    ui_window *root = nullptr;
    if (uiwsgr(ctx, &root) != 0) return 1;
    if (!root) return 0;
    // The mask holds just the geometry and colours found, so the other attributes in the zeroed
    // record are not applied.
    a.mask = m;
    uiwnsu(ctx, 2, 1, &a);
    return uiwns(ctx, root, &a) == 0 ? 0 : 1;
}

int32_t remuapsa(ut_context *ctx, const ui_application_attrs *a, rem_node *start, const char *path)
{
    rem_node *attrs = rem_attrs_node(ctx, start, path);
    if (!attrs) return 1;
    using P = ui_application_attrs;
    // The bits and kinds must match the table in remuapla, otherwise a saved value would be read
    // back as something else.
    static const rem_key keys[] = {
        REM_KEY("appname", RK_TEXT, 0x4, P, name),
        REM_KEY("defaultcs", RK_UWORD, 0x40, P, charset),
        REM_KEY("userappname", RK_TEXT, 0x1000, P, second_text),
        REM_KEY("textdirection", RK_UWORD, 0x2000, P, reading_order),
        REM_KEY("numerictype", RK_UWORD, 0x4000, P, window_word),
        REM_KEY("language", RK_CSTR, 0x8000, P, language),
    };
    return rem_keys_write(ctx, attrs, keys, 6, a, a->mask) ? 1 : 0;
}

int32_t remuapla(ut_context *ctx, ui_application_attrs *a, rem_node *start, const char *path)
{
    a->mask = 0;
    rem_node *n = remnfd(ctx, start, path);
    if (!n) return 1;
    rem_node *attrs = remnfd(ctx, n, "attrs");
    // A node without attributes is a valid, empty description: the result is success with a mask
    // of 0.
    if (!attrs) return 0;
    using P = ui_application_attrs;
    static const rem_key keys[] = {
        REM_KEY("appname", RK_TEXT, 0x4, P, name),
        REM_KEY("defaultcs", RK_UWORD, 0x40, P, charset),
        REM_KEY("userappname", RK_TEXT, 0x1000, P, second_text),
        REM_KEY("textdirection", RK_UWORD, 0x2000, P, reading_order),
        REM_KEY("numerictype", RK_UWORD, 0x4000, P, window_word),
        REM_KEY("language", RK_CSTR, 0x8000, P, language),
    };
    uint32_t m = 0;
    int32_t r = rem_keys_read(ctx, attrs, keys, 6, a, &m);
    // Set before the failure test so that remuapfr can free the strings read up to then.
    a->mask = m;
    if (r) {
        remuapfr(ctx, a);
        return 1;
    }
    return 0;
}

void remuapfr(ut_context *ctx, ui_application_attrs *a)
{
    using P = ui_application_attrs;
    static const rem_key texts[] = {
        REM_KEY("appname", RK_TEXT, 0x4, P, name),
        REM_KEY("userappname", RK_TEXT, 0x1000, P, second_text),
        REM_KEY("language", RK_CSTR, 0x8000, P, language),
    };
    rem_keys_free(ctx, texts, 3, a, a->mask);
    // 0x9004 is 0x4, 0x1000 and 0x8000, the three strings just freed. The word values own nothing
    // and keep their bits, and a second call does nothing.
    a->mask &= ~0x9004u;
}

}  // extern "C"
