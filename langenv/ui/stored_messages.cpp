// The stored-unit message pane: the compile messages the database keeps for one stored program
// unit, a list of message records the owner hands over (and sets again when it changes). Each
// message is a header row (its line and column) and its text wrapped to the pane's width; the
// rows keep their own display texts, formatted once per refresh. Keys, clicks and the step
// operations select a message and report it to the owner's selection callback.
//
// Entry points: deumginit, deumgset, deumgget, deumgrefresh, deumgnextmsg, deumgprevmsg,
// deumgcurrentmsg, deumgup, deumgdown, deumgxyselectmsg.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ui_internal.h"
#include "kolvane_controls.h"
#include "kolvane_drawing.h"

namespace {

// Shows a list of messages as rows of text and keeps one message selected. deumgrefresh builds the
// rows from the list, and drawing, clicks, keys and the step operations all work on those rows
// until the next refresh. A selection made by any route passes through select_row, which moves the
// cursor to the message's header row and calls the owner's callback. The cursor and the selection
// are both row indexes, but they can differ, since up and down move only the cursor. A refresh
// resets both.
enum : uint32_t {
    DEUMG_ERR_NOMEM = 0x1928C301u,
    DEUMG_NOT_FOUND = 0x1928C302u,
    DEUMG_ERR_UP = 0x1928C303u,
    DEUMG_ERR_DOWN = 0x1928C304u,
    DEUMG_ERR_MISSING = 0x1928C305u,
    DEUMG_TEXT_HEADER = 0x1928C301u,
};

// One display line. The rows of a message stand together, header first, and share its pointer,
// which is how select_row and draw find a whole message.
struct row {
    dep_message *message;
    // Otherwise the position in the message's text where this line begins.
    int32_t offset;  // -1 for the header row
    std::string text;
};

// Found through the view by casting a deuvw_descriptor pointer, so the leading fields must keep
// matching that layout.
struct pane {
    deu_context *ui;
    ui_event_callback chained;
    uintptr_t chained_data;
    uintptr_t client;
    deumg_select_fn select;
    uintptr_t selection_data;
    // Only the pointer is kept, and the rows point at its messages, so the list must live until
    // another is set or the pane is gone.
    ca_list *messages;
    uint16_t highlight;
    int32_t cursor;
    // Index of the selected message's header row, not the number of the message in the list.
    int32_t selected;
    // Held by pointer because the pane is raw memory from deu::alloc and is released without
    // running destructors; free_pane deletes it explicitly.
    std::vector<row> *rows;
    char *header_format;
};

pane *pane_of(ut_context *t, ui_view *view, ca_context **c, uint32_t *status)
{
    deuvw_descriptor *d = nullptr;
    *status = deuvwextract(t, &view, &d, c);
    return *status ? nullptr : reinterpret_cast<pane *>(d);
}

int32_t count(const pane *p) { return static_cast<int32_t>(p->rows->size()); }

using deu::facts;
using deu::font_facts;

// Accepts any row of a message and selects the whole message. With rows 0 to 2 for one message and
// 3 to 5 for the next, index 4 gives first = 3 and last = 5, and 3 is stored.
uint32_t select_row(ca_context *c, ut_context *t, ui_view *view, pane *p, int32_t index)
{
    if (index < 0 || index >= count(p))
        return DEUMG_NOT_FOUND;
    const std::vector<row> &rows = *p->rows;
    dep_message *m = rows[size_t(index)].message;
    int32_t first = index, last = index;
    while (first > 0 && rows[size_t(first - 1)].message == m)
        --first;
    while (last + 1 < count(p) && rows[size_t(last + 1)].message == m)
        ++last;
    p->selected = first;
    // If the message ends below the cursor, the cursor visits its last row before it settles on
    // the header. A failed move returns before the owner's callback is called.
    if (p->cursor < last && deumgmovecursor(t, view, last) != 0)
        return caxercode(c);
    if (deumgmovecursor(t, view, first) != 0)
        return caxercode(c);
    p->cursor = first;
    if (p->select)
        p->select(c, p->selection_data, view, m);
    return 0;
}

// The first header row from `from` in the direction `step`.
uint32_t find_select(ca_context *c, ut_context *t, ui_view *view, pane *p, int32_t from, int32_t step)
{
    for (int32_t i = from; i >= 0 && i < count(p); i += step)
        if ((*p->rows)[size_t(i)].offset < 0)
            return select_row(c, t, view, p, i);
    return DEUMG_NOT_FOUND;
}

void draw(ca_context *c, ut_context *t, ui_view *view, pane *p)
{
    font_facts f;
    if (!facts(c, t, view, &f))
        return;
    // The index is checked because selected is 0 even when there are no rows.
    const dep_message *selected =
        p->selected >= 0 && p->selected < count(p) ? (*p->rows)[size_t(p->selected)].message : nullptr;
    for (int32_t i = 0; i < count(p); ++i) {
        const row &r = (*p->rows)[size_t(i)];
        const bool chosen = selected && r.message == selected;
        uigrst(t, chosen ? 64 : 1);
        // The band is painted before the text, which would otherwise be covered. With a line
        // height of 14 and an ascent of 11, row 2 has its band at 28 and its baseline at 39.
        if (chosen) {
            const ui_rect band{0, static_cast<int16_t>(f.line * i), f.width, f.line};
            uiofrt(t, &band);
        }
        // Text rows are indented by two characters; deumgrefresh takes the same two off the wrap
        // width, so the two must change together.
        const int x = r.offset < 0 ? 0 : 2 * f.character;
        uiotxs(t, r.text.c_str(), static_cast<int32_t>(r.text.size()), static_cast<int16_t>(x),
               static_cast<int16_t>(f.line * i + f.ascent));
    }
    uigrst(t, 1);
}

// Moves the cursor by a row and leaves the selection as it is; deumgcurrentmsg then selects the
// message under the cursor.
uint32_t move_by(ut_context *t, ui_view *view, int32_t step)
{
    ca_context *c = nullptr;
    uint32_t status = 0;
    pane *p = pane_of(t, view, &c, &status);
    if (!p)
        return status;
    if (step < 0 && p->cursor <= 0)
        return DEUMG_ERR_UP;
    if (step > 0 && p->cursor >= count(p))
        return DEUMG_ERR_DOWN;
    p->cursor += step;
    return deumgmovecursor(t, view, p->cursor);
}

void free_pane(ca_context *c, pane *p)
{
    delete p->rows;
    deu::release(c, p->header_format);
    deu::release(c, p);
}

int pane_event(ut_context *t, ui_event *event, void *data)
{
    auto *p = static_cast<pane *>(data);
    if (p->chained)
        p->chained(t, event, reinterpret_cast<void *>(p->chained_data));
    // Kept in locals because the final events free the pane before the errors are reported.
    deu_context *ui = p->ui;
    ca_context *c = ui->context;
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    switch (event->word[0]) {
    case 4125:
        draw(c, t, view, p);
        break;
    case 4104:
        deumgmovecursor(t, view, p->cursor);
        break;
    case 4122:
        deumgxyselectmsg(t, view, static_cast<int16_t>(event->word[2]), static_cast<int16_t>(event->word[3]));
        break;
    case 4116: {
        ut_key key{};
        for (int i = 0; i < 4; ++i)
            key.word[i] = static_cast<uint32_t>(event->word[3 + i]);
        int32_t handled = 0;
        // The order of this table is tied to the command numbers: 6 is the current message, 7 the
        // previous, 8 the next, 9 up and 10 down. A new entry needs the range check below widened.
        uint32_t (*const commands[])(ut_context *, ui_view *) = {deumgcurrentmsg, deumgprevmsg, deumgnextmsg,
                                                                 deumgup, deumgdown};
        const int32_t command = deucxkmatch(ui, &key, &handled);
        if (command >= 6 && command <= 10 && commands[command - 6](t, view) != 0)
            uiwsbl(t);
        break;
    }
    case 4098:
    case DEU_EV_FINAL:
        free_pane(c, p);
        deucxperrors(ui, 1);
        return 0;
    default:
        break;
    }
    deucxperrors(ui, 1);
    return 0;
}

}  // namespace

