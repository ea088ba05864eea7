// The OLE user-interface library: the links dialogs are cancelled, the verb menu and the
// Convert and Insert Object dialogs follow the classes registered on this machine, and the
// shading and outline calls remember what they were asked to draw.
#include "ole_dialogs.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ole_classes.h"
#include "registry.h"
#include "win.h"
#include "win_controls.h"
#include "win_dialog_manager.h"
#include "win_dialogs.h"
#include "win_metafile.h"
#include "win_ole_objects.h"

namespace {

int32_t last_shaded[4], last_outlined[4];
int32_t shadings = 0, outlines = 0;

}  // namespace

const GUID OLE_IID_OLEUILINKCONTAINER{0x00029706, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

int32_t OleUIUpdateLinks(IOleUILinkContainer *links, void *, const char *, int32_t count)
{
    return !links || count <= 0 || !links->GetNextLink(nullptr) ? 1 : 0;
}

int32_t OleUIPromptUser(int32_t, void *, const char *)
{
    return OLEUI_CANCEL;
}

int32_t OleUIEditLinks(ole_ui_edit_links *)
{
    return OLEUI_CANCEL;
}

namespace {

HRESULT hr(uint32_t code)
{
    return static_cast<HRESULT>(code);
}

// What the Convert dialog's procedure works on.
struct convert_state {
    ole_ui_convert *record = nullptr;
    ole_class current;
    bool known = false;
    std::vector<ole_class> convert_to, activate_as;
    int32_t showing = OLEUI_CONVERT_TO;
};

const std::vector<ole_class> &shown(const convert_state &s)
{
    return s.showing == OLEUI_CONVERT_TO ? s.convert_to : s.activate_as;
}

void fill_list(win_window *dialog, convert_state &s)
{
    win_window *list = win_dialog_item(dialog, OLEUI_CONVERT_LIST);
    win_send(win_dialog_item(dialog, OLEUI_CONVERT_TO), WIN_BM_SETCHECK, s.showing == OLEUI_CONVERT_TO, 0);
    win_send(win_dialog_item(dialog, OLEUI_ACTIVATE_AS), WIN_BM_SETCHECK, s.showing == OLEUI_ACTIVATE_AS, 0);
    if (!list)
        return;
    win_send(list, WIN_LB_RESETCONTENT, 0, 0);
    for (const ole_class &c : shown(s))
        win_send(list, WIN_LB_ADDSTRING, 0,
                 reinterpret_cast<intptr_t>(c.user_type.empty() ? c.prog_id.c_str() : c.user_type.c_str()));
    win_send(list, WIN_LB_SETCURSEL, 0, 0);
}

// A dialog of this file run to its end over its owner: OK or Cancel, as its user left it.
int32_t run_modal(const win_dialog_template &tpl, void *owner, win_dialog_proc procedure, void *state)
{
    win_register_system_controls();
    win_window *dialog =
        win_create_dialog(&tpl, static_cast<win_window *>(owner), procedure, reinterpret_cast<intptr_t>(state));
    if (!dialog)
        return OLEUI_CANCEL;
    const int ended = win_dialog_run_modal(dialog);
    win_destroy(dialog);
    return ended == WIN_IDOK ? OLEUI_OK : OLEUI_CANCEL;
}

intptr_t convert_proc(win_window *dialog, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    auto *s = static_cast<convert_state *>(win_dialog_user(dialog));
    if (message == WIN_INITDIALOG) {
        s = reinterpret_cast<convert_state *>(lparam);
        win_dialog_set_user(dialog, s);
        fill_list(dialog, *s);
        win_send(win_dialog_item(dialog, OLEUI_CONVERT_ICON), WIN_BM_SETCHECK, s->record->aspect == 4, 0);
        return 1;
    }
    if (!s || message != WIN_COMMAND)
        return 0;
    const int id = int(wparam & 0xFFFF), code = int(wparam >> 16);
    if (id == OLEUI_CONVERT_ICON && code == WIN_BN_CLICKED) {
        win_window *box = win_dialog_item(dialog, id);
        win_send(box, WIN_BM_SETCHECK, !win_send(box, WIN_BM_GETCHECK, 0, 0), 0);
        return 1;
    }
    if ((id == OLEUI_CONVERT_TO || id == OLEUI_ACTIVATE_AS) && code == WIN_BN_CLICKED) {
        s->showing = id;
        fill_list(dialog, *s);
        return 1;
    }
    if (id == OLEUI_CONVERT_LIST && code == WIN_LBN_DBLCLK) {
        win_send(dialog, WIN_COMMAND, (uintptr_t(WIN_BN_CLICKED) << 16) | WIN_IDOK, 0);
        return 1;
    }
    if (id == WIN_IDOK && code == WIN_BN_CLICKED) {
        const intptr_t chosen = win_send(win_dialog_item(dialog, OLEUI_CONVERT_LIST), WIN_LB_GETCURSEL, 0, 0);
        const std::vector<ole_class> &classes = shown(*s);
        if (chosen < 0 || size_t(chosen) >= classes.size()) {
            win_beep();
            return 1;
        }
        ole_ui_convert *r = s->record;
        r->new_clsid = classes[size_t(chosen)].clsid;
        r->flags = s->showing == OLEUI_CONVERT_TO ? OLEUI_CF_SELECTCONVERTTO : OLEUI_CF_SELECTACTIVATEAS;
        // Shown as an icon: the picture kept, or the icon of the class the object becomes.
        const bool iconic = win_send(win_dialog_item(dialog, OLEUI_CONVERT_ICON), WIN_BM_GETCHECK, 0, 0) != 0;
        const bool converted = s->showing == OLEUI_CONVERT_TO && !(r->new_clsid == r->clsid);
        if (iconic && (r->aspect != 4 || !r->icon || converted)) {
            OleUIMetafilePictIconFree(r->icon);
            r->icon = win_ole_get_icon_of_class(converted ? r->new_clsid : r->clsid);
        }
        r->aspect = iconic ? 4 : 1;
        win_end_dialog(dialog, WIN_IDOK);
        return 1;
    }
    return 0;
}

// The "\x01CompObj" stream: a 28-byte header (its class at 12), then the user type, the
// clipboard format and the programmatic identifier, each as a length (its null counted,
// 0 for none) and its characters.
std::vector<uint8_t> compobj_stream(const GUID &clsid, const std::string &user_type, const std::string &format,
                                    const std::string &prog_id)
{
    std::vector<uint8_t> out;
    auto word = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    auto text = [&](const std::string &t) {
        word(t.empty() ? 0 : uint32_t(t.size() + 1));
        if (!t.empty()) {
            out.insert(out.end(), t.begin(), t.end());
            out.push_back(0);
        }
    };
    word(0xFFFE0001u);
    word(0x00000A03u);
    word(0xFFFFFFFFu);
    word(clsid.Data1);
    out.push_back(uint8_t(clsid.Data2));
    out.push_back(uint8_t(clsid.Data2 >> 8));
    out.push_back(uint8_t(clsid.Data3));
    out.push_back(uint8_t(clsid.Data3 >> 8));
    out.insert(out.end(), clsid.Data4, clsid.Data4 + 8);
    text(user_type);
    text(format);
    text(prog_id);
    return out;
}

// The clipboard format a "\x01CompObj" stream names after its user type ("" for none or a
// numbered one).
std::string compobj_format(IStorage *storage)
{
    IStream *s = nullptr;
    if (!storage || storage->OpenStream("\001CompObj", 0x10, &s) < 0)
        return "";
    uint64_t size = 0;
    s->Size(&size);
    std::vector<uint8_t> bytes(size > 4096 ? 4096 : size_t(size));
    uint32_t read = 0;
    if (!bytes.empty())
        s->Read(bytes.data(), uint32_t(bytes.size()), &read);
    s->Release();
    bytes.resize(read);
    auto word_at = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    size_t at = 28;
    if (at + 4 > bytes.size())
        return "";
    const uint32_t user = word_at(at);
    at += 4;
    if (user > bytes.size() - at)
        return "";
    at += user;
    if (at + 4 > bytes.size())
        return "";
    const uint32_t length = word_at(at);
    at += 4;
    if (length == 0 || length >= 0xFFFFFFFEu || length > bytes.size() - at)
        return "";
    return std::string(reinterpret_cast<const char *>(bytes.data() + at), strnlen(reinterpret_cast<const char *>(bytes.data() + at), length));
}

}  // namespace

int32_t OleUIConvert(ole_ui_convert *record)
{
    if (!record || record->size != 136 || record->is_link)
        return OLEUI_CANCEL;
    convert_state s;
    s.record = record;
    s.known = ole_class_find(record->clsid, &s.current) != 0;
    ole_class self = s.current;
    if (!s.known) {
        self.clsid = record->clsid;
        self.user_type = record->user_type ? record->user_type : "";
    }
    s.convert_to.push_back(self);
    s.activate_as.push_back(self);
    const int32_t count = ole_class_count();
    for (int32_t i = 0; i < count; ++i) {
        ole_class c;
        if (!ole_class_at(i, &c) || c.clsid == record->clsid)
            continue;
        const ole_class *from = s.known ? &s.current : nullptr;
        if (ole_class_converts_from(c, from, record->clsid, nullptr, 1))
            s.convert_to.push_back(c);
        if (ole_class_converts_from(c, from, record->clsid, nullptr, 2))
            s.activate_as.push_back(c);
    }
    if (s.convert_to.size() == 1 && s.activate_as.size() > 1)
        s.showing = OLEUI_ACTIVATE_AS;

    const std::string type = std::string("Object type:  ") + (self.user_type.empty() ? "Object" : self.user_type);
    const uint32_t child = WIN_STYLE_CHILD | WIN_STYLE_VISIBLE;
    const win_dialog_control controls[] = {
        {1001, "static", type.c_str(), child, 7, 7, 236, 10},
        {OLEUI_CONVERT_TO, "button", "&Convert to:", child | WIN_STYLE_TABSTOP | WIN_BS_RADIOBUTTON, 7, 24, 80, 12},
        {OLEUI_ACTIVATE_AS, "button", "&Activate as:", child | WIN_STYLE_TABSTOP | WIN_BS_RADIOBUTTON, 7, 40, 80, 12},
        {OLEUI_CONVERT_LIST, "listbox", "", child | WIN_STYLE_BORDER | WIN_STYLE_TABSTOP | WIN_LBS_NOTIFY, 92, 24, 151,
         60},
        {OLEUI_CONVERT_ICON, "button", "Display As &Icon", child | WIN_STYLE_TABSTOP | WIN_BS_CHECKBOX, 7, 93, 80, 12},
        {WIN_IDOK, "button", "OK", child | WIN_STYLE_TABSTOP | WIN_BS_DEFPUSHBUTTON, 140, 92, 50, 14},
        {WIN_IDCANCEL, "button", "Cancel", child | WIN_STYLE_TABSTOP | WIN_BS_PUSHBUTTON, 193, 92, 50, 14},
    };
    const win_dialog_template tpl{"Convert", 40, 40, 250, 113, "Liberation Sans", 8, controls,
                                  int(sizeof controls / sizeof controls[0])};
    return run_modal(tpl, record->owner, convert_proc, &s);
}

namespace {

// What the Insert Object dialog's procedure works on.
struct insert_state {
    ole_ui_insert_object *record = nullptr;
    std::vector<ole_class> classes;
    int32_t choosing = OLEUI_INSERT_NEW;
};

void show_choice(win_window *dialog, const insert_state &s)
{
    win_send(win_dialog_item(dialog, OLEUI_INSERT_NEW), WIN_BM_SETCHECK, s.choosing == OLEUI_INSERT_NEW, 0);
    win_send(win_dialog_item(dialog, OLEUI_INSERT_FILE), WIN_BM_SETCHECK, s.choosing == OLEUI_INSERT_FILE, 0);
}

intptr_t insert_proc(win_window *dialog, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    auto *s = static_cast<insert_state *>(win_dialog_user(dialog));
    if (message == WIN_INITDIALOG) {
        s = reinterpret_cast<insert_state *>(lparam);
        win_dialog_set_user(dialog, s);
        if (win_window *list = win_dialog_item(dialog, OLEUI_INSERT_LIST)) {
            for (const ole_class &c : s->classes)
                win_send(list, WIN_LB_ADDSTRING, 0,
                         reinterpret_cast<intptr_t>(c.user_type.empty() ? c.prog_id.c_str() : c.user_type.c_str()));
            win_send(list, WIN_LB_SETCURSEL, 0, 0);
        }
        win_send(win_dialog_item(dialog, OLEUI_INSERT_NAME), WIN_EM_LIMITTEXT, s->record->file_capacity - 1, 0);
        win_send(win_dialog_item(dialog, OLEUI_INSERT_LINK), WIN_BM_SETCHECK,
                 (s->record->flags & OLEUI_IO_CHECKLINK) != 0, 0);
        win_send(win_dialog_item(dialog, OLEUI_INSERT_ICON), WIN_BM_SETCHECK,
                 (s->record->flags & OLEUI_IO_CHECKDISPLAYASICON) != 0, 0);
        show_choice(dialog, *s);
        return 1;
    }
    if (!s || message != WIN_COMMAND)
        return 0;
    const int id = int(wparam & 0xFFFF), code = int(wparam >> 16);
    if ((id == OLEUI_INSERT_NEW || id == OLEUI_INSERT_FILE) && code == WIN_BN_CLICKED) {
        s->choosing = id;
        show_choice(dialog, *s);
        return 1;
    }
    if ((id == OLEUI_INSERT_LINK || id == OLEUI_INSERT_ICON) && code == WIN_BN_CLICKED) {
        win_window *box = win_dialog_item(dialog, id);
        win_send(box, WIN_BM_SETCHECK, !win_send(box, WIN_BM_GETCHECK, 0, 0), 0);
        return 1;
    }
    // A file name typed, or a class picked, tells which way the object is to be made.
    if (id == OLEUI_INSERT_NAME && code == WIN_EN_CHANGE && s->choosing != OLEUI_INSERT_FILE) {
        s->choosing = OLEUI_INSERT_FILE;
        show_choice(dialog, *s);
        return 1;
    }
    if (id == OLEUI_INSERT_LIST && code == WIN_LBN_DBLCLK) {
        s->choosing = OLEUI_INSERT_NEW;
        show_choice(dialog, *s);
        win_send(dialog, WIN_COMMAND, (uintptr_t(WIN_BN_CLICKED) << 16) | WIN_IDOK, 0);
        return 1;
    }
    if (id == WIN_IDOK && code == WIN_BN_CLICKED) {
        ole_ui_insert_object *r = s->record;
        const uint32_t kept = r->flags & ~(OLEUI_IO_SELECTCREATENEW | OLEUI_IO_SELECTCREATEFROMFILE | OLEUI_IO_CHECKLINK |
                                           OLEUI_IO_CHECKDISPLAYASICON);
        GUID shown{};
        if (s->choosing == OLEUI_INSERT_NEW) {
            const intptr_t chosen = win_send(win_dialog_item(dialog, OLEUI_INSERT_LIST), WIN_LB_GETCURSEL, 0, 0);
            if (chosen < 0 || size_t(chosen) >= s->classes.size()) {
                win_beep();
                return 1;
            }
            r->clsid = s->classes[size_t(chosen)].clsid;
            r->flags = kept | OLEUI_IO_SELECTCREATENEW;
            shown = r->clsid;
        } else {
            const char *typed = win_get_text(win_dialog_item(dialog, OLEUI_INSERT_NAME));
            const std::string name = typed ? typed : "";
            if (name.find_first_not_of(' ') == std::string::npos) {
                win_beep();
                return 1;
            }
            std::snprintf(r->file, r->file_capacity, "%s", name.c_str());
            const bool link = win_send(win_dialog_item(dialog, OLEUI_INSERT_LINK), WIN_BM_GETCHECK, 0, 0) != 0;
            r->flags = kept | OLEUI_IO_SELECTCREATEFROMFILE | (link ? OLEUI_IO_CHECKLINK : 0u);
            win_get_class_file(r->file, &shown);
        }
        // Shown as an icon: the icon of the object's class, labelled as the class is named.
        if (win_send(win_dialog_item(dialog, OLEUI_INSERT_ICON), WIN_BM_GETCHECK, 0, 0)) {
            OleUIMetafilePictIconFree(r->icon);
            r->icon = win_ole_get_icon_of_class(shown);
            r->flags |= OLEUI_IO_CHECKDISPLAYASICON;
        }
        win_end_dialog(dialog, WIN_IDOK);
        return 1;
    }
    return 0;
}

}  // namespace

int32_t OleUIInsertObject(ole_ui_insert_object *record)
{
    if (!record || record->size != 120 || !record->file || record->file_capacity == 0)
        return OLEUI_CANCEL;
    insert_state s;
    s.record = record;
    s.choosing = record->flags & OLEUI_IO_SELECTCREATEFROMFILE ? OLEUI_INSERT_FILE : OLEUI_INSERT_NEW;
    const int32_t count = ole_class_count();
    for (int32_t i = 0; i < count; ++i) {
        ole_class c;
        if (ole_class_at(i, &c))
            s.classes.push_back(c);
    }
    const uint32_t child = WIN_STYLE_CHILD | WIN_STYLE_VISIBLE;
    const win_dialog_control controls[] = {
        {OLEUI_INSERT_NEW, "button", "Create &New", child | WIN_STYLE_TABSTOP | WIN_BS_RADIOBUTTON, 7, 19, 80, 12},
        {OLEUI_INSERT_FILE, "button", "Create from &File", child | WIN_STYLE_TABSTOP | WIN_BS_RADIOBUTTON, 7, 35, 80,
         12},
        {2105, "static", "Object &Type:", child, 92, 7, 151, 10},
        {OLEUI_INSERT_LIST, "listbox", "", child | WIN_STYLE_BORDER | WIN_STYLE_TABSTOP | WIN_LBS_NOTIFY, 92, 19, 151,
         56},
        {2106, "static", "Fil&e:", child, 92, 82, 24, 10},
        {OLEUI_INSERT_NAME, "edit", "", child | WIN_STYLE_BORDER | WIN_STYLE_TABSTOP | WIN_ES_AUTOHSCROLL, 118, 80, 125,
         12},
        {OLEUI_INSERT_LINK, "button", "&Link", child | WIN_STYLE_TABSTOP | WIN_BS_CHECKBOX, 118, 96, 60, 12},
        {OLEUI_INSERT_ICON, "button", "Display As &Icon", child | WIN_STYLE_TABSTOP | WIN_BS_CHECKBOX, 7, 114, 80,
         12},
        {WIN_IDOK, "button", "OK", child | WIN_STYLE_TABSTOP | WIN_BS_DEFPUSHBUTTON, 140, 114, 50, 14},
        {WIN_IDCANCEL, "button", "Cancel", child | WIN_STYLE_TABSTOP | WIN_BS_PUSHBUTTON, 193, 114, 50, 14},
    };
    const win_dialog_template tpl{"Insert Object", 40, 40, 250, 135, "Liberation Sans", 8, controls,
                                  int(sizeof controls / sizeof controls[0])};
    return run_modal(tpl, record->owner, insert_proc, &s);
}

HRESULT OleStdDoConvert(IStorage *storage, const GUID &clsid)
{
    if (!storage)
        return hr(OLE_E_INVALIDARG);
    ole_class to;
    if (!ole_class_find(clsid, &to))
        return hr(OLE_REGDB_E_CLASSNOTREG);
    const std::string format = compobj_format(storage);
    HRESULT r = WriteClassStg(storage, clsid);
    if (r < 0)
        return r;
    const std::vector<uint8_t> bytes = compobj_stream(clsid, to.user_type, format, to.prog_id);
    IStream *s = nullptr;
    r = storage->CreateStream("\001CompObj", 0x1012, &s);
    if (r < 0)
        return r;
    s->SetSize(0);
    uint32_t written = 0;
    r = s->Write(bytes.data(), uint32_t(bytes.size()), &written);
    s->Release();
    return r < 0 ? r : 0;
}

namespace {

uint32_t word_of(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The cache's presentation streams by name, "\x02OlePres000" to "\x02OlePres009".
std::string presentation_name(int n)
{
    return std::string("\x02OlePres00") + char('0' + n);
}

// A presentation stream's bytes; empty when storage has none of that name.
std::vector<uint8_t> presentation_bytes(IStorage *storage, const std::string &name)
{
    std::vector<uint8_t> out;
    IStream *s = nullptr;
    if (storage->OpenStream(name.c_str(), 0x10, &s) < 0)
        return out;
    uint64_t size = 0;
    s->Size(&size);
    uint32_t read = 0;
    if (size <= (uint64_t(1) << 24)) {
        out.resize(size_t(size));
        if (!out.empty())
            s->Read(out.data(), uint32_t(out.size()), &read);
    }
    s->Release();
    out.resize(read);
    return out;
}

// The metafile of an icon presentation (format 3, aspect 4): after the clipboard format and
// the target device (its size counts its own word), the aspect, index, advise flags, reserved
// word, the extent, the metafile's length and its bytes. False for any other presentation.
bool icon_presentation(const std::vector<uint8_t> &p, int32_t *x_ext, int32_t *y_ext, const uint8_t **bits,
                       uint32_t *length)
{
    if (p.size() < 16 || word_of(p.data()) != 0xFFFFFFFFu || word_of(p.data() + 4) != 3)
        return false;
    const uint64_t device = word_of(p.data() + 8), at = 8 + device;
    if (device < 4 || at + 28 > p.size() || word_of(p.data() + at) != 4)
        return false;
    *x_ext = int32_t(word_of(p.data() + at + 16));
    *y_ext = int32_t(word_of(p.data() + at + 20));
    *length = word_of(p.data() + at + 24);
    *bits = p.data() + at + 28;
    return *length <= p.size() - (at + 28);
}

}  // namespace

HRESULT OleStdSetIconInCache(IStorage *storage, void *icon)
{
    auto *block = static_cast<win_global *>(icon);
    if (!storage || !block)
        return hr(OLE_E_INVALIDARG);
    int32_t mode = 0, x_ext = 0, y_ext = 0;
    const auto *picture = static_cast<const uint8_t *>(win_global_lock(block));
    win_metafile *mf = picture ? win_metafile_pict_read(picture, win_global_size(block), &mode, &x_ext, &y_ext) : nullptr;
    win_global_unlock(block);
    size_t length = 0;
    const uint8_t *bits = mf ? win_metafile_bits(mf, &length) : nullptr;
    std::vector<uint8_t> presentation;
    auto word = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            presentation.push_back(uint8_t(v >> (8 * i)));
    };
    // A metafile, no target device, the icon aspect, no index, advise flags 2, reserved, the
    // extent in hundredths of a millimetre.
    for (uint32_t v : {0xFFFFFFFFu, 3u, 4u, 4u, 0xFFFFFFFFu, 2u, 0u, uint32_t(x_ext), uint32_t(y_ext),
                       uint32_t(length)})
        word(v);
    if (bits)
        presentation.insert(presentation.end(), bits, bits + length);
    if (mf)
        win_metafile_delete(mf);
    if (!bits || x_ext <= 0 || y_ext <= 0)
        return hr(OLE_E_INVALIDARG);
    // The icon's own stream when the cache has one, else the first name not taken.
    int chosen = -1;
    for (int n = 0; n < 10 && chosen < 0; ++n) {
        const std::vector<uint8_t> kept = presentation_bytes(storage, presentation_name(n));
        const uint8_t *old_bits = nullptr;
        uint32_t old_length = 0;
        int32_t x = 0, y = 0;
        if (kept.empty() || icon_presentation(kept, &x, &y, &old_bits, &old_length))
            chosen = n;
    }
    if (chosen < 0)
        return hr(OLE_E_FAIL);
    IStream *s = nullptr;
    HRESULT r = storage->CreateStream(presentation_name(chosen).c_str(), 0x1012, &s);
    if (r < 0)
        return r;
    s->SetSize(0);
    uint32_t written = 0;
    r = s->Write(presentation.data(), uint32_t(presentation.size()), &written);
    if (r >= 0)
        r = s->Commit(0);
    s->Release();
    return r < 0 ? r : 0;
}

void *OleStdGetIconFromCache(IStorage *storage)
{
    for (int n = 0; storage && n < 10; ++n) {
        const std::vector<uint8_t> kept = presentation_bytes(storage, presentation_name(n));
        const uint8_t *bits = nullptr;
        uint32_t length = 0;
        int32_t x_ext = 0, y_ext = 0;
        if (!icon_presentation(kept, &x_ext, &y_ext, &bits, &length))
            continue;
        win_metafile *mf = win_metafile_from_bits(bits, length);
        win_global *picture = mf ? win_metafile_pict_create(WIN_MM_ANISOTROPIC, x_ext, y_ext, mf) : nullptr;
        if (mf)
            win_metafile_delete(mf);
        return picture;
    }
    return nullptr;
}

HRESULT OleStdDoTreatAsClass(const char *user_type, const GUID &old_clsid, const GUID &new_clsid)
{
    HRESULT r = CoTreatAsClass(old_clsid, new_clsid);
    if (uint32_t(r) != OLE_REGDB_E_CLASSNOTREG)
        return r;
    // A class this machine never heard of is entered under the name its object gave.
    const std::string key = "CLSID\\" + ole_guid_text(old_clsid);
    const std::string name = user_type ? user_type : "";
    if (sys_registry_set(SYS_HKEY_CLASSES_ROOT, key.c_str(), "", SYS_REG_SZ, name.c_str(),
                         uint32_t(name.size() + 1)) != SYS_REGISTRY_OK)
        return hr(OLE_REGDB_E_WRITEREGDB);
    return CoTreatAsClass(old_clsid, new_clsid);
}

void OleStdFreeString(char *text)
{
    delete[] text;
}

int32_t OleUIAddVerbMenu(IOleObject *object, const char *short_type, ole_ui_menu *menu, int32_t position,
                         uint32_t first_id, uint32_t last_id, int32_t add_convert, uint32_t convert_id,
                         ole_ui_menu **cascade)
{
    // The cascade stays the library's until the next call, as the menu handle would.
    static thread_local std::unique_ptr<ole_ui_menu> verbs;
    if (cascade)
        *cascade = nullptr;
    if (!menu || position < 0 || position >= int32_t(sizeof menu->items / sizeof menu->items[0]))
        return 0;
    ole_ui_menu_item &item = menu->items[position];
    std::memset(&item, 0, sizeof item);
    if (menu->count <= position)
        menu->count = position + 1;
    CLSID clsid{};
    ole_class cls;
    // An object is live when its class is registered here or when it offers verbs of its own
    // (a class a program made in process); a static object has neither.
    std::vector<win_ole_verb> list;
    const bool registered = object && object->Verbs(&list) >= 0 &&
                            (!list.empty() || (object->GetUserClassID(&clsid) >= 0 && ole_class_find(clsid, &cls)));
    char type[64] = "";
    if (short_type)
        std::snprintf(type, sizeof type, "%s", short_type);
    else if (object && object->GetUserType(2, type, sizeof type) < 0)
        type[0] = 0;
    if (type[0])
        std::snprintf(item.text, sizeof item.text, "%s &Object", type);
    else
        std::strcpy(item.text, "&Object");
    item.id = convert_id;
    if (!registered) {
        item.disabled = 1;
        return 0;
    }
    verbs = std::make_unique<ole_ui_menu>();
    const int32_t room = int32_t(sizeof verbs->items / sizeof verbs->items[0]);
    for (const win_ole_verb &v : list) {
        if (v.number < 0 || (last_id && first_id + uint32_t(v.number) > last_id) || verbs->count >= room - 2)
            continue;
        ole_ui_menu_item &e = verbs->items[verbs->count++];
        std::snprintf(e.text, sizeof e.text, "%s", v.name.c_str());
        e.id = first_id + uint32_t(v.number);
        e.disabled = (v.flags & 0x3) != 0;  // greyed or disabled in the class's menu flags
    }
    if (add_convert) {
        if (verbs->count > 0)
            verbs->items[verbs->count++].separator = 1;
        ole_ui_menu_item &e = verbs->items[verbs->count++];
        std::strcpy(e.text, "&Convert...");
        e.id = convert_id;
    }
    item.id = 0;
    menu->cascade = verbs.get();
    if (cascade)
        *cascade = verbs.get();
    return 0;
}

int32_t OleUIDrawShading(const int32_t rectangle[4], void *, uint32_t, uint32_t)
{
    std::memcpy(last_shaded, rectangle, sizeof last_shaded);
    ++shadings;
    return 1;
}

int32_t OleUIShowObject(const int32_t rectangle[4], void *, int32_t)
{
    std::memcpy(last_outlined, rectangle, sizeof last_outlined);
    ++outlines;
    return 1;
}

void OleUIMetafilePictIconFree(void *icon)
{
    win_global_free(static_cast<win_global *>(icon));
}

void ole_standin_ui_drawn(int32_t shaded[4], int32_t outlined[4], int32_t *shading_count, int32_t *outline_count)
{
    std::memcpy(shaded, last_shaded, sizeof last_shaded);
    std::memcpy(outlined, last_outlined, sizeof last_outlined);
    *shading_count = shadings;
    *outline_count = outlines;
}
