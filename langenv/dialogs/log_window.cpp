// The log window "deulw" (and "deulw_modal"): the interpreter's log file shown and followed
// while it grows, with a toggle that enables or disables logging, Off, and Close. The window
// never writes the file; its buttons run the enable, disable and log commands, and it learns
// of their effect from the interpreter's log events (the toggle's label changes only then).
//
// The window follows the file itself, not the interpreter's texts: it reads the file by its
// name through a reader of its own (the interpreter's stream is left where it writes) and
// shows what lies beyond what it has shown, when the interpreter logs and on a timer, so
// text that another process appends shows too. The file is outside input: bytes that are no
// text of the session's character set (a NUL, a broken UTF-8 sequence) show as "?".
//
// Entry points: deulwload, deulwfind, deulwinstantiate, deulwopen, deulwsyscontext, deulwset,
// deulwget, deulwdestroy, deulwshow, deulwenable, deulwoff, deulwhide, deulweventproc,
// deulwnotify, deulwreload, deulwappend.
#include <cstdio>
#include <cstring>

#include "dei.h"
#include "dialogs_internal.h"
#include "editors_internal.h"
#include "kolvane_misc.h"
#include "sosd/sca_file.h"

namespace {

enum { V_TOGGLE = 0, V_OFF = 1, V_CLOSE = 2, V_TEXT = 3 };
constexpr uint32_t kFollowMilliseconds = 500;

struct log_window {
    deud::base base;
    ui_view *text;
    char *enable_label;
    char *disable_label;
    ui_timer *timer;
    long shown_bytes;  // how much of the file the view holds
    bool closing;      // the log file closed: hidden unless another one opens at once
    std::string *file;  // the followed file's name
};

const deud::family kFamily{"deulw", "deulw_modal", DEULW_MODULE, 4, DEULW_ERR_NOMEM, sizeof(log_window),
                           deulweventproc};

log_window *window_of(ut_context *t, ui_window *w) { return reinterpret_cast<log_window *>(deud::of(t, w, DEULW_MODULE)); }

dei_instance *interpreter(deu_context *ui)
{
    depcx_request s{};
    s.mask0 = 1u << 12;
    return ui->session && depcxget(ui->session, &s) == 0 ? static_cast<dei_instance *>(s.interpreter) : nullptr;
}

bool utf8(ut_context *t) { return deue::multibyte(t); }

uint32_t set_toggle(ut_context *t, log_window *d, bool enabled)
{
    ui_view *v = deud::sub(&d->base, V_TOGGLE);
    const char *label = enabled ? d->disable_label : d->enable_label;
    if (!v || !label)
        return 0;
    ui_pushb_attrs a{};
    a.mask = 0x1;
    a.label = ui_string{const_cast<char *>(label), -1, 0};
    if (int status = uipbs(t, v, &a))
        return deud::toolkit_failed(d->base.common.ui->context, status);
    return 0;
}

// Reads the file from `from` on: what it holds there, or false when it cannot be read.
bool read_from(const std::string &name, long from, std::string *out)
{
    out->clear();
    FILE *f = std::fopen(name.c_str(), "rb");
    if (!f)
        return false;
    bool ok = std::fseek(f, from, SEEK_SET) == 0;
    char buffer[256];
    for (size_t n; ok && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        out->append(buffer, n);
    ok = ok && !std::ferror(f);
    std::fclose(f);
    return ok;
}

void flush_writer(ca_context *c, deu_context *ui)
{
    dei_instance *in = interpreter(ui);
    deiin_request r{};
    r.mask = 0x80000;
    if (in && deiinget(c, in, &r) == 0 && r.log)
        scabflush(c, r.log);
}

// Shows what the file holds beyond what the view holds.
uint32_t follow(ca_context *c, ut_context *t, log_window *d)
{
    if (!d->file || d->file->empty())
        return 0;
    flush_writer(c, d->base.common.ui);
    std::string more;
    if (!read_from(*d->file, d->shown_bytes, &more) || more.empty())
        return 0;
    d->shown_bytes += long(more.size());
    return deulwappend(c, t, d->text, more.c_str());
}

uint32_t reload_from(ca_context *c, ut_context *t, log_window *d, ca_buffered_file *log)
{
    if (d->file)
        *d->file = log && log->name ? log->name : "";
    d->shown_bytes = 0;
    if (uint32_t s = deulwreload(c, t, d->text, log))
        return s;
    std::string all;
    if (d->file && read_from(*d->file, 0, &all))
        d->shown_bytes = long(all.size());
    return 0;
}

uint32_t tick(ut_context *t, ui_event *, void *data)
{
    auto *d = static_cast<log_window *>(data);
    if (!(d->base.common.flags & DEUWN_SHOWN))
        return 0;
    deu_context *ui = d->base.common.ui;
    if (d->closing) {
        d->closing = false;
        dei_instance *in = interpreter(ui);
        deiin_request r{};
        r.mask = 0x80000;
        if (!in || deiinget(ui->context, in, &r) != 0 || !r.log) {
            deulwhide(t, d->base.window);
            deucxperrors(ui, 1);
            return 0;
        }
    }
    follow(ui->context, t, d);
    uitmsc(t, d->timer, kFollowMilliseconds);
    return 0;
}

int tick_event(ut_context *t, ui_event *e, void *data) { return int(tick(t, e, data)); }

uint32_t line_command(deu_context *ui, uint32_t command, uint32_t keyword)
{
    return deud::command(ui, command, {{keyword, nullptr, false}}, 80);
}

}  // namespace

// Text the session cannot show as it stands: a NUL ends a toolkit text, and in a UTF-8 session
// a byte that starts no whole character would break the view's counting; each becomes "?".
std::string deud::displayable(const std::string &bytes, bool utf8)
{
    std::string out;
    out.reserve(bytes.size());
    for (size_t k = 0; k < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[k]);
        if (b == 0) {
            out += '?';
            ++k;
            continue;
        }
        if (!utf8 || b < 0x80) {
            out += char(b);
            ++k;
            continue;
        }
        const size_t length = b >= 0xF0 && b < 0xF5 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
        bool whole = length && k + length <= bytes.size();
        for (size_t i = 1; whole && i < length; ++i)
            whole = (static_cast<unsigned char>(bytes[k + i]) & 0xC0) == 0x80;
        if (whole && length == 3) {
            const auto b1 = static_cast<unsigned char>(bytes[k + 1]);
            whole = !(b == 0xE0 && b1 < 0xA0) && !(b == 0xED && b1 >= 0xA0);
        } else if (whole && length == 4) {
            const auto b1 = static_cast<unsigned char>(bytes[k + 1]);
            whole = !(b == 0xF0 && b1 < 0x90) && !(b == 0xF4 && b1 >= 0x90);
        }
        if (!whole) {
            out += '?';
            ++k;
            continue;
        }
        out.append(bytes, k, length);
        k += length;
    }
    return out;
}

