// The outliner view class ("outliner"): its record and defaults, creation with its fonts and
// first pane, the masked attribute set and get, the view's own events and destruction, which
// frees every node through its class and every class and superclass the outliner holds.
//
// Entry points: vuskvc, vusksu, vuskc, vusks, vuskg, vusku, vuskf, vuskgr, vuskgm, vuskfo.
// Read beside it: outliner_internal.h (the records), outliner_nodes.cpp, outliner_layout.cpp.
#include "outliner_internal.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vusk {
namespace {

constexpr const char *kClassName = "outliner";
// The look this toolkit reports: the three-dimensional one.
constexpr int32_t kLook = 3;

// Flag and box width both follow from look and kind, so this must run again whenever either
// changes: vuskc calls it once the look is set, and set calls it for a new kind. The default
// indent is worked out from box_width, so it has to be right before fonts are taken.
void set_box_look(vusk_outliner *o)
{
    if (o->look == 3 && o->kind == 4)
        o->flags |= OF_BOX_LOOK;
    else
        o->flags &= ~OF_BOX_LOOK;
    o->box_width = o->box_height = (o->flags & OF_BOX_LOOK) ? 9 : 10;
}

void take_font(ut_context *context, vusk_font &entry, ui_font *font)
{
    // The font is stored even when it is null or its metrics can't be read; the measurements then
    // keep their former values.
    entry.font = font;
    ui_font_metrics m{};
    m.mask = 0xFFFFFFFFu;
    if (font && uifngm(context, font, &m) == 0) {
        // the cell's whole height and its leading: items as high hold their descenders
        entry.line_spacing = m.line_spacing;
        entry.average_width = m.average_width;
        entry.ascent = m.ascent;
        entry.maximum_width = m.maximum_width;
    }
}

void free_record(ut_context *context, vusk_outliner *o)
{
    // The record was built by placement new in memory from uiapcal, so its destructor has to be
    // called by hand before that memory is given back.
    o->~vusk_outliner();
    uiapcfr(context, o);
}

// Applies just the fields whose mask bits are set, in an order that matters: kind comes before
// fonts because the default indent needs the box size, and fonts come before the explicit indent
// and increments so that a caller's own values win within one call.
int set(ut_context *context, vusk_outliner *o, const vusk_attrs *a)
{
    const uint32_t m = a->mask;
    int status = 0;
    bool remeasure = false;
    if (m & 0x1) {
        o->kind = a->direction;
        set_box_look(o);
        o->layout_dirty = 1;
        remeasure = true;
    }
    if (m & 0x2) { o->rootalign = a->rootalign; o->layout_dirty = 1; }
    if (m & 0x4) { o->inverted = a->inverted; o->layout_dirty = 1; }
    if (m & 0x8) { o->displaylevel = a->displaylevel; o->layout_dirty = 1; }
    if (m & 0x10) {
        o->root = a->root;
        o->layout_dirty = 1;
        remeasure = true;
    }
    if (m & 0x4000) o->splitmode = a->splitmode;
    if (m & 0x8000) o->ascend = a->ascend;
    if (m & 0x20) o->hlrecurive = a->hlrecurive;
    if (m & 0x40) { o->inspwd = a->inspwd; o->inspht = a->inspht; o->layout_dirty = 1; }
    if (m & 0x100000) {
        // At most two fonts are taken. With one, the second slot copies it, so code that reads
        // fonts[1] still finds usable metrics.
        o->font_count = std::min<int32_t>(a->font_count, 2);
        for (int i = 0; i < o->font_count; ++i)
            take_font(context, o->fonts[i], a->fonts[i]);
        if (o->font_count == 1)
            o->fonts[1] = o->fonts[0];
        // A default indent, used until a caller sets one. With the box look, box_width is 9 and
        // the result is 9 + (13 - 9) / 2 + 8 = 19. Otherwise box_width is 10, and an average
        // character width of 6 gives (6 + 10) / 2 = 8.
        if (!o->indent_set)
            o->indent = (o->flags & OF_BOX_LOOK) ? int16_t(o->box_width + (13 - o->box_width) / 2 + 8)
                                                 : int16_t((o->fonts[1].average_width + o->box_width) / 2);
        // Scrolling steps by one average character and one line of the first font, until the
        // caller has chosen increments.
        if (!o->increments_set) {
            o->hsbincrement = o->fonts[0].average_width;
            o->vsbincrement = o->fonts[0].line_spacing;
        }
        o->layout_dirty = 1;
        remeasure = true;
    }
    if (m & 0x80) { o->topleftx = a->topleftx; o->toplefty = a->toplefty; o->layout_dirty = 1; }
    if (m & 0x100) { o->botxright = a->botxright; o->botyright = a->botyright; o->layout_dirty = 1; }
    if (m & 0x1000) {
        o->indent = a->indent;
        // Remembered so that a later change of font leaves the caller's indent alone.
        o->indent_set = 1;
        o->layout_dirty = 1;
    }
    if (m & 0x200) o->xordrag = a->xordrag;
    if (m & 0x400) {
        o->hsbincrement = a->hsbincrement;
        o->vsbincrement = a->vsbincrement;
        o->increments_set = 1;
        // The one step whose failure reaches the caller; the remaining attributes and the refresh
        // are still carried out.
        status = vuskusc(context, o, 0);
    }
    if (m & 0x10000) o->context = a->context;
    if (m & 0x20000) o->kbase = a->kbase;
    if (m & 0x40000) { o->mbase = a->mbase; o->mlast = a->mlast; }
    if (m & 0x80000) o->key_bindings = a->key_bindings;
    if (m & 0x400000) o->casefold = a->casefold;
    if (m & 0x800000) {
        take_search_field(context, o, a->search_field);
        o->toolbar2 = a->toolbar2;
        o->toolbar1 = a->toolbar1;
        o->popup = a->popup;
        o->commands = a->commands;
        o->command_count = a->command_count;
    }
    if (m & 0x2000000) take_path_list(context, o, a->path_list);
    if (m & 0x4000000) o->default_class = a->default_class;
    // A new kind, root or font can change the size of nodes, so these ask for a remeasure; other
    // changes pass 0.
    refresh(context, o, remeasure ? 1 : 0);
    return status;
}

// Frees what the outliner holds. A class or superclass whose destroy callback refuses still
// goes: the outliner that owns it is going, and nothing could reach it afterwards.
void free_tree_and_registrations(ut_context *context, vusk_outliner *o)
{
    // The root is detached first, so code that runs while the nodes are being freed doesn't find
    // the dying tree through the outliner. Nodes go before classes because each is freed through
    // its class.
    if (vusk_node *root = o->root) {
        o->root = nullptr;
        vusknd(context, o->view, root);
    }
    // Classes go before superclasses, since a class points at its superclass and its destroy
    // callback may still look there. The next link is read before the record is freed.
    while (vusk_class *c = o->class_list) {
        if (c->destroy)
            c->destroy(context, o->view, c, c->user_data);
        o->class_list = c->next;
        uiapcfr(context, c);
    }
    // This pointed into the list just freed. With the root and both lists left empty too, a second
    // run does nothing, as when vuskfo is followed by the view's destruction.
    o->default_class = nullptr;
    while (vusk_superclass *s = o->superclass_list) {
        if (s->destroy)
            s->destroy(context, o->view, s, s->user_data);
        o->superclass_list = s->next;
        uiapcfr(context, s);
    }
}

void read_view_size(ut_context *context, vusk_outliner *o)
{
    ui_view_attrs size{};
    size.mask = UIVA_SIZE;
    uivwg(context, o->view, &size);
    o->view_width = size.width;
    o->view_height = size.height;
}

int event_entry(ut_context *context, ui_view *view, void *instance, ui_event *event)
{
    auto *o = static_cast<vusk_outliner *>(instance);
    if (!o)
        return uiezCallVWInstance(context, event, view);
    switch (event->word[0]) {
    case UIEV_DESTROY: {
        // Set before anything is freed: dispatch and vuskesv test it and then skip their
        // after-command broadcast.
        o->update_state |= US_DESTROYING;
        free_tree_and_registrations(context, o);
        vuskepl(context, o, nullptr);
        vuskfre(context, nullptr, o->selection_array);
        o->selection_array = nullptr;
        destroy_panes(context, o);
        if (o->pixmap)
            uipmd(context, o->pixmap);
        // The toolkit's own handling comes before the record is freed, because the record is the
        // view's instance data. The result is kept in a local, as nothing may touch the record
        // after free_record.
        const int result = uiezCallVWInstance(context, event, view);
        free_record(context, o);
        return result;
    }
    case UIEV_VIEW_ACTIVATED:
    case UIEV_FOCUS_IN:
        vuskosf(context, o);
        return 1;
    case UIEV_SHOWN:
        draw_bar(context, o, o->vertical_handle);
        draw_bar(context, o, o->horizontal_handle);
        return uiezCallVWInstance(context, event, view);
    case UIEV_UPDATE:
        update_pass(context, o);
        return 1;
    // The new size is read from the view, through the argument and not o->view, which vuskc fills
    // in only after uivwc has returned. An empty size, or an outliner that has no pane yet, skips
    // the pane layout and goes on to the toolkit.
    case UIEV_RESIZE: {
        ui_view_attrs size{};
        size.mask = UIVA_SIZE;
        uivwg(context, view, &size);
        if (size.width > 0 && size.height > 0 && o->pane_count > 0)
            vuskrz(context, o, size.width, size.height);
        return uiezCallVWInstance(context, event, view);
    }
    case UIEV_SIZE_QUERY:
        // The third word carries the request to fill in; the toolkit's handling follows with the
        // answers already in place.
        if (auto *query = reinterpret_cast<ui_size_request *>(event->word[2]))
            vuskgm(context, view, query);
        return uiezCallVWInstance(context, event, view);
    default:
        return uiezCallVWInstance(context, event, view);
    }
}

// The outliner fixes three base attributes: callers cannot change them afterwards.
int set_entry(ut_context *context, ui_view *view, void *, void *attrs)
{
    // Working on a copy leaves the caller's mask as it was. A request for one of the three is
    // dropped silently, and the result is what uivrs returns for the rest.
    ui_view_attrs copy = *static_cast<ui_view_attrs *>(attrs);
    copy.mask &= ~(0x20u | 0x40u | 0x80u);
    return uivrs(context, view, &copy);
}

int get_entry(ut_context *context, ui_view *view, void *, void *attrs)
{
    return uivrg(context, view, static_cast<ui_view_attrs *>(attrs));
}

}  // namespace

