// The compile message pane: the compiler messages of a list of program units, one display
// row per line (a unit header, each message's header with its number, line and column, then
// its text wrapped to the pane's width). The user moves a cursor with keys, clicks or steps
// from message to message; a selected message goes to the owner's selection callback, which
// shows the place in the source. The pane follows its units through their observer lists.
//
// Entry points: deubpcreate, deubpinit, deubpsyscontext, deubpset, deubpget, deubpdestroy,
// deubpnextmsg, deubpprevmsg, deubpnprogunit, deubppprogunit, deubpcurrentmsg, deubpup,
// deubpdown, deubpxyselectmsg, deubprefresh, deubplocatemsg, deubplast, deumpmovecursor,
// deumgmovecursor.
#include <cstring>
#include <vector>

#include "ui_internal.h"
#include "kolvane_controls.h"
#include "kolvane_drawing.h"

namespace deu {

// Gathers the view's size, scroll position and font metrics in one call, for drawing, wrapping,
// hit testing and scrolling alike. A toolkit failure is pushed on the context and gives false, so
// callers only pass on an error code or stop.
bool facts(ca_context *c, ut_context *t, ui_view *view, font_facts *f)
{
    ui_view_attrs a{};
    a.mask = UIVA_INNER_SIZE | UIVA_SCROLL | UIVA_FONT;
    if (int status = uivwg(t, view, &a)) {
        deucxepush(c, DEUCX_ERR_TOOLKIT, status);
        return false;
    }
    f->width = static_cast<int16_t>(a.inner_width);
    f->height = static_cast<int16_t>(a.inner_height);
    // The origin is zero at the top and negative once the view is scrolled down, as
    // deumpmovecursor sets it.
    f->origin = a.scroll_y;
    ui_font *font = static_cast<ui_font *>(a.font);
    if (!font)
        font = uisfgs(t, nullptr, 0);
    ui_font_metrics m{};
    m.mask = 0xFFF;
    if (font) {
        if (int status = uifngm(t, font, &m)) {
            deucxepush(c, DEUCX_ERR_TOOLKIT, status);
            return false;
        }
        f->ascent = m.ascent;
        // Rows never overlap: a line is at least the font's height.
        f->line = m.line_spacing > m.height ? m.line_spacing : m.height > 0 ? m.height : 1;
        // Kept at 1 or more because deubprefresh divides the pane's width by it.
        f->character = m.average_width > 0 ? m.average_width : 1;
    }
    return true;
}

}  // namespace deu

