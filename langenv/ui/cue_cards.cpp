// The environment's cue cards: the main menu's cue-card command starts the cue-card viewer
// once per UI context, makes the player (a card record for the environment's cue-card file)
// and shows it; a card's request for help on a topic comes back as the viewer's host-command
// event and is shown through the environment's help. The player and the viewer stay until
// the UI context is destroyed.
//
// Entry points: deucccreate, deuccdestroy.
#include "ui_internal.h"

#include "lumbrisk.h"
#include "sde.h"
#include "ut_quark.h"

#include <cstdio>

namespace {

constexpr uint32_t kTitleMessage = 0x19282101u;  // plain text: the player window's title
constexpr int32_t kCueCardFile = 28;

uint32_t toolkit_failure(ca_context *c, int status)
{
    char number[16];
    std::snprintf(number, sizeof number, "%d", status);
    caxer1push(c, DEUCX_ERR_TOOLKIT, number);
    return DEUCX_ERR_TOOLKIT;
}

// The player's events: a host command asks for help on the topic its quark names.
int cue_card_event(ut_context *t, ui_event *event, void *data)
{
    auto *ui = static_cast<deu_context *>(data);
    ca_context *c = ui->context;
    if (event->word[0] == UICC_EV_HOST_COMMAND) {
        const ut_quark quark = reinterpret_cast<ut_quark>(event->word[2]);
        ut_tkstring topic{};
        if (int status = utqkq2s(t, nullptr, &topic, &quark, 1)) {
            toolkit_failure(c, status);
        } else if (deucxchelp(ui, topic.text) == 0) {
            utstfre(t, nullptr, &topic);
        }
    }
    deucxperrors(ui, 1);
    return 0;
}

}  // namespace

uint32_t deucccreate(deu_context *ui)
{
    ca_context *c = ui->context;
    ut_context *t = ui->toolkit;
    if (!(ui->flags & DEUCX_CUES_STARTED)) {
        uicc_viewer_attrs none{};
        if (int status = uiccvst(t, &none))
            return toolkit_failure(c, status);
        ui->flags |= DEUCX_CUES_STARTED;
    }
    if (!ui->cue_player) {
        char file[512];
        if (sdehfget(c, file, sizeof file, kCueCardFile) != 0)
            return caxercode(c);
        char title[80];
        deu::plain_text(ui, kTitleMessage, title, sizeof title);
        dev_request release{};
        release.mask = 0x40 | 0x80;
        if (devget(c, &release) != 0)
            return caxercode(c);
        char version[12];
        std::snprintf(version, sizeof version, "%d%d", release.major, release.minor);
        version[7] = '\0';  // the player's version text holds at most 7 characters
        uicc_card_attrs a{};
        a.mask = 0xF;
        a.file_name = ui_string{file, -1, 0};
        a.product = const_cast<char *>("zj");
        a.version = version;
        a.callback = cue_card_event;
        a.callback_data = ui;
        a.title = ui_string{title, -1, 0};
        if (!(ui->cue_player = uiccc(t, &a)))
            return toolkit_failure(c, 1);
    }
    if (int status = uiccvdi(t, ui->cue_player))
        return toolkit_failure(c, status);
    return 0;
}

uint32_t deuccdestroy(deu_context *ui)
{
    ca_context *c = ui->context;
    ut_context *t = ui->toolkit;
    if (ui->cue_player) {
        if (int status = uiccd(t, ui->cue_player))
            return toolkit_failure(c, status);
        ui->cue_player = nullptr;
    }
    if (ui->flags & DEUCX_CUES_STARTED) {
        if (int status = uiccvsh(t))
            return toolkit_failure(c, status);
        ui->flags &= static_cast<uint8_t>(~DEUCX_CUES_STARTED);
    }
    return 0;
}
