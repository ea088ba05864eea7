// The tenant container's commands and the links of a report's objects: verbs and Convert on
// the current object, the Object, Links and Show Objects items, double-click activation, and
// link updating through a link container the links dialogs talk to. Objects from a report or
// a database are never activated on their own: a batch run updates no link, since binding a
// link would start the program its source names.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ca_list.h"
#include "com_counted.h"
#include "definition.h"
#include "kolvane.h"
#include "ole_container.h"
#include "ole_dialogs.h"
#include "ole_objects.h"
#include "run_context.h"
#include "win.h"

namespace {

HRESULT hr(uint32_t code)
{
    return HRESULT(code);
}

// Verb n travels as command 32667 + n, so 32669 is verb 2. Commands up to 32766 leave room for
// verbs 0 to 99, and 32767 is kept for Convert. ole_object_command takes the first number off
// again, so both sides must change together.
constexpr int32_t kFirstVerbCommand = 32667, kConvertCommand = 32767;
constexpr uint16_t kLinksItem = 208, kObjectItem = 209, kObjectsItem = 211, kShowObjectsItem = 212;

ut_context *toolkit_of(run_context *rc)
{
    return rc ? static_cast<ut_context *>(rc->store_context) : nullptr;
}

// Without a window the record goes to uiwssi, which gets the item's id alone. Without a toolkit
// the call does nothing, so callers need not test for one.
void set_item(run_context *rc, ui_window *window, uint16_t id, const ui_menu_item_record *record)
{
    ut_context *tk = toolkit_of(rc);
    if (!tk)
        return;
    if (window)
        uiwnsi(tk, window, id, record);
    else
        uiwssi(tk, id, record);
}

void enable_item(run_context *rc, ui_window *window, uint16_t id, int32_t enabled)
{
    ui_menu_item_record r{};
    r.mask = UIMIA_ENABLED;
    r.enabled = enabled;
    set_item(rc, window, id, &r);
}

// The text of an entry as a menu shows it: at most 80 characters, its first "&" taken out
// and the character after it kept as the mnemonic.
void menu_text(const char *text, char out[81], int32_t *mnemonic)
{
    *mnemonic = 0;
    size_t n = 0;
    bool taken = false;
    // The limit counts bytes written, not read, so the dropped "&" takes up no place. "&Edit"
    // gives "Edit" with mnemonic 'E', and "A&&B" gives "A&B" with mnemonic '&'. A closing "&"
    // yields mnemonic 0, which ole_verb_menu_new takes as none.
    for (const char *p = text; *p && n < 80; ++p) {
        if (*p == '&' && !taken) {
            taken = true;
            *mnemonic = (unsigned char)p[1];
            continue;
        }
        out[n++] = *p;
    }
    out[n] = 0;
}

}  // namespace

ole_object_holder *ole_module_holder(run_context *rc)
{
    if (!rc)
        return nullptr;
    if (auto *module = static_cast<defobj_module *>(rc->current_module_record))
        return module->ole_holder;
    // The designer's documents make their module current by its handle alone.
    auto *module = rc->current_module ? static_cast<defobj_module *>(defmem_lock(rc, rc->current_module)) : nullptr;
    // The holder is read while the module is locked, since the module pointer is used only between
    // lock and unlock. No reference is added for the caller.
    ole_object_holder *holder = module ? module->ole_holder : nullptr;
    if (module)
        defmem_unlock(rc, rc->current_module);
    return holder;
}

// Needs the module's handle even when its record is at hand, unlike ole_module_holder, which tries
// the record first. A result of 0 means either no module or a module with no flag set.
int32_t ole_module_flags(run_context *rc)
{
    if (!rc || !rc->current_module)
        return 0;
    if (auto *module = static_cast<defobj_header *>(rc->current_module_record))
        return int32_t(module->flags);
    auto *module = static_cast<defobj_header *>(defmem_lock(rc, rc->current_module));
    const int32_t flags = module ? int32_t(module->flags) : 0;
    if (module)
        defmem_unlock(rc, rc->current_module);
    return flags;
}

// ---- The Object item ---------------------------------------------------------------------------

struct ole_verb_menu {
    // The records point into this same block: the item to label and pointers, the pointers to
    // entries, and the entries to texts. A copy by value would still point into the first block,
    // so the struct is handed around by pointer and freed as one piece.
    ui_menu_item_record item;
    ui_menu_item_record entries[20];
    ui_menu_item_record *pointers[20];
    char label[81];
    char texts[20][81];
};