uint32_t deumginit(deu_context *ui, ui_view *view, const deumg_request *request)
{
    ca_context *c = ui->context;
    ut_context *t = ui->toolkit;
    auto *p = static_cast<pane *>(deu::alloc(c, sizeof(pane)));
    if (!p) {
        caxerpush(c, DEUMG_ERR_NOMEM, 0, nullptr);
        return DEUMG_ERR_NOMEM;
    }
    *p = pane{};
    p->ui = ui;
    p->rows = new (std::nothrow) std::vector<row>();
    char *format = nullptr;
    uint32_t length = 0;
    // The rows and the header format are made before the callback is installed, so no event can
    // meet a half-built pane.
    if (!p->rows || depstfind(c, ui->session, 0, DEUMG_TEXT_HEADER, &format, &length) != 0) {
        if (!p->rows)
            caxerpush(c, DEUMG_ERR_NOMEM, 0, nullptr);
        free_pane(c, p);
        return caxercode(c);
    }
    // The pane keeps its own copy, so the text from depstfind can be given back at once.
    p->header_format = deu::copy_text(c, format, length);
    depcxtfree(c, 0, format);
    if (!p->header_format) {
        free_pane(c, p);
        return caxercode(c);
    }
    // Unless the request names a callback to chain to, the view's present one is taken, so it
    // keeps receiving events. This must come before pane_event is installed, or the pane would
    // chain to itself without end.
    if (!(request && (request->mask & 0x4))) {
        ui_view_attrs present{};
        present.mask = UIVA_CALLBACK;
        if (int status = uivwg(t, view, &present)) {
            free_pane(c, p);
            return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
        }
        p->chained = present.callback;
        p->chained_data = reinterpret_cast<uintptr_t>(present.user_data);
    }
    if (!(request && (request->mask & 0x10)))
        p->highlight = 1;
    ui_view_attrs handler{};
    handler.mask = UIVA_CALLBACK;
    handler.callback = pane_event;
    handler.user_data = p;
    if (int status = uivws(t, view, &handler)) {
        free_pane(c, p);
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    }
    if (request) {
        if (uint32_t status = deumgset(t, view, request)) {
            // The chained callback goes back on the view before the pane is freed, so that no
            // event reaches freed memory.
            ui_view_attrs back{};
            back.mask = UIVA_CALLBACK;
            back.callback = p->chained;
            back.user_data = reinterpret_cast<void *>(p->chained_data);
            uivws(t, view, &back);
            free_pane(c, p);
            return status;
        }
    }
    return 0;
}

