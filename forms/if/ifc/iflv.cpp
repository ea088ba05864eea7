// The application-property query and the mouse-cursor style and related application settings
// that the built-ins of the language reach through the engine context.
#include <cstdio>
#include <cstring>
#include <string>

#include "ifz.h"

int32_t iflv_set_cursor_style(pifgc c, const char *selector, const char *text, size_t length)
{
    hicgc common = c->common;
    const std::string value(text ? text : "", text ? length : 0);
    if (selector && std::strcmp(selector, "/") == 0) {
        for (const char *name : {"default", "insertion", "crosshair", "help", "busy"})
            if (ics_compare(common, name, std::strlen(name), value.c_str(), value.size(), 1) == 0) {
                std::snprintf(common->cursor_style, sizeof common->cursor_style, "%s", value.c_str());
                ics_change_case(common, nullptr, common->cursor_style, 1);
                return 0;
            }
        ifzmsg_issue(c, 396, value.c_str());
        return 1;
    }
    if (selector && std::strcmp(selector, "5") == 0) {
        ics_set_string(common, &common->app_date_mask, value.c_str(), value.size(), 0);
        return 0;
    }
    if (selector && std::strcmp(selector, "6") == 0 && !value.empty()) {
        char characters[8] = "";
        ls_item_text(&common->language, 81, characters, sizeof characters, common->language_area);
        const char decimal = value[0];
        const char group = characters[1] && characters[1] != decimal ? characters[1] : characters[0];
        const char pair[3] = {decimal, group ? group : ',', '\0'};
        ics_set_string(common, &common->app_numeric_chars, pair, 2, 0);
        return 0;
    }
    ifzmsg_issue(c, 395);
    return 1;
}

int32_t iflv_application_property(pifgc c, int32_t property, char *text, size_t *length)
{
    hicgc common = c->common;
    const iffm *form = c->ifgc_cfm;
    std::string value;
    switch (property) {
    case 1: value = form && form->runtime && form->runtime->module_name ? form->runtime->module_name : ""; break;
    case 2:
        if (c->current_run && (c->current_run->flags & 0x00200000) && c->current_run->parent &&
            c->current_run->parent->form && c->current_run->parent->form->name)
            value = c->current_run->parent->form->name;
        break;
    case 3:
        if (c->savepoints > 0 && !(c->ifgc_flg & 0x40000)) value = "FM_" + std::to_string(c->savepoints);
        break;
    case 4: value = common->user_name ? common->user_name : ""; break;
    case 5: value = common->password ? common->password : ""; break;
    case 6: value = common->connect_string ? common->connect_string : ""; break;
    case 22: value = "WIN32COMMON"; break;
    case 23: {
        static const char *const platforms[] = {"UNKNOWN", "MOTIF", "MACINTOSH", "MSWINDOWS32", "PM", "CHARMODE", "BLOCKMODE", "X"};
        value = platforms[common->platform_kind >= 1 && common->platform_kind <= 7 ? common->platform_kind : 0];
        break;
    }
    case 29: value = form && form->name ? form->name : ""; break;
    case 47: value = std::string(common->cursor_style).substr(0, 19); break;
    default: return 1;
    }
    const size_t room = *length ? *length : value.size();
    const size_t n = value.size() < room ? value.size() : room;
    std::memcpy(text, value.data(), n);
    *length = n;
    return 0;
}

// Forwarders to the language binding's menu-command record; nothing without an engine context.
void *iflv_menu_command_record(pifgc c)
{
    int32_t flag = 0;
    return c ? ipfbv_running_menu_entry(c->language, &flag) : nullptr;
}

void iflv_clear_menu_command(pifgc c)
{
    if (c) ipfbv_clear_menu_command(c->language);
}

void iflv_set_menu_command(pifgc c, int32_t code)
{
    if (c) ipfbv_set_menu_command(c->language, code);
}

int32_t iflv_set_form_option(pifgc c, int32_t code) { return c ? ifz_post_command(c, code) : 0; }
