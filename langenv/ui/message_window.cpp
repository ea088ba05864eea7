// The message window: the compiler messages of a list of program units in one compile message
// pane, with a button that hides it and one for help. Choosing a message opens the program-unit
// editor on its unit at the message's place. A hidden window is kept for the next open of the
// same variant ("deubw" or "deubw_modal"); a shown one is never handed out again.
//
// Entry points: deubwload, deubwfind, deubwinstantiate, deubwopen, deubwsyscontext, deubwset,
// deubwget, deubwdestroy, deubwshow, deubwhide, deubwnextmsg, deubwprevmsg, deubwcurrentmsg,
// deubwup, deubwdown, deubwrefresh, deubwmsgselect.
#include <cstring>

#include "ui_internal.h"
#include "deue.h"
#include "kolvane_controls.h"
#include "rem_ui.h"

namespace {

enum : uint32_t { DEUBW_MODULE = 0x19281B00u, DEUBW_ERR_NOMEM = 0x19281B01u, DEUBW_TEXT_TITLE = 0x19281B01u };
enum : uint8_t { SHOWN = 0x1, MODAL = 0x2 };
enum { V_HIDE = 0, V_HELP = 1, V_PANE = 2 };

struct bw {
    deuwn_descriptor common;
    ui_window *window;
    ca_list *units;
    ui_view *pane;
    char *title;
    char *second_title;
};

int deubweventproc(ut_context *t, ui_event *event, void *data);

uint32_t toolkit_failed(ca_context *c, int status) { return deucxepush(c, DEUCX_ERR_TOOLKIT, status); }

uint32_t descriptor_of(ut_context *t, ui_window *window, bw **w, ca_context **c)
{
    deuwn_descriptor *d = nullptr;
    if (uint32_t status = deuwnextract(t, &window, &d, c))
        return status;
    if (d->module != DEUBW_MODULE)
        return DEUCX_ERR_NO_SESSION;
    *w = reinterpret_cast<bw *>(d);
    return 0;
}

ui_view *sub(bw *w, uint32_t i) { return i < w->common.subview_count ? w->common.subviews[i] : nullptr; }

uint32_t deubwsettitle(bw *w)
{
    char text[80];
    const char *title = w->title;
    if (!title) {
        deu::plain_text(w->common.ui, DEUBW_TEXT_TITLE, text, sizeof text);
        title = text;
    }
    return deucxwsettitle(w->common.ui, w->window, title, nullptr, w->second_title);
}

void deubwselectproc(ca_context *, uintptr_t data, ui_view *, dep_progunit *unit, dep_message *message)
{
    auto *w = reinterpret_cast<bw *>(data);
    deupw_request r{};
    r.mask = 0x100080;
    r.set_unit = unit;
    r.modal = (w->common.flags & MODAL) ? 1 : 0;
    ui_window *editor = deupw1open(w->common.ui, &r);
    if (!editor || !message)
        return;
    deupw_request g{};
    g.mask = 0x1;
    ut_context *t = w->common.ui->toolkit;
    if (deupwget(t, editor, &g) == 0 && g.source_pane)
        deupfshow(t, g.source_pane, message);
}

uint32_t deubwfindproc(ca_context *, ui_window *window, uintptr_t argument)
{
    auto *ui = reinterpret_cast<deu_context *>(argument);
    deubw_request r{};
    r.mask = 0x100;
    return deubwget(ui->toolkit, window, &r) == 0 && r.shown == 0 ? 1 : 0;
}

bool is_modal(const deubw_request *r) { return r && (r->mask & 0x200) && r->modal; }

void destroy_failed_load(deu_context *ui, ui_window *window, bw *w)
{
    ca_context *c = ui->context;
    ut_context *t = ui->toolkit;
    if (w) {
        remuwse(t, window, 0, nullptr, nullptr);
        remuvse(t, uiwngc(t, window), 1, nullptr, nullptr);
        deuwnfree(c, &w->common);
    }
    remuwdp(t, window);
    if (int status = uiwnd(t, window))
        toolkit_failed(c, status);
}

uint32_t set_text(ca_context *c, char **field, const char *text, uint32_t *length, bool bounded)
{
    deu::release(c, *field);
    *field = nullptr;
    if (!text)
        return 0;
    return cau_ntset(c, text, length, bounded ? 1 : 0, field);
}

uint32_t get_text(ca_context *c, const char *field, char **text, uint32_t *length, bool have, bool bounded)
{
    if (!have) {
        *length = field ? uint32_t(std::strlen(field)) : 0;
        return 0;
    }
    if (!field) {
        if (bounded && *text && *length)
            (*text)[0] = '\0';
        else if (!bounded)
            *text = nullptr;
        *length = 0;
        return 0;
    }
    return cau_ntget(c, text, length, bounded ? 1 : 0, field);
}

}  // namespace

