// Operations on a container view as a whole: its tenant handle, commit and revert, the
// modified flag, the pop-up menu's entries, and Paste Special.
#include <cstring>

#include "ole_classes.h"
#include "ole_dialogs.h"
#include "olecontainer_internal.h"
#include "win_dialogs.h"

extern "C" {

int uidcgt(ut_context *context, ui_view *view, uidc_tenant **out)
{
    kestrum_container *c = kestrum_container_of(context, view);
    if (out) *out = c ? c->handle : nullptr;
    return 0;
}

int uidccps(ut_context *context, ui_view *view)
{
    kestrum_container *c = kestrum_container_of(context, view);
    return c ? kestrum_raise(kestrum_paste_special(c)) : 1;
}

int uidccom(ut_context *context, ui_view *view)
{
    kestrum_container *c = kestrum_container_of(context, view);
    return c ? kestrum_raise(kestrum_save_tenant(c)) : 1;
}

int uidcrev(ut_context *context, ui_view *view)
{
    kestrum_container *c = kestrum_container_of(context, view);
    return c ? kestrum_raise(kestrum_revert_tenant(c)) : 1;
}

int uidcid(ut_context *context, ui_view *view)
{
    kestrum_container *c = kestrum_container_of(context, view);
    return c && c->modified ? 1 : 0;
}

int uidcmis(ut_context *context, ui_view *view, int16_t id, const uidc_menu_item *item)
{
    kestrum_container *c = kestrum_container_of(context, view);
    if (!c || !item) return 1;
    size_t command = 0;
    for (uidc_menu_item &entry : c->menu) {
        const bool counted = entry.type == 2 || (entry.id >= 10001 && entry.id <= 10008);
        if (entry.id == id && entry.type != 2) {
            if (item->mask & 0x8) entry.enabled = item->enabled;
            if (item->mask & 0x4) entry.hidden = item->hidden;
            if (command < c->commands.size())
                c->commands[command].state = (entry.hidden ? 2 : 0) + (entry.enabled ? 0 : 1);
            return 0;
        }
        if (counted) ++command;
    }
    return 1;
}

int uidcmig(ut_context *context, ui_view *view, int16_t id, uidc_menu_item *item)
{
    kestrum_container *c = kestrum_container_of(context, view);
    if (!c || !item) return 1;
    for (const uidc_menu_item &entry : c->menu)
        if (entry.id == id && entry.type != 2) {
            if (item->mask & 0x1) item->type = entry.type;
            if (item->mask & 0x2) item->id = entry.id;
            if (item->mask & 0x4) item->hidden = entry.hidden;
            if (item->mask & 0x8) item->enabled = entry.enabled;
            return 0;
        }
    return 1;
}

int uidcmpu(ut_context *context, ui_view *view, ui_view *other, int16_t x, int16_t y)
{
    kestrum_container *c = kestrum_container_of(context, view);
    if (!c) return 1;
    int32_t px = x, py = y;
    if (other && other != view) {
        ui_point from{x, y}, screen{}, origin{0, 0}, mine{};
        uivwtd(context, other, &from, &screen);
        uivwtd(context, view, &origin, &mine);
        px = screen.x - mine.x;
        py = screen.y - mine.y;
    }
    return kestrum_raise(kestrum_show_popup(c, px, py));
}

} // extern "C"

namespace {

// What the insert-object dialog answers: the scripted text "new CLASS", "file PATH" or
// "link PATH", or without one the OLE user-interface library's Insert Object dialog over the
// owner (its class, or its file and link box, and the icon picture when Display As Icon was
// checked). The link box follows the kinds allowed: links only check and lock it, embedded
// objects only or controls only lock it clear.
struct insert_choice {
    bool chosen = false;
    bool create_new = false;
    bool link = false;
    std::string name;
    win_global *icon = nullptr;  // the chooser's to free
};

insert_choice ask_insert(int16_t types, win_window *owner)
{
    insert_choice choice;
    char text[512] = {};
    if (win_take_dialog_text(text, sizeof text)) {
        std::string answer(text);
        const size_t space = answer.find(' ');
        const std::string verb = answer.substr(0, space);
        choice.name = space == std::string::npos ? std::string() : answer.substr(space + 1);
        choice.chosen = !choice.name.empty() && (verb == "new" || verb == "file" || verb == "link");
        choice.create_new = verb == "new";
        choice.link = verb == "link";
    } else {
        char file[241] = {};
        ole_ui_insert_object record{};
        record.size = 120;
        record.flags = types == 2 ? OLEUI_IO_SELECTCREATEFROMFILE | OLEUI_IO_CHECKLINK : OLEUI_IO_SELECTCREATENEW;
        record.owner = owner;
        record.file = file;
        record.file_capacity = sizeof file - 1;
        if (OleUIInsertObject(&record) != OLEUI_OK) {
            OleUIMetafilePictIconFree(record.icon);
            return choice;
        }
        choice.create_new = (record.flags & OLEUI_IO_SELECTCREATENEW) != 0;
        choice.link = (record.flags & OLEUI_IO_CHECKLINK) != 0;
        choice.name = choice.create_new ? ole_guid_text(record.clsid) : std::string(file);
        choice.chosen = !choice.name.empty();
        if (record.flags & OLEUI_IO_CHECKDISPLAYASICON)
            choice.icon = static_cast<win_global *>(record.icon);
        else
            OleUIMetafilePictIconFree(record.icon);
    }
    if (types == 2) {
        choice.create_new = false;
        choice.link = true;
    } else if (types == 4 || types == 8) {
        choice.link = false;
    }
    return choice;
}

bool same_start(const CLSID &a, const CLSID &b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3;
}

} // namespace

