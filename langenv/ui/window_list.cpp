// The UI context's list of windows, file dialogs and alerts, most recently opened first, with
// the bounded number of hidden windows kept loaded for reuse, and the window titles made from
// title formats.
//
// Entry points: deucxwappend, deucxfappend, deucxaappend, deucxwfind, deucxafind, deucxffind,
// deucxwtraverse, deucxwmove, deucxwopen, deucxwclose, deucxwremove, deucxfremove,
// deucxaremove, deucxwdestroy, deucxwinit, deucxwsettitle, deucxrefreshtitles.
#include <cstring>
#include <vector>

#include "rem.h"
#include "rem_ui.h"
#include "ui_internal.h"

namespace {

deuwd_entry *at(deu_context *ui, int32_t index)
{
    return reinterpret_cast<deuwd_entry *>(calpitem(ui->context, ui->windows, index));
}

int32_t count(deu_context *ui) { return ui->windows ? calpnitems(ui->context, ui->windows) : 0; }

uint32_t append(deu_context *ui, deuwd_entry *entry)
{
    ca_context *c = ui->context;
    if (!entry)
        return caxercode(c);
    if (uint32_t status = calpinsert(c, ui->windows, -2, reinterpret_cast<uintptr_t>(entry))) {
        deuwddestroy(c, entry);
        return status;
    }
    return 0;
}

void *find_named(deu_context *ui, uint32_t kind, const char *name)
{
    for (int32_t i = 0, n = count(ui); i < n; ++i)
        if (deuwd_entry *e = at(ui, i); e->kind == kind && name && std::strcmp(e->name, name) == 0)
            return e->handle;
    return nullptr;
}

void send(deu_context *ui, ui_window *window, uint32_t code)
{
    ui_event event{};
    event.word[0] = code;
    event.word[1] = reinterpret_cast<uintptr_t>(window);
    uiedwn(ui->toolkit, window, &event);
}

uint32_t remove_entry(deu_context *ui, int32_t index, deuwd_entry *entry)
{
    calpdelete(ui->context, ui->windows, index);
    return deuwddestroy(ui->context, entry);
}

}  // namespace

deuwd_entry *deu::entry_of(deu_context *ui, uint32_t kind, const void *handle, int32_t *index)
{
    for (int32_t i = 0, n = count(ui); i < n; ++i)
        if (deuwd_entry *e = at(ui, i); e->kind == kind && e->handle == handle) {
            if (index)
                *index = i;
            return e;
        }
    return nullptr;
}

uint32_t deucxwappend(deu_context *ui, const char *name, ui_window *window)
{
    return append(ui, deuwdwcreate(ui->context, name, window));
}

uint32_t deucxfappend(deu_context *ui, const char *name, ui_file_dialog *dialog)
{
    return append(ui, deuwdfcreate(ui->context, name, dialog));
}

uint32_t deucxaappend(deu_context *ui, const char *name, ui_alert *alert)
{
    return append(ui, deuwdacreate(ui->context, name, alert));
}

ui_window *deucxwfind(deu_context *ui, const char *name, deucx_match_fn match, uintptr_t argument)
{
    for (int32_t i = 0, n = count(ui); i < n; ++i) {
        deuwd_entry *e = at(ui, i);
        if (e->kind != 0 || !name || std::strcmp(e->name, name) != 0)
            continue;
        auto *window = static_cast<ui_window *>(e->handle);
        if (match && match(ui->context, window, argument) == 0)
            continue;
        return window;
    }
    return nullptr;
}

ui_alert *deucxafind(deu_context *ui, const char *name)
{
    return static_cast<ui_alert *>(find_named(ui, 2, name));
}

ui_file_dialog *deucxffind(deu_context *ui, const char *name)
{
    if (!ui->shared_dialog)
        return static_cast<ui_file_dialog *>(find_named(ui, 1, name));
    // A host's shared dialog answers every request, in the mode the named dialog would have.
    ca_context *c = ui->context;
    rem_node *node = nullptr;
    if (deprfsubtree(c, ui->resources, name, "filedlg", &node, 1) != 0)
        return nullptr;
    ui_file_dialog_attrs description{};
    const bool read = remufdl(ui->toolkit, &description, ui->tree, "DEPRFSUBTREE") == 0;
    ui_file_dialog_attrs mode{};
    mode.mask = 0x1;
    mode.type = description.type;
    if (read)
        remufdfr(ui->toolkit, &description);
    deprfdsubtree(c, ui->resources);
    if (!read) {
        caxer1push(c, DEUCX_ERR_FILEDLG, name);
        return nullptr;
    }
    if (int status = uifds(ui->toolkit, ui->shared_dialog, &mode)) {
        deucxepush(c, DEUCX_ERR_TOOLKIT, status);
        return nullptr;
    }
    return ui->shared_dialog;
}