namespace {

enum : uint32_t {
    DEUBP_ERR_NOMEM = 0x19281781u,
    DEUBP_NOT_FOUND = 0x19281783u,
    DEUBP_ERR_UP = 0x19281784u,
    DEUBP_ERR_DOWN = 0x19281785u,
    DEUBP_ERR_MISSING = 0x19281786u,
    DEUBP_TEXT_ONE = 0x19281781u,
    DEUBP_TEXT_SEVERAL = 0x19281782u,
    DEUBP_TEXT_HEADER = 0x19281783u,
};
enum : uint8_t { UNIT_HEADER = 1, MESSAGE_HEADER = 2, TEXT_LINE = 3 };

// One display row. A unit header has a null message; a message's header row and its text rows
// follow each other and share one message pointer, which is how select_row finds the whole block.
// Text rows keep only a byte offset and length into the message text, which draw fetches again, so
// they hold only while that text is unchanged.
struct row {
    uint8_t kind;
    dep_progunit *unit;
    dep_message *message;
    uint32_t offset, length;
};

// The state behind one view, installed as the user data of its event callback. It lives in raw
// memory cleared with memset, so its members must stay plain: the row vector is therefore a
// pointer, created and deleted separately.
struct pane {
    deu_context *ui;
    ui_event_callback chained;
    uintptr_t chained_data;
    uintptr_t client;
    uintptr_t selection_data;
    deubp_select_fn select;
    ca_list *units;
    uint16_t highlight;
    // Row index of the first row of the selected block, or -1 when nothing is selected. It is an
    // index into the current rows, so each rebuild resets it.
    int32_t selected;
    // Row the keys move. It can leave the selected block, since deubpup and deubpdown change it
    // without selecting anything.
    int32_t cursor;
    std::vector<row> *rows;
    char *header_format, *one_format, *several_format, *empty_text;
};

// Finds the pane and the context from a view. On failure it returns null and leaves the reason in
// status, which the entry points hand straight back to their caller.
pane *pane_of(ut_context *t, ui_view *view, ca_context **c, uint32_t *status)
{
    deuvw_descriptor *d = nullptr;
    *status = deuvwextract(t, &view, &d, c);
    return *status ? nullptr : reinterpret_cast<pane *>(d);
}

// Signed, so that it compares correctly with indexes that may be -1.
int32_t count(const pane *p) { return static_cast<int32_t>(p->rows->size()); }

using deu::facts;
using deu::font_facts;

// The request starts zeroed, so if no list is filled in the caller sees null and treats the unit
// as having no messages.
ca_list *messages_of(ca_context *c, dep_progunit *unit)
{
    deppu_request r{};
    r.mask1 = 0x20;
    deppuget(c, unit, &r);
    return r.messages;
}

// Declared ahead because observe registers it, while its body needs functions that come later.
uint32_t notify(ca_context *c, uintptr_t key, uint32_t events, uintptr_t argument, uintptr_t client);

// Adds or removes this pane as an observer of each unit in the list. The view's address serves
// both as the key, by which the entry is found again for removal, and as the client value from
// which notify gets back to the pane. A null list does nothing, and units without an observer list
// are skipped.
void observe(ca_context *c, ui_view *view, ca_list *units, bool on)
{
    for (int32_t i = 0, n = units ? calpnitems(c, units) : 0; i < n; ++i) {
        auto *unit = reinterpret_cast<dep_progunit *>(calpitem(c, units, i));
        deppu_request r{};
        r.mask1 = 0x80000;
        if (!unit || deppuget(c, unit, &r) != 0 || !r.observers)
            continue;
        if (on) {
            caob_attributes a{CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT,
                              0x2 | 0x4 | 0x100, notify, reinterpret_cast<uintptr_t>(view),
                              reinterpret_cast<uintptr_t>(view)};
            caobappend(c, r.observers, &a);
        } else {
            caobremove(c, r.observers, reinterpret_cast<uintptr_t>(view));
        }
    }
}

// Replaces the unit list and rebuilds the rows; a null list empties the pane. The pane works on
// its own copy, so deleting an entry in notify does not touch the caller's list.
uint32_t set_units(ca_context *c, ut_context *t, ui_view *view, pane *p, ca_list *units)
{
    if (p->units) {
        // Must come before the list is destroyed, because observe walks that list to find the
        // units to leave.
        observe(c, view, p->units, false);
        calpdestroy(c, p->units);
        p->units = nullptr;
    }
    if (units) {
        if (!(p->units = calpcpy(c, units)))
            return caxercode(c);
        observe(c, view, p->units, true);
    }
    return deubprefresh(t, view);
}

// Selects the whole block that the row belongs to, scrolls to it and tells the owner. With a unit
// header at row 0, a message header at 1 and text at 2 and 3, index 2 gives first 1 and last 3, so
// row 1 becomes both selection and cursor. An index outside the rows gives DEUBP_NOT_FOUND and
// pushes no error.
uint32_t select_row(ca_context *c, ut_context *t, ui_view *view, pane *p, int32_t index)
{
    if (index < 0 || index >= count(p))
        return DEUBP_NOT_FOUND;
    const std::vector<row> &rows = *p->rows;
    dep_message *m = rows[size_t(index)].message;
    dep_progunit *u = rows[size_t(index)].unit;
    int32_t first = index, last = index;
    // A unit header has no message, so neither loop runs and the block is that single row.
    while (m && first > 0 && rows[size_t(first - 1)].message == m)
        --first;
    while (m && last + 1 < count(p) && rows[size_t(last + 1)].message == m)
        ++last;
    p->selected = first;
    // Scrolling to the last row and then to the first brings in as much of the block as fits, with
    // the first row winning when the block is taller than the pane.
    if (p->cursor < last && deumpmovecursor(t, view, last) != 0)
        return caxercode(c);
    if (deumpmovecursor(t, view, first) != 0)
        return caxercode(c);
    p->cursor = first;
    // Called last, when selection and cursor are already up to date. For a unit header the message
    // passed is null.
    if (p->select)
        p->select(c, p->selection_data, view, u, m);
    return 0;
}

// The first message header row from `from` in the direction `step` that `accept` takes.
template <typename Accept> uint32_t find_select(ca_context *c, ut_context *t, ui_view *view, pane *p,
                                                int32_t from, int32_t step, Accept accept)
{
    // A start outside the rows ends the loop at once, so callers may pass selected + 1 even from
    // the last row.
    for (int32_t i = from; i >= 0 && i < count(p); i += step)
        if ((*p->rows)[size_t(i)].kind == MESSAGE_HEADER && accept((*p->rows)[size_t(i)]))
            return select_row(c, t, view, p, i);
    return DEUBP_NOT_FOUND;
}

// Looks up a message text and hands the caller its own copy, which free_pane later releases. On a
// failed lookup the output is left untouched.
uint32_t format_text(deu_context *ui, uint32_t id, char **out)
{
    char *text = nullptr;
    uint32_t length = 0;
    if (uint32_t status = depstfind(ui->context, ui->session, 0, id, &text, &length))
        return status;
    *out = deu::copy_text(ui->context, text, length);
    // Freed before the copy is checked, so the looked-up text is given back whether or not the
    // copy succeeded.
    depcxtfree(ui->context, 0, text);
    return *out ? 0 : caxercode(ui->context);
}

void draw_text(ut_context *t, int x, int y, const char *text, size_t length)
{
    uiotxs(t, text, static_cast<int32_t>(length), static_cast<int16_t>(x), static_cast<int16_t>(y));
}

// Paints all rows from the top of the canvas, row i starting at f.line * i, the same arithmetic
// that deubpxyselectmsg reverses for a click. Without rows it shows the empty text, if one was
// set.
void draw(ca_context *c, ut_context *t, ui_view *view, pane *p)
{
    font_facts f;
    if (!facts(c, t, view, &f))
        return;
    if (p->rows->empty()) {
        if (p->empty_text)
            draw_text(t, 0, f.ascent, p->empty_text, std::strlen(p->empty_text));
        return;
    }
    // The selection is kept as one row index but compared by message, so the header and all
    // wrapped lines of the message are highlighted together.
    const dep_message *selected = p->selected >= 0 && p->selected < count(p) ? (*p->rows)[size_t(p->selected)].message
                                                                             : nullptr;
    for (int32_t i = 0; i < count(p); ++i) {
        const row &r = (*p->rows)[size_t(i)];
        const int y = f.line * i + f.ascent;
        // Unit headers have a null message and can only be matched by their index.
        const bool chosen = (selected && r.message == selected) || (r.kind == UNIT_HEADER && i == p->selected);
        uigrst(t, chosen ? 64 : 1);
        if (chosen) {
            const ui_rect band{0, static_cast<int16_t>(f.line * i), f.width, f.line};
            uiofrt(t, &band);
        }
        char line[256] = "";
        if (r.kind == UNIT_HEADER) {
            deppu_request u{};
            char name[80] = "";
            u.mask1 = 0x20 | 0x4000 | 0x8000;
            u.mask2 = 0x1;
            u.name = name;
            // One byte less than the array, which starts zeroed, so the name stays terminated even
            // when it fills the room.
            u.name_length = sizeof name - 1;
            deppuget(c, r.unit, &u);
            const int32_t n = u.messages ? calpnitems(c, u.messages) : 0;
            const char *strings[2] = {u.kind_name ? u.kind_name : "", name};
            const int32_t numbers[1] = {n};
            // The singular format serves counts of 0 and 1. The count is read at drawing time, not
            // taken from the rows.
            dexstprintf(c, line, sizeof line, n < 2 ? p->one_format : p->several_format, strings, 2, numbers, 1);
            draw_text(t, 0, y, line, std::strlen(line));
        } else if (r.kind == MESSAGE_HEADER) {
            depmg_request m{};
            m.mask = 0x1 | 0x4 | 0x8;
            depmgget(c, r.message, &m);
            const int32_t numbers[3] = {m.number, m.line, m.column};
            dexstprintf(c, line, sizeof line, p->header_format, nullptr, 0, numbers, 3);
            draw_text(t, 2 * f.character, y, line, std::strlen(line));
        } else {
            depmg_request m{};
            m.mask = 0x10;
            depmgget(c, r.message, &m);
            if (m.text)
                draw_text(t, 4 * f.character, y, m.text + r.offset, r.length);
            // The text is fetched anew for each text row and must be freed for each one.
            depcxtfree(c, 0, m.text);
        }
    }
    // Undoes the choice made for the last row, so later drawing does not inherit the highlight.
    uigrst(t, 1);
}

// Serves both the view's end and a failed deubpinit, so any field may still be null. Observers are
// removed first, since they carry the view and would otherwise lead notify to a freed pane.
void free_pane(ca_context *c, ui_view *view, pane *p)
{
    if (p->units) {
        observe(c, view, p->units, false);
        calpdestroy(c, p->units);
    }
    delete p->rows;
    for (char *text : {p->header_format, p->one_format, p->several_format, p->empty_text})
        deu::release(c, text);
    deu::release(c, p);
}

// The view's callback while the pane exists. The chained callback sees each event first, including
// the final ones, while the pane is still intact; drawing, clicks and keys are then handled here.
int pane_event(ut_context *t, ui_event *event, void *data)
{
    auto *p = static_cast<pane *>(data);
    if (p->chained)
        p->chained(t, event, reinterpret_cast<void *>(p->chained_data));
    // Copied out of the pane because the final events free it before the last use of ui.
    deu_context *ui = p->ui;
    ca_context *c = ui->context;
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    switch (event->word[0]) {
    case 4125:
        draw(c, t, view, p);
        break;
    case 4104:
        // Scrolls the cursor's row back into view without changing the cursor.
        deumpmovecursor(t, view, p->cursor);
        break;
    case 4122:
        deubpxyselectmsg(t, view, static_cast<int16_t>(event->word[2]), static_cast<int16_t>(event->word[3]));
        break;
    case 4116: {
        ut_key key{};
        for (int i = 0; i < 4; ++i)
            key.word[i] = static_cast<uint32_t>(event->word[3 + i]);
        int32_t handled = 0;
        // The order must match the command numbers 6 to 12 that deucxkmatch returns: command 8,
        // for example, picks index 2, deubpnextmsg.
        uint32_t (*const commands[])(ut_context *, ui_view *) = {
            deubpcurrentmsg, deubpprevmsg, deubpnextmsg, deubpup, deubpdown, deubppprogunit, deubpnprogunit};
        const int32_t command = deucxkmatch(ui, &key, &handled);
        // Other command numbers are ignored. A nonzero status, such as DEUBP_NOT_FOUND past the
        // last message, ends in uiwsbl.
        if (command >= 6 && command <= 12 && commands[command - 6](t, view) != 0)
            uiwsbl(t);
        break;
    }
    case 4098:
    case DEU_EV_FINAL:
        free_pane(c, view, p);
        deucxperrors(ui, 1);
        // Returns directly, as the pane no longer exists.
        return 0;
    default:
        break;
    }
    deucxperrors(ui, 1);
    return 0;
}

// Called through a unit's observer list. It gets only the context and the view, so the toolkit
// context is read from the context's attributes and the pane is looked up from the view.
uint32_t notify(ca_context *c, uintptr_t, uint32_t events, uintptr_t argument, uintptr_t client)
{
    ca_context_attributes a{};
    a.mask = CAX_ATTR_REM_CONTEXT;
    caxget(c, &a);
    auto *t = static_cast<ut_context *>(a.rem_context);
    auto *view = reinterpret_cast<ui_view *>(client);
    uint32_t status = 0;
    pane *p = pane_of(t, view, &c, &status);
    if (!p)
        return status;
    // The unit in the argument is dropped from the pane's list before the refresh, so that the
    // rebuild does not visit it again.
    if (events & 0x100) {
        if (calpfdelete(c, p->units, argument) < 0)
            return caxercode(c);
        return deubprefresh(t, view);
    }
    if (events & (0x2 | 0x4))
        return deubprefresh(t, view);
    return 0;
}

}  // namespace