extern "C" {

int uidcit(ut_context *context, ui_view *view)
{
    kestrum_container *c = kestrum_container_of(context, view);
    if (!c) return 1;
    return kestrum_raise(kestrum_insert_object(c));
}

} // extern "C"

int kestrum_insert_object(kestrum_container *c)
{
    const insert_choice choice = ask_insert(c->tenanttypes, c->window);
    if (!choice.chosen) {
        OleUIMetafilePictIconFree(choice.icon);
        return 0;
    }
    tenant_format format;
    // Shown as an icon when the dialog chose it and gave the icon's picture.
    format.aspect = choice.icon ? uint32_t(DVASPECT_ICON) : uint32_t(DVASPECT_CONTENT);
    int status = 1;
    if (choice.create_new) {
        CLSID clsid{};
        bool accepted = win_clsid_from_string(choice.name.c_str(), &clsid) == S_OK ||
                        win_clsid_from_progid(choice.name.c_str(), &clsid) == S_OK;
        bool listed = c->classes.empty();
        for (const CLSID &allowed : c->classes) listed |= same_start(allowed, clsid);
        if (accepted && listed) status = kestrum_make_tenant(c, 4, &clsid, format, nullptr, 1, choice.icon);
    } else {
        status = kestrum_make_tenant(c, choice.link ? 18 : 20, choice.name.c_str(), format, nullptr, 1, choice.icon);
    }
    OleUIMetafilePictIconFree(choice.icon);
    return status;
}

extern "C" {

int uidcwit(ut_context *context, ui_window *, const uidc_attrs *filter, uidc_tenant_attrs *out, int32_t *word)
{
    kestrum_start(context);
    const int16_t types = filter && (filter->mask & 0x8) ? filter->tenanttypes : 15;
    insert_choice choice = ask_insert(types, nullptr);
    // The icon picture goes to the caller only through a tenant record it frees.
    OleUIMetafilePictIconFree(choice.icon);
    choice.icon = nullptr;
    if (!choice.chosen) return 0;
    if (!out) return 1;
    if (word) *word = 0;
    if (choice.create_new) {
        CLSID clsid{};
        if (win_clsid_from_string(choice.name.c_str(), &clsid) != S_OK &&
            win_clsid_from_progid(choice.name.c_str(), &clsid) != S_OK)
            return 1;
        if (filter && (filter->mask & 0x200) && filter->classcnt > 0) {
            bool accepted = false;
            for (int32_t i = 0; i < filter->classcnt && !accepted; ++i) {
                std::string name(filter->classarr[i].text ? filter->classarr[i].text : "",
                                 filter->classarr[i].length < 0 || !filter->classarr[i].text
                                     ? std::strlen(filter->classarr[i].text ? filter->classarr[i].text : "")
                                     : size_t(filter->classarr[i].length));
                CLSID listed{};
                if (win_clsid_from_progid(name.c_str(), &listed) != S_OK) break;
                accepted = same_start(listed, clsid);
            }
            if (!accepted) return 0;
        }
        std::string progid;
        win_progid_from_clsid(clsid, &progid);
        ui_string from{const_cast<char *>(progid.c_str()), int32_t(progid.size()), 0};
        if (uizutStringExport(context, &out->classname, &from)) return 1;
        out->mask = 0x1 | 0x4;
        out->tenanttype = 4;
    } else {
        ui_string from{const_cast<char *>(choice.name.c_str()), int32_t(choice.name.size()), 0};
        if (uizutStringExport(context, &out->filename, &from)) return 1;
        out->mask = 0x1 | 0x8;
        out->tenanttype = choice.link ? 2 : 4;
    }
    return 0;
}

int uidclfc(ut_context *context, const ui_string *file, const ui_string *item, IUnknown **out)
{
    if (!file || !out) return 1;
    ui_string imported{};
    if (int s = uizutStringImport(context, &imported, file); s) return s;
    const std::string path = imported.text ? imported.text : "";
    uizutStringFreeInternal(context, &imported);
    if (path.empty()) return 1;
    IMoniker *file_moniker = nullptr;
    if (HRESULT h = win_create_file_moniker(path.c_str(), &file_moniker); FAILED(h))
        return kestrum_raise(kestrum_map_result(h));
    if (!item) {
        *out = file_moniker;
        return 0;
    }
    if (int s = uizutStringImport(context, &imported, item); s) {
        file_moniker->Release();
        return s;
    }
    const std::string name = imported.text ? imported.text : "";
    uizutStringFreeInternal(context, &imported);
    IMoniker *item_moniker = nullptr, *composite = nullptr;
    HRESULT h = win_create_item_moniker("!", name.c_str(), &item_moniker);
    if (SUCCEEDED(h)) h = win_create_generic_composite(file_moniker, item_moniker, &composite);
    file_moniker->Release();
    if (item_moniker) item_moniker->Release();
    if (FAILED(h)) return kestrum_raise(kestrum_map_result(h));
    *out = composite;
    return 0;
}

} // extern "C"