ui_window *deucxwtraverse(deu_context *ui, const char *name, int32_t mode, int32_t *position)
{
    const int32_t n = count(ui);
    const bool forward = mode == 0 || mode == 1;
    int32_t i = mode == 0 ? 0 : mode == 1 ? *position + 1 : mode == 3 ? n - 1 : *position - 1;
    for (; i >= 0 && i < n; i += forward ? 1 : -1) {
        deuwd_entry *e = at(ui, i);
        if (e->kind == 0 && name && std::strcmp(e->name, name) == 0) {
            *position = i;
            return static_cast<ui_window *>(e->handle);
        }
    }
    return nullptr;
}

uint32_t deucxwmove(deu_context *ui, ui_window *window, int32_t to_end)
{
    ca_context *c = ui->context;
    int32_t index = 0;
    deuwd_entry *e = deu::entry_of(ui, 0, window, &index);
    if (!e)
        return 0;
    if (uint32_t status = calpdelete(c, ui->windows, index))
        return status;
    return calpinsert(c, ui->windows, to_end ? -2 : 0, reinterpret_cast<uintptr_t>(e));
}

uint32_t deucxwopen(deu_context *ui, ui_window *window)
{
    deuwd_entry *e = deu::entry_of(ui, 0, window);
    if (!e)
        return 0;
    if (uint32_t status = deucxwmove(ui, window, 0))
        return status;
    e->flags |= DEUWD_OPEN;
    return 0;
}

uint32_t deucxwclose(deu_context *ui, ui_window *window)
{
    deuwd_entry *e = deu::entry_of(ui, 0, window);
    if (!e)
        return 0;
    e->flags &= static_cast<uint16_t>(~DEUWD_OPEN);
    if (e->flags & DEUWD_CLOSING)
        return 0;
    if (uint32_t status = deucxwmove(ui, window, 1))
        return status;
    // Keep the most recently closed windows loaded, up to the limit. Closing moves a window to
    // the end, so the walk from the end meets them most recent first; the victims are gathered
    // first and removed after, since each removal changes the list.
    std::vector<ui_window *> hidden;
    for (int32_t i = count(ui) - 1; i >= 0; --i)
        if (deuwd_entry *h = at(ui, i); h->kind == 0 && !(h->flags & DEUWD_OPEN))
            hidden.push_back(static_cast<ui_window *>(h->handle));
    for (size_t i = ui->hidden_limit; i < hidden.size(); ++i)
        if (uint32_t status = deucxwremove(ui, hidden[i]))
            return status;
    return 0;
}

namespace {

// Removes and destroys a window; `ask` first sends the close request, which the window may
// refuse (its cancel kept it shown): it then stays, still marked.
uint32_t remove_window(deu_context *ui, ui_window *window, bool ask)
{
    ca_context *c = ui->context;
    ut_context *t = ui->toolkit;
    deuwd_entry *e = deu::entry_of(ui, 0, window);
    if (!e)
        return 0;
    e->flags |= DEUWD_CLOSING;
    if (ask) {
        send(ui, window, DEU_EV_CLOSE);
        if ((e = deu::entry_of(ui, 0, window)) == nullptr)
            return caxercode(c);
        if (e->flags & DEUWD_OPEN)
            return 0;
    }
    caoblnotify(c, ui->observers, reinterpret_cast<uintptr_t>(window), DEUCX_OB_REMOVING);
    int32_t index = 0;
    deu::entry_of(ui, 0, window, &index);
    if (uint32_t status = remove_entry(ui, index, e))
        return status;
    ui_view *parts[4] = {uiwngc(t, window), uiwnght(t, window), uiwngvt(t, window), uiwngst(t, window)};
    for (ui_view *part : parts)
        if (part && deuvwfinal(c, t, part) != 0)
            return caxercode(c);
    send(ui, window, DEU_EV_DESTROY);
    remuwse(t, window, 0, nullptr, nullptr);
    if (int status = uiwnd(t, window))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    return caxercode(c);
}

}  // namespace

uint32_t deucxwremove(deu_context *ui, ui_window *window) { return remove_window(ui, window, true); }

uint32_t deucxfremove(deu_context *ui, ui_file_dialog *dialog)
{
    int32_t index = 0;
    deuwd_entry *e = deu::entry_of(ui, 1, dialog, &index);
    if (!e)
        return 0;
    if (uint32_t status = remove_entry(ui, index, e))
        return status;
    if (int status = uifdd(ui->toolkit, dialog))
        return deucxepush(ui->context, DEUCX_ERR_TOOLKIT, status);
    return 0;
}

uint32_t deucxaremove(deu_context *ui, ui_alert *alert)
{
    int32_t index = 0;
    deuwd_entry *e = deu::entry_of(ui, 2, alert, &index);
    if (!e)
        return 0;
    if (uint32_t status = remove_entry(ui, index, e))
        return status;
    if (int status = uiald(ui->toolkit, alert))
        return deucxepush(ui->context, DEUCX_ERR_TOOLKIT, status);
    return 0;
}