// Adds the pane's needs to the caller's attribute structures, which are changed in place; other
// bits already in the masks are kept. The pane itself is set up by deubpinit.
ui_view *deubpcreate(deu_context *ui, ui_view *parent, ui_view_attrs *view_attrs, ui_drawn_attrs *drawn,
                     deubp_request *request)
{
    view_attrs->mask |= UIVA_SCROLLABLE | UIVA_FOCUSABLE | UIVA_TAB_STOP;
    view_attrs->scrollable = view_attrs->focusable = view_attrs->tab_stop = 1;
    drawn->mask |= 0x1;
    drawn->autoscrolled = 1;
    return deu::pane_view(ui, uidnc(ui->toolkit, parent, view_attrs, drawn), deubpinit, request);
}

// Turns an existing view into a message pane: allocate, load the texts, remember the old callback,
// install pane_event, then apply the request. A null request is allowed and leaves the defaults.
uint32_t deubpinit(deu_context *ui, ui_view *view, const deubp_request *request)
{
    ca_context *c = ui->context;
    ut_context *t = ui->toolkit;
    auto *p = static_cast<pane *>(deu::alloc(c, sizeof(pane)));
    if (!p) {
        caxerpush(c, DEUBP_ERR_NOMEM, 0, nullptr);
        return DEUBP_ERR_NOMEM;
    }
    std::memset(p, 0, sizeof *p);
    p->ui = ui;
    // Row 0 is a valid selection, so the cleared value would not do.
    p->selected = -1;
    p->rows = new std::vector<row>();
    // For failures after pane_event is installed. The earlier callback goes back first, otherwise
    // the view would keep calling pane_event with a freed pane.
    auto fail = [&] {
        ui_view_attrs back{};
        back.mask = UIVA_CALLBACK;
        back.callback = p->chained;
        back.user_data = reinterpret_cast<void *>(p->chained_data);
        uivws(t, view, &back);
        free_pane(c, view, p);
        return caxercode(c);
    };
    if (format_text(ui, DEUBP_TEXT_HEADER, &p->header_format) || format_text(ui, DEUBP_TEXT_SEVERAL, &p->several_format) ||
        format_text(ui, DEUBP_TEXT_ONE, &p->one_format)) {
        free_pane(c, view, p);
        return caxercode(c);
    }
    const uint32_t mask = request ? request->mask : 0;
    // Without bit 0x8 the view's present callback becomes the chained one; with it the caller
    // names the callback and deubpset stores it.
    if (!(mask & 0x8)) {
        ui_view_attrs a{};
        a.mask = UIVA_CALLBACK;
        if (int status = uivwg(t, view, &a)) {
            deucxepush(c, DEUCX_ERR_TOOLKIT, status);
            free_pane(c, view, p);
            return caxercode(c);
        }
        p->chained = a.callback;
        p->chained_data = reinterpret_cast<uintptr_t>(a.user_data);
    }
    ui_view_attrs handler{};
    handler.mask = UIVA_CALLBACK;
    handler.callback = pane_event;
    handler.user_data = p;
    // Must precede deubpset, which is given only the view and finds the pane through it.
    if (int status = uivws(t, view, &handler)) {
        deucxepush(c, DEUCX_ERR_TOOLKIT, status);
        free_pane(c, view, p);
        return caxercode(c);
    }
    if (!(mask & 0x20))
        p->highlight = 1;
    if (request && deubpset(t, view, request) != 0)
        return fail();
    return 0;
}

