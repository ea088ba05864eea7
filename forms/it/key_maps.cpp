// Key maps: the bind tables of the eight binding groups, loaded from the terminal resource
// file when a group is first used, the search states that match key sequences against them,
// the key text of a function and the key list record group "Showkeys<group>".
// Entry points: ittb_alloc_keymaps, ittb_free_keymaps, ittb_load_keymap, ittb_keymap_lookup,
// ittb_keymap_search, itbt_binding_keys, itbt_key_binding_text, ittb_key_list_group,
// ittb_event_key.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "icrg.h"
#include "it.h"
#include "kolvane.h"
#include "langsupport.h"
#include "rem_ui.h"
#include "utt.h"

namespace {

bool character_mode(hicgc c) { return c->platform_kind == ICPL_CHARACTER || c->platform_kind == ICPL_BLOCK; }

bool valid_group(int32_t group) { return group >= 0 && group < ITTB_GROUPS; }

// The toolkit's own key tables by widget name, which the key list shows in character mode.
constexpr const char *kWidgetTables[] = {"system", "tedit",   "field",   "tlist",    "checkbox", "pushb",
                                         "poplist", "radio", "poplist", "scroller", "menu"};

// The count selects the leading entries of kWidgetTables: group 1 takes "system" and "tedit",
// groups 0, 2 and 3 take "system" alone, and the remaining groups take the full array.
int32_t widget_table_count(int32_t group)
{
    switch (group) {
    case 0: case 2: case 3: return 1;
    case 1: return 2;
    default: return 11;
    }
}

// A null name is copied like an empty one, so a null result means only that the allocation failed.
// The copy is released with icgc_free.
char *copy_name(hicgc c, const char *name)
{
    const size_t n = name ? std::strlen(name) : 0;
    auto *out = static_cast<char *>(icgc_alloc(c, n + 1));
    if (out && n) std::memcpy(out, name, n);
    return out;
}

// One line of the key list, held in full length here; ittb_key_list_group cuts the texts to 30
// characters when it adds them to the record group.
struct key_row {
    std::string action, binding, table;
    int32_t code;
};

// Appends the rows of one table; false when its bindings cannot be read.
bool read_rows(hicgc c, ut_binding_table *table, const char *table_name, std::vector<key_row> &rows)
{
    ut_context *tk = c->application;
    ut_binding_desc desc{};
    desc.flags = UTBN_BINDINGS;
    if (utbntg(tk, table, &desc) != 0) return false;
    for (int32_t i = 0; i < desc.count; ++i) {
        const ut_binding *b = desc.bindings[i];
        key_row row;
        // A negative length marks a NUL-terminated text, so the length is measured then. The same
        // convention holds for key names below.
        if (b->description.text)
            row.action.assign(b->description.text,
                              b->description.length < 0 ? std::strlen(b->description.text) : size_t(b->description.length));
        for (int32_t k = 0; k < b->count; ++k) {
            ui_key key{b->keys[k].word[0], b->keys[k].word[1], b->keys[k].word[2], int32_t(b->keys[k].word[3])};
            ui_string name{};
            if (uikytn(tk, &key, &name) == 0 && name.text) {
                row.binding.append(name.text, name.length < 0 ? std::strlen(name.text) : size_t(name.length));
                uizutStringFreeClient(tk, &name);
            }
            // A space follows every key, even one whose name could not be read, so a two-key
            // binding ends with a space as well.
            row.binding += ' ';
        }
        row.code = b->action;
        row.table = table_name;
        rows.push_back(std::move(row));
    }
    // The descriptor's bindings belong to the toolkit. The rows hold their own copies of the
    // texts, so it can be released here.
    utbntf(tk, &desc);
    return true;
}

}  // namespace

// The key is taken from words 3 to 5 of the event and the fourth key word is set to 0. The list
// view uses this for its own key events too.
ut_key ittb_event_key(const uintptr_t *words)
{
    return ut_key{{uint32_t(words[3]), uint32_t(words[4]), uint32_t(words[5]), 0}};
}

// Stores only the group names; a table is read when its group is first used. Existing key maps are
// released first. Returns 7 when memory runs out and 1 when the old maps could not be freed.
int32_t ittb_alloc_keymaps(hicgc c, const char *, const char *const names[ITTB_GROUPS])
{
    if (c->keymaps && ittb_free_keymaps(c) != 0) return 1;
    auto *maps = static_cast<ittb_keymaps *>(icgc_alloc(c, sizeof(ittb_keymaps)));
    if (!maps) return 7;
    *maps = ittb_keymaps{};
    for (int32_t g = 0; g < ITTB_GROUPS; ++g) {
        maps->names[g] = copy_name(c, names ? names[g] : nullptr);
        if (!maps->names[g]) {
            // The half-filled maps are attached to the context first because ittb_free_keymaps
            // works on c->keymaps. Clearing the structure beforehand made the unset entries null.
            c->keymaps = maps;
            ittb_free_keymaps(c);
            return 7;
        }
    }
    c->keymaps = maps;
    return 0;
}

