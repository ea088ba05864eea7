// The library's per-process record (users, window classes it registered, the three global
// atoms), window-class registration, the window-to-record properties, and the named-cursor
// cache of an application.
#include "gui_internal.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core.h"
#include "ut_hash.h"

namespace {

// The fixed slots are numbered 0 to 6; library_slot answers null for an index outside them.
constexpr int kClassSlots = 7;

struct library_record {
    int uses;
    ui_dyn_class slots[kClassSlots];
    int32_t dynamic_count;
    // Grown one entry at a time with realloc, which may move the array. A pointer from
    // uizdlGetDynClass therefore holds only until a later call has to grow it.
    ui_dyn_class *dynamic;
    uint32_t atoms[3];
};

library_record g_library;

// The place of a name here is the place of its atom in the record. The first two spellings are
// repeated as literals by the window and view property calls below, so they have to change
// together.
const char *const kAtomNames[3] = {"uizutParam", "uizutViewParam", "uizutFocusMark"};

// Cursor cache entries: the hash table's link word first.
struct cursor_entry {
    void *link;
    ui_string name;
    win_cursor *cursor;
};

}  // namespace

namespace gui {

int32_t name_hash(ut_context *, const void *key)
{
    auto *name = static_cast<const ui_string *>(key);
    size_t length = name->text ? (name->length < 0 ? std::strlen(name->text) : size_t(name->length)) : 0;
    uint32_t sum = 0;
    // The sum starts at the third byte: "busy" gives 115 + 121 = 236, and 236 % 128 = 108. Names
    // of up to two bytes all fall into bucket 0. The divisor has to stay equal to the bucket count
    // given in uizutCursorCacheStart.
    for (size_t i = 2; i < length; ++i)
        sum += uint8_t(name->text[i]);
    return int32_t(sum % 128);
}

}  // namespace gui

namespace {

int32_t cursor_compare(ut_context *, const void *key, const void *element)
{
    auto *name = static_cast<const ui_string *>(key);
    auto *entry = static_cast<const cursor_entry *>(element);
    size_t length = name->text ? (name->length < 0 ? std::strlen(name->text) : size_t(name->length)) : 0;
    size_t own = entry->name.text ? std::strlen(entry->name.text) : 0;
    // Equal lengths are required first, because the comparison below covers just length characters
    // and would otherwise accept a name that merely begins like the other one.
    if (length != own)
        return 1;
    return core_text_compare_nocase_n(name->text ? name->text : "", entry->name.text ? entry->name.text : "", length);
}

}  // namespace

namespace gui {

int uizdzLibraryStart()
{
    ++g_library.uses;
    for (int i = 0; i < 3; ++i) {
        uint32_t atom = win_add_atom(kAtomNames[i]);
        if (!atom)
            return 4099;
        g_library.atoms[i] = atom;
    }
    return 0;
}

int uizdzLibraryEnd()
{
    if (g_library.uses == 0)
        return 9;
    // Classes, atoms and the dynamic array go with the last user. With two users, the first call
    // here takes the count from 2 to 1 and leaves the rest alone.
    if (--g_library.uses > 0)
        return 0;
    for (ui_dyn_class &slot : g_library.slots)
        if (slot.registered)
            win_unregister_class(slot.name);
    for (uint32_t atom : g_library.atoms)
        win_delete_atom(atom);
    std::free(g_library.dynamic);
    // Resetting the record drops the freed array's pointer together with its count, so a later
    // start begins with no dynamic entries.
    g_library = library_record{};
    return 0;
}

int library_users()
{
    return g_library.uses;
}

ui_dyn_class *library_slot(int index)
{
    return index >= 0 && index < kClassSlots ? &g_library.slots[index] : nullptr;
}

int uizutCursorCacheStart(ui_application *app)
{
    app->cursor_cache = uthac(app->context, 128, 0, name_hash, cursor_compare);
    return app->cursor_cache ? 0 : 1;
}

void uizutCursorCacheEnd(ui_application *app)
{
    auto *table = static_cast<ut_hash_table *>(app->cursor_cache);
    if (!table)
        return;
    ut_context *context = app->context;
    // The first entry is taken again after each removal, until the table is empty. A cursor still
    // on display is replaced by the wait cursor before its entry goes.
    while (auto *entry = static_cast<cursor_entry *>(uthagft(context, table))) {
        if (entry->cursor && win_get_cursor() == entry->cursor)
            win_set_cursor(win_system_cursor(WIN_CURSOR_WAIT));
        // The copied key shares the entry's text, which the table may read while it looks for the
        // entry; the name is therefore freed after the removal, and the entry last.
        ui_string key = entry->name;
        uthare(context, table, &key);
        uizutStringFreeInternal(context, &entry->name);
        release(context, entry);
    }
    uthad(context, table);
    app->cursor_cache = nullptr;
}

}  // namespace gui

