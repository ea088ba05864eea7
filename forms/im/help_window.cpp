// The help window of a menu entry: the entry's label as its title, its help text in a
// read-only text area and an OK button, run modally until OK, Return, Escape or closing the
// window ends it. Without a toolkit the help text goes to the message line.
//
// Entry points: imlc_show_entry_help, imma_help_window_event, imma_help_text_event,
// imma_help_ok_button.
#include <string>

#include "ic.h"
#include "im.h"
#include "it.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "virtual_keys.h"

// Closes the help window, or the background-menu window that shares its fields.
void imma_close_help_window(pimgc c)
{
    if (!c->help_window) return;
    ui_window *w = c->help_window;
    ui_view *views[] = {c->help_ok, c->help_text};
    c->help_window = nullptr;
    c->help_ok = nullptr;
    c->help_text = nullptr;
    c->imgc_vst = 0;
    imad_drop_window(c, w, views, 2);
}

// A one-line label of the menu windows.
ui_view *imma_window_label(ut_context *tk, ui_view *content, const std::string &text, int16_t x, int16_t y,
                           int16_t width, int16_t height)
{
    ui_view_attrs v{};
    v.mask = UIVA_POSITION | UIVA_SIZE | UIVA_MASK2;
    v.x = x;
    v.y = y;
    v.width = width;
    v.height = height;
    v.mask2 = UIVA2_MAPPED;
    v.mapped = 1;
    ui_label_attrs a{};
    a.mask = UILBA_ALIGNMENT | UILBA_LABEL;
    a.alignment = 1;
    a.label = ui_string{const_cast<char *>(text.c_str()), -1, 0};
    return uilbc(tk, content, &v, &a);
}

int imma_help_ok_button(ut_context *, ui_event *, void *data)
{
    imma_close_help_window(static_cast<pimgc>(data));
    return 1;
}

int imma_help_window_event(ut_context *tk, ui_event *event, void *data)
{
    auto *c = static_cast<pimgc>(data);
    if (!c || !c->help_window) return 0;
    switch (event->word[0]) {
    case UIEV_BUTTON_PRESSED:
        return reinterpret_cast<ui_view *>(event->word[1]) == c->help_ok ? imma_help_ok_button(tk, event, c) : 0;
    case UIEV_WIN_CLOSED:
        imma_close_help_window(c);
        return 1;
    case UIEV_WIN_KEY:
        if (event->word[2] != WIN_VK_RETURN && event->word[2] != WIN_VK_ESCAPE) return 0;
        imma_close_help_window(c);
        return imma_window_key_taken(event, 1);
    default:
        return 0;
    }
}

int imma_help_text_event(ut_context *, ui_event *event, void *data)
{
    auto *c = static_cast<pimgc>(data);
    if (!c || !c->help_window || !event) return 0;
    switch (event->word[0]) {
    case UIEV_BUTTON_PRESSED:
        imma_close_help_window(c);
        return 1;
    case UIEV_KEY: {
        // A view's key event: Return and Escape end the help, other keys are the menu
        // windows' bindings (Exit and Accept end it too, the menu's own codes run).
        if (event->word[3] == WIN_VK_RETURN || event->word[3] == WIN_VK_ESCAPE) {
            imma_close_help_window(c);
            return 1;
        }
        int32_t code = 0, used = 0;
        imma_dialog_key_event(c, event, &code, 4, &used);
        if (!code) return used;
        if (code == 32 || code == 36 || code == ITTB_FN_ACCEPT || code == ITTB_FN_EXIT) {
            imma_close_help_window(c);
            return 1;
        }
        if (code >= 11000 && code <= 11049) {
            // A command that changes the menu closes the help first.
            if (code == 11001 || code == 11004 || code == 11005 || code == 11006) imma_close_help_window(c);
            return imte_run_window_code(c, code, event) ? 1 : used;
        }
        return used;
    }
    default:
        return 0;
    }
}

int32_t imlc_show_entry_help(pimgc c, imcm *menu, int32_t n)
{
    const imce *entry = imlc_entry_at(c, menu, n);
    if (!entry || !entry->has_help || entry->help.empty()) {
        imad_set_message(c, entry ? 215 : 220);
        imad_show_message(c, c->imgc_msg);
        c->imgc_flg |= IMGC_NO_COMMAND;
        return 0;
    }
    ut_context *tk = c->toolkit;
    if (!tk) {
        imad_show_message(c, entry->help.c_str());
        return 1;
    }
    const hicgc services = c->imgc_icc;
    const int16_t cw = services && services->cell_width > 0 ? services->cell_width : 8;
    const int16_t ch = services && services->cell_height > 0 ? services->cell_height : 16;
    const int width = 78 * cw, height = 18 * ch;
    if (c->help_window) imma_close_help_window(c);
    ui_window *w = uiwnzCreateDialog(tk, entry->label.c_str(), width, height);
    if (!w) return 0;
    c->help_window = w;
    uiwnzSetCallback(w, imma_help_window_event, c);
    ui_view *content = uiwnzContentView(w);
    ui_view_attrs v{};
    v.mask = UIVA_CALLBACK | UIVA_POSITION | UIVA_SIZE | UIVA_MASK2;
    v.callback = imma_help_window_event;
    v.user_data = c;
    v.x = int16_t(cw);
    v.y = int16_t(ch / 2);
    v.width = int16_t(width - 2 * cw);
    v.height = int16_t(height - 3 * ch);
    v.mask2 = UIVA2_MAPPED;
    v.mapped = 1;
    v.mask &= ~UIVA_CALLBACK;
    ui_tedit_attrs t{};
    t.mask = UITEA_EDITABLE | UITEA_VALUE | UITEA_WRAPSTYLE;
    t.editable = 0;
    t.wrapstyle = 3;
    t.value = ui_string{const_cast<char *>(entry->help.c_str()), -1, 0};
    ui_view_attrs text_view = v;
    text_view.mask |= UIVA_CALLBACK;
    text_view.callback = imma_help_text_event;
    ui_view *text = uitec(tk, content, &text_view, &t);
    c->help_text = text;
    char ok[32];
    ui_view_attrs b = v;
    b.mask |= UIVA_CALLBACK;
    b.x = int16_t(width - 12 * cw);
    b.y = int16_t(height - 2 * ch);
    b.width = int16_t(10 * cw);
    b.height = int16_t(ch * 3 / 2);
    ui_pushb_attrs pb{};
    pb.mask = UIPBA_LABEL | UIPBA_ISDEFAULT;
    pb.isdefault = 1;
    pb.label = ui_string{const_cast<char *>(services ? icgc_message_text(services, 100, ok, sizeof ok, nullptr) : "OK"),
                         -1, 0};
    c->help_ok = uipbc(tk, content, &b, &pb);
    if (!text || !c->help_ok) {
        imma_close_help_window(c);
        return 0;
    }
    c->imgc_vst = 3;
    uiwnsh(tk, w);
    uifst(tk, c->help_ok);
    uiwnru(tk, w);
    // Headless nobody reads it: the window goes when its run ends, answered or not.
    imma_close_help_window(c);
    return 1;
}