int32_t ittb_free_keymaps(hicgc c)
{
    ittb_keymaps *maps = c->keymaps;
    if (!maps) return 1;
    ut_context *tk = c->application;
    for (int32_t g = 0; g < ITTB_GROUPS; ++g) {
        // The search state was made from the table, so it goes before the table does. Groups that
        // were not loaded have neither.
        if (maps->states[g]) utbnsd(tk, maps->states[g]);
        if (maps->lists[g]) icrg_delete(c, maps->lists[g]);
        icgc_free(c, maps->names[g]);
        if (maps->tables[g]) utbntd(tk, maps->tables[g]);
    }
    icgc_free(c, maps);
    c->keymaps = nullptr;
    return 0;
}

// Returns 0 both for a group already loaded and when there is nothing to load, that is, without
// key maps or with a group out of range. Callers that need a table test for those cases
// themselves.
int32_t ittb_load_keymap(hicgc c, int32_t group)
{
    ittb_keymaps *maps = c->keymaps;
    if (!maps || !valid_group(group)) return 0;
    if (maps->tables[group]) return 0;
    ut_context *tk = c->application;
    auto *file = static_cast<rem_resource_file *>(c->resource_file);
    ut_binding_table *table = nullptr;
    if (!tk || !file || uttbtl(tk, file, "sqlmerrow", maps->names[group], &table) != 0) return ITTB_KEY_NO_TABLE;
    ut_binding_desc desc{};
    desc.flags = UTBN_BINDINGS;
    // The descriptor is fetched only to prove that the bindings can be read, and is released at
    // once. A table that fails here is deleted, so later code does not meet it.
    if (utbntg(tk, table, &desc) != 0) {
        utbntd(tk, table);
        return ITTB_KEY_NO_TABLE;
    }
    utbntf(tk, &desc);
    ut_binding_state *state = utbnsc(tk, table);
    if (!state) {
        utbntd(tk, table);
        return ITTB_KEY_NO_TABLE;
    }
    // Table and state are stored together, and only after both exist. After a failure the group
    // stays unloaded and the next use tries again.
    maps->tables[group] = table;
    maps->states[group] = state;
    return 0;
}

// Hands out the same state that ittb_keymap_lookup advances. The key maps keep ownership, and the
// pointer ends with ittb_free_keymaps.
ut_binding_state *ittb_keymap_search(hicgc c, int32_t group)
{
    if (!c->keymaps || !valid_group(group) || ittb_load_keymap(c, group) != 0) return nullptr;
    return c->keymaps->states[group];
}

// The group's state remembers the keys so far, which is how sequences work. For a two-key binding
// the first call returns ITTB_KEY_PREFIX with code 0, and the second ITTB_KEY_BOUND with the
// binding's action.
int32_t ittb_keymap_lookup(hicgc c, int32_t group, const ut_key *key, int32_t *code)
{
    *code = 0;
    if (!c->keymaps || !valid_group(group)) return 1;
    if (const int32_t status = ittb_load_keymap(c, group)) return status;
    ut_binding_state *state = c->keymaps->states[group];
    if (!state) return 1;
    int32_t action = 0;
    switch (utbnsap(c->application, state, key, &action)) {
    case UTBN_PARTIAL: return ITTB_KEY_PREFIX;
    case UTBN_COMPLETE:
        *code = action;
        // The state is reset once a sequence has ended, matched or not, so that the next key
        // starts a new one. Only a prefix leaves it standing.
        utbnsre(c->application, state);
        return ITTB_KEY_BOUND;
    default:
        utbnsre(c->application, state);
        return ITTB_KEY_UNBOUND;
    }
}

// Finds a binding by its action text and gives the first key of its sequence. The group must
// already be loaded, since this does not load it. Returns 0 when found and 1 otherwise, leaving
// key untouched.
int32_t itbt_binding_keys(hicgc c, int32_t group, const char *action, ut_key *key)
{
    if (!c->keymaps || !valid_group(group) || !c->keymaps->tables[group] || !action) return 1;
    ut_binding_desc desc{};
    desc.flags = UTBN_BINDINGS;
    if (utbntg(c->application, c->keymaps->tables[group], &desc) != 0) return 1;
    int32_t result = 1;
    for (int32_t i = 0; i < desc.count && result; ++i) {
        const ut_binding *b = desc.bindings[i];
        if (!b->description.text || b->count < 1) continue;
        const size_t n = b->description.length < 0 ? std::strlen(b->description.text) : size_t(b->description.length);
        // The comparison follows the runtime's language settings instead of comparing bytes.
        if (ls_compare_texts(b->description.text, n, action, std::strlen(action), &c->language, c->language_area) == 0) {
            *key = b->keys[0];
            result = 0;
        }
    }
    utbntf(c->application, &desc);
    return result;
}