// Null when the view has no pane, which deubpdestroy uses as its test.
ca_context *deubpsyscontext(ut_context *t, ui_view *view)
{
    ca_context *c = nullptr;
    uint32_t status = 0;
    return pane_of(t, view, &c, &status) ? c : nullptr;
}

// Changes just the fields whose mask bits are set. Units come first, so if that step fails none of
// the other fields have changed.
uint32_t deubpset(ut_context *t, ui_view *view, const deubp_request *r)
{
    ca_context *c = nullptr;
    uint32_t status = 0;
    pane *p = pane_of(t, view, &c, &status);
    if (!p)
        return status;
    if ((r->mask & 0x4) && (status = set_units(c, t, view, p, r->units)))
        return status;
    if (r->mask & 0x1)
        p->selection_data = r->selection_data;
    if (r->mask & 0x2)
        p->select = r->select;
    if (r->mask & 0x8) {
        p->chained = r->chained;
        p->chained_data = r->chained_data;
    }
    if (r->mask & 0x10)
        p->client = r->client;
    if (r->mask & 0x20)
        p->highlight = r->highlight;
    if (r->mask & 0x40) {
        uint32_t length = r->empty_length;
        if (cau_ntset(c, r->empty_text, &length, (r->mask & 0x80) ? 1 : 0, &p->empty_text))
            return caxercode(c);
    }
    return 0;
}

