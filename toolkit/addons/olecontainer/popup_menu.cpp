// The view's pop-up menu: its items built from the container's menu entries (greyed by what
// the tenant and the clipboard allow, the tenant's verbs under "Object"), shown at a point of
// the view, and the commands its items run.
#include <cstring>
#include <deque>

#include "ole_dialogs.h"
#include "olecontainer_internal.h"

namespace {

// Maps the container's command list to toolkit menu records, and the id of a picked item back to a
// container call. kestrum_show_popup turns c->commands into temporary records, then either updates
// the menu kept in c->popup or replaces it, and shows it. kestrum_run_command switches on the same
// ids that the item table and the verb menu give out, so a changed id must be changed in both
// places. The two functions share no state but the container.
struct item_text {
    int code;
    uint16_t id;
    const char *text;
};
constexpr item_text items[] = {
    {1, 201, "Cut"},           {2, 202, "Copy"},          {3, 203, "&Paste"},          {4, 204, "Paste &Special..."},
    {5, 208, "&Insert Object..."}, {6, 207, "Delete Object"}, {7, 205, "Links..."},    {8, 209, "Object"},
};

// The label points at the caller's text without copying it, so the text must outlive the record.
// Null comes back when the allocation fails.
ui_menu_item_record *make_item(ut_context *context, uint16_t id, const char *text, bool greyed, int type = 0)
{
    auto *r = static_cast<ui_menu_item_record *>(sutmmal(context, sizeof(ui_menu_item_record)));
    if (!r) return nullptr;
    std::memset(r, 0, sizeof *r);
    // Bit 0x8 goes in only with a text: a labelled item has mask 0x10B, a separator 0x103.
    r->mask = 0x1 | 0x2 | 0x100 | (text ? 0x8 : 0);
    r->type = type;
    r->id = id;
    r->enabled = greyed ? 0 : 1;
    if (text) r->label = ui_string{const_cast<char *>(text), int32_t(std::strlen(text)), 0};
    return r;
}

// Pop-ups show their items without mnemonics: the marks come off the texts.
std::string shown_text(const char *text)
{
    std::string out;
    for (const char *p = text; p && *p; ++p)
        if (*p != '&') out += *p;
    return out;
}

// Frees one level of submenu, which is as deep as the builder goes. The list may hold null records
// from failed allocations, hence the test before the submenu is read. Labels belong to the
// caller's strings and are left alone.
void free_items(ut_context *context, std::vector<ui_menu_item_record *> &list)
{
    for (ui_menu_item_record *r : list) {
        if (r && r->submenu.items) {
            for (int32_t i = 0; i < r->submenu.nitems; ++i) sutmmfr(context, r->submenu.items[i]);
            sutmmfr(context, r->submenu.items);
        }
        sutmmfr(context, r);
    }
    list.clear();
}

} // namespace