// On entry length is the size of the caller's buffer; on return it is the number of characters
// copied. When nothing is found the caller's buffer pointer is set to null, so the caller must
// keep its own copy if the buffer has to be freed.
int32_t itbt_key_binding_text(hicgc c, int32_t group, int32_t code, char **buffer, int32_t *length)
{
    static const int32_t kMapped[][2] = {{30, ITTB_FN_HELP},   {31, ITTB_FN_REDISPLAY}, {32, ITTB_FN_EXIT},
                                         {33, ITTB_FN_CANCEL}, {35, ITTB_FN_KEY_LIST},  {36, ITTB_FN_ACCEPT}};
    // These codes are translated to the key functions used in the bind tables before the search;
    // other codes are looked up as given.
    for (const auto &m : kMapped)
        if (m[0] == code) code = m[1];
    const int32_t size = *length;
    *length = 0;
    if (!c->keymaps || !valid_group(group) || !c->keymaps->tables[group]) {
        *buffer = nullptr;
        return 1;
    }
    ut_binding_desc desc{};
    desc.flags = UTBN_BINDINGS;
    if (utbntg(c->application, c->keymaps->tables[group], &desc) != 0) {
        *buffer = nullptr;
        return 1;
    }
    int32_t result = 1;
    // The search stops at the first binding with this action, so further key sequences for the
    // same function are not shown.
    for (int32_t i = 0; i < desc.count && result; ++i) {
        const ut_binding *b = desc.bindings[i];
        if (b->action != code) continue;
        std::string text;
        for (int32_t k = 0; k < b->count; ++k) {
            ui_key key{b->keys[k].word[0], b->keys[k].word[1], b->keys[k].word[2], int32_t(b->keys[k].word[3])};
            ui_string name{};
            if (uikytn(c->application, &key, &name) == 0 && name.text) {
                text.append(name.text, name.length < 0 ? std::strlen(name.text) : size_t(name.length));
                uizutStringFreeClient(c->application, &name);
            }
            text += ' ';
        }
        // Cut to the buffer; the terminator goes at the smaller of size - 1 and the count.
        const int32_t written = int32_t(std::min<size_t>(text.size(), size_t(std::max(size, 0))));
        if (written > 0) std::memcpy(*buffer, text.data(), size_t(written));
        if (size > 0) (*buffer)[std::min(size - 1, written)] = '\0';
        *length = written;
        result = 0;
    }
    utbntf(c->application, &desc);
    if (result) *buffer = nullptr;
    return result;
}

// The record group is built once per key group and kept in the key maps, which own it; later calls
// return the same one. The group's bind table must already be loaded.
int32_t ittb_key_list_group(hicgc c, int32_t group, icrg_group **out)
{
    *out = nullptr;
    ittb_keymaps *maps = c->keymaps;
    if (!maps || !valid_group(group) || !maps->tables[group]) return 1;
    if (maps->lists[group]) {
        *out = maps->lists[group];
        return 0;
    }
    std::vector<key_row> rows;
    // The group's own table has to be readable, or there is no list. A widget table that cannot be
    // read merely adds no rows.
    if (!read_rows(c, maps->tables[group], "", rows)) return 1;
    if (character_mode(c))
        for (int32_t i = 0; i < widget_table_count(group); ++i) {
            ut_binding_table *widget = nullptr;
            if (uttkbt(c->application, kWidgetTables[i], &widget) == 0 && widget)
                read_rows(c, widget, kWidgetTables[i], rows);
        }
    // By action name, each compared with the other over the first one's length.
    std::stable_sort(rows.begin(), rows.end(), [](const key_row &a, const key_row &b) {
        return std::strncmp(a.action.c_str(), b.action.c_str(), a.action.size()) < 0;
    });
    char name[16];
    std::snprintf(name, sizeof name, "Showkeys%d", int(group));
    icrg_group *g = nullptr;
    if (icrg_create(c, name, std::strlen(name), &g) != 0) return 7;
    const struct { const char *name; int32_t type, width, scale; } kColumns[] = {
        {"action", ICRG_CHAR, 30, 0}, {"binding", ICRG_CHAR, 30, 0}, {"code", ICRG_NUMBER, 30, 30},
        {"dflt", ICRG_CHAR, 1, 0},    {"tabnam", ICRG_CHAR, 30, 0},
    };
    for (const auto &col : kColumns)
        if (icrg_add_column(c, g, col.type, col.name, std::strlen(col.name), col.width, col.scale) != 0) {
            // A partly built record group is deleted on failure, so nothing incomplete is kept and
            // a later call can start afresh.
            icrg_delete(c, g);
            return 7;
        }
    int32_t position = 1;
    for (const key_row &row : rows) {
        char code[16];
        std::snprintf(code, sizeof code, "%d", int(row.code));
        // Cut to the 30 characters of the columns. Both strings are named variables because texts
        // keeps pointers into them until the row has been added.
        const std::string action = row.action.substr(0, 30), binding = row.binding.substr(0, 30);
        const char *texts[5] = {action.c_str(), binding.c_str(), code, "T", row.table.c_str()};
        if (icrg_add_row_values(c, g, position++, 5, texts) != 0) {
            icrg_delete(c, g);
            return 7;
        }
    }
    // Stored only when complete; from here on ittb_free_keymaps deletes it.
    maps->lists[group] = g;
    *out = g;
    return 0;
}