ui_window *deubwload(deu_context *ui, deubw_request *r)
{
    ca_context *c = ui->context;
    ut_context *t = ui->toolkit;
    if (!c)
        return nullptr;
    const bool modal = is_modal(r);
    const char *name = modal ? "deubw_modal" : "deubw";
    ui_window *window = deucxwload(ui, name);
    if (!window)
        return nullptr;
    auto *w = static_cast<bw *>(deu::alloc(c, sizeof(bw)));
    if (!w) {
        caxerpush(c, DEUBW_ERR_NOMEM, 0, nullptr);
        destroy_failed_load(ui, window, nullptr);
        return nullptr;
    }
    std::memset(w, 0, sizeof *w);
    w->common.ui = ui;
    w->common.module = DEUBW_MODULE;
    w->common.flags = modal ? MODAL : 0;
    w->window = window;
    auto fail = [&]() -> ui_window * {
        destroy_failed_load(ui, window, w);
        return nullptr;
    };
    ui_view *content = uiwngc(t, window);
    if (deuwnloadsubviews(ui, content, &w->common, 3) != 0)
        return fail();
    ui_view *v2 = sub(w, V_PANE);
    w->pane = v2 && uivwgc(t, v2) == uisxvc(t) ? uisxgc(t, v2) : v2;
    if (!w->pane)
        return fail();
    if (int status = remuwse(t, window, 0, deubweventproc, w)) {
        toolkit_failed(c, status);
        return fail();
    }
    if (int status = remuvse(t, content, 1, deubweventproc, w)) {
        toolkit_failed(c, status);
        return fail();
    }
    uivwmt(t, content);
    deubp_request p{};
    p.mask = 0x1 | 0x2;
    p.selection_data = reinterpret_cast<uintptr_t>(w);
    p.select = deubwselectproc;
    if (deubpinit(ui, w->pane, &p) != 0)
        return fail();
    deubw_request none{};
    if (deubwset(t, window, r ? r : &none) != 0 || deucxwinit(ui, window, DEUBW_MODULE, 1) != 0 ||
        deucxwappend(ui, name, window) != 0)
        return fail();
    return window;
}

ui_window *deubwfind(deu_context *ui, int32_t modal)
{
    return deucxwfind(ui, modal ? "deubw_modal" : "deubw", deubwfindproc, reinterpret_cast<uintptr_t>(ui));
}

ui_window *deubwinstantiate(deu_context *ui, deubw_request *r)
{
    ui_window *w = deubwfind(ui, is_modal(r) ? 1 : 0);
    if (!w)
        return deubwload(ui, r);
    if ((r && deubwset(ui->toolkit, w, r) != 0) || deucxwinit(ui, w, DEUBW_MODULE, 0) != 0)
        return nullptr;
    return w;
}

ui_window *deubwopen(deu_context *ui, deubw_request *r)
{
    ui_window *w = deubwinstantiate(ui, r);
    if (!w || deubwshow(ui->toolkit, w) != 0)
        return nullptr;
    return w;
}

ca_context *deubwsyscontext(ut_context *t, ui_window *window)
{
    bw *w = nullptr;
    ca_context *c = nullptr;
    return descriptor_of(t, window, &w, &c) == 0 ? c : nullptr;
}

