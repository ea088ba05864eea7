// The dialogs' shared steps: a dialog's window and descriptor loaded, finished and released,
// the family's common fields, showing and hiding, the controls read and written, and one
// command line formatted and run through the UI context.
#include <cstring>

#include "dei.h"
#include "dialogs_internal.h"
#include "rem_ui.h"

namespace deud {

uint32_t toolkit_failed(ca_context *c, int status) { return deucxepush(c, DEUCX_ERR_TOOLKIT, status); }

base *load(deu_context *ui, const family &f, bool modal)
{
    ca_context *c = ui->context;
    ut_context *t = ui->toolkit;
    const char *name = modal && f.modal_name ? f.modal_name : f.name;
    ui_window *window = deucxwload(ui, name);
    if (!window)
        return nullptr;
    auto *d = static_cast<base *>(deu::alloc(c, f.size));
    if (!d) {
        caxerpush(c, f.no_memory, 0, nullptr);
        uiwnd(t, window);
        return nullptr;
    }
    d->common.ui = ui;
    d->common.module = f.module;
    d->common.flags = modal && f.modal_name ? DEUWN_MODAL : 0;
    d->window = window;
    ui_view *content = uiwngc(t, window);
    if (deuwnloadsubviews(ui, content, &d->common, f.subviews) != 0) {
        discard(ui, d);
        return nullptr;
    }
    int status = remuwse(t, window, 0, f.handler, d);
    if (!status)
        status = remuvse(t, content, 1, f.handler, d);
    if (status) {
        deucxepush(c, DEUCX_ERR_HANDLER, status);
        discard(ui, d);
        return nullptr;
    }
    uivwmt(t, content);
    return d;
}

bool finish(deu_context *ui, const family &f, base *d)
{
    const char *name = (d->common.flags & DEUWN_MODAL) ? f.modal_name : f.name;
    if (deucxwinit(ui, d->window, f.module, 1) != 0 || deucxwappend(ui, name, d->window) != 0) {
        discard(ui, d);
        return false;
    }
    return true;
}

void discard(deu_context *ui, base *d)
{
    ut_context *t = ui->toolkit;
    ui_window *window = d->window;
    remuwse(t, window, 0, nullptr, nullptr);
    remuvse(t, uiwngc(t, window), 1, nullptr, nullptr);
    deuwnfree(ui->context, &d->common);
    uiwnd(t, window);
}

void release(ut_context *t, base *d)
{
    ca_context *c = d->common.ui->context;
    ui_window *window = d->window;
    remuwse(t, window, 0, nullptr, nullptr);
    remuvse(t, uiwngc(t, window), 1, nullptr, nullptr);
    deuwnfree(c, &d->common);
}

base *of(ut_context *t, ui_window *window, uint32_t module)
{
    deuwn_descriptor *w = window ? deuwnearg(t, window) : nullptr;
    if (!w || w->module != module || !w->ui || !w->ui->context)
        return nullptr;
    return reinterpret_cast<base *>(w);
}

namespace {
uint32_t any(ca_context *, ui_window *, uintptr_t) { return 1; }
}  // namespace

ui_window *find_named(deu_context *ui, const char *name) { return deucxwfind(ui, name, any, 0); }

void set_common(base *d, const deud_request *r)
{
    if (r->mask & 0x1) {
        d->common.chained = r->chained;
        d->common.chained_data = r->chained_data;
    }
    if (r->mask & 0x2)
        d->common.client = r->client;
}

void get_common(const base *d, deud_request *r)
{
    if (r->mask & 0x1) {
        r->chained = d->common.chained;
        r->chained_data = d->common.chained_data;
    }
    if (r->mask & 0x2)
        r->client = d->common.client;
    if (r->mask & 0x4)
        r->ui = d->common.ui;
    if (r->mask & 0x8)
        r->shown = (d->common.flags & DEUWN_SHOWN) ? 1 : 0;
    if (r->mask & 0x10)
        r->modal = (d->common.flags & DEUWN_MODAL) ? 1 : 0;
}

uint32_t show(ut_context *t, base *d)
{
    d->common.flags |= DEUWN_SHOWN;
    if (int status = uiwnsh(t, d->window))
        return toolkit_failed(d->common.ui->context, status);
    return deucxwopen(d->common.ui, d->window);
}

uint32_t raise(ut_context *t, base *d)
{
    if (int status = uiwnra(t, d->window))
        return toolkit_failed(d->common.ui->context, status);
    return 0;
}

uint32_t hide(ut_context *t, base *d)
{
    if (!(d->common.flags & DEUWN_SHOWN))
        return 0;
    d->common.flags &= uint8_t(~DEUWN_SHOWN);
    if (int status = uiwnhi(t, d->window))
        return toolkit_failed(d->common.ui->context, status);
    return deucxwclose(d->common.ui, d->window);
}

std::string field(ut_context *t, ui_view *v, size_t room, bool *longer)
{
    std::string s;
    if (longer)
        *longer = false;
    if (!v)
        return s;
    ui_field_attrs a{};
    a.mask = 0x20;
    if (uifig(t, v, &a) == 0 && a.value.text)
        s.assign(a.value.text, a.value.length < 0 ? std::strlen(a.value.text) : size_t(a.value.length));
    uifif(t, &a);
    if (room && s.size() > room) {
        if (longer)
            *longer = true;
        size_t cut = room;
        // A multibyte character is never split.
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
            --cut;
        s.resize(cut);
    }
    return s;
}

uint32_t set_field(ca_context *c, ut_context *t, ui_view *v, const std::string &text)
{
    if (!v)
        return 0;
    ui_field_attrs a{};
    a.mask = 0x20;
    a.value = ui_string{const_cast<char *>(text.c_str()), int32_t(text.size()), 0};
    if (int status = uifis(t, v, &a))
        return toolkit_failed(c, status);
    return 0;
}

bool checked(ut_context *t, ui_view *v)
{
    ui_checkbox_attrs a{};
    a.mask = 0x2;
    return v && uicbg(t, v, &a) == 0 && a.value == 1;
}

uint32_t set_checked(ca_context *c, ut_context *t, ui_view *v, bool on)
{
    if (!v)
        return 0;
    ui_checkbox_attrs a{};
    a.mask = 0x2;
    a.value = on ? 1 : 0;
    if (int status = uicbs(t, v, &a))
        return toolkit_failed(c, status);
    return 0;
}

uint32_t enable(ca_context *c, ut_context *t, ui_view *v, bool on)
{
    if (!v)
        return 0;
    ui_view_attrs a{};
    a.mask = UIVA_ENABLED;
    a.enabled = on ? 1 : 0;
    if (int status = uivws(t, v, &a))
        return toolkit_failed(c, status);
    return 0;
}

ui_view *text_view_of(ut_context *t, ui_view *v)
{
    if (!v)
        return nullptr;
    if (uivwgc(t, v) == uitevc(t))
        return v;
    if (uivwgc(t, v) == uisxvc(t))
        return uisxgc(t, v);
    return nullptr;
}

std::string edit_text(ut_context *t, ui_view *v)
{
    std::string s;
    if (!v)
        return s;
    ui_tedit_attrs a{};
    a.mask = 0x20;
    if (uiteg(t, v, &a) == 0 && a.value.text)
        s.assign(a.value.text, a.value.length < 0 ? std::strlen(a.value.text) : size_t(a.value.length));
    uitef(t, &a);
    return s;
}

uint32_t set_edit_text(ca_context *c, ut_context *t, ui_view *v, const std::string &text)
{
    if (!v)
        return 0;
    ui_tedit_attrs a{};
    a.mask = 0x20;
    a.value = ui_string{const_cast<char *>(text.c_str()), int32_t(text.size()), 0};
    if (int status = uites(t, v, &a))
        return toolkit_failed(c, status);
    return 0;
}

std::string label(ut_context *t, ui_view *v)
{
    std::string s;
    if (!v)
        return s;
    ui_label_attrs a{};
    a.mask = 0x2;
    if (uilbg(t, v, &a) == 0 && a.label.text)
        s.assign(a.label.text, a.label.length < 0 ? std::strlen(a.label.text) : size_t(a.label.length));
    uilbf(t, &a);
    return s;
}

uint32_t set_label(ca_context *c, ut_context *t, ui_view *v, const std::string &text)
{
    if (!v)
        return 0;
    ui_label_attrs a{};
    a.mask = 0x2;
    a.label = ui_string{const_cast<char *>(text.c_str()), int32_t(text.size()), 0};
    if (int status = uilbs(t, v, &a))
        return toolkit_failed(c, status);
    return 0;
}

uint32_t command(deu_context *ui, uint32_t word, const std::vector<argument> &arguments, size_t room,
                 std::string *line, bool run)
{
    ca_context *c = ui->context;
    std::vector<deukd_argument> records(arguments.size());
    std::vector<const char *> values(arguments.size());
    for (size_t i = 0; i < arguments.size(); ++i) {
        values[i] = arguments[i].value;
        records[i].keyword = arguments[i].keyword;
        records[i].values = arguments[i].value ? &values[i] : nullptr;
        records[i].count = arguments[i].value ? 1 : 0;
        records[i].flags = arguments[i].as_is ? 1 : 0;
    }
    std::string buffer(room, '\0');
    if (uint32_t status = deukdformatcmd(c, ui, buffer.data(), uint32_t(room), word, records.data(),
                                         uint32_t(records.size())))
        return status;
    buffer.resize(std::strlen(buffer.c_str()));
    if (line)
        *line = buffer;
    return run ? deucxinterpret(ui, buffer.c_str()) : 0;
}

std::string unit_name(ca_context *c, dep_progunit *unit) { return unit ? dea_unit_name(c, unit, 80) : std::string(); }

bool stopped_place(deu_context *ui, dep_progunit **unit, int32_t *line)
{
    *unit = nullptr;
    *line = 0;
    depcx_request s{};
    s.mask0 = 1u << 12;
    if (!ui->session || depcxget(ui->session, &s) != 0 || !s.interpreter)
        return false;
    // Where the latest run stopped: what an interpreter window's source pane shows.
    deiin_request r{};
    r.mask = 0x2000;
    if (deiinget(ui->context, static_cast<dei_instance *>(s.interpreter), &r) != 0 || !r.stop_unit)
        return false;
    *unit = r.stop_unit;
    *line = r.stop_line;
    return true;
}

}  // namespace deud