// Lets OleUIAddVerbMenu describe the verbs of the tenant's object, then copies texts and ids into
// toolkit records. Returns null when the tenant has no object or memory runs out. The caller frees
// the result with ole_verb_menu_free once the toolkit call has been made.
ole_verb_menu *ole_verb_menu_new(ole_tenant *t)
{
    if (!t || !t->object)
        return nullptr;
    ole_ui_menu menu{};
    menu.count = 1;
    ole_ui_menu *cascade = nullptr;
    OleUIAddVerbMenu(t->object, nullptr, &menu, 0, kFirstVerbCommand, kConvertCommand, 1, kConvertCommand, &cascade);
    auto *m = new (std::nothrow) ole_verb_menu{};
    if (!m)
        return nullptr;
    int32_t mnemonic = 0;
    menu_text(menu.items[0].text, m->label, &mnemonic);
    m->item.mask = 0x1 | 0x2 | 0x8 | 0x100 | 0x1000 | (mnemonic ? 0x20 : 0);
    m->item.label = ui_string{m->label, -1, 0};
    m->item.mnemonic = mnemonic;
    if (cascade) {
        // The arrays hold 20 entries, so a longer cascade is cut there and the submenu is given
        // the reduced count.
        const int32_t count = cascade->count < 20 ? cascade->count : 20;
        for (int32_t i = 0; i < count; ++i) {
            ui_menu_item_record &e = m->entries[i];
            const ole_ui_menu_item &from = cascade->items[i];
            menu_text(from.text, m->texts[i], &mnemonic);
            e.mask = 0x1 | 0x2 | 0x8 | 0x100 | (mnemonic ? 0x20 : 0);
            e.label = ui_string{m->texts[i], -1, 0};
            e.mnemonic = mnemonic;
            e.type = from.separator ? 3 : 0;
            // A separator gets an id worked out from the count instead of its own: with 4 entries,
            // 32667 + 1 + 4 = 32672. Several separators in one menu share that id.
            e.id = uint16_t(from.separator ? kFirstVerbCommand + 1 + count : int32_t(from.id));
            e.enabled = 1;
            m->pointers[i] = &e;
        }
        m->item.enabled = 1;
        m->item.submenu = ui_menu_description{count, m->pointers};
    } else {
        // An object without verbs: the plain item, not enabled.
        m->item.enabled = 0;
        m->item.id = uint16_t(kConvertCommand);
        m->item.submenu = ui_menu_description{0, nullptr};
    }
    return m;
}

void ole_verb_menu_free(ole_verb_menu *menu)
{
    delete menu;
}

const ui_menu_item_record *ole_verb_menu_item(const ole_verb_menu *menu)
{
    return menu ? &menu->item : nullptr;
}

// Returns 1 only when there is no container or the given object has no tenant in it. A null object
// is valid and asks for the plain "Object" item.
int32_t ole_build_verb_menu(void *graphic_object, ole_container *c, ui_window *window)
{
    if (!c)
        return 1;
    ole_tenant *t = graphic_object ? ole_tenant_of_object(c, graphic_object) : nullptr;
    if (graphic_object && !t)
        return 1;
    // The tenant last shown is remembered so that the item is not rebuilt at each selection. The
    // same tenant again rebuilds only while the module is flagged as changed. With nothing
    // selected, the plain item is set once, when a tenant was shown before.
    const bool rebuild = t ? t != c->menu_tenant || container_module_changed(c) : c->menu_tenant != nullptr;
    c->menu_tenant = t;
    if (!rebuild)
        return 0;
    if (t) {
        ole_verb_menu *menu = ole_verb_menu_new(t);
        if (!menu)
            return 0;  // the item stays as it was
        set_item(c->rc, window, kObjectItem, &menu->item);
        ole_verb_menu_free(menu);
        return 0;
    }
    char label[] = "Object";
    ui_menu_item_record plain{};
    // The submenu bit is set although the record's submenu is empty: this replaces the verb list
    // left by the object shown before.
    plain.mask = UIMIA_LABEL | UIMIA_MNEMONIC | UIMIA_ENABLED | UIMIA_SUBMENU;
    plain.label = ui_string{label, -1, 0};
    plain.mnemonic = 'O';
    plain.enabled = 0;
    set_item(c->rc, window, kObjectItem, &plain);
    return 0;
}

void ole_enable_links_item(run_context *rc, ole_container *c)
{
    enable_item(rc, nullptr, kLinksItem, c && container_has_links(c) ? 1 : 0);
}

