// How the UI context talks to the user outside the module windows: yes/no and yes/no/cancel
// questions, the error alert that reports the pending errors once per user action, messages
// and help; beside them the small services every module shares (a failed toolkit call pushed
// as an error, key sequences, the interpreter keywords that name a program unit's kind).
//
// Entry points: deucxconfirm, deucxdconfirm, deucx3confirm, deucxperrors, deucxealert,
// deucxmessage, deucxepush, deucxhelp, deucxchelp, deucxkmatch, deucxputypes.
#include <cstdio>
#include <cstring>

#include "help.h"
#include "sde.h"
#include "ui_internal.h"

namespace {

enum : int32_t { CONFIRM_KIND = 2, PLAIN_KIND = 0 };
// The file kind of the environment's help file.
constexpr int32_t kHelpFile = 12;

// The question's text: the message's text of a kind, or that text as a format filled from the
// arguments. 0, or the lookup's or formatter's error.
uint32_t question_text(deu_context *ui, uint32_t kind, uint32_t id, int32_t count, const char *const *arguments,
                       char *out, uint32_t room)
{
    ca_context *c = ui->context;
    char format[256];
    char *text = count > 0 ? format : out;
    uint32_t length = 255;
    if (uint32_t status = depstfind(c, ui->session, kind, id, &text, &length))
        return status;
    if (count > 0)
        return dexstprintf(c, out, room, format, arguments, count, nullptr, 0);
    return 0;
}

ui_alert *alert_named(deu_context *ui, const char *name)
{
    ui_alert *alert = deucxafind(ui, name);
    return alert ? alert : deucxaload(ui, name);
}

// Shows the alert modally with the text: 0 with the chosen button, or the toolkit's status.
int ask(deu_context *ui, ui_alert *alert, const char *text, int32_t *answer)
{
    ui_alert_attrs message{};
    message.mask = 0x80;
    message.message.text = const_cast<char *>(text);
    message.message.length = static_cast<int32_t>(std::strlen(text));
    *answer = 0;
    if (int status = uials(ui->toolkit, alert, &message))
        return status;
    return uialru(ui->toolkit, alert, answer);
}

bool suppressed(deu_context *ui, uint32_t id)
{
    return ui->session && depsuissuppressed(ui->session, 0, id);
}

}  // namespace

uint32_t deucxconfirm(deu_context *ui, uint32_t message, int32_t count, const char *const *arguments,
                      int32_t *answer)
{
    if (suppressed(ui, message)) {
        *answer = 1;
        return 0;
    }
    if (ui->confirm)
        return ui->confirm(ui->context, ui, ui->confirm_data, message, count, arguments, answer);
    return deucxdconfirm(ui, message, count, arguments, answer);
}

uint32_t deucxdconfirm(deu_context *ui, uint32_t message, int32_t count, const char *const *arguments,
                       int32_t *answer)
{
    ca_context *c = ui->context;
    ui_alert *alert = alert_named(ui, "deucx_confirmbox");
    if (!alert)
        return caxercode(c);
    char text[256];
    if (uint32_t status = question_text(ui, CONFIRM_KIND, message, count, arguments, text, sizeof text))
        return status;
    // Whatever goes wrong while the box is up belongs to the box, not to the caller.
    caxersavestack(c);
    int32_t chosen = 0;
    const int status = ask(ui, alert, text, &chosen);
    caxerrestorestack(c);
    if (status)
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    *answer = chosen == 1 ? 1 : 0;
    return 0;
}

uint32_t deucx3confirm(deu_context *ui, uint32_t message, int32_t count, const char *const *arguments,
                       int32_t *answer)
{
    ca_context *c = ui->context;
    if (suppressed(ui, message)) {
        *answer = 1;
        return 0;
    }
    ui_alert *alert = alert_named(ui, "deucx_3confirmbox");
    if (!alert)
        return caxercode(c);
    char text[256];
    if (uint32_t status = question_text(ui, PLAIN_KIND, message, count, arguments, text, sizeof text))
        return status;
    int32_t chosen = 0;
    if (int status = ask(ui, alert, text, &chosen))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    *answer = chosen == 1 ? 1 : chosen == 2 ? 0 : 2;
    return 0;
}

uint32_t deucxperrors(deu_context *ui, int32_t clear)
{
    if (!ui || !ui->session || !ui->context)
        return 0;
    ca_context *c = ui->context;
    if (caxernerrors(c) == 0 || (ui->flags & DEUCX_REPORTING))
        return 0;
    ui->flags |= DEUCX_REPORTING;
    if (ui->perrors)
        ui->perrors(c, ui, ui->perrors_data, clear);
    else if (ui->flags & DEUCX_TO_INTERPRETER)
        deperperrors(c, ui->session, clear);
    else
        deucxealert(ui, clear);
    ui->flags &= static_cast<uint8_t>(~DEUCX_REPORTING);
    uiwsbs(ui->toolkit, 0);
    return 0;
}

