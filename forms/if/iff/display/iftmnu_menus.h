// Form menus and form modes: which menu a form run gets (a menu module, the engine's default
// menu or none), the default menu built from its table with its entries enabled by mode, the
// labels and commands of default-menu entries for event recording, and the cursor and
// savepoint modes of a form run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ifgc.h"

// Menu modes of the engine context.
enum : int32_t { IFTMNU_NONE = 0, IFTMNU_MODULE = 1, IFTMNU_DEFAULT = 2, IFTMNU_OTHER = 3 };
inline constexpr uint32_t IFTMNU_ACCESS_KEY = 0x20, IFTMNU_SUBMENU = 0x1000;

struct iftmnu_entry;
struct iftmnu_menu {
    int32_t count;
    iftmnu_entry *entries;
    int32_t on_toolkit;  // the top level is the toolkit's bar of the form's window
};
struct iftmnu_entry {
    char *label;
    int32_t code;
    uint32_t flags;  // 10 at creation, IFTMNU_ACCESS_KEY, IFTMNU_SUBMENU
    char access_key;
    int32_t marker;  // -1
    iftmnu_menu submenu;
    int32_t enabled;  // the entry attribute of mask 256
    int32_t hidden;   // of mask 128
};
// An entry attribute record: the attributes its mask names.
struct iftmnu_entry_attrs {
    uint32_t mask;  // 128, 256
    int32_t hidden;
    int32_t enabled;
};
// The menu state of a form run while another form runs.
struct iftmnu_menu_state {
    const iftmnu_menu *bar;
    int32_t mode;
};

int32_t iftmnu_start_form_menu(pifgc context, ifxc *run, ifxc *previous, int32_t menu_flag, int32_t new_form,
                               int32_t resume);
int32_t iftmnu_stop_menus(pifgc context);
void iftmnu_clear_menu(pifgc context);
void iftmnu_default_menu(pifgc context, ifxc *run);
void iftmnu_free_default_menu(pifgc context);
void iftmnu_update_default_entries(pifgc context, ifxc *run);
void iftmnu_set_menu_bar(pifgc context, const iftmnu_menu *menu);
void iftmnu_set_entry_state(pifgc context, int32_t code, const iftmnu_entry_attrs *attrs);
void iftmnu_save_menu_state(pifgc context, ifxc *run);
void iftmnu_restore_menu_state(pifgc context, ifxc *run);
void iftmnu_release_menu_state(pifgc context, ifxc *run);
void iftmnu_end_menu_session(pifgc context);
void iftmnu_run_menu_startup(pifgc context);
int32_t iftmnu_is_menu_command(pifgc context, int32_t code);
int32_t iftmnu_form_event(pifgc context, int32_t code);
void iftmnu_refresh_menu_title(pifgc context);
void iftmnu_flag_current_form();
void iftmnu_hide_menu(pifgc context);
void iftmnu_show_menu(pifgc context);
int32_t iftmnu_menu_labels(pifgc context, int32_t code, char *menu_label, size_t menu_size, char *entry_label,
                           size_t entry_size);
int32_t iftmnu_menu_command(pifgc context, int32_t *code, const char *menu_label, const char *entry_label);
void iftmnu_help(pifgc context);
void iftmnu_print(pifgc context);
int32_t iftmnu_cursor_mode_open(pifgc context, ifxc *run);
int32_t iftmnu_cursor_mode_close(pifgc context, ifxc *run);
const char *iftmnu_cursor_mode(pifgc context, const ifxc *run);
int32_t iftmnu_form_switch_on(pifgc context, ifxc *run);
int32_t iftmnu_form_switch_off(pifgc context, ifxc *run);
const char *iftmnu_form_switch(pifgc context, const ifxc *run);
// The set-property codes of the two modes (20, 21 cursor mode; 18, 19 savepoint mode); 0, or
// engine message 28 for another value.
int32_t iftmnu_set_mode_property(pifgc context, ifxc *run, int32_t value);
int32_t iftmnu_key_map_has(const int32_t *map, int32_t count, int32_t code);
int32_t iftmnu_key_map_kind(const int32_t *map, int32_t code);
// The entry of the default menu tree that carries a code (first in table order), or none.
const iftmnu_entry *iftmnu_find_entry(pifgc context, int32_t code);