void ole_update_object_menu(run_context *rc)
{
    ole_object_holder *holder = ole_module_holder(rc);
    ole_container *c = holder ? holder->container : nullptr;
    // A container in list mode is left out, as its tenants are not those of the report's current
    // module.
    if (!c || c->list_mode || !toolkit_of(rc))
        return;
    enable_item(rc, nullptr, kObjectsItem, 1);
    ole_enable_links_item(rc, c);
    ole_tenant *current = container_current_tenant(c);
    ole_build_verb_menu(current ? current->graphic_object : nullptr, c, nullptr);
}

void ole_update_popup_menu(run_context *rc, void *display, ui_view *view, void *graphic_object,
                           const int32_t transform[7], ui_popup *popup)
{
    ole_object_holder *holder = ole_module_holder(rc);
    ole_container *c = holder ? holder->container : nullptr;
    ole_tenant *t = c ? ole_tenant_of_object(c, graphic_object) : nullptr;
    if (!t || !rc->ole)
        return;
    void *window = shell_get_view_hwnd(rc, view);
    if (!window || !win_is_window(static_cast<win_window *>(window)))
        return;
    // Selecting makes the tenant current and records window and transform, so that a verb picked
    // from the popup reaches this object. One that is open in its server is not selected again.
    if (!(t->state & TENANT_OPEN_IN_SERVER))
        container_select_object(c, display, graphic_object, window, transform);
    ut_context *tk = toolkit_of(rc);
    if (!tk || !popup)
        return;
    ui_menu_item_record check{};
    check.mask = UIMIA_STATE;
    // With 1 as its second argument container_show_objects reports the state, and with 0 it sets
    // it; ole_toggle_show_objects uses both forms.
    check.state = container_show_objects(c, 1, 0);
    uipusi(tk, popup, kShowObjectsItem, &check);
    ui_menu_item_record links{};
    links.mask = UIMIA_ENABLED;
    links.enabled = container_has_links(c);
    uipusi(tk, popup, kLinksItem, &links);
    // The verb menu is built anew for each popup and leaves menu_tenant alone, so the cached state
    // of the window's own Object item is not disturbed.
    if (ole_verb_menu *menu = ole_verb_menu_new(t)) {
        uipusi(tk, popup, kObjectItem, &menu->item);
        ole_verb_menu_free(menu);
    }
}

// ---- The container's own operations ------------------------------------------------------------

ole_tenant *ole_tenant_of_object(ole_container *c, void *graphic_object)
{
    // Null is refused before the search because a tenant can be bound to no graphic object, and
    // such a tenant would otherwise match.
    if (!c || !graphic_object)
        return nullptr;
    for (int32_t i = 0; i < c->member_count; ++i)
        if (c->members[i]->graphic_object == graphic_object)
            return c->members[i];
    return nullptr;
}

HRESULT container_do_verb(ole_container *c, int32_t verb, const void *message)
{
    ole_tenant *t = container_current_tenant(c);
    return t ? tenant_do_verb(t, verb, message) : hr(OLE_E_UNEXPECTED);
}

// Answers 1 only for a report's own container whose module carries DEFF_CHANGED. In list mode the
// answer is 0 whatever the module's flags say.
int32_t container_module_changed(ole_container *c)
{
    if (!c || c->list_mode || !c->rc)
        return 0;
    return (ole_module_flags(c->rc) & DEFF_CHANGED) ? 1 : 0;
}

void container_mark_changed(ole_container *c, int32_t flag)
{
    if (c && !c->list_mode && flag && c->rc)
        defobj_mark_modified(c->rc, c->rc->current_module);
}

void container_select_object(ole_container *c, void *display, void *graphic_object, void *window,
                             const int32_t transform[7])
{
    // Display, window and transform are stored before the test for the current tenant, so
    // selecting the same object again still refreshes them. A null transform keeps the former one.
    c->display = display;
    if (transform)
        std::memcpy(c->transform, transform, sizeof c->transform);
    c->verb_window = window;
    ole_tenant *t = ole_tenant_of_object(c, graphic_object);
    // The tenant is already current, so it is not bound a second time. Further down, an object
    // without a tenant takes the binding off the current tenant and leaves none current.
    if (t && t == c->current)
        return;
    if (t)
        tenant_bind(t, graphic_object, window, c);
    else if (c->current)
        tenant_bind(c->current, nullptr, window, c);
    c->current = t;
}