uint32_t deulwreload(ca_context *c, ut_context *t, ui_view *view, ca_buffered_file *log)
{
    if (!log || !log->name)
        return 0;
    scabflush(c, log);
    std::string all;
    if (!read_from(log->name, 0, &all)) {
        caxer1push(c, DEULW_ERR_READ, log->name);
        return DEULW_ERR_READ;
    }
    const std::string shown = deud::displayable(all, utf8(t));
    ui_tedit_attrs a{};
    a.mask = 0x20;
    a.value = ui_string{const_cast<char *>(shown.c_str()), int32_t(shown.size()), 0};
    if (int status = uites(t, view, &a))
        return deud::toolkit_failed(c, status);
    return 0;
}

uint32_t deulwappend(ca_context *c, ut_context *t, ui_view *view, const char *text)
{
    if (!view || !text)
        return 0;
    const bool multibyte = utf8(t);
    auto characters = [multibyte](const std::string &s) {
        int32_t n = 0;
        for (char ch : s)
            n += !multibyte || (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
        return n;
    };
    const int32_t end = characters(deud::edit_text(t, view));
    const std::string more = deud::displayable(text, multibyte);
    ui_string s{const_cast<char *>(more.c_str()), int32_t(more.size()), 0};
    if (int status = uitere(t, view, end, end, &s))
        return deud::toolkit_failed(c, status);
    ui_tedit_attrs caret{};
    caret.mask = 0x4;
    caret.cursorpos = end + characters(more);
    if (int status = uites(t, view, &caret))
        return deud::toolkit_failed(c, status);
    return 0;
}

uint32_t deulwnotify(ca_context *c, uintptr_t, uint32_t events, uintptr_t argument, uintptr_t client)
{
    auto *d = reinterpret_cast<log_window *>(client);
    ut_context *t = d->base.common.ui->toolkit;
    // A log command that opens another file closes the old one first: the window hides only
    // when no file follows, which the timer looks at once the command is done.
    if (events & 0x8) {
        d->closing = true;
        uitmsc(t, d->timer, 0);
    }
    if ((events & 0x4) && argument)
        if (uint32_t s = follow(c, t, d))
            return s;
    if (events & 0x20)
        if (uint32_t s = set_toggle(t, d, false))
            return s;
    if (events & 0x10)
        if (uint32_t s = set_toggle(t, d, true))
            return s;
    if (events & 0x40) {
        deiin_request r{};
        r.mask = 0x80000;
        auto *in = reinterpret_cast<dei_instance *>(argument);
        if (in && deiinget(c, in, &r) == 0 && r.log) {
            d->closing = false;
            return reload_from(c, t, d, r.log);
        }
    }
    return 0;
}

ui_window *deulwload(deu_context *ui, deulw_request *r)
{
    ca_context *c = ui->context;
    ut_context *t = ui->toolkit;
    const bool modal = r && (r->mask & 0x10) && r->modal;
    deud::base *b = deud::load(ui, kFamily, modal);
    if (!b)
        return nullptr;
    auto *d = reinterpret_cast<log_window *>(b);
    d->text = deud::text_view_of(t, deud::sub(b, V_TEXT));
    auto fail = [&]() -> ui_window * {
        deu::release(c, d->enable_label);
        deu::release(c, d->disable_label);
        delete d->file;
        if (d->timer)
            uitmd(t, d->timer);
        deud::discard(ui, b);
        return nullptr;
    };
    if (deud::sub(b, V_TOGGLE)) {
        uint32_t length = 0;
        if (deucxsload(ui, "deulw_enable", &d->enable_label, &length) != 0 ||
            deucxsload(ui, "deulw_disable", &d->disable_label, &length) != 0)
            return fail();
    }
    if (d->text && deuvwmonofont(c, t, d->text) != 0)
        return fail();
    d->file = new (std::nothrow) std::string;
    ui_timer_attrs timer{};
    timer.mask = 0x1;
    timer.callback = tick_event;
    timer.user_data = d;
    if (!d->file || !(d->timer = uitmc(t, &timer))) {
        caxerpush(c, DEULW_ERR_NOMEM, 0, nullptr);
        return fail();
    }
    if (r)
        deud::set_common(b, r);
    return deud::finish(ui, kFamily, b) ? b->window : nullptr;
}

ui_window *deulwfind(deu_context *ui, int32_t modal) { return deud::find_named(ui, modal ? "deulw_modal" : "deulw"); }

ui_window *deulwinstantiate(deu_context *ui, deulw_request *r)
{
    ui_window *w = deulwfind(ui, r && (r->mask & 0x10) && r->modal);
    if (!w)
        return deulwload(ui, r);
    if (r)
        deulwset(ui->toolkit, w, r);
    return deucxwinit(ui, w, DEULW_MODULE, 0) == 0 ? w : nullptr;
}

ui_window *deulwopen(deu_context *ui, deulw_request *r)
{
    ui_window *w = deulwinstantiate(ui, r);
    return w && deulwshow(ui->toolkit, w) == 0 ? w : nullptr;
}

ca_context *deulwsyscontext(ut_context *t, ui_window *w)
{
    log_window *d = window_of(t, w);
    return d ? d->base.common.ui->context : nullptr;
}

uint32_t deulwset(ut_context *t, ui_window *w, const deulw_request *r)
{
    if (log_window *d = window_of(t, w))
        deud::set_common(&d->base, r);
    return 0;
}

uint32_t deulwget(ut_context *t, ui_window *w, deulw_request *r)
{
    if (log_window *d = window_of(t, w))
        deud::get_common(&d->base, r);
    return 0;
}

uint32_t deulwdestroy(ut_context *t, ui_window *w)
{
    log_window *d = window_of(t, w);
    return d ? deucxwremove(d->base.common.ui, w) : DEUCX_ERR_NO_SESSION;
}

uint32_t deulwshow(ut_context *t, ui_window *w)
{
    log_window *d = window_of(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    if (d->base.common.flags & DEUWN_SHOWN)
        return deud::raise(t, &d->base);
    deu_context *ui = d->base.common.ui;
    ca_context *c = ui->context;
    dei_instance *in = interpreter(ui);
    deiin_request r{};
    r.mask = 0x8000 | 0x80000 | 0x100000;
    if (!in || deiinget(c, in, &r) != 0 || !r.log)
        return 0;
    caob_attributes o{};
    o.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY | CAOB_ATTR_CLIENT;
    o.event_mask = 0x4 | 0x8 | 0x10 | 0x20 | 0x40;
    o.callback = deulwnotify;
    o.key = reinterpret_cast<uintptr_t>(w);
    o.client = reinterpret_cast<uintptr_t>(d);
    if (uint32_t s = caobappend(c, r.observers, &o))
        return s;
    if (uint32_t s = reload_from(c, t, d, r.log))
        return s;
    if (uint32_t s = set_toggle(t, d, r.logging != 0))
        return s;
    char title[80] = {};
    deu::plain_text(ui, DEULW_TEXT_TITLE, title, sizeof title);
    if (uint32_t s = deucxwsettitle(ui, w, nullptr, title, nullptr))
        return s;
    if (uint32_t s = deud::show(t, &d->base))
        return s;
    uitmsc(t, d->timer, kFollowMilliseconds);
    return 0;
}

uint32_t deulwenable(ut_context *t, ui_window *w)
{
    log_window *d = window_of(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    deu_context *ui = d->base.common.ui;
    dei_instance *in = interpreter(ui);
    deiin_request r{};
    r.mask = 0x100000;
    if (!in || deiinget(ui->context, in, &r) != 0)
        return caxercode(ui->context);
    return r.logging ? line_command(ui, DEULW_DISABLE_COMMAND, 0x1910AB32u)
                     : line_command(ui, DEULW_ENABLE_COMMAND, 0x1910AB32u);
}

uint32_t deulwoff(ut_context *t, ui_window *w)
{
    log_window *d = window_of(t, w);
    return d ? line_command(d->base.common.ui, DEULG_COMMAND, 0x1910AB20u) : DEUCX_ERR_NO_SESSION;
}

uint32_t deulwhide(ut_context *t, ui_window *w)
{
    log_window *d = window_of(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    deu_context *ui = d->base.common.ui;
    ca_context *c = ui->context;
    dei_instance *in = interpreter(ui);
    deiin_request r{};
    r.mask = 0x8000;
    if (in && deiinget(c, in, &r) == 0 && r.observers)
        caobremove(c, r.observers, reinterpret_cast<uintptr_t>(w));
    if (d->timer)
        uitmca(t, d->timer);
    return deud::hide(t, &d->base);
}

int deulweventproc(ut_context *t, ui_event *event, void *data)
{
    auto *d = static_cast<log_window *>(data);
    if (!d)
        return 0;
    deud::base *b = &d->base;
    deu_context *ui = b->common.ui;
    const auto own = [&](ui_event *, ui_view *view) -> std::optional<int> {
        switch (event->word[0]) {
        case UIEV_BUTTON_PRESSED:
            if (view == deud::sub(b, V_TOGGLE))
                deulwenable(t, b->window);
            else if (view == deud::sub(b, V_OFF))
                deulwoff(t, b->window);
            else if (view == deud::sub(b, V_CLOSE))
                deulwhide(t, b->window);
            break;
        default:
            break;
        }
        return std::nullopt;
    };
    const auto ending = [&] {
        // The interpreter must not call a window that is gone.
        ca_context *c = ui->context;
        dei_instance *in = interpreter(ui);
        deiin_request r{};
        r.mask = 0x8000;
        if (in && deiinget(c, in, &r) == 0 && r.observers)
            caobremove(c, r.observers, reinterpret_cast<uintptr_t>(b->window));
        if (d->timer)
            uitmd(t, d->timer);
        d->timer = nullptr;
        deu::release(c, d->enable_label);
        deu::release(c, d->disable_label);
        delete d->file;
    };
    return deud::frame_events(t, event, b, own, [&] { deulwhide(t, b->window); }, ending);
}
