// A writer of compiled menu module files for the menu runtime's tests: the module instance at
// the start of segment 1, its records (module record, count cell, start-menu record, role
// names, menu elements, entry nodes, command menus and entries, parameters) in segment 2 and
// their texts in segment 3, every reference (offset << 8) | segment as the runtime reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "forms/module_writer.h"

struct menu_entry_desc {
    std::string name, label, command;
    int32_t command_kind = 6;  // 1 engine, 2 form, 3 host, 4 submenu, 6 macro, 7 code
    uint32_t kind = 0;         // 0 plain, 1 check, 2 radio, 3 separator, 4 special (index << 3)
    std::string group;         // radio group
    std::string submenu;       // the menu a pull-down entry opens
    std::vector<uint8_t> roles;  // 1-based indexes into the module's role names
    bool shown_without_privilege = false;
    uint32_t access_key = 0;  // the label's access-key character
    std::string help;         // the entry's help text (none: the entry has no help)
    std::vector<unsigned char> code;  // a code entry's (kind 7) encoded command code
};
struct menu_desc {
    std::string name, title, params;
    std::vector<menu_entry_desc> entries;
};
struct menu_param_desc {
    std::string name, prompt, hint, value;
    std::string flags = "YNNNN";
    uint32_t length = 10;
};
struct menu_module_desc {
    std::string start_menu;
    std::vector<menu_desc> menus;
    std::vector<menu_param_desc> params;
    std::vector<std::string> roles;
    uint32_t role_security = 0, sharing = 0;
    // The module's bind table (kinds 1 global, 2 system variable, 3 menu parameter by its
    // two-letter name), as the generator numbered the binds of its code.
    std::vector<form_bind_desc> binds;
    // The module's program units (root word 4), as the form module stores them.
    std::vector<form_unit_desc> units;
    // The module's compiled startup code (root word 8), none when empty.
    std::vector<unsigned char> startup;
};

// The module's file image as a module writer (pieces 0 empty, 1 instance, 2 records, 3 texts).
module_writer menu_module(const menu_module_desc &desc);