int kestrum_show_popup(kestrum_container *c, int32_t x, int32_t y)
{
    ut_context *context = c->context;
    const bool tenant = c->tenant != nullptr;
    const bool pastable = kestrum_can_paste(c) != 0;
    std::vector<ui_menu_item_record *> list;
    // Texts stay where the items point until the menu is made from them.
    std::deque<std::string> verb_names, texts;
    for (const container_command &command : c->commands) {
        // State bit 0x2 leaves a command out altogether, while bit 0x1, read further down, only
        // greys it.
        if (command.state & 0x2) continue;
        if (command.code == 9 || command.code == 0) {
            list.push_back(make_item(context, 0, nullptr, false, 3));
            continue;
        }
        // A code missing from the table matches nothing and adds no item.
        for (const item_text &t : items) {
            if (t.code != command.code) continue;
            bool greyed = (command.state & 0x1) != 0;
            // These tests can only add greying: a command greyed by its own state stays grey even
            // when the tenant or the clipboard would allow it.
            switch (t.code) {
            case 1: case 2: case 6: greyed |= !tenant; break;
            case 3: case 4: greyed |= !pastable; break;
            case 5: greyed |= c->tenanttypes == 0 || c->tenanttypes == 1; break;
            case 7: greyed |= !tenant || kestrum_tenant_kind(c->tenant) != TENANT_LINK; break;
            default: break;
            }
            ui_menu_item_record *item = nullptr;
            if (t.code == 8) {
                // The OLE user-interface library fills the Object item: the tenant's verbs and
                // Convert... under "<type> Object" for a live object, greyed otherwise.
                ole_ui_menu menu{};
                ole_ui_menu *cascade = nullptr;
                IOleObject *object = tenant && c->tenant->kind != TENANT_STATIC ? c->tenant->ole : nullptr;
                // Verb ids start at 500, so verb 2 gets 502 and kestrum_run_command subtracts 500
                // again. 210 is the id for Convert..., which is asked for only when there is a
                // tenant.
                OleUIAddVerbMenu(object, nullptr, &menu, 0, 500, 0, tenant ? 1 : 0, 210, &cascade);
                const ole_ui_menu_item &entry = menu.items[0];
                texts.push_back(shown_text(entry.text));
                // Without a cascade the item carries the entry's own id, so picking it runs that
                // entry directly. With one it is only the parent of the submenu and takes 209.
                item = make_item(context, uint16_t(cascade ? t.id : entry.id), texts.back().c_str(),
                                 greyed || entry.disabled);
                auto **sub = cascade ? static_cast<ui_menu_item_record **>(
                                           sutmmal(context, sizeof(void *) * size_t(cascade->count)))
                                     : nullptr;
                if (item && sub) {
                    for (int32_t i = 0; i < cascade->count; ++i) {
                        const ole_ui_menu_item &verb = cascade->items[i];
                        // A deque leaves its strings in place as it grows, so pointers taken for
                        // earlier verbs stay valid. In a vector, short strings would move with
                        // each reallocation.
                        verb_names.push_back(shown_text(verb.text));
                        sub[i] = verb.separator ? make_item(context, 0, nullptr, false, 3)
                                                : make_item(context, uint16_t(verb.id), verb_names.back().c_str(),
                                                            verb.disabled != 0);
                    }
                    item->mask |= UIMIA_SUBMENU;
                    item->submenu = ui_menu_description{cascade->count, sub};
                }
            } else {
                texts.push_back(shown_text(t.text));
                item = make_item(context, t.id, texts.back().c_str(), greyed);
            }
            list.push_back(item);
        }
    }
    // One missing top-level item gives up the whole pop-up with status 12, before c->popup has
    // been touched.
    for (ui_menu_item_record *r : list)
        if (!r) {
            free_items(context, list);
            return 12;
        }
    ui_popup_record record{};
    record.mask = 0x1 | 0x2;
    record.menu = ui_menu_description{int32_t(list.size()), list.data()};
    record.button = 2;
    // The same entries as last time keep their menu, only their states change; other entries
    // make a new one.
    std::vector<uint16_t> shape;
    // The shape is a flat list of ids, with 0 for a separator and submenu ids straight after their
    // parent: Cut, a separator and Object with two verbs give 201, 0, 209, 500, 501.
    for (ui_menu_item_record *r : list) {
        shape.push_back(r->type == 3 ? 0 : r->id);
        for (int32_t i = 0; i < r->submenu.nitems; ++i) shape.push_back(r->submenu.items[i]->id);
    }
    if (c->popup && shape == c->popup_shape) {
        for (ui_menu_item_record *r : list) {
            // Separators share id 0, so they cannot be addressed by id, and they have no state to
            // update.
            if (r->type == 3) continue;
            ui_menu_item_record state{};
            state.mask = UIMIA_ENABLED;
            state.enabled = r->enabled;
            uipusi(context, c->popup, r->id, &state);
        }
    } else {
        if (c->popup) uipud(context, c->popup);
        c->popup = uipuc(context, &record);
        // The shape must be stored together with the menu it describes, or the next call would
        // compare against the wrong entries.
        c->popup_shape = shape;
    }
    free_items(context, list);
    if (!c->popup) return 1;
    // The pick comes to the view's window while the pop-up still shows.
    c->popup_tracking = true;
    const int status = uipupop(context, c->popup, c->view, x, y, 0);
    c->popup_tracking = false;
    return status == 0 ? 0 : 1;
}

// True means that the id is one of the container's, even if the command failed or had no tenant to
// act on. Failures go out as notification 15 instead.
bool kestrum_run_command(kestrum_container *c, int id)
{
    int status = 0;
    switch (id) {
    case 201:
        // The tenant is deleted only after the copy has succeeded, so a failed Cut leaves it in
        // place.
        if (c->tenant && (status = kestrum_copy(c)) == 0) status = kestrum_delete_tenant(c);
        break;
    case 202: if (c->tenant) status = kestrum_copy(c); break;
    case 203: status = kestrum_paste(c); break;
    case 204: status = kestrum_paste_special(c); break;
    case 205: if (c->tenant) status = kestrum_edit_links(c->tenant); break;
    case 207: if (c->tenant) status = kestrum_delete_tenant(c); break;
    case 208: status = kestrum_insert_object(c); break;
    case 210: if (c->tenant) status = kestrum_convert(c->tenant, 0); break;
    default:
        if (id < 500 || id > 600) return false;
        // The verb's status is not passed on here, because kestrum_tenant_verb itself reports
        // those above 100.
        if (c->tenant) kestrum_tenant_verb(c, id - 500);
        return true;
    }
    if (status) kestrum_notify(c, 15, status);
    return true;
}
