// The runtime user interface of the forms runtime: the key maps of the eight binding groups
// with multi-key matching, key texts and the key list, and the console status line. Callers
// include only this header (and ittl.h for the named timers).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ic.h"
#include "ut_keybind.h"

struct icrg_group;

// ---- key bindings (it/key_maps.cpp)

enum : int32_t { ITTB_KEY_BOUND = 8000, ITTB_KEY_PREFIX = 8001, ITTB_KEY_UNBOUND = 8002 };
inline constexpr int32_t ITTB_GROUPS = 8;

// Per context, one slot per binding group: the loaded table, the group's name, the search
// state that matches keys and the key list record group (built on first display).
struct ittb_keymaps {
    ut_binding_table *tables[ITTB_GROUPS];
    char *names[ITTB_GROUPS];
    ut_binding_state *states[ITTB_GROUPS];
    icrg_group *lists[ITTB_GROUPS];
    char text[64];  // the engine's prompts quote a key text from here
};

int32_t ittb_alloc_keymaps(hicgc context, const char *program, const char *const names[ITTB_GROUPS]);
int32_t ittb_free_keymaps(hicgc context);
int32_t ittb_load_keymap(hicgc context, int32_t group);
int32_t ittb_keymap_lookup(hicgc context, int32_t group, const ut_key *key, int32_t *code);
ut_binding_state *ittb_keymap_search(hicgc context, int32_t group);
int32_t itbt_binding_keys(hicgc context, int32_t group, const char *action, ut_key *key);
int32_t itbt_key_binding_text(hicgc context, int32_t group, int32_t code, char **buffer, int32_t *length);
// The group's key list record group "Showkeys<group>" (built on first use); 1 when the table
// is not loaded or cannot be read, 7 when out of memory.
int32_t ittb_key_list_group(hicgc context, int32_t group, icrg_group **out);
// A toolkit key event (words 3 virtual key, 4 character, 5 modifiers) as a binding key.
ut_key ittb_event_key(const uintptr_t *words);
