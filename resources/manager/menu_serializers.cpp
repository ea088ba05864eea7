// Menus kept as a counted list of item nodes, each perhaps with a font, an accelerator and a
// nested submenu; the same format serves menu bars, application menus, pop-up menus and the
// toolbar's buttons.
//
// Entry points: remums, remuml, remumfr; remupuzWrite, remupuzSave, remupuzRead.
#include <cstring>
#include <initializer_list>
#include <utility>

#include "rem_ui_internal.h"

namespace {

using I = ui_menu_item_record;
const rem_key item_head[] = {
    REM_KEY("type", RK_UWORD, 0x1, I, type),
    REM_KEY("id", RK_U16, 0x2, I, id),
    REM_KEY("oleclientgroup", RK_UWORD, 0x2000, I, oleclientgroup),
    REM_KEY("help", RK_TEXT, 0x4000, I, help),
};
const rem_key item_flags[] = {
    REM_KEY("hidden", RK_BOOL, 0x80, I, hidden),
    REM_KEY("enabled", RK_BOOL, 0x100, I, enabled),
};

int32_t write_item(ut_context *ctx, const ui_menu_item_record *source, rem_node *n)
{
    ui_menu_item_record item = *source;
    uimniu(ctx, &item);
    const uint32_t m = item.mask;
    if (rem_keys_write(ctx, n, item_head, 4, &item, m)) return REM_BAD_MENU;
    if ((m & 0x4) && item.font)
        if (int32_t r = remunsa(ctx, item.font, n, "font")) return r;
    static const rem_key label[] = {REM_KEY("label", RK_TEXT, 0x8, I, label)};
    if (rem_keys_write(ctx, n, label, 1, &item, m)) return REM_BAD_MENU;
    if ((m & 0x10) && item.icon.text && item.icon.length != 0) {
        static const rem_key icon[] = {REM_KEY("icon", RK_CSTR, 0x10, I, icon)};
        if (rem_keys_write(ctx, n, icon, 1, &item, m)) return REM_BAD_MENU;
    }
    if (m & 0x20) {
        const int32_t cs = rem_ui_text_charset(ctx);
        char text[8] = {};
        const int bytes = utcscts(ctx, uint32_t(item.mnemonic), text, cs, 6);
        if (!remnss(ctx, n, "mnemonic", text, bytes > 0 ? int32_t(std::strlen(text)) : 0, cs)) return REM_BAD_MENU;
    }
    if (m & 0x40) {
        rem_node *acc = remnfd(ctx, n, "accelerator");
        if (!acc) acc = remnct(ctx, n, "accelerator");
        const uint32_t cs = item.accelerator.charset < 0 ? 0 : uint32_t(item.accelerator.charset);
        if (!acc || !remnsuw(ctx, acc, "standardkey", uikycts(ctx, item.accelerator.code)) ||
            !remnsu4(ctx, acc, "keyval", item.accelerator.character) ||
            !remnsu4(ctx, acc, "modifiers", item.accelerator.modifiers) ||
            !remnsuw(ctx, acc, "cs", cs > 65535 ? 65535 : cs))
            return REM_BAD_MENU;
    }
    if (rem_keys_write(ctx, n, item_flags, 2, &item, m)) return REM_BAD_MENU;
    if ((m & 0x200) && (m & 0x1) && (item.type == 1 || item.type == 2) && !remnsbo(ctx, n, "state", item.state))
        return REM_BAD_MENU;
    if ((m & 0x400) && (m & 0x1) && item.type == 2 && !remnsbo(ctx, n, "startgroup", item.startgroup))
        return REM_BAD_MENU;
    if ((m & 0x800) && !remnsbo(ctx, n, "tearoff", item.tearoff)) return REM_BAD_MENU;
    if ((m & 0x1000) && item.submenu.nitems > 0)
        if (int32_t r = remums(ctx, &item.submenu, n, "submenu")) return r;
    return 0;
}

int32_t read_item(ut_context *ctx, ui_menu_item_record *item, rem_node *n)
{
    uint32_t m = 0;
    if (!n) return 0;
    static const rem_key head[] = {
        REM_KEY("type", RK_UWORD, 0x1, I, type),
        REM_KEY("id", RK_U16, 0x2, I, id),
    };
    rem_keys_read(ctx, n, head, 2, item, &m);
    if (remnfd(ctx, n, "font")) {
        auto *font = static_cast<ui_font_request *>(remcal(ctx, sizeof(ui_font_request)));
        if (!font) return remep(ctx, REM_NO_MEMORY), REM_BAD_MENU;
        *font = ui_font_request{};
        if (remunla(ctx, font, n, "font") == 0 && font->mask) {
            item->font = font;
            m |= 0x4;
        } else {
            remunzFreeFont(ctx, font);
            remcfr(ctx, font);
        }
    }
    static const rem_key texts[] = {
        REM_KEY("label", RK_TEXT, 0x8, I, label),
        REM_KEY("icon", RK_CSTR, 0x10, I, icon),
    };
    int32_t failed = rem_keys_read(ctx, n, texts, 2, item, &m);
    int32_t length;
    if (remngsl(ctx, n, "mnemonic", &length) == 0) {
        char text[8] = {};
        ui_string s{text, 0, 0};
        uint32_t code;
        if (remnls(ctx, n, "mnemonic", 4, &s) == 0 && s.length > 0 && utcsstc(ctx, text, s.charset, &code) == 0) {
            item->mnemonic = int32_t(code);
            m |= 0x20;
        }
    } else {
        uint32_t code;
        if (remngu4(ctx, n, "mnemonic", &code) == 0) {
            item->mnemonic = int32_t(code);
            m |= 0x20;
        }
    }
    static const rem_key rest[] = {
        REM_KEY("oleclientgroup", RK_UWORD, 0x2000, I, oleclientgroup),
        REM_KEY("help", RK_TEXT, 0x4000, I, help),
        REM_KEY("hidden", RK_BOOL, 0x80, I, hidden),
        REM_KEY("enabled", RK_BOOL, 0x100, I, enabled),
    };
    if (!failed) failed = rem_keys_read(ctx, n, rest, 4, item, &m);
    if ((m & 0x1) && (item->type == 1 || item->type == 2) && remngbo(ctx, n, "state", &item->state) == 0)
        m |= 0x200;
    if (remngbo(ctx, n, "startgroup", &item->startgroup) == 0) m |= 0x400;
    if (remngbo(ctx, n, "tearoff", &item->tearoff) == 0) m |= 0x800;
    if (rem_node *acc = remnfd(ctx, n, "accelerator")) {
        ui_key key{};
        uint16_t standard;
        uint32_t code = 0, value, modifiers;
        uint16_t cs;
        bool ok = false;
        if (remnguw(ctx, acc, "standardkey", &standard) == 0) {
            code = uikycfs(ctx, standard);
            ok = true;
        } else if (remngu4(ctx, acc, "keycap", &code) == 0)
            ok = true;
        key.code = code;
        if (ok && remngu4(ctx, acc, "keyval", &value) == 0) {
            key.character = value;
            if (remngu4(ctx, acc, "modifiers", &modifiers) == 0) {
                key.modifiers = modifiers;
                if (remnguw(ctx, acc, "cs", &cs) == 0) {
                    key.charset = cs;
                    m |= 0x40;
                }
            }
        }
        uikynml(ctx, &key, &item->accelerator);
    }
    if (remnfd(ctx, n, "submenu") && !failed) {
        if (remuml(ctx, &item->submenu, n, "submenu") == 0) m |= 0x1000;
    } else
        item->submenu = ui_menu_description{};
    item->mask = m;
    return failed ? REM_BAD_MENU : 0;
}

void free_item(ut_context *ctx, ui_menu_item_record *item)
{
    if (item->mask & 0x4) {
        remunzFreeFont(ctx, item->font);
        remcfr(ctx, item->font);
        item->font = nullptr;
    }
    for (auto [bit, text] : {std::pair{0x8u, &item->label}, std::pair{0x10u, &item->icon},
                             std::pair{0x4000u, &item->help}})
        if (item->mask & bit) {
            remcfr(ctx, text->text);
            *text = ui_string{};
        }
    if (item->mask & 0x1000) remumfr(ctx, &item->submenu);
}

}  // namespace