uint32_t deubwset(ut_context *t, ui_window *window, deubw_request *r)
{
    bw *w = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = descriptor_of(t, window, &w, &c))
        return status;
    if (r->mask & 0x8) {
        w->units = r->units;
        deubp_request p{};
        p.mask = 0x4;
        p.units = r->units;
        if (uint32_t status = deubpset(t, w->pane, &p))
            return status;
    }
    if (r->mask & 0x20)
        w->common.client = r->client;
    if (r->mask & 0x10) {
        w->common.chained = r->chained;
        w->common.chained_data = r->chained_data;
    }
    if (r->mask & 0x400) {
        deubp_request p{};
        p.mask = 0x20;
        p.highlight = uint16_t(r->highlight);
        if (uint32_t status = deubpset(t, w->pane, &p))
            return status;
    }
    if (r->mask & 0x800) {
        deubp_request p{};
        p.mask = 0x40 | (r->mask & 0x1000 ? 0x80 : 0);
        p.empty_text = r->empty_text;
        p.empty_length = r->empty_length;
        if (uint32_t status = deubpset(t, w->pane, &p))
            return status;
        if (r->mask & 0x1000)
            r->empty_length = p.empty_length;
    }
    if (r->mask & 0x2000)
        if (uint32_t status = set_text(c, &w->title, r->title, &r->title_length, r->mask & 0x4000))
            return status;
    if (r->mask & 0x8000)
        if (uint32_t status = set_text(c, &w->second_title, r->second_title, &r->second_length, r->mask & 0x10000))
            return status;
    return 0;
}

uint32_t deubwget(ut_context *t, ui_window *window, deubw_request *r)
{
    bw *w = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = descriptor_of(t, window, &w, &c))
        return status;
    const uint32_t m = r->mask;
    if (m & 0x1)
        r->pane = w->pane;
    if (m & 0x2)
        r->scroller = sub(w, V_PANE);
    if (m & 0x4)
        r->hide_button = sub(w, V_HIDE);
    if (m & 0x8) {
        deubp_request p{};
        p.mask = 0x4;
        if (uint32_t status = deubpget(t, w->pane, &p))
            return status;
        r->units = p.units;
    }
    if (m & 0x10) {
        r->chained = w->common.chained;
        r->chained_data = w->common.chained_data;
    }
    if (m & 0x20)
        r->client = w->common.client;
    if (m & 0x40)
        r->session = w->common.ui->session;
    if (m & 0x80)
        r->ui = w->common.ui;
    if (m & 0x100)
        r->shown = (w->common.flags & SHOWN) ? 1 : 0;
    if (m & 0x200)
        r->modal = (w->common.flags & MODAL) ? 1 : 0;
    if (m & 0x400) {
        deubp_request p{};
        p.mask = 0x20;
        if (uint32_t status = deubpget(t, w->pane, &p))
            return status;
        r->highlight = p.highlight;
    }
    if (m & (0x800 | 0x1000)) {
        deubp_request p{};
        p.mask = (m & 0x800 ? 0x40 : 0) | (m & 0x1000 ? 0x80 : 0);
        p.empty_text = r->empty_text;
        p.empty_length = r->empty_length;
        if (uint32_t status = deubpget(t, w->pane, &p))
            return status;
        r->empty_text = p.empty_text;
        if (m & 0x1000)
            r->empty_length = p.empty_length;
    }
    if (m & (0x2000 | 0x4000))
        if (uint32_t status = get_text(c, w->title, &r->title, &r->title_length, m & 0x2000, m & 0x4000))
            return status;
    if (m & (0x8000 | 0x10000))
        if (uint32_t status =
                get_text(c, w->second_title, &r->second_title, &r->second_length, m & 0x8000, m & 0x10000))
            return status;
    return 0;
}

uint32_t deubwdestroy(ut_context *t, ui_window *window)
{
    bw *w = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = descriptor_of(t, window, &w, &c))
        return status;
    return deucxwremove(w->common.ui, window);
}

uint32_t deubwshow(ut_context *t, ui_window *window)
{
    bw *w = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = descriptor_of(t, window, &w, &c))
        return status;
    if (w->common.flags & SHOWN) {
        if (int status = uiwnra(t, window))
            return toolkit_failed(c, status);
        return 0;
    }
    w->common.flags |= SHOWN;
    if (int status = uiwnsh(t, window))
        return toolkit_failed(c, status);
    if (uint32_t status = deucxwopen(w->common.ui, window))
        return status;
    return deubwsettitle(w);
}