// Fills in just the fields whose mask bits are set.
uint32_t deubpget(ut_context *t, ui_view *view, deubp_request *r)
{
    ca_context *c = nullptr;
    uint32_t status = 0;
    pane *p = pane_of(t, view, &c, &status);
    if (!p)
        return status;
    if (r->mask & 0x1)
        r->selection_data = p->selection_data;
    if (r->mask & 0x2)
        r->select = p->select;
    if (r->mask & 0x4)
        r->units = p->units;
    if (r->mask & 0x8) {
        r->chained = p->chained;
        r->chained_data = p->chained_data;
    }
    if (r->mask & 0x10)
        r->client = p->client;
    if (r->mask & 0x20)
        r->highlight = p->highlight;
    if (r->mask & 0x40) {
        if (cau_ntget(c, &r->empty_text, &r->empty_length, (r->mask & 0x80) ? 1 : 0, p->empty_text))
            return caxercode(c);
    } else if (r->mask & 0x80) {
        // Bit 0x80 without 0x40 asks for the length alone, 0 when no text is set.
        r->empty_length = p->empty_text ? static_cast<uint32_t>(std::strlen(p->empty_text)) : 0;
    }
    if (r->mask & 0x100)
        r->session = p->ui->session;
    if (r->mask & 0x200)
        r->ui = p->ui;
    return 0;
}

