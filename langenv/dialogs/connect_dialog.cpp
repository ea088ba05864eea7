// The connect dialog "deucn": user name, password and database joined into one connect string
// ("user/password@database") and run as the connect command directly in the session's
// interpreter with its output silenced, so the password is never echoed, shown or logged.
// A field longer than its 31 bytes is refused, never cut: a cut password or database would
// fail later with a message that no longer says why. After a connection the password field
// is empty and the user and database fields hold the parts the connect-string parser gives.
// The disconnect command goes through the UI context like any other line.
//
// Entry points: deucnload, deucnfind, deucninstantiate, deucnopen, deucnsyscontext, deucnset,
// deucnget, deucndestroy, deucnshow, deucnaccept, deucncancel, deucnhide, deucndisconnect,
// deucneventproc.
#include <cstring>

#include "connect_string.h"
#include "dei.h"
#include "dialogs_internal.h"

namespace {

enum { V_USER = 1, V_PASSWORD = 3, V_DATABASE = 5, V_OK = 6, V_CANCEL = 7, V_HELP = 8 };
constexpr size_t kRoom = 31;  // each field's bytes
constexpr size_t kConnectRoom = 3 * kRoom;

const deud::family kFamily{"deucn", nullptr, DEUCN_MODULE, 9, DEUCN_ERR_NOMEM, sizeof(deud::base), deucneventproc};

deud::base *dialog(ut_context *t, ui_window *w) { return deud::of(t, w, DEUCN_MODULE); }

// Blanks a text that held a password before its memory goes back.
void wipe(std::string &s)
{
    volatile char *p = s.data();
    for (size_t i = 0; i < s.size(); ++i)
        p[i] = ' ';
    s.clear();
}

uint32_t busy(deu_context *ui, int on)
{
    if (!ui->context)
        return 0;
    if (int status = uiwsbs(ui->toolkit, on))
        return deud::toolkit_failed(ui->context, status);
    return 0;
}

// Appends within the room left; what does not fit is not written.
void append(std::string &to, const std::string &text, size_t room)
{
    if (to.size() < room)
        to.append(text, 0, room - to.size());
}

}  // namespace

ui_window *deucnload(deu_context *ui)
{
    deud::base *d = deud::load(ui, kFamily, false);
    if (!d || !deud::finish(ui, kFamily, d))
        return nullptr;
    return d->window;
}

ui_window *deucnfind(deu_context *ui) { return deud::find_named(ui, "deucn"); }

ui_window *deucninstantiate(deu_context *ui, deucn_request *r)
{
    ui_window *w = deucnfind(ui);
    if (!w)
        return deucnload(ui);
    if ((r && deucnset(ui->toolkit, w, r) != 0) || deucxwinit(ui, w, DEUCN_MODULE, 0) != 0)
        return nullptr;
    return w;
}

ui_window *deucnopen(deu_context *ui, deucn_request *r)
{
    ui_window *w = deucninstantiate(ui, r);
    return w && deucnshow(ui->toolkit, w) == 0 ? w : nullptr;
}

ca_context *deucnsyscontext(ut_context *t, ui_window *w)
{
    deud::base *d = dialog(t, w);
    return d ? d->common.ui->context : nullptr;
}

uint32_t deucnset(ut_context *t, ui_window *w, const deucn_request *r)
{
    if (deud::base *d = dialog(t, w))
        deud::set_common(d, r);
    return 0;
}

uint32_t deucnget(ut_context *t, ui_window *w, deucn_request *r)
{
    if (deud::base *d = dialog(t, w))
        deud::get_common(d, r);
    return 0;
}

uint32_t deucndestroy(ut_context *t, ui_window *w)
{
    deud::base *d = dialog(t, w);
    return d ? deucxwremove(d->common.ui, w) : DEUCX_ERR_NO_SESSION;
}

