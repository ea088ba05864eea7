// Test helpers for menus: descriptions built from item definitions (the records live as long
// as the builder), platform menus as text, and the command id of an entry found by its text.
#pragma once

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "kolvane.h"
#include "win_menu.h"

// Items of a description under construction; the records live as long as the builder.
struct item_def {
    uint32_t mask;
    uint16_t id;
    const char *label;
    int32_t type = 0;
    int32_t mnemonic = 0;
    int32_t hidden = 0;
    int32_t startgroup = 0;
    std::vector<item_def> submenu = {};
    ui_key accelerator = {};
};

class MenuBuilder {
public:
    ui_menu_description build(const std::vector<item_def> &items)
    {
        auto &pointers = arrays_.emplace_back();
        for (const item_def &def : items) {
            ui_menu_item_record &record = records_.emplace_back();
            std::memset(&record, 0, sizeof record);
            record.mask = def.mask;
            record.id = def.id;
            record.type = def.type;
            record.mnemonic = def.mnemonic;
            record.hidden = def.hidden;
            record.startgroup = def.startgroup;
            record.accelerator = def.accelerator;
            if (def.label)
                record.label = ui_string{const_cast<char *>(def.label), int32_t(std::strlen(def.label)), 0};
            if (!def.submenu.empty())
                record.submenu = build(def.submenu);
            pointers.push_back(&record);
        }
        return ui_menu_description{int32_t(pointers.size()), pointers.data()};
    }

private:
    std::deque<ui_menu_item_record> records_;
    std::deque<std::vector<ui_menu_item_record *>> arrays_;
};

constexpr uint32_t L = 0x8, I = 0x2, T = 0x1, M = 0x20, H = 0x80, G = 0x400, S = 0x1000;

// The bar as text: entries joined by "|", a pull-down's entries in braces after its title,
// separators as "-", greyed entries marked "~", checked ones "*".
inline std::string menu_text(const win_menu *menu)
{
    std::string out;
    uint32_t flags = 0;
    win_menu *popup = nullptr;
    const char *text = nullptr;
    for (int i = 0; win_menu_entry(menu, i, &flags, nullptr, &popup, &text); ++i) {
        out += i ? "|" : "";
        if (flags & WIN_MF_SEPARATOR) {
            out += "-";
            continue;
        }
        out += std::string(flags & WIN_MF_GRAYED ? "~" : "") + (flags & WIN_MF_CHECKED ? "*" : "") + text;
        if (popup)
            out += "{" + menu_text(popup) + "}";
    }
    return out;
}

// The command id of the entry with the text, pull-downs searched; 0 when there is none.
inline uint32_t command_of(const win_menu *menu, const std::string &wanted)
{
    uint32_t flags = 0, id = 0;
    win_menu *popup = nullptr;
    const char *text = nullptr;
    for (int i = 0; win_menu_entry(menu, i, &flags, &id, &popup, &text); ++i) {
        if (popup) {
            if (uint32_t found = command_of(popup, wanted))
                return found;
        } else if (text == wanted) {
            return id;
        }
    }
    return 0;
}