uint32_t deucxwdestroy(deu_context *ui)
{
    // Removing changes the list: walk a copy of its handles.
    struct item {
        uint32_t kind;
        void *handle;
    };
    std::vector<item> items;
    for (int32_t i = 0, n = count(ui); i < n; ++i)
        items.push_back({at(ui, i)->kind, at(ui, i)->handle});
    for (const item &it : items) {
        const uint32_t status = it.kind == 1   ? deucxfremove(ui, static_cast<ui_file_dialog *>(it.handle))
                                : it.kind == 2 ? deucxaremove(ui, static_cast<ui_alert *>(it.handle))
                                               : deucxwremove(ui, static_cast<ui_window *>(it.handle));
        if (status)
            return status;
    }
    // "Every entry": a window that refused its close (its cancel kept edits) goes all the same,
    // or it would outlive the list and the UI context its descriptor points to.
    for (const item &it : items)
        if (it.kind == 0 && deu::entry_of(ui, 0, it.handle))
            if (uint32_t status = remove_window(ui, static_cast<ui_window *>(it.handle), false))
                return status;
    return 0;
}

uint32_t deucxwinit(deu_context *ui, ui_window *window, uint32_t module, int32_t first)
{
    if (ui->window_init)
        ui->window_init(ui, window, module, first);
    return 0;
}

// ---- Titles

namespace {

// The title being made: 256 bytes, of which the last holds the terminating NUL.
struct title_output {
    char text[256];
    size_t used = 0;
    bool overflow = false;
    void put(char ch)
    {
        if (used + 1 < sizeof text)
            text[used++] = ch;
        else
            overflow = true;
    }
    void append(const char *value)
    {
        // A value is cut to the room left, without an error.
        for (; *value && used + 1 < sizeof text; ++value)
            text[used++] = *value;
    }
};

// Copies a bracketed part starting at format[i] == '[': its first character always belongs to
// the text, then everything up to "]". Returns the index after the "]"; when the format ends
// first, the index of its end with *closed false.
size_t bracket(const char *format, size_t i, title_output *out, bool copy, bool *closed)
{
    ++i;  // the "["
    bool first = true;
    for (; format[i]; ++i) {
        if (!first && format[i] == ']') {
            *closed = true;
            return i + 1;
        }
        if (copy)
            out->put(format[i]);
        first = false;
    }
    *closed = false;
    return i;
}

}  // namespace

uint32_t deucxwsettitle(deu_context *ui, ui_window *window, const char *format, const char *window_text,
                        const char *object_text)
{
    ca_context *c = ui->context;
    char default_format[40];
    if (!format) {
        deu::plain_text(ui, DEUCX_ERR_WINDOW, default_format, sizeof default_format);
        format = default_format;
    }
    title_output out;
    char part[DEUCX_TITLE_PART];
    for (size_t i = 0; format[i];) {
        if (format[i] != '%') {
            out.put(format[i++]);
            continue;
        }
        ++i;
        const size_t saved = out.used;
        bool closed = true;
        if (format[i] == '[') {
            i = bracket(format, i, &out, true, &closed);
            if (!closed) {
                caxerpush(c, DEUCX_ERR_TITLE_FORMAT, 0, nullptr);
                return DEUCX_ERR_TITLE_FORMAT;
            }
        }
        const char letter = format[i];
        const char *value = nullptr;
        part[0] = '\0';
        switch (letter) {
        case 'p':
            if (ui->title_product) {
                ui->title_product(ui, part, ui->title_product_data);
                value = part;
            } else {
                value = ui->product;
            }
            break;
        case 'm':
            if (ui->title_module) {
                ui->title_module(ui, part, ui->title_module_data);
                value = part;
            }
            break;
        case 'w':
            value = window_text;
            break;
        case 'o':
            value = object_text;
            break;
        default:
            caxerpush(c, DEUCX_ERR_TITLE_FORMAT, 0, nullptr);
            return DEUCX_ERR_TITLE_FORMAT;
        }
        ++i;
        const bool has_value = value && *value;
        if (has_value)
            out.append(value);
        else
            out.used = saved;  // the prefix goes with the empty value
        if (format[i] == '[')
            i = bracket(format, i, &out, has_value, &closed);  // a suffix may run to the end
    }
    if (out.overflow) {
        caxerpush(c, DEUCX_ERR_TITLE_LONG, 0, nullptr);
        return DEUCX_ERR_TITLE_LONG;
    }
    out.text[out.used] = '\0';
    ui_window_attrs attrs{};
    attrs.mask = UIWA_TITLE;
    attrs.title.text = out.text;
    attrs.title.length = static_cast<int32_t>(out.used);
    if (int status = uiwns(ui->toolkit, window, &attrs))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    return 0;
}

uint32_t deucxrefreshtitles(deu_context *ui)
{
    std::vector<ui_window *> windows;
    for (int32_t i = 0, n = count(ui); i < n; ++i)
        if (at(ui, i)->kind == 0)
            windows.push_back(static_cast<ui_window *>(at(ui, i)->handle));
    for (ui_window *window : windows)
        send(ui, window, DEU_EV_TITLES);
    return 0;
}
