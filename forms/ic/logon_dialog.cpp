// The runtime's logon dialog: a modal window with the user name, password (its characters
// not shown) and database fields and the accept and cancel buttons. Accepting (the accept
// button, Return, or the window's close request) reads the three fields into owned copies,
// none for an empty field; cancelling (the cancel button, Escape) keeps none. The password's
// copy is overwritten before it is freed.
#include <cstdio>
#include <cstring>
#include <string>

#include "icdlg.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "sif.h"

namespace {

// Builds the logon window, lets it run until there is an answer and hands the texts to the engine.
// icdlg_logon_create lays out the controls, icdlg_logon_run blocks in the modal loop, dialog_event
// turns button and close events into a call of finish, and icdlg_logon_destroy closes and frees.
// They share the icdlg_logon record, whose result is 0 while the dialog is open, 1 when accepted
// and 2 when cancelled. icdlg_engine_logon goes through these steps in order.
char *field_text(ut_context *tk, ui_view *field)
{
    ui_field_attrs a{};
    a.mask = UIFIA_VALUE;
    if (uifig(tk, field, &a) != 0) return nullptr;
    char *copy = nullptr;
    if (a.value.text && a.value.length != 0) {
        const size_t n = a.value.length < 0 ? std::strlen(a.value.text) : size_t(a.value.length);
        copy = static_cast<char *>(sif_alloc(n + 1));
        if (copy) std::memcpy(copy, a.value.text, n);
    }
    uifif(tk, &a);
    return copy;
}

// The fields are read while their window still exists, the result is set before the callback runs,
// and the modal loop is ended last.
void finish(icdlg_logon *d, int32_t result)
{
    ut_context *tk = d->context->application;
    if (result == 1) {
        d->entered[0] = field_text(tk, d->user);
        d->entered[1] = field_text(tk, d->password);
        d->entered[2] = field_text(tk, d->database);
    }
    d->result = result;
    if (d->callback) d->callback(d, d->callback_word, result);
    uiwnzEndModal(tk, d->window);
}

int dialog_event(ut_context *, ui_event *event, void *data)
{
    auto *d = static_cast<icdlg_logon *>(data);
    // Once a result stands, further events are ignored; a close event arriving after the accept
    // button would otherwise read the fields again and lose the first copies.
    if (!d || d->result) return 0;
    const auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    switch (event->word[0]) {
    case UIEV_BUTTON_PRESSED:
        if (view == d->accept) finish(d, 1);
        else if (view == d->cancel) finish(d, 2);
        return 1;
    case UIEV_WIN_CLOSED:
        finish(d, 1);
        return 1;
    case UIEV_WIN_SHOWN:
        uifst(d->context->application, d->user);
        return 0;
    default:
        return 0;
    }
}

void wipe_free(char *&text)
{
    if (text) std::memset(text, 0, std::strlen(text));
    sif_free(text);
    text = nullptr;
}

}  // namespace

// Answers 1 without a toolkit or when the window or a control cannot be made, 7 without memory;
// out stays null then. With no sizes in the request and a cell of 8 by 16, the caption column is
// 96 wide and the window 352 by 96.
int32_t icdlg_logon_create(hicgc c, const icdlg_logon_request *request, icdlg_logon **out)
{
    *out = nullptr;
    ut_context *tk = c->application;
    if (!tk) return 1;
    auto *d = static_cast<icdlg_logon *>(sif_alloc(sizeof(icdlg_logon)));
    if (!d) return 7;
    d->context = c;
    d->flags = request->flags;
    d->callback_word = request->callback_word;
    d->callback = request->callback;
    const int32_t cw = c->cell_width > 0 ? c->cell_width : 8, ch = c->cell_height > 0 ? c->cell_height : 16;
    const int32_t caption = request->caption_width > 0 ? request->caption_width : 12 * cw;
    const int32_t width = request->width > 0 ? request->width : caption + 32 * cw;
    const int32_t height = request->height > 0 ? request->height : 6 * ch;
    d->window = uiwnzCreateDialog(tk, request->title ? request->title : "", width, height);
    if (!d->window) {
        sif_free(d);
        return 1;
    }
    uiwnzSetCallback(d->window, dialog_event, d);
    ui_view *content = uiwnzContentView(d->window);
    // A right-to-left operator sees every control where its mirror image on the dialog's
    // width would stand.
    const bool mirrored = c->right_to_left && ls_is_bidirectional(&c->language);
    // Works on a copy, so positions stay left-to-right for the calculations that follow. In a
    // width of 352 a label at 4, 88 wide, moves to 260.
    const auto at = [&](ui_view_attrs a) {
        if (mirrored) a.x = int16_t(width - a.x - a.width);
        return a;
    };
    ui_view_attrs v{};
    v.mask = UIVA_CALLBACK | UIVA_POSITION | UIVA_SIZE;
    v.callback = dialog_event;
    v.user_data = d;
    ui_view **fields[3] = {&d->user, &d->password, &d->database};
    for (int i = 0; i < 3; ++i) {
        ui_view_attrs label = v;
        label.x = int16_t(cw / 2);
        // With a cell height of 16 the rows start at 8, 28 and 48, and the buttons below them at
        // 72.
        label.y = int16_t(ch / 2 + i * ch * 5 / 4);
        label.width = int16_t(caption - cw);
        label.height = int16_t(ch);
        ui_label_attrs text{};
        text.mask = UILBA_LABEL;
        text.label = ui_string{const_cast<char *>(request->captions[i] ? request->captions[i] : ""), -1, 0};
        const ui_view_attrs label_at = at(label);
        uilbc(tk, content, &label_at, &text);
        ui_view_attrs place = label;
        place.x = int16_t(caption);
        place.width = int16_t(30 * cw);
        ui_field_attrs f{};
        f.mask = UIFIA_MAXLEN | UIFIA_SECURE;
        f.maxlen = 100;
        f.secure = i == 1;
        const ui_view_attrs place_at = at(place);
        *fields[i] = uific(tk, content, &place_at, &f);
    }
    ui_view_attrs button = v;
    button.y = int16_t(ch / 2 + 3 * ch * 5 / 4 + ch / 4);
    button.width = int16_t(10 * cw);
    button.height = int16_t(ch * 5 / 4);
    button.x = int16_t(caption);
    ui_pushb_attrs b{};
    b.mask = UIPBA_LABEL | UIPBA_ISDEFAULT;
    b.label = ui_string{const_cast<char *>(request->accept ? request->accept : "OK"), -1, 0};
    b.isdefault = 1;
    const ui_view_attrs accept_at = at(button);
    d->accept = uipbc(tk, content, &accept_at, &b);
    button.x = int16_t(caption + 12 * cw);
    // b is used again and still holds isdefault from the accept button; the new mask leaves that
    // member out.
    b.mask = UIPBA_LABEL | UIPBA_ISCANCEL;
    b.label = ui_string{const_cast<char *>(request->cancel ? request->cancel : "Cancel"), -1, 0};
    b.iscancel = 1;
    const ui_view_attrs cancel_at = at(button);
    d->cancel = uipbc(tk, content, &cancel_at, &b);
    // Checked once for all controls: the destroy call closes the window and frees the record
    // whichever of them failed.
    if (!d->user || !d->password || !d->database || !d->accept || !d->cancel) {
        icdlg_logon_destroy(c, d);
        return 1;
    }
    // Controls are made unmapped: the dialog's whole tree goes on the screen with it.
    uivwmt(tk, content);
    *out = d;
    return 0;
}