// The pane's memory is not freed here but in pane_event, when the view's final event arrives.
uint32_t deubpdestroy(ut_context *t, ui_view *view)
{
    ca_context *c = deubpsyscontext(t, view);
    if (!c)
        return DEUCX_ERR_NO_SESSION;
    return deuvwdestroy(c, t, view);
}

// Rebuilds all rows from the units' current messages, then resizes the canvas. Selection is lost
// and the cursor returns to row 0, because old row indexes mean nothing in the new rows.
uint32_t deubprefresh(ut_context *t, ui_view *view)
{
    ca_context *c = nullptr;
    uint32_t status = 0;
    pane *p = pane_of(t, view, &c, &status);
    if (!p)
        return status;
    font_facts f;
    // Asked before the rows are cleared, so a toolkit failure leaves the old display as it was.
    if (!facts(c, t, view, &f))
        return caxercode(c);
    p->rows->clear();
    p->selected = -1;
    // The 4 columns taken off are the indent draw gives text rows: a width of 400 with characters
    // of 8 leaves 50 - 4 = 46.
    const int32_t wrap = f.width / f.character - 4;
    for (int32_t i = 0, n = p->units ? calpnitems(c, p->units) : 0; i < n; ++i) {
        auto *unit = reinterpret_cast<dep_progunit *>(calpitem(c, p->units, i));
        if (!unit) {
            caxerpush(c, DEUBP_ERR_MISSING, 0, nullptr);
            return DEUBP_ERR_MISSING;
        }
        ca_list *messages = messages_of(c, unit);
        const int32_t m = messages ? calpnitems(c, messages) : 0;
        // A unit without messages gets no header, so it can be neither shown nor located.
        if (m == 0)
            continue;
        p->rows->push_back({UNIT_HEADER, unit, nullptr, 0, 0});
        for (int32_t k = 0; k < m; ++k) {
            auto *message = reinterpret_cast<dep_message *>(calpitem(c, messages, k));
            if (!message) {
                caxerpush(c, DEUBP_ERR_MISSING, 0, nullptr);
                return DEUBP_ERR_MISSING;
            }
            p->rows->push_back({MESSAGE_HEADER, unit, message, 0, 0});
            depmg_request text{};
            text.mask = 0x10;
            depmgget(c, message, &text);
            for (uint32_t at = 0; text.text && text.text[at];) {
                const int32_t length = deumpformatmsg(text.text + at, wrap);
                // A length of zero or less would never advance the offset, so the rest of the text
                // is dropped instead of looping forever.
                if (length <= 0)
                    break;
                const bool ends = text.text[at + uint32_t(length) - 1] == '\n';
                // A closing line feed is left out of the row but still skipped in the text: for a
                // piece of 3 bytes, "ab" and a line feed, the row has length 2 and the next starts
                // 3 bytes on.
                p->rows->push_back({TEXT_LINE, unit, message, at, uint32_t(length) - (ends ? 1 : 0)});
                at += uint32_t(length);
            }
            depcxtfree(c, 0, text.text);
        }
    }
    ui_drawn_attrs size{};
    size.mask = 0x10;
    size.canvaswd = f.width;
    size.canvasht = static_cast<int16_t>(f.line * count(p));
    uidns(t, view, &size);
    p->cursor = 0;
    deumpmovecursor(t, view, 0);
    uivwad(t, view, nullptr);
    return caxercode(c);
}