// On success the caller receives the reference made by tenant_new and the tenant is the
// container's current one. On failure the output stays null and the reference has been released
// here.
HRESULT ole_tenant_create_in_storage(ole_container *c, const ole_creation_record *record, ole_tenant **out)
{
    *out = nullptr;
    ole_tenant *t = nullptr;
    HRESULT r = tenant_new(c, record->number, &t);
    if (r < 0)
        return r;
    int32_t position = 0, size[2] = {0, 0}, kind = 0;
    r = tenant_create(t, record->type, record->source, &record->format, &position, size, c->storage, nullptr,
                      record->icon, &kind);
    if (r < 0) {
        ole_tenant_release_ref(&t, 0, nullptr);
        return r;
    }
    c->current = t;
    tenant_set_placement(t, &record->placement, nullptr);
    tenant_set_show_objects(t, c->show_objects);
    if (record->type == 2) {
        r = tenant_do_verb(t, -1, nullptr);
        // Creation is undone in order: close the running object, remove it from the container's
        // storage, clear the current tenant, then drop the reference. Releasing before clearing
        // would leave the container pointing at a tenant that may be gone.
        if (r < 0) {
            tenant_close(t, 0, 0, 0);
            tenant_destroy(t, c->storage);
            c->current = nullptr;
            ole_tenant_release_ref(&t, 0, nullptr);
            return r;
        }
        tenant_update(t);
    }
    // A record without a graphic object leaves the tenant unbound, so ole_tenant_of_object will
    // not find it until it is bound.
    if (record->graphic_object)
        tenant_bind(t, record->graphic_object, c->display_window, c);
    *out = t;
    return 0;
}

// ---- Commands ----------------------------------------------------------------------------------

int32_t ole_attach_display(run_context *rc, void *display, ole_object_holder *holder, ui_view *view)
{
    ole_container *c = holder ? holder->container : nullptr;
    if (!c)
        return 0;
    c->display_window = shell_get_view_hwnd(rc, view);
    c->display = display;
    // Links are updated before the menu is refreshed, because the links dialog can turn a link
    // into a static object and so change which items apply. The result is dropped: a failed update
    // does not stop the display from being attached.
    if (!c->list_mode && rc->ole && !rc->ole->do_not_update_links)
        container_update_links(c, nullptr, rc->ole->update_links_prompt, 0);
    ole_update_object_menu(rc);
    return 0;
}

// Clearing the window is what turns off double-click activation, since ole_activate_object does
// nothing without a live display window. The container and its tenants stay.
int32_t ole_detach_display(run_context *, ole_object_holder *holder)
{
    if (holder && holder->container)
        holder->container->display_window = nullptr;
    return 0;
}

int32_t ole_deactivate_display(run_context *, ole_object_holder *)
{
    return 0;
}

int32_t ole_activate_object(void *display, ole_object_holder *holder, const int32_t transform[7], void *graphic_object)
{
    ole_container *c = holder ? holder->container : nullptr;
    ole_tenant *t = c ? ole_tenant_of_object(c, graphic_object) : nullptr;
    void *window = c ? c->display_window : nullptr;
    if (!t || !window || !win_is_window(static_cast<win_window *>(window)))
        return 0;
    // When the object is already open, showing it is all that is done: no new selection is made
    // and no verb is sent.
    if (tenant_show_if_open(t))
        return 0;
    run_context *rc = c->rc;
    if (!rc || !rc->ole)
        return 0;
    container_select_object(c, display, graphic_object, window, transform);
    // The double click passed with the verb: left button, Ctrl and Shift as they are.
    struct {
        void *window;
        uint32_t message, keys;
        int32_t position, time;
        int32_t point[2];
    } message{window, 515, 1, 0, 0, {0, 0}};
    const HRESULT r = tenant_do_verb(t, 0, &message);
    return r < 0 ? ole_map_hresult(rc, r, 4009) : 0;
}

int32_t ole_edit_links(ole_object_holder *holder)
{
    ole_container *c = holder ? holder->container : nullptr;
    if (!c)
        return 0;
    // A report without links gives 0 here and opens no dialog. Any dialog result other than
    // OLEUI_OK comes back as a failure and is mapped to an error.
    const HRESULT r = container_edit_links(c, c->container_window);
    return r < 0 ? ole_map_hresult(c->rc, r, 4001) : 0;
}

void ole_toggle_show_objects(ole_object_holder *holder)
{
    ole_container *c = holder ? holder->container : nullptr;
    if (c)
        container_show_objects(c, 0, !container_show_objects(c, 1, 0));
}

