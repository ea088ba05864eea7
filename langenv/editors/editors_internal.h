// What the editors' files share: the UI shell's internals, the toolkit context a program-model
// observer finds through the common area, a text view's text, and character positions in
// texts of the session's character set (UTF-8: a well-formed sequence is a character, any
// other byte a character of its own), which is how the toolkit's text views count carets and
// selections.
#pragma once

#include <string>

#include "deud.h"
#include "deue.h"
#include "ui_internal.h"

namespace deue {

ut_context *toolkit_of(ca_context *c);

// The view a scroll box holds, or the view itself when it is no scroll box (a text view or a
// drawn view scrolls by itself).
inline ui_view *client_view(ut_context *t, ui_view *v)
{
    return v && uivwgc(t, v) == uisxvc(t) ? uisxgc(t, v) : v;
}

// Runs the named file dialog of the UI context (type 1 open, 2 save; a plain one when the
// resource file has none): 0 with the chosen path, or 0 with an empty path on cancel.
uint32_t choose_file(deu_context *ui, const char *name, int32_t type, std::string *path);

// The view's whole text; false with the toolkit's failure pushed.
bool view_text(ca_context *c, ut_context *t, ui_view *view, std::string *text);

// Whether the toolkit's texts are UTF-8 (the application's character set 870 or 871); any
// other set of the system is single-byte here, a character a byte.
bool multibyte(ut_context *t);

// The bytes of the character at p in a UTF-8 text, as the language-support runtime steps
// it: a well-formed sequence is one character, any other byte is a character of its own.
// The code it stands for goes to *code (the byte itself for a lone byte).
inline size_t utf8_step(const unsigned char *p, size_t room, uint32_t *code)
{
    const unsigned lead = p[0];
    *code = lead;
    if (lead < 0x80)
        return 1;
    size_t count;
    uint32_t v, minimum;
    if (lead >= 0xC2 && lead <= 0xDF)
        count = 2, v = lead & 0x1F, minimum = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
        count = 3, v = lead & 0x0F, minimum = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
        count = 4, v = lead & 0x07, minimum = 0x10000;
    else
        return 1;
    if (room < count)
        return 1;
    for (size_t i = 1; i < count; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 1;
        v = (v << 6) | (p[i] & 0x3Fu);
    }
    if (v < minimum || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 1;
    *code = v;
    return count;
}

// The byte after the character that starts at byte k.
inline size_t next_char(bool utf8, const std::string &s, size_t k)
{
    if (!utf8 || k >= s.size())
        return k + 1;
    uint32_t code = 0;
    return k + utf8_step(reinterpret_cast<const unsigned char *>(s.data()) + k, s.size() - k, &code);
}

// The byte where character `chars` starts (the end when the text is shorter).
inline size_t byte_offset(bool utf8, const std::string &s, int32_t chars)
{
    size_t k = 0;
    for (int32_t n = 0; n < chars && k < s.size(); ++n)
        k = next_char(utf8, s, k);
    return k;
}

// The character offset of a line and column counted from 1: line - 1 line ends skipped, then
// column - 1 characters, stopping at the end of the text.
int32_t locate(bool utf8, const std::string &s, int32_t line, int32_t column);

// ---- Controls, texts and the connected database, as the editor windows use them

// A control made sensitive or not, and a label given its text; nothing for no view, a toolkit
// failure pushed.
uint32_t enable(ca_context *c, ut_context *t, ui_view *v, bool on);
uint32_t show_label(ca_context *c, ut_context *t, ui_view *v, const char *text);
// A plain text (kind 0) of the session's message texts, cut to `room` bytes; empty when none.
std::string plain(deu_context *ui, uint32_t id, uint32_t room);
// The session's database connection (none while not connected) and an owner's name.
dep_connection_object *connection_object(deu_context *ui);
std::string owner_name(ca_context *c, dep_owner *o);
// The name written as SQL reads it: bare when it is a plain identifier, else in double quotes.
std::string sql_name(ca_context *c, const std::string &name);
// The database editors' owner list: the connection's owners appended under the busy cursor,
// and a copy of an owner's name as its label.
uint32_t fill_owners(ca_context *c, deu_context *ui, ca_list *items);
char *owner_label(ca_context *c, uintptr_t owner);

// A database editor's program-model observers are keyed by its window, the descriptor their
// data, so that one window's observers go together.
template <class E> uint32_t observe(ca_context *c, ca_list *list, uint32_t events, caob_callback_fn fn, E *e)
{
    if (!list)
        return caxercode(c);
    caob_attributes a{CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT, events, fn,
                      reinterpret_cast<uintptr_t>(e->window), reinterpret_cast<uintptr_t>(e)};
    return caobappend(c, list, &a);
}

// ---- The window lifecycle the editors share
//
// Each editor's descriptor begins with the UI shell's window descriptor, whose flags keep
// DEUWN_SHOWN once the window is on screen. An editor names itself to the templates below by a
// kind K with `editor`, `request`, `module`, and its own entries: find(ui, object, modal), load,
// set and show, the object a request names (object, with `names_object` its mask bit), modal
// and window_name.

inline uint32_t toolkit_failed(ca_context *c, int status) { return deucxepush(c, DEUCX_ERR_TOOLKIT, status); }

// The editor a window of `module` holds; DEUCX_ERR_NO_SESSION for a window of another kind.
template <class E> uint32_t extract_editor(ut_context *t, ui_window *window, uint32_t module, E **e, ca_context **c)
{
    deuwn_descriptor *d = nullptr;
    if (uint32_t status = deuwnextract(t, &window, &d, c))
        return status;
    if (d->module != module)
        return DEUCX_ERR_NO_SESSION;
    *e = reinterpret_cast<E *>(d);
    return 0;
}

inline uint32_t destroy_editor(ut_context *t, ui_window *window, uint32_t module)
{
    deuwn_descriptor *d = nullptr;
    ca_context *c = nullptr;
    if (uint32_t status = extract_editor(t, window, module, &d, &c))
        return status;
    return deucxwremove(d->ui, window);
}

// Shown once: a second show only raises the window. True when the window was already shown,
// with the raise's status in *status.
inline bool raised_again(ut_context *t, ui_window *window, const deuwn_descriptor &d, ca_context *c, uint32_t *status)
{
    if (!(d.flags & DEUWN_SHOWN))
        return false;
    const int raised = uiwnra(t, window);
    *status = raised ? toolkit_failed(c, raised) : 0;
    return true;
}

template <class K> ui_window *open_editor(deu_context *ui, typename K::request *r)
{
    ui_window *w = K::instantiate(ui, r);
    return w && K::show(ui->toolkit, w) == 0 ? w : nullptr;
}

// The window already editing the request's object; else one of the kind that edits nothing
// yet, given the request; else a new one.
template <class K> ui_window *instantiate_editor(deu_context *ui, typename K::request *r)
{
    const int32_t modal = K::modal(r) ? 1 : 0;
    if (r && (r->mask & K::names_object))
        if (ui_window *w = K::find(ui, K::object(r), modal))
            return w;
    if (ui_window *w = K::find(ui, nullptr, modal)) {
        if ((r && K::set(ui->toolkit, w, r) != 0) || deucxwinit(ui, w, K::module, 0) != 0)
            return nullptr;
        return w;
    }
    return K::load(ui, r);
}

// One window of the kind at the most: the one already editing the object is raised; else the
// first of the kind is made ready again when hidden, given the request and shown; else a new
// one is loaded and shown.
template <class K> ui_window *open_one_editor(deu_context *ui, typename K::request *r)
{
    ut_context *t = ui->toolkit;
    const int32_t modal = K::modal(r) ? 1 : 0;
    if (r && (r->mask & K::names_object))
        if (ui_window *w = K::find(ui, K::object(r), modal)) {
            if (int status = uiwnra(t, w)) {
                toolkit_failed(ui->context, status);
                return nullptr;
            }
            return w;
        }
    int32_t position = 0;
    if (ui_window *w = deucxwtraverse(ui, K::window_name(modal != 0), 0, &position)) {
        typename K::editor *e = nullptr;
        ca_context *c = nullptr;
        if (extract_editor(t, w, K::module, &e, &c) != 0)
            return nullptr;
        if (!(e->common.flags & DEUWN_SHOWN) && deucxwinit(ui, w, K::module, 0) != 0)
            return nullptr;
        if ((r && K::set(t, w, r) != 0) || K::show(t, w) != 0)
            return nullptr;
        return w;
    }
    ui_window *w = K::load(ui, r);
    if (w && K::show(t, w) != 0)
        return nullptr;
    return w;
}

// A window whose source pane takes the import and export commands. Activated: the pane is
// the UI context's current field, import is offered where the pane is editable and export
// always. Deactivated: neither.
inline void source_window_activated(deu_context *ui, ut_context *t, ui_window *window, ui_view *source)
{
    deucx_request r{};
    r.mask = 0x40000;
    r.current_field = source;
    deucxset(ui, &r);
    ui_tedit_attrs a{};
    a.mask = 0x8;
    uiteg(t, source, &a);
    deumnenable(t, window, 24656, a.editable ? 1 : 0);
    deumnenable(t, window, 24657, 1);
}
inline void source_window_deactivated(ut_context *t, ui_window *window)
{
    deumnenable(t, window, 24656, 0);
    deumnenable(t, window, 24657, 0);
}

}  // namespace deue
