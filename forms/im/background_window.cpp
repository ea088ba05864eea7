// The background-menu window: the entries of the module's "BGM" menu the user may reach (at
// most ten), numbered as BGM1 ... BGM10 choose them, each with the key bound to its choice,
// and an OK button; SHOWBGM opens it and it runs until OK, Return or Escape.
//
// Entry points: imlc_show_background_menu, imzlts_background_menu_window,
// imzlts_background_menu_lines, imma_background_window_event, imma_background_ok_button.
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "ic.h"
#include "im.h"
#include "it.h"
#include "kolvane.h"
#include "kolvane_controls.h"


std::vector<std::pair<std::string, std::string>> imzlts_background_menu_lines(pimgc c)
{
    std::vector<std::pair<std::string, std::string>> lines;
    imme *bgm = c->imgc_bgm ? imad_find_menu_by_name(c, nullptr, "BGM", 0) : nullptr;
    const bool secured = c->imgc_mdi && c->imgc_mdi->role_security;
    for (imen *n = bgm ? bgm->first : nullptr; n && n->menu == bgm && n->name[0] && lines.size() < 10; n = n->next) {
        if (secured && !(n->state.word & (IMEN_SHOWN_UNPRIVILEGED | IMEN_ALLOWED))) continue;
        const int32_t line = int32_t(lines.size()) + 1;
        char text[80];
        if (n->label[0])
            std::snprintf(text, sizeof text, "  %2d. %s", line, n->label);
        else
            std::snprintf(text, sizeof text, "  %2d.", line);
        char key[32] = "";
        char *buffer = key;
        int32_t length = int32_t(sizeof key);
        if (!c->imgc_icc || itbt_key_binding_text(c->imgc_icc, 4, 11010 + line - 1, &buffer, &length) != 0) key[0] = 0;
        lines.emplace_back(text, key);
    }
    return lines;
}

// The window is the help window's: the same fields, closed the same way.
int imma_background_ok_button(ut_context *tk, ui_event *event, void *data)
{
    return imma_help_ok_button(tk, event, data);
}

int imma_background_window_event(ut_context *tk, ui_event *event, void *data)
{
    return imma_help_window_event(tk, event, data);
}

void imzlts_background_menu_window(pimgc c)
{
    ut_context *tk = c->toolkit;
    if (!tk) return;
    if (c->help_window) imma_close_help_window(c);
    const hicgc services = c->imgc_icc;
    const int16_t cw = services && services->cell_width > 0 ? services->cell_width : 8;
    const int16_t ch = services && services->cell_height > 0 ? services->cell_height : 16;
    const int width = 78 * cw, height = 18 * ch;
    ui_window *w = uiwnzCreateDialog(tk, imad_message_text(c, 107), width, height);
    if (!w) return;
    c->help_window = w;
    uiwnzSetCallback(w, imma_background_window_event, c);
    ui_view *content = uiwnzContentView(w);
    int16_t y = int16_t(ch / 2);
    for (const auto &line : imzlts_background_menu_lines(c)) {
        imma_window_label(tk, content, line.first, int16_t(cw), y, int16_t(38 * cw), int16_t(ch + 2));
        if (!line.second.empty()) imma_window_label(tk, content, line.second, int16_t(41 * cw), y, int16_t(30 * cw), int16_t(ch + 2));
        y = int16_t(y + ch + ch / 4);
    }
    char ok[32];
    ui_view_attrs b{};
    b.mask = UIVA_CALLBACK | UIVA_POSITION | UIVA_SIZE | UIVA_MASK2;
    b.callback = imma_background_window_event;
    b.user_data = c;
    b.x = int16_t(width - 12 * cw);
    b.y = int16_t(height - 2 * ch);
    b.width = int16_t(10 * cw);
    b.height = int16_t(ch * 3 / 2);
    b.mask2 = UIVA2_MAPPED;
    b.mapped = 1;
    ui_pushb_attrs pb{};
    pb.mask = UIPBA_LABEL | UIPBA_ISDEFAULT;
    pb.isdefault = 1;
    pb.label = ui_string{const_cast<char *>(services ? icgc_message_text(services, 100, ok, sizeof ok, nullptr) : "OK"),
                         -1, 0};
    c->help_ok = uipbc(tk, content, &b, &pb);
    if (!c->help_ok) {
        imma_close_help_window(c);
        return;
    }
    c->imgc_vst = 1;
    uiwnsh(tk, w);
    uifst(tk, c->help_ok);
    uiwnru(tk, w);
    // Headless nobody reads it: the window goes when its run ends, answered or not.
    imma_close_help_window(c);
}

int32_t imlc_show_background_menu(pimgc c)
{
    if (!(c->imgc_flg & IMGC_BGM) && !c->imgc_cdn) {
        imad_set_message(c, 200);
        imad_show_message(c, c->imgc_msg);
        return 0;
    }
    if (!c->imgc_bgm) {
        imad_set_message(c, 207);
        imad_show_message(c, c->imgc_msg);
        return 0;
    }
    imzlts_background_menu_window(c);
    return 1;
}