void ole_object_command(ole_object_holder *holder, int32_t command)
{
    ole_container *c = holder ? holder->container : nullptr;
    if (!c)
        return;
    // Convert is tested first because its number also lies inside the range accepted below, where
    // it would pass as verb 100. Its result is ignored, so leaving the dialog without OK shows no
    // error.
    if (command == kConvertCommand) {
        container_convert(c, c->container_window, nullptr);
        return;
    }
    if (command < kFirstVerbCommand || command > kConvertCommand)
        return;
    // The window remembered at selection may have been destroyed since, so it is checked and
    // replaced by null if it is no longer a window.
    void *window = c->verb_window && win_is_window(static_cast<win_window *>(c->verb_window)) ? c->verb_window : nullptr;
    struct {
        void *window;
        uint32_t message;
        int32_t command, parameter, time;
        int32_t point[2];
    } message{window, 273, command, 0, 0, {0, 0}};
    const HRESULT r = container_do_verb(c, command - kFirstVerbCommand, &message);
    // The error is shown and cleared on the spot, so this command leaves nothing pending in the
    // run context.
    if (r < 0 && c->rc && ole_map_hresult(c->rc, r, 4008)) {
        c->rc->pending_kind = 11;
        c->rc->pending_code = 4008;
        ole_show_error(c->rc);
        ole_clear_error(c->rc);
    }
}

// ---- Links ---------------------------------------------------------------------------------------

// The link container: the links dialogs name a link by its tenant.
// Its last release marks the report modified when a dialog changed a link.
struct ole_link_container final : com_counted<IOleUILinkContainer> {
    run_context *rc = nullptr;
    // Owned by this object once link_container_new has succeeded, and destroyed with it. The
    // tenants in the list are the links the dialogs step through.
    ca_list *links = nullptr;
    void *cursor = nullptr;
    int32_t changed = 0, busy = 0, list_mode = 0;