// Starts at row 0 when nothing is selected. The selection is a block's first row, so the search
// from the row after it passes over the message's own text lines.
uint32_t deubpnextmsg(ut_context *t, ui_view *view)
{
    ca_context *c = nullptr;
    uint32_t status = 0;
    pane *p = pane_of(t, view, &c, &status);
    if (!p)
        return status;
    return find_select(c, t, view, p, p->selected < 0 ? 0 : p->selected + 1, 1, [](const row &) { return true; });
}

// Unlike deubpnextmsg it needs a selection, and gives DEUBP_NOT_FOUND without one.
uint32_t deubpprevmsg(ut_context *t, ui_view *view)
{
    ca_context *c = nullptr;
    uint32_t status = 0;
    pane *p = pane_of(t, view, &c, &status);
    if (!p)
        return status;
    if (!(p->selected > 0 && p->selected < count(p)))
        return DEUBP_NOT_FOUND;
    return find_select(c, t, view, p, p->selected - 1, -1, [](const row &) { return true; });
}

// Goes to the first message of the next unit shown, not to its unit header. It needs a selection
// to know which unit to leave.
uint32_t deubpnprogunit(ut_context *t, ui_view *view)
{
    ca_context *c = nullptr;
    uint32_t status = 0;
    pane *p = pane_of(t, view, &c, &status);
    if (!p)
        return status;
    if (p->selected < 0 || p->selected >= count(p))
        return DEUBP_NOT_FOUND;
    dep_progunit *unit = (*p->rows)[size_t(p->selected)].unit;
    return find_select(c, t, view, p, p->selected + 1, 1, [unit](const row &r) { return r.unit != unit; });
}

// Searching backwards, it lands on the last message of the unit before, not the first. If that
// unit has message headers at rows 1 and 3 and the selection is at row 6 in the next unit, row 3
// is chosen.
uint32_t deubppprogunit(ut_context *t, ui_view *view)
{
    ca_context *c = nullptr;
    uint32_t status = 0;
    pane *p = pane_of(t, view, &c, &status);
    if (!p)
        return status;
    if (p->selected <= 0 || p->selected >= count(p))
        return DEUBP_NOT_FOUND;
    dep_progunit *unit = (*p->rows)[size_t(p->selected)].unit;
    return find_select(c, t, view, p, p->selected - 1, -1, [unit](const row &r) { return r.unit != unit; });
}

// The cursor may stand on any line of a message; select_row widens it to the whole block.
uint32_t deubpcurrentmsg(ut_context *t, ui_view *view)
{
    ca_context *c = nullptr;
    uint32_t status = 0;
    pane *p = pane_of(t, view, &c, &status);
    if (!p)
        return status;
    return select_row(c, t, view, p, p->cursor);
}