extern "C" {

int32_t remums(ut_context *ctx, const ui_menu_description *menu, rem_node *start, const char *path)
{
    rem_node *n = remnfd(ctx, start, path);
    if (!n) n = remnct(ctx, start, path);
    if (!n) return REM_BAD_MENU;
    const int32_t count = menu->items ? (menu->nitems & 0xFFFF) : 0;
    if (!remnsuw(ctx, n, "nitems", uint32_t(count))) return REM_BAD_MENU;
    rem_node *list = remncl(ctx, n, "items");
    if (!list) return REM_BAD_MENU;
    for (int32_t i = 0; i < count; ++i) {
        rem_node *item = remnct(ctx, list, "@tail");
        if (!item) return REM_BAD_MENU;
        if (int32_t r = write_item(ctx, menu->items[i], item)) return r;
    }
    return 0;
}

int32_t remuml(ut_context *ctx, ui_menu_description *menu, rem_node *start, const char *path)
{
    menu->nitems = 0;
    menu->items = nullptr;
    rem_node *n = remnfd(ctx, start, path);
    if (!n) return REM_BAD_MENU;
    uint16_t count;
    if (int32_t r = remnguw(ctx, n, "nitems", &count)) return r;
    rem_node *list = remnfd(ctx, n, "items");
    if (!list) return REM_BAD_MENU;
    if (count == 0) return 0;
    auto **items = static_cast<ui_menu_item_record **>(remcal(ctx, sizeof(ui_menu_item_record *) * count));
    if (!items) return remep(ctx, REM_NO_MEMORY), REM_BAD_MENU;
    std::memset(items, 0, sizeof(ui_menu_item_record *) * count);
    menu->items = items;
    menu->nitems = count;
    rem_node *item = remnfd(ctx, list, "@first");
    if (!item) {
        remcfr(ctx, items);
        *menu = ui_menu_description{};
        return REM_BAD_MENU;
    }
    for (int32_t i = 0; i < count; ++i) {
        items[i] = static_cast<ui_menu_item_record *>(remcal(ctx, sizeof(ui_menu_item_record)));
        int32_t r = items[i] ? 0 : (remep(ctx, REM_NO_MEMORY), REM_BAD_MENU);
        if (items[i]) {
            *items[i] = ui_menu_item_record{};
            r = read_item(ctx, items[i], item);
        }
        if (r) {
            menu->nitems = i + (items[i] ? 1 : 0);
            remumfr(ctx, menu);
            return r;
        }
        if (item) item = remnfd(ctx, item, "@next");
    }
    return 0;
}

void remumfr(ut_context *ctx, ui_menu_description *menu)
{
    if (!menu->nitems || !menu->items) return;
    for (int32_t i = 0; i < menu->nitems; ++i)
        if (menu->items[i]) {
            free_item(ctx, menu->items[i]);
            remcfr(ctx, menu->items[i]);
        }
    remcfr(ctx, menu->items);
    menu->items = nullptr;
    menu->nitems = 0;
}

int32_t remupuzWrite(ut_context *ctx, const ui_popup_record *popup, rem_node *start, const char *path)
{
    rem_node *n = remnfd(ctx, start, path);
    if (!n) n = remnct(ctx, start, path);
    if (!n) return REM_BAD_POPUP;
    if ((popup->mask & 0x2) && !remnsuw(ctx, n, "button", uint32_t(popup->button))) return REM_BAD_POPUP;
    if (popup->mask & 0x1)
        if (remums(ctx, &popup->menu, n, "menu")) return REM_BAD_POPUP;
    return 0;
}

int32_t remupuzSave(ut_context *ctx, ui_popup *popup, rem_node *start, const char *path)
{
    ui_popup_record record{};
    record.mask = 0x3;
    uipuu();
    if (uipug(ctx, popup, &record) != 0) {
        remep(ctx, REM_TOOLKIT_REFUSED);
        return REM_BAD_POPUP;
    }
    int32_t r = remupuzWrite(ctx, &record, start, path);
    uipuf(ctx, &record);
    return r;
}

int32_t remupuzRead(ut_context *ctx, ui_popup_record *popup, rem_node *start, const char *path)
{
    rem_node *n = remnfd(ctx, start, path);
    if (!n) return REM_BAD_POPUP;
    popup->mask = 0;
    if (remnfd(ctx, n, "menu")) {
        if (remuml(ctx, &popup->menu, n, "menu")) return REM_BAD_POPUP;
        popup->mask |= 0x1;
    }
    uint16_t button;
    if (remnguw(ctx, n, "button", &button) == 0) {
        popup->button = button;
        popup->mask |= 0x2;
    }
    return 0;
}

}  // extern "C"