uint32_t deucxealert(deu_context *ui, int32_t clear)
{
    ca_context *c = ui->context;
    const int32_t n = caxernerrors(c);
    if (n == 0)
        return 0;
    ui_alert *alert = alert_named(ui, "deucx_errorbox");
    if (!alert)
        return 0;
    char text[512];
    int32_t length = 511;
    int32_t truncated = 0;
    deperformat(c, ui->session, caxerget(c, n - 1), text, &length, &truncated);
    text[length < 0 ? 0 : length] = '\0';
    if (!truncated && n > 1) {
        const int32_t described = n - 1 < 3 ? n - 1 : 3;
        char errors[3][40];
        const char *parts[3];
        for (int32_t k = 0; k < described; ++k) {
            int32_t cut = 0;
            const int32_t written = caxerdformat(c, caxerget(c, n - 2 - k), errors[k], 40, &cut);
            errors[k][written < 0 ? 0 : written > 39 ? 39 : written] = '\0';
            parts[k] = errors[k];
        }
        const uint32_t id = described == 1 ? DEUCX_TEXT_ONE_MORE : described == 2 ? DEUCX_TEXT_TWO_MORE
                                                                                   : DEUCX_TEXT_MORE;
        char format[80];
        char more[128] = "";
        if (deu::plain_text(ui, id, format, sizeof format)) {
            const int32_t before = caxernerrors(c);
            dexstprintf(c, more, sizeof more, format, parts, described, nullptr, 0);
            while (caxernerrors(c) > before)
                caxerpop(c);
        }
        if (std::strlen(text) + std::strlen(more) < 513 - 1)
            std::strncat(text, more, sizeof text - std::strlen(text) - 1);
    }
    int32_t chosen = 0;
    const int status = ask(ui, alert, text, &chosen);
    if (clear) {
        caxerclear(c);
        return caxercode(c);
    }
    return status ? deucxepush(c, DEUCX_ERR_TOOLKIT, status) : 0;
}

uint32_t deucxmessage(deu_context *ui, const char *text)
{
    // The interpreter's output goes to the console of the active interpreter window.
    if (ui_window *window = ui->toolkit ? deuiwfactive(ui) : nullptr)
        return deuiwmessage(ui->toolkit, window, text);
    if (ui->message)
        return ui->message(ui->context, ui, ui->message_data, text);
    return caxiomessage(ui->context, text);
}

uint32_t deucxepush(ca_context *c, uint32_t id, int32_t status)
{
    char text[8];
    std::snprintf(text, sizeof text, "%d", status);
    caxer1push(c, id, text);
    return caxercode(c);
}

uint32_t deucxhelp(deu_context *ui, ui_window *window)
{
    if (!window)
        return deucxchelp(ui, nullptr);
    deuwn_request r{};
    r.mask = 0x20;
    if (uint32_t status = deuwnget(ui->toolkit, window, &r))
        return status;
    char topic[6];
    caxiddecode(r.module, topic);
    topic[5] = '\0';
    return deucxchelp(ui, topic);
}

uint32_t deucxchelp(deu_context *ui, const char *topic)
{
    ca_context *c = ui->context;
    const char *shown = topic ? topic : "_START";
    // Only a session of its own (the stand-alone environment) opens the environment's help
    // file; a host's session shows the topic in the help system the host has started.
    depcx_request session{};
    session.mask0 = 0x4000000;
    const bool own_file = ui->session && depcxget(ui->session, &session) == 0 && session.host_lookup;
    // The host (the report runner) may take the request; a failure it reports ends it.
    if (uint32_t status = caoblnotify(c, ui->observers, reinterpret_cast<uintptr_t>(shown), DEUCX_OB_HELP))
        return status;
    if (own_file && !(ui->flags & DEUCX_HELP_STARTED)) {
        char file[512];
        if (sdehfget(c, file, sizeof file, kHelpFile) != 0)
            return caxercode(c);
        intptr_t help = 0;
        if (int status = hemopen(2, file, &help))
            return deucxepush(c, DEUCX_ERR_HELP, status);
        ui->help = help;
        ui->flags |= DEUCX_HELP_STARTED;
    }
    int status = hemtopic(ui->help, 0x20, shown);
    if (status == 0)
        status = hemshow(ui->help);
    if (status == 0)
        status = hemactivate();
    return status ? deucxepush(c, DEUCX_ERR_HELP, status) : 0;
}

int32_t deucxkmatch(deu_context *ui, const ut_key *key, int32_t *handled)
{
    if (!ui->key_state || *handled)
        return 0;
    int32_t command = 0;
    switch (utbnsap(ui->toolkit, ui->key_state, key, &command)) {
    case UTBN_PARTIAL:
        *handled = 1;
        return 0;
    case UTBN_COMPLETE:
        utbnsre(ui->toolkit, ui->key_state);
        *handled = 1;
        return command;
    default:
        utbnsre(ui->toolkit, ui->key_state);
        return 0;
    }
}

void deucxputypes(uint32_t type, uint32_t *keyword, uint32_t *second)
{
    *keyword = (type & 0xC) ? 0x1910AB1Cu : (type & 0xC0) ? 0x1910AB23u : (type & 0x30) ? 0x1910AB12u : 0x1910AB25u;
    *second = (type & 0x54) ? 0x1910AB2Cu : (type & 0xAA) ? 0x1910AB07u : 0;
}