// Moves the cursor one row and scrolls, but leaves the selection and the owner's callback alone.
uint32_t deubpup(ut_context *t, ui_view *view)
{
    ca_context *c = nullptr;
    uint32_t status = 0;
    pane *p = pane_of(t, view, &c, &status);
    if (!p)
        return status;
    if (p->cursor <= 0) {
        caxerpush(c, DEUBP_ERR_UP, 0, nullptr);
        return DEUBP_ERR_UP;
    }
    return deumpmovecursor(t, view, --p->cursor);
}

uint32_t deubpdown(ut_context *t, ui_view *view)
{
    ca_context *c = nullptr;
    uint32_t status = 0;
    pane *p = pane_of(t, view, &c, &status);
    if (!p)
        return status;
    if (p->cursor >= count(p)) {
        caxerpush(c, DEUBP_ERR_DOWN, 0, nullptr);
        return DEUBP_ERR_DOWN;
    }
    return deumpmovecursor(t, view, ++p->cursor);
}

// Moves the cursor to the last row without selecting it. An empty pane counts as success.
uint32_t deubplast(ut_context *t, ui_view *view)
{
    ca_context *c = nullptr;
    uint32_t status = 0;
    pane *p = pane_of(t, view, &c, &status);
    if (!p)
        return status;
    if (count(p) == 0)
        return 0;
    p->cursor = count(p) - 1;
    return deumpmovecursor(t, view, p->cursor);
}

// Only the height matters. With rows 16 high, y = 40 gives row 2. A click below the last row gives
// DEUBP_NOT_FOUND and leaves cursor and selection unchanged.
uint32_t deubpxyselectmsg(ut_context *t, ui_view *view, int16_t, int16_t y)
{
    ca_context *c = nullptr;
    uint32_t status = 0;
    pane *p = pane_of(t, view, &c, &status);
    if (!p)
        return status;
    font_facts f;
    if (!facts(c, t, view, &f))
        return DEUBP_NOT_FOUND;
    const int32_t index = y / f.line;
    if (index < 0 || index >= count(p))
        return DEUBP_NOT_FOUND;
    p->cursor = index;
    return select_row(c, t, view, p, index);
}

// The first match is the message's header, since it precedes its text rows. A null message matches
// the unit's header row.
uint32_t deubplocatemsg(ut_context *t, ui_view *view, dep_progunit *unit, dep_message *message)
{
    ca_context *c = nullptr;
    uint32_t status = 0;
    pane *p = pane_of(t, view, &c, &status);
    if (!p)
        return status;
    for (int32_t i = 0; i < count(p); ++i)
        if ((*p->rows)[size_t(i)].unit == unit && (*p->rows)[size_t(i)].message == message)
            return select_row(c, t, view, p, i);
    return DEUBP_NOT_FOUND;
}

// Scrolls so that the row's top lies within the view, and leaves the origin as it is when it
// already does. It does not store the index: callers keep the pane's cursor themselves.
uint32_t deumpmovecursor(ut_context *t, ui_view *view, int32_t index)
{
    deuvw_descriptor *d = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = deuvwextract(t, &view, &d, &c))
        return status;
    font_facts f;
    if (!facts(c, t, view, &f))
        return caxercode(c);
    // With no visible height there is nothing to scroll, and this counts as success.
    if (f.height <= 0)
        return 0;
    const int16_t y = static_cast<int16_t>(f.line * index);
    int16_t origin = f.origin;
    // The view's top edge lies at -origin on the canvas. With origin -160 and rows 16 high, row 5
    // starts at 80, above the edge, so the origin becomes -80 and the row is at the top.
    if (y < -origin)
        origin = static_cast<int16_t>(-y);
    else if (y > f.height - 1 - origin)
        origin = static_cast<int16_t>(f.height - 1 - y);
    ui_view_attrs a{};
    a.mask = UIVA_SCROLL;
    a.scroll_x = 0;
    a.scroll_y = origin;
    if (int status = uivws(t, view, &a))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    uivwad(t, view, nullptr);
    return 0;
}

uint32_t deumgmovecursor(ut_context *t, ui_view *view, int32_t row) { return deumpmovecursor(t, view, row); }
