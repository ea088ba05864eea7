// The module browse record (made, filled, read and freed through the graphics context's
// allocator) and the module browse dialog "vgibdb", which lists the modules stored in the
// context's database and hands back the one chosen, qualified with its owner.
//
//   vgidbc  makes a record            vgidbst, vgidbg  set and get its fields
//   vgidbf  frees a get's texts       vgidbd           frees the record
//   vgidbv  whether a name is listed  vgidbr           runs the dialog
//   vgidbgl fills the list            vgidbsl          the selected entry into the name field
//   vgibdb  the dialog's callback
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "dialog_support.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "ros.h"
#include "vgi_dialogs.h"
#include "vgi_module_browse.h"
#include "vgit.h"

namespace {

using vgi_dialog_support::control;
using vgi_dialog_support::field_text;
using vgi_dialog_support::name_of;

constexpr uint32_t kNoDatabase = 0x5FFF01FEu;

// The store's kind names by document kind; a kind above 7 has none.
const char *const kKindNames[8] = {"drawing", "image", "sound", "color", "charting", "document", "document",
                                   "Quarro Library"};

// The twelve mode labels, two to a mode: 0 open, 1 save, 2 delete, 3 import, 4 export, 6 choose.
const char *const kModeLabels[12] = {"o1", "o2", "s1", "s2", "d1", "d2", "i1", "i2", "e1", "e2", "g1", "g2"};

const char *first_label(uint8_t mode) {
    switch (mode) {
    case 0: case 1: case 2: case 3: case 4: return kModeLabels[mode * 2];
    case 6: return kModeLabels[10];
    default: return nullptr;
    }
}

std::string text_of(const vg_string &s) {
    if (!s.text)
        return "";
    return std::string(s.text, s.length < 0 ? std::strlen(s.text) : size_t(s.length));
}

std::string counted(const uint8_t *c) {
    const uint16_t n = vgit_counted_length(c);
    return n ? std::string(reinterpret_cast<const char *>(c) + 2, n) : std::string();
}

std::string upper(std::string s) {
    for (char &c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string connected_user(const graphics_context *ctx) {
    return ctx->connected_user ? text_of(*ctx->connected_user) : std::string();
}

// The list's entries as texts.
std::vector<std::string> entries_of(ut_context *tk, ui_view *list) {
    std::vector<std::string> out;
    const int32_t n = list ? uitlgc(tk, list) : 0;
    for (int32_t i = 0; i < n; ++i) {
        ui_string item{};
        if (uitlgi(tk, list, i, &item) != 0)
            continue;
        out.emplace_back(item.text ? std::string(item.text, item.length < 0 ? std::strlen(item.text)
                                                                             : size_t(item.length))
                                   : std::string());
        if (item.text)
            uiapcfr(tk, item.text);
    }
    return out;
}

void free_text(graphics_context *ctx, vg_string &s) {
    if (s.text)
        ctx->release(ctx->user_data, s.text);
    s = vg_string{nullptr, 0, 0};
}

// A fresh copy of a text, or none for none.
vg_status copy_out(graphics_context *ctx, const vg_string &from, vg_string &to) {
    to = vg_string{nullptr, 0, 0};
    return from.text ? vgusu2u(ctx, &from, &to) : 0u;
}

} // namespace

extern "C" {

vgi_module_browse *vgidbc(ut_context *tk, graphics_context *ctx, const vgi_module_browse_attrs *attrs) {
    if (!ctx)
        return nullptr;
    void *block = nullptr;
    if (ctx->allocate(ctx->user_data, &block, sizeof(vgi_module_browse)) != 0 || !block)
        return nullptr;
    auto *record = static_cast<vgi_module_browse *>(block);
    std::memset(record, 0, sizeof *record);
    if (attrs)
        vgidbst(tk, ctx, record, attrs);
    return record;
}

vg_status vgidbst(ut_context *, graphics_context *ctx, vgi_module_browse *record, const vgi_module_browse_attrs *attrs) {
    if (!ctx || !record || !attrs)
        return 0;
    if (attrs->mask & VGI_MB_MODE)
        record->mode = attrs->mode;
    if (attrs->mask & VGI_MB_KIND)
        record->kind = attrs->kind;
    if (attrs->mask & VGI_MB_QUALIFY)
        record->qualify = attrs->qualify;
    vg_status status = 0;
    if (attrs->mask & VGI_MB_TYPE) {
        free_text(ctx, record->type);
        if (attrs->type.text)
            status = vgusu2u(ctx, &attrs->type, &record->type);
    }
    if (!status && (attrs->mask & VGI_MB_NAME)) {
        free_text(ctx, record->name);
        if (attrs->name.text)
            status = vgusu2u(ctx, &attrs->name, &record->name);
    }
    return status;
}

vg_status vgidbg(ut_context *, graphics_context *ctx, const vgi_module_browse *record, vgi_module_browse_attrs *attrs) {
    if (!ctx || !record || !attrs)
        return 0;
    if (attrs->mask & VGI_MB_MODE)
        attrs->mode = record->mode;
    if (attrs->mask & VGI_MB_KIND)
        attrs->kind = record->kind;
    if (attrs->mask & VGI_MB_QUALIFY)
        attrs->qualify = record->qualify;
    vg_status status = 0;
    if (attrs->mask & VGI_MB_TYPE)
        status = copy_out(ctx, record->type, attrs->type);
    if (!status && (attrs->mask & VGI_MB_NAME))
        status = copy_out(ctx, record->name, attrs->name);
    return status;
}

void vgidbf(ut_context *, graphics_context *ctx, vgi_module_browse_attrs *attrs) {
    if (!ctx || !attrs)
        return;
    if (attrs->mask & VGI_MB_TYPE)
        free_text(ctx, attrs->type);
    if (attrs->mask & VGI_MB_NAME)
        free_text(ctx, attrs->name);
}

void vgidbd(ut_context *, graphics_context *ctx, vgi_module_browse *record) {
    if (!ctx || !record)
        return;
    free_text(ctx, record->type);
    free_text(ctx, record->name);
    ctx->release(ctx->user_data, record);
}

int vgidbv(ut_context *, graphics_context *ctx, const vg_string *entries, int32_t count, const vg_string *name) {
    if (!name || !entries)
        return 0;
    const int32_t length = vgusln(ctx, name);
    for (int32_t i = 0; i < count; ++i)
        if (vgusln(ctx, &entries[i]) == length &&
            (length == 0 || std::memcmp(entries[i].text, name->text, size_t(length)) == 0))
            return 1;
    return 0;
}

vg_status vgidbgl(ut_context *tk, graphics_context *ctx, ui_window *, ui_view *list, ui_view *,
                  int32_t kind, const vg_string *type, int32_t qualify) {
    if (!ctx || !list)
        return 0;
    const char *kind_name = kind >= 0 && kind <= 7 ? kKindNames[kind] : "";
    vg_status status = 0;
    if (uitlda(tk, list) != 0 || uitldl(tk, list, 0, uitlgc(tk, list)) != 0)
        vgetk(tk, &status);
    if (!ctx->database_logon)
        return kNoDatabase;
    uint8_t product[260], modtype[260], owner[260];
    vgehfk(&status, vg_status(vgitt2v(tk, product, type ? text_of(*type).c_str() : "")));
    vgehfk(&status, vg_status(vgitt2v(tk, modtype, kind_name)));
    vgehfk(&status, vg_status(vgitt2v(tk, owner, connected_user(ctx).c_str())));
    if ((status & 0xC0000000u) == 0xC0000000u)
        return status;
    vgit_location location{};
    location.kind = VGIT_DATABASE_STORE;
    location.connect_words[0] = ctx->database_logon;
    location.connect_words[1] = "";
    ros_options request{};
    rosRArr *rows = nullptr;
    vgehfk(&status, vgitgl(ctx, &request, &location, &rows, vgittmtb, product, modtype, owner, qualify != 0));
    for (long i = 0; rows && i < rows->count; ++i) {
        const auto *row = static_cast<const vgit_module_row *>(rows->recP[i]);
        const std::string entry = qualify ? counted(row->owner) + "." + counted(row->modname) : counted(row->modname);
        const ui_string item{const_cast<char *>(entry.c_str()), int32_t(entry.size()), 0};
        if (uitlin(tk, list, int32_t(i), &item) != 0)
            vgetk(tk, &status);
    }
    if (rows)
        vgitfe(tk, location.store, rows, &vgitm0db);
    if (location.store)
        roscls(tk, location.store);
    return status;
}

vg_status vgidbsl(ut_context *tk, graphics_context *, ui_window *, ui_view *list, ui_view *name_field) {
    ui_tlist_attrs a{};
    a.mask = 0x4;
    if (!list || !name_field || uitlg(tk, list, &a) != 0)
        return 0;
    const int32_t index = a.selectioncnt > 0 && a.selections ? a.selections[0] : -1;
    uitlf(tk, &a);
    if (index < 0)
        return 0;
    ui_string item{};
    if (uitlgi(tk, list, index, &item) != 0)
        return 0;
    ui_field_attrs f{};
    f.mask = 0x20;
    f.value = item;
    vg_status status = 0;
    if (uifis(tk, name_field, &f) != 0)
        vgetk(tk, &status);
    if (item.text)
        uiapcfr(tk, item.text);
    return status;
}

} // extern "C"

namespace {

// The dialog's choice: the typed name, owner-qualified except in mode 6, checked against the
// listed modules; false keeps the dialog open.
bool choose(ut_context *tk, vgi_dialog *d, vgi_module_browse *r, vg_status *status) {
    graphics_context *ctx = d->ctx;
    const std::string typed = field_text(tk, d->window, "f");
    if (typed.empty())
        return false;
    const size_t dot = typed.find('.');
    std::string owner = dot == std::string::npos ? std::string() : typed.substr(0, dot);
    const std::string name = dot == std::string::npos ? typed : typed.substr(dot + 1);
    if (owner.empty())
        owner = connected_user(ctx);
    const std::string chosen = r->mode == 6 ? name : owner + "." + name;
    // The list shows owners as the store keeps them, in upper case.
    const std::string listed = r->qualify ? upper(owner) + "." + name : name;
    const std::vector<std::string> entries = entries_of(tk, control(tk, d->window, "t"));
    std::vector<vg_string> texts;
    for (const std::string &e : entries)
        texts.push_back(vg_string{const_cast<char *>(e.c_str()), int32_t(e.size()), 0});
    const vg_string wanted{const_cast<char *>(listed.c_str()), int32_t(listed.size()), 0};
    const bool found = vgidbv(tk, ctx, texts.data(), int32_t(texts.size()), &wanted) != 0;
    if (found && (r->mode == 1 || r->mode == 4)) {
        int32_t answer = 0;
        vgehfk(status, vgiash(ctx, 1, 3, 2, nullptr, "vgiasv", &answer));
        if (answer != 1)
            return false;
    } else if (!found && (r->mode == 0 || r->mode == 2 || r->mode == 3 || r->mode == 6)) {
        vgehfk(status, vgiash(ctx, 1, 1, 1, "ok", "vgiaop", nullptr));
        return false;
    }
    if (r->name.text)
        ctx->release(ctx->user_data, r->name.text);
    r->name = vg_string{nullptr, 0, 0};
    const vg_string result{const_cast<char *>(chosen.c_str()), int32_t(chosen.size()), 0};
    vgehfk(status, vgusu2u(ctx, &result, &r->name));
    uiwnhi(tk, d->window);
    return true;
}

vg_status fill(ut_context *tk, vgi_dialog *d, const vgi_module_browse *r) {
    return vgidbgl(tk, d->ctx, d->window, control(tk, d->window, "t"), control(tk, d->window, "f"), r->kind,
                   &r->type, r->qualify);
}

} // namespace

extern "C" int vgibdb(ut_context *tk, ui_event *event, void *record) {
    auto *d = static_cast<vgi_dialog *>(record);
    auto *r = static_cast<vgi_module_browse *>(d->caller_data);
    if (!r)
        return 0;
    vg_status status = 0;
    switch (event->word[0]) {
    case UIEV_WIN_CREATED:
        vgibmp(d->ctx, d->window, kModeLabels, 12, 0);
        break;
    case UIEV_WIN_SHOWN: {
        if (const char *label = first_label(r->mode))
            if (ui_view *v = control(tk, d->window, label)) {
                ui_label_attrs la{};
                la.mask = 0x2;
                if (uilbg(tk, v, &la) == 0) {
                    ui_window_attrs wa{};
                    wa.mask = UIWA_TITLE;
                    wa.title = la.label;
                    uiwns(tk, d->window, &wa);
                    uilbf(tk, &la);
                }
            }
        vgibsf(tk, d->window, "f", r->name.text ? &r->name : nullptr);
        if (ui_view *f = control(tk, d->window, "f"))
            uifino(tk, f);
        vgehfk(&status, fill(tk, d, r));
        break;
    }
    case UIEV_BUTTON_PRESSED: {
        const std::string n = name_of(tk, vgi_dialog_support::event_view(event));
        if (n.rfind('c', 0) == 0) {
            r->cancelled = 1;
            uiwnhi(tk, d->window);
        } else if (n.rfind('o', 0) == 0) {
            if (choose(tk, d, r, &status))
                r->cancelled = 0;
        } else if (n.rfind('h', 0) == 0) {
            vgibhlp(tk, event);
        } else {
            vgehfk(&status, fill(tk, d, r));
        }
        break;
    }
    case vgi_dialog_support::kTextChanged:
        uitlda(tk, control(tk, d->window, "t"));
        break;
    case vgi_dialog_support::kListSelected:
        vgehfk(&status, vgidbsl(tk, d->ctx, d->window, control(tk, d->window, "t"), control(tk, d->window, "f")));
        r->cancelled = 0;
        break;
    case vgi_dialog_support::kItemActivated:
        vgehfk(&status, vgidbsl(tk, d->ctx, d->window, control(tk, d->window, "t"), control(tk, d->window, "f")));
        r->cancelled = 0;
        choose(tk, d, r, &status);
        break;
    default:
        if (vgibesc(tk, event))
            r->cancelled = 1;
        else if (vgibok(tk, event) && choose(tk, d, r, &status))
            r->cancelled = 0;
        break;
    }
    vgi_dialog_support::report(d->ctx, status);
    return 0;
}

extern "C" vg_status vgidbr(ut_context *, graphics_context *ctx, vgi_module_browse *record, int32_t *cancelled) {
    if (!ctx || !record) {
        if (cancelled)
            *cancelled = 1;
        return 0;
    }
    // Only a choice clears it: a dialog that cannot be shown answers cancelled.
    record->cancelled = 1;
    const vg_status status = vgibsh(ctx, "vgi", "vgibdb", nullptr, vgibdb, sizeof(vgi_dialog), record, 1, vgvq);
    if (cancelled)
        *cancelled = record->cancelled;
    return status;
}