int32_t icdlg_logon_run(hicgc c, icdlg_logon *d)
{
    if (!d || !c->application) return 1;
    return icdlg_run_modal(c, d->window, d->user, &d->result);
}

// Blocks until the window's loop ends. The braces end the scope object as soon as the loop
// returns, before the result is looked at. The return value tells only whether the loop ran; the
// answer is in result.
int32_t icdlg_run_modal(hicgc c, ui_window *window, ui_view *first, int32_t *result)
{
    uifst(c->application, first);
    int status;
    {
        icgc_modal_scope up(c, ICGC_MODAL_UP);
        status = uiwnru(c->application, window);
    }
    // Headless nobody answers: the dialog counts as cancelled.
    if (!*result) *result = 2;
    return status == 0 || status == 9 ? 0 : 1;
}

// The three texts belong to the dialog and are gone after icdlg_logon_destroy, so a caller copies
// what it keeps. Null stands for an empty field, a cancelled dialog or no dialog.
const char *icdlg_logon_user(hicgc, const icdlg_logon *d) { return d ? d->entered[0] : nullptr; }
const char *icdlg_logon_password(hicgc, const icdlg_logon *d) { return d ? d->entered[1] : nullptr; }
const char *icdlg_logon_database(hicgc, const icdlg_logon *d) { return d ? d->entered[2] : nullptr; }
int32_t icdlg_logon_result(hicgc, const icdlg_logon *d) { return d ? d->result : 2; }

int32_t icdlg_close_window(hicgc c, ui_window **window)
{
    if (!window || !*window || !c->application) return 1;
    uiwnzCloseWindow(c->application, *window);
    *window = nullptr;
    return 0;
}

int32_t icdlg_logon_destroy(hicgc c, icdlg_logon *d)
{
    if (!d) return 1;
    // The window goes first, since its callback holds the record as its data; the record is freed
    // even if closing fails.
    const int32_t failed = d->window ? icdlg_close_window(c, &d->window) : 0;
    sif_free(d->entered[0]);
    wipe_free(d->entered[1]);
    sif_free(d->entered[2]);
    sif_free(d);
    return failed;
}

// Answers 0 with both buffers filled, or 34 with them untouched when the dialog was cancelled or
// could not be made. data is the runtime context.
int32_t icdlg_engine_logon(ifgc *engine, char *user, size_t user_size, char *password, size_t password_size,
                           void *data)
{
    auto *c = static_cast<hicgc>(data);
    // The request holds only pointers, so these buffers have to last until the dialog is created.
    char title[128], captions[3][64], accept[32], cancel[32];
    icdlg_logon_request request{};
    request.title = icgc_message_text(c, 1130, title, sizeof title, nullptr);
    for (int i = 0; i < 3; ++i)
        request.captions[i] = icgc_message_text(c, uint32_t(1131 + i), captions[i], sizeof captions[i], nullptr);
    request.accept = icgc_message_text(c, 100, accept, sizeof accept, nullptr);
    request.cancel = icgc_message_text(c, 101, cancel, sizeof cancel, nullptr);
    (void)engine;
    icdlg_logon *d = nullptr;
    if (icdlg_logon_create(c, &request, &d) != 0) return 34;
    icdlg_logon_run(c, d);
    int32_t answer = 34;
    if (icdlg_logon_result(c, d) == 1) {
        // "user@database" for the engine; a null database is none.
        std::string combined = d->entered[0] ? d->entered[0] : "";
        // User emp with database sales gives emp@sales; without a database the user name stands
        // alone.
        if (d->entered[2]) combined += std::string("@") + d->entered[2];
        std::snprintf(user, user_size, "%s", combined.c_str());
        std::snprintf(password, password_size, "%s", d->entered[1] ? d->entered[1] : "");
        answer = 0;
    }
    icdlg_logon_destroy(c, d);
    return answer;
}