extern "C" {

int uizdlRegisterClass(const char *base, const char *name, ui_dyn_class *entry, win_proc procedure,
                       win_proc *base_procedure)
{
    if (!name || !entry)
        return 2;
    win_proc found = nullptr;
    if (win_class_info(name, nullptr)) {
        if (base) {
            if (!win_class_info(base, &found))
                return 2;
            if (base_procedure)
                *base_procedure = found;
        }
        entry->registered = 1;
        return 0;
    }
    if (entry->registered)
        return 0;
    if (base) {
        if (!win_class_info(base, &found))
            return 2;
    } else {
        found = win_default_proc;
    }
    if (base_procedure)
        *base_procedure = found;
    if (win_register_class(name, procedure) != 0)
        return 2;
    // The name is recorded once registration has succeeded, because uizdzLibraryEnd unregisters by
    // the name in the slot.
    core_copy_text(entry->name, sizeof entry->name, name);
    entry->instance = 0;
    entry->registered = 1;
    return 0;
}

ui_dyn_class *uizdlGetDynClass(ut_context *, const char *name)
{
    if (!name)
        return nullptr;
    for (int32_t i = 0; i < g_library.dynamic_count; ++i)
        if (std::strcmp(g_library.dynamic[i].name, name) == 0)
            return &g_library.dynamic[i];
    // An entry with an empty name counts as free and is used before the array grows. The entry
    // handed out still has an empty name; until uizdlRegisterClass fills it in, another call may
    // hand out the same one.
    for (int32_t i = 0; i < g_library.dynamic_count; ++i) {
        if (g_library.dynamic[i].name[0] == '\0') {
            g_library.dynamic[i] = ui_dyn_class{};
            return &g_library.dynamic[i];
        }
    }
    auto *grown = static_cast<ui_dyn_class *>(
        std::realloc(g_library.dynamic, sizeof(ui_dyn_class) * size_t(g_library.dynamic_count + 1)));
    if (!grown)
        return nullptr;
    g_library.dynamic = grown;
    grown[g_library.dynamic_count] = ui_dyn_class{};
    return &grown[g_library.dynamic_count++];
}

int uizutSetParamProp(win_window *system, ui_window *window)
{
    if (!window) {
        win_remove_prop(system, "uizutParam");
        return 0;
    }
    return win_set_prop(system, "uizutParam", window) == 0 ? 0 : 1;
}

int uizutvs_ViewSetProp(win_window *system, ui_view *view)
{
    if (!view) {
        win_remove_prop(system, "uizutViewParam");
        return 0;
    }
    return win_set_prop(system, "uizutViewParam", view) == 0 ? 0 : 1;
}

ui_window *uizutGetParamProp(win_window *system)
{
    return static_cast<ui_window *>(win_get_prop(system, "uizutParam"));
}

ui_view *uizutvg_ViewGetProp(win_window *system)
{
    return static_cast<ui_view *>(win_get_prop(system, "uizutViewParam"));
}

void uizutCursorByName(ut_context *, const ui_string *name, win_cursor **out)
{
    if (!out)
        return;
    *out = nullptr;
    if (!name || !name->text)
        return;
    size_t length = name->length < 0 ? std::strlen(name->text) : size_t(name->length);
    std::string text(name->text, length);
    if (text.empty() || text == "default")
        return;
    if (text[0] == '<') {
        // The form "<module>name" picks a cursor from a named module: "<tools>pen" loads "pen"
        // from "tools". Without the closing bracket the answer stays null.
        size_t close = text.find('>');
        if (close == std::string::npos)
            return;
        *out = win_load_cursor(text.substr(1, close - 1).c_str(), text.substr(close + 1).c_str());
        return;
    }
    if (text == "insertion")
        *out = win_system_cursor(WIN_CURSOR_IBEAM);
    else if (text == "crosshair")
        *out = win_system_cursor(WIN_CURSOR_CROSS);
    else if (text == "busy")
        *out = win_system_cursor(WIN_CURSOR_WAIT);
    else if (text == "arrow")
        *out = win_system_cursor(WIN_CURSOR_ARROW);
    else if (!(*out = win_load_cursor("kolvane", text.c_str())))
        *out = win_load_cursor(nullptr, text.c_str());
}

void uizutCachedCursor(ut_context *context, const ui_string *name, win_cursor **out)
{
    ui_application *app = gui::application(context);
    // The output is left untouched on this path, so a caller sets it beforehand, as
    // uizutSetHelpCursor does with null.
    if (!app || !app->cursor_cache || !name || !out)
        return;
    auto *table = static_cast<ut_hash_table *>(app->cursor_cache);
    if (auto *entry = static_cast<cursor_entry *>(uthalk(context, table, name))) {
        *out = entry->cursor;
        return;
    }
    auto *entry = static_cast<cursor_entry *>(gui::allocate(context, sizeof(cursor_entry)));
    if (!entry)
        return;
    if (uizutStringImport(context, &entry->name, name) != 0) {
        gui::release(context, entry);
        return;
    }
    uizutCursorByName(context, name, &entry->cursor);
    // The entry goes in even when no cursor was found. Its null is then the remembered answer, and
    // the name is not loaded again at the next request.
    uthain(context, table, name, entry);
    *out = entry->cursor;
}

int uizutSetHelpCursor(ui_application *app, ui_window *)
{
    if (!app)
        return 0;
    // Busy outranks help, and help outranks the application's own cursor. An answer of 0 means
    // that no cursor was set here.
    win_cursor *cursor = nullptr;
    if (app->state & gui::AP_BUSY)
        cursor = win_system_cursor(WIN_CURSOR_WAIT);
    else if (app->help_key)
        cursor = win_load_cursor("kolvane", "help");
    else if (app->cursor_name.text && app->cursor_name.length != 0)
        uizutCachedCursor(app->context, &app->cursor_name, &cursor);
    if (!cursor)
        return 0;
    win_set_cursor(cursor);
    return 1;
}

}  // extern "C"