uint32_t deucnshow(ut_context *t, ui_window *w)
{
    deud::base *d = dialog(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    if (d->common.flags & DEUWN_SHOWN)
        return deud::raise(t, d);
    ca_context *c = d->common.ui->context;
    if (uint32_t status = deud::set_field(c, t, deud::sub(d, V_PASSWORD), ""))
        return status;
    const uint32_t status = deud::show(t, d);
    // The focus goes to the user name once the window is there to hold it.
    if (ui_view *user = deud::sub(d, V_USER); user && !status)
        uifst(t, user);
    return status;
}

uint32_t deucnhide(ut_context *t, ui_window *w)
{
    deud::base *d = dialog(t, w);
    return d ? deud::hide(t, d) : DEUCX_ERR_NO_SESSION;
}

uint32_t deucncancel(ut_context *t, ui_window *w) { return deucnhide(t, w); }

uint32_t deucnaccept(ut_context *t, ui_window *w)
{
    deud::base *d = dialog(t, w);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    deu_context *ui = d->common.ui;
    ca_context *c = ui->context;
    bool long_user = false, long_password = false, long_database = false;
    std::string user = deud::field(t, deud::sub(d, V_USER), kRoom, &long_user);
    std::string password = deud::field(t, deud::sub(d, V_PASSWORD), kRoom, &long_password);
    std::string database = deud::field(t, deud::sub(d, V_DATABASE), kRoom, &long_database);
    struct wiped {
        std::string &a, &b;
        ~wiped() { wipe(a), wipe(b); }
    } guard{password, user};
    if (user.empty()) {
        caxerpush(c, DEUCN_ERR_NO_USER, 0, nullptr);
        return DEUCN_ERR_NO_USER;
    }
    if (long_user || long_password || long_database) {
        caxerpush(c, DEUCN_ERR_TOO_LONG, 0, nullptr);
        return DEUCN_ERR_TOO_LONG;
    }
    std::string connect;
    connect.reserve(kConnectRoom + 1);
    struct wiped_one {
        std::string &a;
        ~wiped_one() { wipe(a); }
    } connect_guard{connect};
    append(connect, user, kConnectRoom);
    char separator[32];
    // A separator of the environment's texts; a failed look-up stops with its error.
    auto separator_text = [&](uint32_t id) {
        char *text = separator;
        uint32_t length = sizeof separator - 1;
        return depstfind(c, ui->session, 0, id, &text, &length);
    };
    if (!password.empty()) {
        if (uint32_t status = separator_text(DEUCN_TEXT_PASSWORD))
            return status;
        append(connect, separator, kConnectRoom);
        append(connect, password, kConnectRoom);
    }
    if (!database.empty()) {
        if (uint32_t status = separator_text(DEUCN_TEXT_DATABASE))
            return status;
        append(connect, separator, kConnectRoom);
        append(connect, database, kConnectRoom);
    }
    char line[256];
    const char *value = connect.c_str();
    const deukd_argument argument{0x1910AB0Fu, &value, 1, 0};
    if (uint32_t status = deukdformatcmd(c, ui, line, sizeof line, DEUCN_CONNECT_COMMAND, &argument, 1))
        return status;
    if (uint32_t status = busy(ui, -1)) {
        std::memset(line, 0, sizeof line);
        return status;
    }
    depcx_request s{};
    s.mask0 = 1u << 12;
    depcxget(ui->session, &s);
    auto *in = static_cast<dei_instance *>(s.interpreter);
    uint32_t result = 1;
    if (in) {
        // Silent, so that neither the console nor the log sees the line or its echo.
        deiin_request quiet{};
        quiet.mask = 0x40000;
        deiinget(c, in, &quiet);
        const bool was_quiet = quiet.quiet != 0;
        if (!was_quiet) {
            quiet.quiet = 1;
            deiinset(c, in, &quiet);
        }
        result = deiininterpret(c, in, line, 1);
        if (!was_quiet) {
            quiet.quiet = 0;
            deiinset(c, in, &quiet);
        }
    }
    std::memset(line, 0, sizeof line);
    if (result == 1) {
        busy(ui, 0);
        return caxernerrors(c) ? caxercode(c) : 1;
    }
    if (result == 3 && ui->context) {
        if (int status = uiwsqu(t))
            return deud::toolkit_failed(c, status);
    }
    if (uint32_t status = busy(ui, 0))
        return status;
    upi::ConnectSpec parts;
    std::string message;
    if (upi::parse_connect(connect, "", parts, message) != 0) {
        wipe(parts.password);
        return 0;
    }
    wipe(parts.password);
    if (uint32_t status = deud::set_field(c, t, deud::sub(d, V_USER), parts.user.substr(0, kRoom)))
        return status;
    if (uint32_t status = deud::set_field(c, t, deud::sub(d, V_PASSWORD), ""))
        return status;
    if (uint32_t status = deud::set_field(c, t, deud::sub(d, V_DATABASE), parts.database.substr(0, kRoom)))
        return status;
    return deud::hide(t, d);
}

uint32_t deucndisconnect(deu_context *ui, uintptr_t)
{
    char line[256];
    if (uint32_t status = deukdformatcmd(ui->context, ui, line, sizeof line, DEUCN_DISCONNECT_COMMAND, nullptr, 0))
        return status;
    if (uint32_t status = busy(ui, -1))
        return status;
    deucxinterpret(ui, line);
    return busy(ui, 0);
}

int deucneventproc(ut_context *t, ui_event *event, void *data)
{
    auto *d = static_cast<deud::base *>(data);
    if (!d)
        return 0;
    if (d->common.chained)
        d->common.chained(t, event, reinterpret_cast<void *>(d->common.chained_data));
    deu_context *ui = d->common.ui;
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    switch (event->word[0]) {
    case UIEV_BUTTON_PRESSED:
        if (view == deud::sub(d, V_OK))
            deucnaccept(t, d->window);
        else if (view == deud::sub(d, V_CANCEL))
            deucncancel(t, d->window);
        else if (view == deud::sub(d, V_HELP))
            deucxhelp(ui, d->window);
        break;
    case UIEV_WIN_CLOSED:
    case DEU_EV_CLOSE:
        if (d->common.flags & DEUWN_SHOWN)
            deucncancel(t, d->window);
        break;
    case UIEV_WIN_DESTROY:
    case DEU_EV_DESTROY:
        deud::release(t, d);
        deucxperrors(ui, 1);
        return 0;
    default:
        break;
    }
    if (caxernerrors(ui->context))
        busy(ui, 0);
    deucxperrors(ui, 1);
    return 0;
}
