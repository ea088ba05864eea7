// The parameter dialog of the menu runtime: a window with one prompt and one text field per
// parameter of the dialog field list (ASK, MENUPARM, APLPARM), and the OK and Cancel
// buttons. OK (or Return) checks every field and stores the values; Cancel (or Escape, or
// closing the window) keeps the old ones. ASK runs it modally; the others leave it open
// beside the menu, the menu's state waiting for its answer.
//
// Entry points: imlc_build_param_dialog, imlc_check_dialog_field, imlc_accept_param_dialog,
// imlc_cancel_param_dialog and the event routines imma_param_ok_button,
// imma_param_cancel_button and imma_param_field_event.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ic.h"
#include "im.h"
#include "ip.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "virtual_keys.h"

namespace {

std::string trim(const std::string &text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string field_text(pimgc c, ui_view *field, int32_t *maximum)
{
    ui_field_attrs a{};
    a.mask = UIFIA_MAXLEN | UIFIA_VALUE;
    if (!c->toolkit || !field || uifig(c->toolkit, field, &a) != 0) return "";
    const size_t n = !a.value.text ? 0 : a.value.length >= 0 ? size_t(a.value.length) : std::strlen(a.value.text);
    std::string text(a.value.text ? a.value.text : "", n);
    if (maximum) *maximum = a.maxlen;
    uifif(c->toolkit, &a);
    return text;
}

// The parameter whose field a view is, and its index in the list.
int32_t field_index(pimgc c, const ui_view *view)
{
    for (int32_t i = 0; i < c->imgc_pr1; ++i)
        if (c->imgc_lpa[i] && c->imgc_lpa[i]->field == view) return i;
    return -1;
}

void close_dialog(pimgc c, int32_t answer)
{
    std::vector<ui_view *> views{c->dialog_ok, c->dialog_cancel};
    for (int32_t i = 0; i < c->imgc_pr1; ++i)
        if (c->imgc_lpa[i]) {
            views.push_back(c->imgc_lpa[i]->field);
            c->imgc_lpa[i]->field = nullptr;
        }
    ui_window *w = static_cast<ui_window *>(c->imgc_vw2);
    c->imgc_vw2 = nullptr;
    c->dialog_ok = c->dialog_cancel = nullptr;
    c->imgc_vst = 0;
    c->dialog_answer = answer;
    imad_drop_window(c, w, views.data(), views.size());
}

// The buttons keep to the window's lower right: OK 70 units and Cancel 150 units plus three
// cells from the right edge, 25 units above the bottom, where the whole button still shows.
int32_t button_left(int32_t cell_width, int32_t width, int32_t units) { return width - units - 3 * cell_width; }
int32_t button_top(hicgc, int32_t height) { return height - 25; }

// The window's own events: its buttons, Return and Escape in a field, the close request.
int dialog_event(ut_context *tk, ui_event *event, void *data)
{
    auto *c = static_cast<pimgc>(data);
    if (!c || !c->imgc_vw2) return 0;
    switch (event->word[0]) {
    case UIEV_BUTTON_PRESSED:
        if (reinterpret_cast<ui_view *>(event->word[1]) == c->dialog_ok) return imma_param_ok_button(tk, event, c);
        if (reinterpret_cast<ui_view *>(event->word[1]) == c->dialog_cancel)
            return imma_param_cancel_button(tk, event, c);
        return 0;
    case UIEV_WIN_CLOSED:
        imlc_cancel_param_dialog(c);
        return 1;
    case UIEV_RESIZE:
        return imma_param_dialog_layout(tk, event, c);
    case UIEV_WIN_KEY:
        if (event->word[2] == WIN_VK_RETURN) {
            imlc_accept_param_dialog(c);
            return imma_window_key_taken(event, 1);
        }
        if (event->word[2] == WIN_VK_ESCAPE) {
            imlc_cancel_param_dialog(c);
            return imma_window_key_taken(event, 1);
        }
        {
            // Other keys as the menu's key bindings name them (Exit cancels, Accept accepts).
            int32_t code = 0, used = 0;
            imma_dialog_key_event(c, event, &code, 4, &used);
            return imma_window_key_taken(event, code && imte_run_window_code(c, code, event) ? 1 : used);
        }
    default:
        return imma_param_field_event(tk, event, c);
    }
}

}  // namespace

int32_t imlc_build_param_dialog(pimgc c, int32_t modal)
{
    ut_context *tk = c->toolkit;
    if (!tk || c->imgc_pr1 <= 0) return 1;
    const hicgc services = c->imgc_icc;
    const int16_t cw = services && services->cell_width > 0 ? services->cell_width : 8;
    const int16_t ch = services && services->cell_height > 0 ? services->cell_height : 16;
    int32_t prompt_cells = 0, field_cells = 0;
    for (int32_t i = 0; i < c->imgc_pr1; ++i) {
        const impr *p = c->imgc_lpa[i];
        prompt_cells = std::max(prompt_cells, int32_t((p->prompt.empty() ? p->name : p->prompt).size()));
        field_cells = std::max(field_cells, std::min(p->length, 60));
    }
    const std::string title = imad_message_text(c, 121);
    const int32_t width = std::max<int32_t>((prompt_cells + field_cells + 12) * cw, int32_t(title.size() + 8) * cw);
    const int32_t height = (2 * c->imgc_pr1 + 4) * ch;
    ui_window *w = uiwnzCreateDialog(tk, title.c_str(), width, height);
    if (!w) return 1;
    c->imgc_vw2 = w;
    c->dialog_answer = 0;
    uiwnzSetCallback(w, dialog_event, c);
    ui_view *content = uiwnzContentView(w);
    const int16_t left = int16_t(2 * cw), field_x = int16_t(left + (prompt_cells + 2) * cw);
    for (int32_t i = 0; i < c->imgc_pr1; ++i) {
        impr *p = c->imgc_lpa[i];
        const int16_t y = int16_t(ch / 2 + 2 * i * ch);
        imma_window_label(tk, content, p->prompt.empty() ? p->name : p->prompt, left, y, int16_t(prompt_cells * cw + cw),
              int16_t(ch + 2));
        // The value starts trimmed, in its own buffer, as the dialog shows it.
        std::string value = trim(p->value ? p->value : "");
        if (p->value) std::snprintf(p->value, size_t(p->length) + 1, "%s", value.c_str());
        ui_view_attrs v{};
        v.mask = UIVA_CALLBACK | UIVA_POSITION | UIVA_SIZE | UIVA_MASK2;
        v.callback = dialog_event;
        v.user_data = c;
        v.x = field_x;
        v.y = y;
        v.width = int16_t((std::min(p->length, 60) + 1) * cw);
        v.height = int16_t(ch + 4);
        v.mask2 = UIVA2_MAPPED;
        v.mapped = 1;
        ui_field_attrs f{};
        f.mask = UIFIA_EDITABLE | UIFIA_MAXLEN | UIFIA_SECURE | UIFIA_CASEFOLD |
                 (value.empty() ? 0u : uint32_t(UIFIA_VALUE));
        f.editable = 1;
        f.maxlen = std::max(1, p->length);
        f.secure = p->flags[0] == 'Y' ? 0 : 1;
        f.casefold = p->flags[3] == 'Y' ? 3 : p->flags[4] == 'Y' ? 2 : 1;
        f.value = ui_string{const_cast<char *>(value.c_str()), -1, 0};
        p->field = uific(tk, content, &v, &f);
        if (!p->field) {
            close_dialog(c, 2);
            return 1;
        }
    }
    char ok[32], cancel[32];
    ui_view_attrs b{};
    b.mask = UIVA_CALLBACK | UIVA_POSITION | UIVA_SIZE | UIVA_MASK2;
    b.callback = dialog_event;
    b.user_data = c;
    b.width = int16_t(10 * cw);
    b.height = int16_t(ch * 3 / 2);
    b.y = int16_t(button_top(services, height));
    b.height = int16_t(std::min<int32_t>(b.height, 24));
    b.x = int16_t(button_left(cw, width, 70));
    b.mask2 = UIVA2_MAPPED;
    b.mapped = 1;
    ui_pushb_attrs pb{};
    pb.mask = UIPBA_LABEL | UIPBA_ISDEFAULT;
    pb.isdefault = 1;
    pb.label = ui_string{const_cast<char *>(services ? icgc_message_text(services, 100, ok, sizeof ok, nullptr) : "OK"),
                         -1, 0};
    c->dialog_ok = uipbc(tk, content, &b, &pb);
    b.x = int16_t(button_left(cw, width, 150));
    pb.mask = UIPBA_LABEL | UIPBA_ISCANCEL;
    pb.isdefault = 0;
    pb.iscancel = 1;
    pb.label = ui_string{
        const_cast<char *>(services ? icgc_message_text(services, 101, cancel, sizeof cancel, nullptr) : "Cancel"), -1, 0};
    c->dialog_cancel = uipbc(tk, content, &b, &pb);
    if (!c->dialog_ok || !c->dialog_cancel) {
        close_dialog(c, 2);
        return 1;
    }
    c->imgc_vst = 2;
    c->imgc_pr3 = 0;
    c->imgc_cif = c->imgc_lpa[0];
    uiwnsh(tk, w);
    uifst(tk, c->imgc_lpa[0]->field);
    if (!modal) return 0;
    // Headless nobody answers: the values are taken as they stand, checked like typed ones.
    if (uiwnru(tk, w) == 9 && !c->dialog_answer && !imlc_accept_param_dialog(c)) imlc_cancel_param_dialog(c);
    return 0;
}

int32_t imlc_check_dialog_field(pimgc c, ui_view *field, int32_t required, int32_t full_length)
{
    int32_t maximum = 0;
    const std::string text = trim(field_text(c, field, &maximum));
    const int32_t index = field_index(c, field);
    const char *name = index >= 0 ? c->imgc_lpa[index]->name.c_str() : "";
    if (required && text.empty()) {
        imad_set_message(c, 210, name);
        imad_show_message(c, c->imgc_msg);
        return 0;
    }
    if (full_length && maximum > 0 && int32_t(text.size()) < maximum) {
        imad_set_message(c, 211, name);
        imad_show_message(c, c->imgc_msg);
        return 0;
    }
    return 1;
}

void imlc_cancel_param_dialog(pimgc c)
{
    if (!c->imgc_vw2) return;
    // A submenu's or ASK's parameters refused: the menu code that asked sees its menu run fail.
    if (c->imgc_state == 7) ipfbv_set_entry_value(static_cast<ipgch>(c->imgc_ipc), 1);
    close_dialog(c, 2);
    c->imgc_state = 3;
}

int32_t imlc_accept_param_dialog(pimgc c)
{
    if (!c->imgc_vw2) return 0;
    for (int32_t i = 0; i < c->imgc_pr1; ++i) {
        impr *p = c->imgc_lpa[i];
        if (imlc_check_dialog_field(c, p->field, p->flags[1] == 'Y', p->flags[2] == 'Y')) continue;
        c->imgc_pr3 = i;
        c->imgc_cif = p;
        uifst(c->toolkit, p->field);
        return 0;
    }
    // Each value goes into its parameter's own buffer, as long as the parameter allows.
    for (int32_t i = 0; i < c->imgc_pr1; ++i) {
        impr *p = c->imgc_lpa[i];
        const std::string text = trim(field_text(c, p->field, nullptr));
        if (p->value) std::snprintf(p->value, size_t(p->length) + 1, "%.*s", int(p->length), text.c_str());
    }
    ipfbv_set_entry_value(static_cast<ipgch>(c->imgc_ipc), 0);
    close_dialog(c, 1);
    imma_accept(c);
    return 1;
}

int imma_param_ok_button(ut_context *, ui_event *, void *data)
{
    imlc_accept_param_dialog(static_cast<pimgc>(data));
    return 1;
}

int imma_param_cancel_button(ut_context *, ui_event *, void *data)
{
    imlc_cancel_param_dialog(static_cast<pimgc>(data));
    return 1;
}

int imma_param_field_event(ut_context *, ui_event *event, void *data)
{
    auto *c = static_cast<pimgc>(data);
    if (!c || event->word[0] != UIEV_FOCUS_PATH_IN) return 0;
    // The field taking the focus becomes the current one and shows its hint.
    const int32_t index = field_index(c, reinterpret_cast<ui_view *>(event->word[1]));
    if (index < 0) return 0;
    c->imgc_pr3 = index;
    c->imgc_cif = c->imgc_lpa[index];
    if (!c->imgc_cif->hint.empty()) imad_show_hint(c, 0, c->imgc_cif->hint.c_str());
    return 0;
}

int imma_param_dialog_layout(ut_context *tk, ui_event *event, void *data)
{
    auto *c = static_cast<pimgc>(data);
    if (!c || !c->imgc_vw2 || !event || event->word[0] != UIEV_RESIZE) return 0;
    ui_window_attrs a{};
    a.mask = UIWA_SIZE;
    if (uiwng(tk, static_cast<ui_window *>(c->imgc_vw2), &a) != 0) return 0;
    const hicgc services = c->imgc_icc;
    const int32_t cw = services && services->cell_width > 0 ? services->cell_width : 8;
    const std::pair<ui_view *, int32_t> buttons[] = {{c->dialog_ok, 70}, {c->dialog_cancel, 150}};
    for (const auto &[button, units] : buttons) {
        if (!button) continue;
        ui_view_attrs v{};
        v.mask = UIVA_POSITION;
        v.x = int16_t(button_left(cw, a.width, units));
        v.y = int16_t(button_top(services, a.height));
        uivws(tk, button, &v);
    }
    return 0;
}