    ~ole_link_container() override
    {
        // The mark is left to the end, so several changes in one dialog mark the report once. It
        // applies only outside list mode and for program type 1.
        if (changed && !list_mode && rc && rc->program_type == 1)
            defobj_mark_modified(rc, rc->current_module);
        ole_list_destroy(rc, links);
    }
    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        *out = nullptr;
        if (!(iid == IID_IUnknown) && !(iid == OLE_IID_OLEUILINKCONTAINER))
            return hr(OLE_E_NOINTERFACE);
        AddRef();
        *out = this;
        return 0;
    }
    void *GetNextLink(void *link) override
    {
        if (!links)
            return nullptr;
        // The position is kept in the list, not taken from the link passed in: null starts from
        // the first and anything else moves on by one. Two walks over the same list at once would
        // disturb each other.
        return link ? ole_list_next(rc, links) : ole_list_first(rc, links);
    }
    HRESULT SetLinkUpdateOptions(void *link, uint32_t options) override
    {
        // tenant_link gives a reference that has to be released, or null when the tenant is not a
        // link. The other methods here follow the same pattern.
        IOleLink *l = tenant_link(static_cast<ole_tenant *>(link));
        if (!l)
            return hr(OLE_E_FAIL);
        const HRESULT r = l->SetUpdateOptions(options);
        l->Release();
        if (r >= 0)
            changed = 1;
        return r;
    }
    HRESULT GetLinkUpdateOptions(void *link, uint32_t *options) override
    {
        IOleLink *l = tenant_link(static_cast<ole_tenant *>(link));
        if (!l)
            return hr(OLE_E_FAIL);
        const HRESULT r = l->GetUpdateOptions(options);
        l->Release();
        return r;
    }
    HRESULT SetLinkSource(void *link, const char *name, uint32_t, uint32_t *eaten, int32_t) override
    {
        auto *t = static_cast<ole_tenant *>(link);
        // Cleared before anything can fail, and not set again here even when the update works.
        // Only UpdateLink sets it to 1.
        t->link_source_available = 0;
        IOleLink *l = tenant_link(t);
        if (!l)
            return hr(OLE_E_FAIL);
        // No class is registered here to validate a source against: the link is re-pointed
        // and counts as not verified.
        HRESULT r = l->SetSourceDisplayName(name);
        if (r >= 0)
            r = l->Update(nullptr);
        l->Release();
        // The whole name counts as taken, even when the link refused it: "Sales.xls" reports 9.
        if (eaten)
            *eaten = name ? uint32_t(std::strlen(name)) : 0;
        if (r < 0)
            return r;
        tenant_notify_placed(t);
        changed = 1;
        return 0;
    }
    HRESULT GetLinkSource(void *link, char *name, uint32_t capacity, uint32_t *file_part, int32_t *available,
                          int32_t *selected) override
    {
        auto *t = static_cast<ole_tenant *>(link);
        // Availability and selection are filled in before the link is looked up, so the dialog
        // gets them even when the call then fails.
        if (available)
            *available = t->link_source_available;
        if (selected)
            *selected = tenant_is_selected(t);
        IOleLink *l = tenant_link(t);
        if (!l)
            return hr(OLE_E_FAIL);
        std::string source;
        const HRESULT r = l->GetSourceDisplayName(&source);
        l->Release();
        if (r >= 0 && name && capacity)
            std::snprintf(name, capacity, "%s", source.c_str());
        if (file_part)
            *file_part = r >= 0 && name ? uint32_t(std::strlen(name)) : 0;
        return r;
    }
    HRESULT OpenLinkSource(void *link) override
    {
        // Busy means an error message is on screen. A request arriving meanwhile gets a beep and
        // success, so no second message is stacked on the first.
        if (busy) {
            win_beep();
            return 0;
        }
        const HRESULT r = tenant_do_verb(static_cast<ole_tenant *>(link), -1, nullptr);
        if (r < 0)
            report(r);
        return r;
    }
    HRESULT UpdateLink(void *link, int32_t error_message, int32_t) override
    {
        if (busy) {
            win_beep();
            return 0;
        }
        auto *t = static_cast<ole_tenant *>(link);
        IOleLink *l = tenant_link(t);
        HRESULT r = l ? l->IsUpToDate() : hr(OLE_E_FAIL);
        // IsUpToDate answers 1 for a link that is out of date, and only then is the source bound.
        // With 0 the link is left alone but still counts as available, and a negative result goes
        // on to the error report.
        if (r == 1)
            r = l->Update(nullptr);
        if (l)
            l->Release();
        t->link_source_available = r >= 0 ? 1 : 0;
        if (r >= 0) {
            tenant_notify_changed(t);
            changed = 1;
        } else if (error_message)
            report(r);
        return r;
    }
    HRESULT CancelLink(void *link) override
    {
        auto *t = static_cast<ole_tenant *>(link);
        // The source is cleared while the tenant is still a link, before it is made static. A
        // tenant that has no link any more skips this step and is made static all the same.
        if (IOleLink *l = tenant_link(t)) {
            l->SetSourceDisplayName(nullptr);
            l->Release();
        }
        tenant_make_static(t);
        changed = 1;
        if (!list_mode)
            ole_update_object_menu(rc);
        tenant_notify_changed(t);
        return 0;
    }
    void report(HRESULT r)
    {
        if (!rc || !ole_map_hresult(rc, r, 4008))
            return;
        // Set around the message so that OpenLinkSource and UpdateLink turn away calls that come
        // in while it is shown.
        busy = 1;
        rc->pending_kind = 11;
        rc->pending_code = 4008;
        ole_show_error(rc);
        ole_clear_error(rc);
        busy = 0;
    }
};

// Counts the tenants that are links and, among them, those with update option 1, the automatic
// ones. A link whose option cannot be read counts as not automatic. The list is created at the
// first link, so a return of 0 leaves nothing to destroy.
int32_t container_collect_links(ole_container *c, ca_list **list, int32_t *links, int32_t *automatic)
{
    if (list)
        *list = nullptr;
    *links = *automatic = 0;
    void *cursor = nullptr;
    ole_tenant *t = nullptr;
    while (container_next_tenant(c, &cursor, &t)) {
        IOleLink *l = tenant_link(t);
        if (!l)
            continue;
        ++*links;
        uint32_t option = 0;
        if (l->GetUpdateOptions(&option) >= 0 && option == 1)
            ++*automatic;
        l->Release();
        if (list) {
            if (!*list)
                *list = ole_list_create(c->rc);
            if (*list)
                ole_list_append(c->rc, *list, t);
        }
    }
    return *links > 0 ? 1 : 0;
}

// Takes over the list only on success. After a failure it still belongs to the caller, which is
// why both callers destroy it themselves in that case.
HRESULT link_container_new(ole_container *c, ca_list *links, ole_link_container **out)
{
    *out = new (std::nothrow) ole_link_container();
    if (!*out)
        return hr(OLE_E_OUTOFMEMORY);
    (*out)->rc = c->rc;
    (*out)->links = links;
    (*out)->list_mode = c->list_mode;
    return 0;
}