uint32_t deumgset(ut_context *t, ui_view *view, const deumg_request *r)
{
    ca_context *c = nullptr;
    uint32_t status = 0;
    pane *p = pane_of(t, view, &c, &status);
    if (!p)
        return status;
    // The messages are applied first, and a failed refresh returns before the other fields are
    // touched. The refresh also selects the first message, which is reported to the callback set
    // earlier, not to one in this same request.
    if (r->mask & 0x2) {
        p->messages = r->messages;
        if ((status = deumgrefresh(t, view)))
            return status;
    }
    if (r->mask & 0x1) {
        p->select = r->select;
        p->selection_data = r->selection_data;
    }
    if (r->mask & 0x8)
        p->client = r->client;
    if (r->mask & 0x10)
        p->highlight = r->highlight;
    if (r->mask & 0x4) {
        p->chained = r->chained;
        p->chained_data = r->chained_data;
    }
    return 0;
}

uint32_t deumgget(ut_context *t, ui_view *view, deumg_request *r)
{
    ca_context *c = nullptr;
    uint32_t status = 0;
    pane *p = pane_of(t, view, &c, &status);
    if (!p)
        return status;
    if (r->mask & 0x1) {
        r->select = p->select;
        r->selection_data = p->selection_data;
    }
    if (r->mask & 0x2)
        r->messages = p->messages;
    if (r->mask & 0x4) {
        r->chained = p->chained;
        r->chained_data = p->chained_data;
    }
    if (r->mask & 0x8)
        r->client = p->client;
    if (r->mask & 0x10)
        r->highlight = p->highlight;
    if (r->mask & 0x20)
        r->ui = p->ui;
    return 0;
}