uint32_t deubwhide(ut_context *t, ui_window *window)
{
    bw *w = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = descriptor_of(t, window, &w, &c))
        return status;
    if (!(w->common.flags & SHOWN))
        return 0;
    deubp_request p{};
    p.mask = 0x4;
    p.units = nullptr;
    deubpset(t, w->pane, &p);
    w->units = nullptr;
    deu::release(c, w->title);
    deu::release(c, w->second_title);
    w->title = w->second_title = nullptr;
    if (int status = uiwnhi(t, window))
        return toolkit_failed(c, status);
    deucxwclose(w->common.ui, window);
    w->common.flags &= uint8_t(~SHOWN);
    return 0;
}

#define DEUBW_PANE_OP(name, pane_op)                                                                          \
    uint32_t name(ut_context *t, ui_window *window)                                                           \
    {                                                                                                         \
        bw *w = nullptr;                                                                                      \
        ca_context *c = nullptr;                                                                              \
        if (uint32_t status = descriptor_of(t, window, &w, &c))                                               \
            return status;                                                                                    \
        return pane_op(t, w->pane);                                                                           \
    }
DEUBW_PANE_OP(deubwnextmsg, deubpnextmsg)
DEUBW_PANE_OP(deubwprevmsg, deubpprevmsg)
DEUBW_PANE_OP(deubwcurrentmsg, deubpcurrentmsg)
DEUBW_PANE_OP(deubwup, deubpup)
DEUBW_PANE_OP(deubwdown, deubpdown)
DEUBW_PANE_OP(deubwrefresh, deubprefresh)
#undef DEUBW_PANE_OP

uint32_t deubwmsgselect(ut_context *t, ui_window *window, dep_progunit *unit, dep_message *message)
{
    bw *w = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = descriptor_of(t, window, &w, &c))
        return status;
    return deubplocatemsg(t, w->pane, unit, message);
}

namespace {

int deubweventproc(ut_context *t, ui_event *event, void *data)
{
    auto *w = static_cast<bw *>(data);
    if (w->common.chained)
        w->common.chained(t, event, reinterpret_cast<void *>(w->common.chained_data));
    deu_context *ui = w->common.ui;
    ca_context *c = ui->context;
    switch (event->word[0]) {
    case UIEV_WIN_KEY: {
        int32_t handled = 0;
        const int32_t command = deucxkmatch(ui, reinterpret_cast<const ut_key *>(event->word[2]), &handled);
        if (command == 1 || command == 2)
            deubwhide(t, w->window);
        break;
    }
    case UIEV_WIN_CLOSED:
    case DEU_EV_CLOSE:
        if (w->common.flags & SHOWN)
            deubwhide(t, w->window);
        break;
    case UIEV_WIN_DESTROY:
    case DEU_EV_DESTROY: {
        if (!w->window)
            break;
        ui_window *window = w->window;
        w->window = nullptr;
        deu::release(c, w->title);
        deu::release(c, w->second_title);
        remuwse(t, window, 0, nullptr, nullptr);
        remuvse(t, uiwngc(t, window), 1, nullptr, nullptr);
        deuwnfree(c, &w->common);
        return 0;
    }
    case 4198: {
        auto *view = reinterpret_cast<ui_view *>(event->word[1]);
        if (view && view == sub(w, V_HIDE))
            deubwhide(t, w->window);
        else if (view && view == sub(w, V_HELP))
            deucxhelp(ui, w->window);
        break;
    }
    case UIEV_WIN_SHOWN:
        if (!(w->common.flags & SHOWN)) {
            w->common.flags |= SHOWN;
            if (deucxwopen(ui, w->window) == 0)
                deubwsettitle(w);
        }
        break;
    case DEU_EV_TITLES:
        if (w->common.flags & SHOWN)
            deubwsettitle(w);
        break;
    default:
        break;
    }
    deucxperrors(ui, 1);
    return 0;
}

}  // namespace