HRESULT container_update_links(ole_container *c, const char *title_word, int32_t prompt, int32_t silent)
{
    if (!c->storage)
        return hr(OLE_E_UNEXPECTED);
    ca_list *list = nullptr;
    int32_t links = 0, automatic = 0;
    if (!container_collect_links(c, &list, &links, &automatic))
        return 0;
    // With only manual links there is nothing to update unasked, so no dialog appears.
    if (automatic == 0) {
        ole_list_destroy(c->rc, list);
        return 0;
    }
    ole_link_container *lc = nullptr;
    HRESULT r = link_container_new(c, list, &lc);
    if (r < 0) {
        ole_list_destroy(c->rc, list);
        return r;
    }
    // A run without a user binds no link: the link's source names the program that would be
    // started, and the report's content is not trusted to start one. Its cached picture shows.
    if (!silent) {
        char caption[256] = "";
        const char *title = c->container_window ? win_get_text(static_cast<win_window *>(c->container_window)) : nullptr;
        std::snprintf(caption, sizeof caption, "%s", title ? title : "");
        // Only the title before its first dash is kept. "Orders - Editor" with the word "Links"
        // becomes "Orders ", and then "Orders  - Links".
        if (char *dash = std::strchr(caption, '-'))
            *dash = 0;
        // A word that would not fit is left out whole instead of being cut. Here 5 + 7 + 11 = 23
        // is below 256, so "Links" is added.
        if (title_word && std::strlen(title_word) + std::strlen(caption) + 11 < 256)
            std::snprintf(caption + std::strlen(caption), sizeof caption - std::strlen(caption), " - %s", title_word);
        // The links dialog opens only if the update did not fully succeed, prompting is on and the
        // user asks for it. Without the prompt a failed update still returns 0.
        if (!OleUIUpdateLinks(lc, c->container_window, caption, automatic) && prompt &&
            OleUIPromptUser(32256, c->container_window, caption) == OLEUI_PROMPT_LINKS) {
            ole_ui_edit_links record{40, 0, c->container_window, lc};
            r = OleUIEditLinks(&record) == OLEUI_OK ? 0 : hr(OLE_E_FAIL);
        }
    }
    // When this is the last reference, the destructor destroys the list and marks the report
    // modified if a link was changed.
    lc->Release();
    return r;
}

HRESULT container_edit_links(ole_container *c, void *owner)
{
    ca_list *list = nullptr;
    int32_t links = 0, automatic = 0;
    // Unlike container_update_links, this goes on when all links are manual, since the user may
    // want to edit those too.
    if (!container_collect_links(c, &list, &links, &automatic))
        return 0;
    ole_link_container *lc = nullptr;
    HRESULT r = link_container_new(c, list, &lc);
    if (r < 0) {
        ole_list_destroy(c->rc, list);
        return r;
    }
    ole_ui_edit_links record{40, 0, owner, lc};
    r = OleUIEditLinks(&record) == OLEUI_OK ? 0 : hr(OLE_E_FAIL);
    lc->Release();
    return r;
}