vusk_outliner *record_of(ut_context *context, ui_view *view)
{
    // The class is compared before the instance data is cast, so a view of another class gives
    // null and not a wrongly typed record. The entry points turn that null into their failure
    // value, and vuskeke uses it to recognise a pane's content view.
    if (!view || uivwgc(context, view) != vuskvc(context))
        return nullptr;
    return static_cast<vusk_outliner *>(uivrgi(view));
}

}  // namespace vusk

using namespace vusk;

extern "C" {

// Registers the class on first use and then looks it up again, so no caller has to run vusksu
// first. Null means that registration failed or the class still can't be found.
ui_view_class *vuskvc(ut_context *context)
{
    ui_string name{const_cast<char *>(kClassName), -1, 0};
    if (ui_view_class *known = uivcfd(context, &name))
        return known;
    if (vusksu(context) != 0)
        return nullptr;
    return uivcfd(context, &name);
}

// May be called repeatedly: a class already known counts as success. Returns 0 for success and 1
// for failure.
int vusksu(ut_context *context)
{
    ui_string name{const_cast<char *>(kClassName), -1, 0};
    if (uivcfd(context, &name))
        return 0;
    ui_class_attrs attrs{};
    attrs.mask = 0x1 | 0x8 | 0x10 | 0x40;
    attrs.name = name;
    attrs.set = set_entry;
    attrs.get = get_entry;
    attrs.event = event_entry;
    return uivcc(context, &attrs) ? 0 : 1;
}

// Creates the record, then the view around it, then applies attributes and builds the first pane.
// Null is returned on failure. attrs may be null; when it is given without fonts, the chosen fonts
// and their mask bit are written into the caller's structure.
ui_view *vuskc(ut_context *context, ui_view *parent, const ui_view_attrs *view_attrs, vusk_attrs *attrs)
{
    ui_view_class *view_class = vuskvc(context);
    if (!view_class || !parent)
        return nullptr;
    void *memory = uiapcal(context, sizeof(vusk_outliner));
    if (!memory)
        return nullptr;
    auto *o = new (memory) vusk_outliner{};
    // No view exists yet, so on failure the record is all there is to undo.
    if (open_language(o->language) != 0) {
        free_record(context, o);
        return nullptr;
    }
    o->look = kLook;
    o->window = uivwgw(context, parent);
    set_box_look(o);
    if (o->look == 3) {
        o->vertical_bar_cursor = "splitv";
        o->horizontal_bar_cursor = "splith";
    }
    ui_view_attrs request{};
    if (view_attrs)
        request = *view_attrs;
    request.mask |= UIVA_FLAG_A | UIVA_FOREGROUND | UIVA_BACKGROUND;
    request.flag_a = 1;
    // Without a foreground of the caller's own, the parent's is taken over, because the mask now
    // says that a foreground is supplied.
    if (!(view_attrs && (view_attrs->mask & 0x4000))) {
        ui_view_attrs from{};
        from.mask = UIVA_FOREGROUND;
        uivwg(context, parent, &from);
        request.foreground = from.foreground;
    }
    // a list tree starts on the system's window colour, whatever background was asked for
    request.background = uiwsfc(context, 0xFFFF, 0xFFFF, 0xFFFF);
    o->foreground = request.foreground;
    o->background = request.background;
    // Taken from the caller's mask: a caller who gave either attribute keeps that size, otherwise
    // the view is fitted to its content further down.
    const bool placed = view_attrs && (view_attrs->mask & (0x4 | 0x10));
    // The record goes in as instance data, which is how event_entry gets it back. If this fails
    // there is no view to own the record, so it is freed here.
    ui_view *view = uivwc(context, view_class, parent, &request, o);
    if (!view) {
        free_record(context, o);
        return nullptr;
    }
    o->view = view;
    vusk_attrs local{};
    vusk_attrs *apply = attrs ? attrs : &local;
    if (!(apply->mask & 0x100000)) {
        // The font comes from the caller's request, else from the new view, else from the
        // toolkit's default.
        ui_font *font = (request.mask & 0x20000) && request.font ? static_cast<ui_font *>(request.font) : nullptr;
        if (!font) {
            ui_view_attrs f{};
            f.mask = UIVA_FONT;
            uivwg(context, view, &f);
            font = f.font ? static_cast<ui_font *>(f.font) : uiwsgf(context);
        }
        // Two weights are derived from that font, 5 for the first slot and 7 for the second. Where
        // a weight can't be had, the font it was derived from stands in.
        ui_font_request medium{};
        medium.mask = 0x10;
        medium.weight = 5;
        ui_font *first = uifnde(context, font, &medium);
        if (!first)
            first = font;
        ui_font_request bold{};
        bold.mask = 0x10;
        bold.weight = 7;
        ui_font *second = uifnde(context, first, &bold);
        apply->mask |= 0x100000;
        apply->fonts[0] = first;
        apply->fonts[1] = second ? second : first;
        apply->font_count = 2;
    }
    set(context, o, apply);
    // The content size is known by now because set ended with a refresh. Content of 200 by 120
    // gives a view of 225 by 145.
    if (!placed) {
        ui_view_attrs size{};
        size.mask = UIVA_SIZE;
        size.width = int16_t(o->content_width + 25);
        size.height = int16_t(o->content_height + 25);
        uivws(context, view, &size);
    }
    // Read back from the view so that the record is right whether the caller or the step above
    // decided the size.
    read_view_size(context, o);
    o->pane_left = o->pane_top = o->splitmode ? VUSK_BAR : 0;
    if (o->kind == 6 || o->kind == 7 || (o->flags & OF_BOX_LOOK)) {
        o->white = uiwsfc(context, 0xFFFF, 0xFFFF, 0xFFFF);
        o->grey = uiwsfc(context, 0x8080, 0x8080, 0x8080);
    }
    // The view now owns the record, so the view is destroyed and its UIEV_DESTROY handling frees
    // everything; calling free_record here as well would free it twice.
    if (create_first_pane(context, o) != 0) {
        uivwd(context, view);
        return nullptr;
    }
    refresh(context, o, 1);
    vuskosf(context, o);
    return view;
}

int vusks(ut_context *context, ui_view *view, const vusk_attrs *attrs)
{
    vusk_outliner *o = record_of(context, view);
    if (!o || !attrs)
        return 1;
    return set(context, o, attrs);
}

// Uses the same mask bits as set, plus 0x2000, 0x200000 and 0x1000000, which can be read but not
// set. The node and fonts handed out are the outliner's own, not copies.
int vuskg(ut_context *context, ui_view *view, vusk_attrs *a)
{
    vusk_outliner *o = record_of(context, view);
    if (!o || !a)
        return 1;
    const uint32_t m = a->mask;
    if (m & 0x1) a->direction = o->kind;
    if (m & 0x2) a->rootalign = o->rootalign;
    if (m & 0x4) a->inverted = o->inverted;
    if (m & 0x8) a->displaylevel = o->displaylevel;
    if (m & 0x10) a->root = o->root;
    if (m & 0x4000) a->splitmode = o->splitmode;
    if (m & 0x8000) a->ascend = o->ascend;
    if (m & 0x20) a->hlrecurive = o->hlrecurive;
    if (m & 0x40) { a->inspwd = o->inspwd; a->inspht = o->inspht; }
    if (m & 0x100000) {
        a->fonts[0] = o->fonts[0].font;
        a->fonts[1] = o->fonts[1].font;
        a->font_count = uint8_t(o->font_count);
    }
    if (m & 0x80) { a->topleftx = o->topleftx; a->toplefty = o->toplefty; }
    if (m & 0x100) { a->botxright = o->botxright; a->botyright = o->botyright; }
    if (m & 0x1000) a->indent = o->indent;
    if (m & 0x2000) {
        // The index is held within the existing panes: with two panes a current_pane of 3 reads
        // pane 1, and with none it reads slot 0.
        const vusk_pane &p = o->panes[std::min(o->current_pane, std::max(o->pane_count - 1, 0))];
        a->content_width = o->content_width;
        a->content_height = o->content_height;
        // Base and origin move the content, so the scroll position is their sum negated: a base of
        // -40 with an origin of 0 reports 40.
        a->scroll_x = -(p.base_x + p.origin_x);
        a->scroll_y = -(p.base_y + p.origin_y);
        a->visible_width = p.visible_width;
        a->visible_height = p.visible_height;
        a->content_x = p.base_x + (o->painting_offscreen ? p.origin_x : 0);
        a->content_y = p.base_y + (o->painting_offscreen ? p.origin_y : 0);
    }
    if (m & 0x200) a->xordrag = o->xordrag;
    if (m & 0x400) { a->hsbincrement = o->hsbincrement; a->vsbincrement = o->vsbincrement; }
    if (m & 0x10000) a->context = o->context;
    if (m & 0x20000) a->kbase = o->kbase;
    if (m & 0x40000) { a->mbase = o->mbase; a->mlast = o->mlast; }
    if (m & 0x80000) a->key_bindings = o->key_bindings;
    if (m & 0x200000) a->class_name = ui_string{const_cast<char *>(""), 0, 0};
    if (m & 0x400000) a->casefold = o->casefold;
    if (m & 0x800000) {
        a->search_field = o->search_field;
        a->toolbar2 = o->toolbar2;
        a->toolbar1 = o->toolbar1;
        a->popup = o->popup;
        a->commands = o->commands;
        a->command_count = o->command_count;
    }
    if (m & 0x1000000) { a->foreground = o->foreground; a->background = o->background; }
    if (m & 0x2000000) a->path_list = o->path_list;
    if (m & 0x4000000) a->default_class = o->default_class;
    return 0;
}

void vusku(ut_context *, vusk_attrs *) {}
void vuskf(ut_context *, vusk_attrs *) {}

// Null means either an empty outliner or a view that isn't an outliner.
vusk_node *vuskgr(ut_context *context, ui_view *view)
{
    vusk_outliner *o = record_of(context, view);
    return o ? o->root : nullptr;
}

int vuskgm(ut_context *context, ui_view *view, ui_size_request *size)
{
    vusk_outliner *o = record_of(context, view);
    if (!o || !size)
        return 1;
    // Capped before narrowing to 16 bits: a width of 40000 is answered as 32767, where a bare cast
    // would give -25536.
    size->answer[0] = size->answer[2] = int16_t(std::min<int32_t>(o->content_width, 32767));
    size->answer[1] = size->answer[3] = int16_t(std::min<int32_t>(o->content_height, 32767));
    return 0;
}

// Empties the outliner but leaves its view and panes alive; the record is freed later, when the
// view is destroyed.
void vuskfo(ut_context *context, ui_view *view)
{
    if (vusk_outliner *o = record_of(context, view))
        free_tree_and_registrations(context, o);
}

}  // extern "C"