// Rebuilds all rows, selects the first message and reports it to the owner. Lines are wrapped only
// here, so a new pane width takes effect at the next refresh.
uint32_t deumgrefresh(ut_context *t, ui_view *view)
{
    ca_context *c = nullptr;
    uint32_t status = 0;
    pane *p = pane_of(t, view, &c, &status);
    if (!p)
        return status;
    font_facts f;
    // Measured before the rows are cleared, so a failure here leaves the old display intact.
    if (!facts(c, t, view, &f))
        return caxercode(c);
    p->rows->clear();
    p->selected = 0;
    p->cursor = 0;
    // A pane narrower than its indentation shows the headers alone.
    int32_t wrap = f.width / f.character - 2;
    if (wrap < 0)
        wrap = 0;
    for (int32_t i = 0, n = p->messages ? calpnitems(c, p->messages) : 0; i < n; ++i) {
        auto *m = reinterpret_cast<dep_message *>(calpitem(c, p->messages, i));
        if (!m) {
            caxerpush(c, DEUMG_ERR_MISSING, 0, nullptr);
            return DEUMG_ERR_MISSING;
        }
        depmg_request g{};
        g.mask = 0x4 | 0x8 | 0x10;
        depmgget(c, m, &g);
        char header[128] = "";
        const int32_t numbers[2] = {g.line, g.column};
        dexstprintf(c, header, sizeof header, p->header_format, nullptr, 0, numbers, 2);
        p->rows->push_back(row{m, -1, header});
        const char *text = g.text ? g.text : "";
        // Each pass takes one display line. A length of zero or less ends the loop, which could
        // otherwise never advance.
        for (int32_t at = 0, length; wrap > 0 && text[at] && (length = deumgformatmsg(text + at, wrap)) > 0;
             at += length) {
            // A closing newline is left out of the row but still counted in the advance: a length
            // of 4 for "abc" and its newline shows 3 characters and continues at offset 4. An
            // empty line gives an empty row.
            const int32_t shown = text[at + length - 1] == '\n' ? length - 1 : length;
            p->rows->push_back(row{m, at, std::string(text + at, size_t(shown))});
        }
        // Freed only now, since text points into it; the rows hold their own copies.
        depcxtfree(c, 0, g.text);
    }
    ui_drawn_attrs d{};
    d.mask = 0x10;
    d.canvaswd = f.width;
    // One line height per row, the same spacing that draw and deumgxyselectmsg use.
    d.canvasht = static_cast<int16_t>(f.line * count(p));
    uidns(t, view, &d);
    if (count(p) > 0)
        select_row(c, t, view, p, 0);
    else
        deumgmovecursor(t, view, 0);
    uivwad(t, view, nullptr);
    return caxercode(c);
}

uint32_t deumgnextmsg(ut_context *t, ui_view *view)
{
    ca_context *c = nullptr;
    uint32_t status = 0;
    pane *p = pane_of(t, view, &c, &status);
    return p ? find_select(c, t, view, p, p->selected + 1, 1) : status;
}

uint32_t deumgprevmsg(ut_context *t, ui_view *view)
{
    ca_context *c = nullptr;
    uint32_t status = 0;
    pane *p = pane_of(t, view, &c, &status);
    return p ? find_select(c, t, view, p, p->selected - 1, -1) : status;
}

uint32_t deumgcurrentmsg(ut_context *t, ui_view *view)
{
    ca_context *c = nullptr;
    uint32_t status = 0;
    pane *p = pane_of(t, view, &c, &status);
    return p ? select_row(c, t, view, p, p->cursor) : status;
}

uint32_t deumgup(ut_context *t, ui_view *view) { return move_by(t, view, -1); }
uint32_t deumgdown(ut_context *t, ui_view *view) { return move_by(t, view, 1); }

// The horizontal position plays no part. With a line height of 14, y = 30 falls in row 2, and a
// click on a text row selects its whole message.
uint32_t deumgxyselectmsg(ut_context *t, ui_view *view, int16_t, int16_t y)
{
    ca_context *c = nullptr;
    uint32_t status = 0;
    pane *p = pane_of(t, view, &c, &status);
    if (!p)
        return status;
    font_facts f;
    if (!facts(c, t, view, &f))
        return DEUMG_NOT_FOUND;
    const int32_t index = y / f.line;
    if (index < 0 || index >= count(p))
        return DEUMG_NOT_FOUND;
    p->cursor = index;
    return select_row(c, t, view, p, index);
}