namespace {

// Closes the tenant and loads it again from the container's storage where it was, with its
// own format and placement.
HRESULT reload(ole_container *c, ole_tenant *t)
{
    ole_placement placement{};
    tenant_get_placement(t, &placement);
    // Format and placement are copied before the close, because the load needs the values the
    // tenant had while it was open.
    const ole_format format = t->format;
    tenant_close(t, 1, 0, 0);
    return tenant_load(t, c->storage, &format, &placement);
}

// What the user chose in the Convert dialog, done on the tenant (and, for activate-as, on
// every tenant of the old class), under the wait cursor.
HRESULT convert_chosen(ole_container *c, ole_tenant *t, const ole_ui_convert &record)
{
    win_cursor *kept = win_set_cursor(win_system_cursor(WIN_CURSOR_WAIT));
    HRESULT r = 0;
    if ((record.aspect == 4 && record.icon) || record.aspect != t->format.aspect) {
        const uint32_t shown = t->format.aspect;
        // The aspect is compared again after the call, so the report is marked changed only if the
        // tenant really switched.
        tenant_set_aspect(t, record.aspect == 4 ? record.icon : nullptr, int32_t(t->format.aspect));
        // The report keeps the aspect its object is shown in.
        if (t->format.aspect != shown)
            container_mark_changed(c, 1);
    }
    if ((record.flags & OLEUI_CF_SELECTCONVERTTO) && !(record.new_clsid == record.clsid)) {
        ole_placement placement{};
        tenant_get_placement(t, &placement);
        const ole_format format = t->format;
        IStorage *storage = nullptr;
        // The storage is fetched before the tenant is closed, to have it at hand for the
        // conversion. It is committed and released before the tenant is loaded from the container
        // again.
        tenant_get_storage(t, &storage);
        tenant_close(t, 1, 0, 0);
        r = storage ? OleStdDoConvert(storage, record.new_clsid) : hr(OLE_E_UNEXPECTED);
        if (r >= 0)
            r = storage->Commit(2);  // only if current
        if (storage)
            storage->Release();
        if (r >= 0)
            r = tenant_load(t, c->storage, &format, &placement);
        // The menu is rebuilt as soon as the object is loaded, since its verbs now come from the
        // new class.
        if (r >= 0 && !c->list_mode)
            ole_update_object_menu(c->rc);
        if (r >= 0)
            r = t->object ? t->object->Update() : hr(OLE_E_UNEXPECTED);
        // A failure in any step of the conversion ends here, with the cursor put back and
        // activate-as not tried.
        if (r < 0) {
            tenant_notify_changed(t);
            win_set_cursor(kept);
            return r;
        }
        container_mark_changed(c, 1);
    }
    bool activated = false;
    if (record.flags & OLEUI_CF_SELECTACTIVATEAS) {
        r = OleStdDoTreatAsClass(record.user_type, record.clsid, record.new_clsid);
        if (r >= 0) {
            void *cursor = nullptr;
            ole_tenant *each = nullptr;
            // The tenants are gathered first and reloaded afterwards, because a reload closes and
            // loads them, which should not happen during the walk.
            std::vector<ole_tenant *> old_class;
            while (container_next_tenant(c, &cursor, &each)) {
                CLSID clsid{};
                // A tenant with no object, or whose class cannot be read, is counted with the old
                // class and reloaded as well.
                if (!each->object || each->object->GetUserClassID(&clsid) < 0 || clsid == record.clsid)
                    old_class.push_back(each);
            }
            for (ole_tenant *each_old : old_class)
                if (r >= 0)
                    r = reload(c, each_old);
            activated = r >= 0;
            if (activated && !c->list_mode)
                ole_update_object_menu(c->rc);
        }
    }
    if (r >= 0 && activated)
        tenant_do_verb(t, -1, nullptr);
    else if (r >= 0)
        tenant_notify_placed(t);
    win_set_cursor(kept);
    return r;
}

}  // namespace

HRESULT container_convert(ole_container *c, void *owner, void *)
{
    ole_tenant *t = container_current_tenant(c);
    if (!t)
        return hr(OLE_E_UNEXPECTED);
    if (t->type == TENANT_STATIC) {
        win_beep();
        return hr(OLE_E_STATIC);
    }
    ole_ui_convert record{};
    record.size = 136;
    record.owner = owner;
    record.is_link = t->type == TENANT_LINKED;
    record.aspect = t->format.aspect;
    HRESULT r = tenant_get_convert_info(t, &record.clsid, &record.format, &record.user_type, &record.icon);
    // Leaving the dialog without OK becomes OLE_E_CANTCONVERT, so that nothing is converted but
    // the cleanup below still runs.
    if (r >= 0 && OleUIConvert(&record) != OLEUI_OK)
        r = hr(OLE_E_CANTCONVERT);
    if (r >= 0)
        r = convert_chosen(c, t, record);
    // The user type and the icon belong to this function, not to convert_chosen, and are freed
    // whether or not the conversion worked.
    OleStdFreeString(record.user_type);
    OleUIMetafilePictIconFree(record.icon);
    return r;
}

int32_t ole_update_links(ole_object_holder *holder, ca_list *list, const char *title_word, int32_t silent)
{
    run_context *rc = holder ? holder->rc : nullptr;
    ole_container *c = holder ? holder->container : nullptr;
    if (!rc || !rc->ole || !c || rc->ole->do_not_update_links)
        return 0;
    // In list mode the caller's list stands in for the container's own during the update, and the
    // kept one is put back whatever the result. The update's result is not passed on: the return
    // is 0 in each case.
    ca_list *kept = c->tenants;
    if (c->list_mode)
        container_set_tenant_list(c, list);
    container_update_links(c, title_word, rc->ole->update_links_prompt, silent);
    container_set_tenant_list(c, kept);
    return 0;
}
