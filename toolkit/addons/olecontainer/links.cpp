// Links and conversion: the link container the links dialogs talk to (over one tenant or the
// members of a container group), the link helper that works on an object's link, the links
// dialog, the automatic update of a group's links and the convert dialog.
//
// The dialogs take the scripted dialog texts as their user's answers; without one they are
// cancelled. The links dialog works on the first link it lists and takes commands separated by
// ";": "update", "open", "break", "automatic", "manual" and "source NAME". The convert dialog
// takes "icon" or "content" (the aspect shown), "convert CLASS" or "activate CLASS"; without a
// text it is the OLE user-interface library's Convert dialog.
#include <memory>
#include <new>

#include "com_counted.h"
#include "ole_classes.h"
#include "ole_dialogs.h"
#include "olecontainer_internal.h"
#include "win_dialogs.h"

namespace {

// The published identifier of the links dialogs' container interface.
const IID IID_link_container = {0x00021114, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The link-container interface in its published method order; a link is named by an opaque
// value (here a tenant object, or for the helper the link itself).
struct link_interface : IUnknown {
    virtual void *GetNextLink(void *link) = 0;
    virtual HRESULT SetLinkUpdateOptions(void *link, uint32_t options) = 0;
    virtual HRESULT GetLinkUpdateOptions(void *link, uint32_t *options) = 0;
    virtual HRESULT SetLinkSource(void *link, const std::string &name, uint32_t file_part, uint32_t *eaten,
                                  int32_t validate) = 0;
    virtual HRESULT GetLinkSource(void *link, std::string *name, uint32_t *file_part, std::string *full_type,
                                  std::string *short_type, int32_t *available, int32_t *selected) = 0;
    virtual HRESULT OpenLinkSource(void *link) = 0;
    virtual HRESULT UpdateLink(void *link, int32_t error_message, int32_t reserved) = 0;
    virtual HRESULT CancelLink(void *link) = 0;

protected:
    ~link_interface() = default;
};

// The part of a display name that names the file: up to the first item delimiter.
uint32_t file_part_of(const std::string &name)
{
    const size_t at = name.find_first_of("!\\");
    return uint32_t(at == std::string::npos ? name.size() : at);
}

// Works on an object's IOleLink, given as the link value.
class LinkHelper final : public com_counted<link_interface> {
public:
    LinkHelper() : com_counted(0) {}
    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!(iid == IID_IUnknown || iid == IID_link_container)) return E_NOINTERFACE;
        AddRef();
        *out = static_cast<link_interface *>(this);
        return S_OK;
    }
    void *GetNextLink(void *) override { return nullptr; }
    HRESULT SetLinkUpdateOptions(void *link, uint32_t options) override
    {
        return link ? as_link(link)->SetUpdateOptions(options) : E_FAIL;
    }
    HRESULT GetLinkUpdateOptions(void *link, uint32_t *options) override
    {
        return link ? as_link(link)->GetUpdateOptions(options) : E_FAIL;
    }
    HRESULT SetLinkSource(void *link, const std::string &name, uint32_t file_part, uint32_t *eaten,
                          int32_t validate) override
    {
        if (!link) return E_FAIL;
        std::string source;
        bool validated = false;
        if (validate) {
            // The whole name is parsed; the source counts as found when its file names a class.
            if (name.empty()) return E_FAIL;
            if (eaten) *eaten = uint32_t(name.size());
            CLSID clsid{};
            validated = SUCCEEDED(win_get_class_file(name.substr(0, file_part_of(name)).c_str(), &clsid)) &&
                        !(clsid == CLSID{});
            source = name;
        } else {
            // A file of the first characters, and an item of the rest after the delimiter.
            if (file_part > name.size() || file_part == 0) return E_FAIL;
            source = name.substr(0, file_part);
            if (name.size() > file_part + 1) source += "\\" + name.substr(file_part + 1);
        }
        const HRESULT h = as_link(link)->SetSourceDisplayName(source.c_str());
        if (FAILED(h)) return h;
        return validated ? S_OK : S_FALSE;
    }
    HRESULT GetLinkSource(void *link, std::string *name, uint32_t *file_part, std::string *full_type,
                          std::string *short_type, int32_t *, int32_t *) override
    {
        if (name) name->clear();
        if (file_part) *file_part = 0;
        if (full_type) full_type->clear();
        if (short_type) short_type->clear();
        if (!link) return E_FAIL;
        std::string source;
        const HRESULT h = as_link(link)->GetSourceDisplayName(&source);
        if (FAILED(h)) return h;
        if (file_part) *file_part = file_part_of(source);
        if (name) *name = source;
        return S_OK;
    }
    HRESULT OpenLinkSource(void *) override { return S_OK; }
    HRESULT UpdateLink(void *link, int32_t, int32_t) override
    {
        if (!link) return E_FAIL;
        IOleObject *ole = nullptr;
        if (HRESULT h = as_link(link)->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&ole)); FAILED(h))
            return h;
        HRESULT h = ole->IsUpToDate() == S_OK ? S_OK : ole->Update();
        ole->Release();
        return FAILED(h) ? h : S_OK;
    }
    HRESULT CancelLink(void *link) override
    {
        if (!link) return S_OK;
        return as_link(link)->SetSourceDisplayName(nullptr);
    }

private:
    static IOleLink *as_link(void *link) { return static_cast<IOleLink *>(link); }
};

// Passes each operation on a tenant's link to the helper.
class LinkContainer final : public com_counted<link_interface> {
public:
    LinkContainer() : com_counted(0) {}
    static LinkContainer *make(std::vector<kestrum_container *> members, kestrum_tenant *single)
    {
        auto *made = new (std::nothrow) LinkContainer;
        if (!made) return nullptr;
        auto *helper = new (std::nothrow) LinkHelper;
        if (!helper || FAILED(helper->QueryInterface(IID_link_container, reinterpret_cast<void **>(&made->helper_)))) {
            delete helper;
            delete made;
            return nullptr;
        }
        made->members_ = std::move(members);
        made->single_ = single;
        return made;
    }
    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!(iid == IID_IUnknown || iid == IID_link_container)) return E_NOINTERFACE;
        AddRef();
        *out = static_cast<link_interface *>(this);
        return S_OK;
    }
    void *GetNextLink(void *previous) override
    {
        if (single_) {
            if (previous || given_single_) return nullptr;
            given_single_ = true;
            return single_->kind == TENANT_LINK ? single_ : nullptr;
        }
        if (!previous) cursor_ = 0;
        while (cursor_ < members_.size()) {
            kestrum_container *c = members_[cursor_++];
            if (c->tenant && c->tenant->kind == TENANT_LINK) return c->tenant;
        }
        return nullptr;
    }
    HRESULT SetLinkUpdateOptions(void *link, uint32_t options) override
    {
        IOleLink *l = nullptr;
        if (HRESULT h = link_of(link, &l); FAILED(h)) return h;
        const HRESULT h = helper_->SetLinkUpdateOptions(l, options);
        l->Release();
        changed = SUCCEEDED(h);
        return h;
    }
    HRESULT GetLinkUpdateOptions(void *link, uint32_t *options) override
    {
        IOleLink *l = nullptr;
        if (HRESULT h = link_of(link, &l); FAILED(h)) return h;
        const HRESULT h = helper_->GetLinkUpdateOptions(l, options);
        l->Release();
        return h;
    }
    HRESULT SetLinkSource(void *link, const std::string &name, uint32_t file_part, uint32_t *eaten,
                          int32_t validate) override
    {
        IOleLink *l = nullptr;
        if (HRESULT h = link_of(link, &l); FAILED(h)) return h;
        auto *t = static_cast<kestrum_tenant *>(link);
        t->link_valid = false;
        const HRESULT h = helper_->SetLinkSource(l, name, file_part, eaten, validate);
        l->Release();
        if (FAILED(h)) return h;
        if (t->container) kestrum_repaint(t->container);
        t->link_valid = h == S_OK;
        changed = true;
        return S_OK;
    }
    HRESULT GetLinkSource(void *link, std::string *name, uint32_t *file_part, std::string *full_type,
                          std::string *short_type, int32_t *available, int32_t *selected) override
    {
        IOleLink *l = nullptr;
        if (HRESULT h = link_of(link, &l); FAILED(h)) return h;
        if (available) *available = static_cast<kestrum_tenant *>(link)->link_valid ? 1 : 0;
        if (selected) *selected = 1;
        const HRESULT h = helper_->GetLinkSource(l, name, file_part, full_type, short_type, available, selected);
        l->Release();
        return h;
    }
    HRESULT OpenLinkSource(void *link) override
    {
        IOleLink *l = nullptr;
        if (HRESULT h = link_of(link, &l); FAILED(h)) return h;
        l->Release();
        kestrum_run_verb(static_cast<kestrum_tenant *>(link), OLEIVERB_OPEN);
        return S_OK;
    }
    HRESULT UpdateLink(void *link, int32_t error_message, int32_t reserved) override
    {
        IOleLink *l = nullptr;
        if (HRESULT h = link_of(link, &l); FAILED(h)) return h;
        auto *t = static_cast<kestrum_tenant *>(link);
        const HRESULT h = helper_->UpdateLink(l, error_message, reserved);
        l->Release();
        t->link_valid = SUCCEEDED(h);
        if (SUCCEEDED(h)) changed = true;
        else if (error_message && t->container)
            win_message_box(kestrum_parent_window(t->container), "Could not update link.", kestrum_caption(), 0);
        return h;
    }
    HRESULT CancelLink(void *link) override
    {
        IOleLink *l = nullptr;
        if (HRESULT h = link_of(link, &l); FAILED(h)) return h;
        helper_->CancelLink(l);
        l->Release();
        static_cast<kestrum_tenant *>(link)->kind = TENANT_STATIC;
        changed = true;
        return S_OK;
    }

    bool changed = false;

private:
    ~LinkContainer()
    {
        if (helper_) helper_->Release();
    }
    static HRESULT link_of(void *link, IOleLink **out)
    {
        *out = nullptr;
        auto *t = static_cast<kestrum_tenant *>(link);
        if (!t || !t->object) return E_FAIL;
        return t->object->QueryInterface(IID_IOleLink, reinterpret_cast<void **>(out));
    }
    link_interface *helper_ = nullptr;
    std::vector<kestrum_container *> members_;
    kestrum_tenant *single_ = nullptr;
    bool given_single_ = false;
    size_t cursor_ = 0;
};

enum { dialog_ok = 1, dialog_cancel = 2, prompt_links = 900 };

// The links dialog, as its user answers it.
int edit_links_dialog(LinkContainer *links)
{
    char text[1024] = {};
    if (!win_take_dialog_text(text, sizeof text) || !text[0]) return dialog_cancel;
    void *link = links->GetNextLink(nullptr);
    if (!link) return dialog_ok;
    std::string rest(text);
    while (!rest.empty()) {
        const size_t cut = rest.find(';');
        const std::string command = rest.substr(0, cut);
        rest = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
        if (command == "update") links->UpdateLink(link, 1, 0);
        else if (command == "open") links->OpenLinkSource(link);
        else if (command == "break") links->CancelLink(link);
        else if (command == "automatic") links->SetLinkUpdateOptions(link, 1);
        else if (command == "manual") links->SetLinkUpdateOptions(link, 3);
        else if (command.rfind("source ", 0) == 0) {
            const std::string name = command.substr(7);
            uint32_t eaten = 0;
            links->SetLinkSource(link, name, file_part_of(name), &eaten, 1);
        }
    }
    return dialog_ok;
}

// The progress dialog of the automatic links: each is updated in turn; 1 when all were.
int update_links_dialog(LinkContainer *links)
{
    bool all = true;
    for (void *link = links->GetNextLink(nullptr); link; link = links->GetNextLink(link)) {
        uint32_t options = 0;
        if (FAILED(links->GetLinkUpdateOptions(link, &options)) || options != 1) continue;
        all &= SUCCEEDED(links->UpdateLink(link, 0, 0));
    }
    return all ? dialog_ok : 0;
}

// "Some links could not be updated": the scripted text "links" presses the Links button.
int prompt_dialog()
{
    char text[64] = {};
    return win_take_dialog_text(text, sizeof text) && std::string(text) == "links" ? prompt_links : dialog_cancel;
}

} // namespace

int kestrum_edit_links(kestrum_tenant *t)
{
    kestrum_container *c = t->container;
    LinkContainer *links = LinkContainer::make({}, t);
    if (!links) return 1;
    links->AddRef();
    edit_links_dialog(links);
    t->modified = links->changed;
    if (links->changed && c) c->modified = true;
    links->Release();
    return 0;
}

int kestrum_group_edit_links(const std::vector<kestrum_container *> &members, win_window *owner)
{
    if (!owner) return 1;
    LinkContainer *links = LinkContainer::make(members, nullptr);
    if (!links) return 1;
    links->AddRef();
    edit_links_dialog(links);
    links->Release();
    return 0;
}

int kestrum_group_update_links(const std::vector<kestrum_container *> &members, win_window *owner,
                               const std::string &)
{
    if (!owner) return 1;
    int automatic = 0;
    for (const kestrum_container *c : members) {
        if (!c->tenant || !c->tenant->object) continue;
        IOleLink *link = nullptr;
        if (FAILED(c->tenant->object->QueryInterface(IID_IOleLink, reinterpret_cast<void **>(&link)))) continue;
        uint32_t options = 0;
        if (SUCCEEDED(link->GetUpdateOptions(&options)) && options == 1) ++automatic;
        link->Release();
    }
    if (!automatic) return 0;
    LinkContainer *links = LinkContainer::make(members, nullptr);
    if (!links) return 1;
    links->AddRef();
    if (update_links_dialog(links) != dialog_ok && prompt_dialog() == prompt_links) edit_links_dialog(links);
    links->Release();
    return 0;
}

int kestrum_convert(kestrum_tenant *t, int activate)
{
    kestrum_container *c = t->container;
    if (t->kind == TENANT_STATIC) {
        win_beep();
        return 1;
    }
    if (!c || !c->view) return 1;
    char text[512] = {};
    std::string answer;
    // The aspect the dialog chose (0 when none did) and its icon picture, freed on every way out.
    uint32_t chosen_aspect = 0;
    std::unique_ptr<void, void (*)(void *)> icon(nullptr, OleUIMetafilePictIconFree);
    if (win_take_dialog_text(text, sizeof text)) {
        if (!text[0]) return 0;
        answer = text;
    } else {
        // The OLE user-interface library's Convert dialog over the view: the classes this
        // machine registered that take the object.
        ole_ui_convert record{};
        record.size = 136;
        record.owner = c->window;
        record.is_link = t->kind == TENANT_LINK;
        record.aspect = t->format.aspect;
        if (t->object_storage) win_read_class_stg(t->object_storage, &record.clsid);
        const int32_t ended = OleUIConvert(&record);
        icon.reset(record.icon);
        if (ended != OLEUI_OK) return 0;
        answer = std::string(record.flags & OLEUI_CF_SELECTACTIVATEAS ? "activate " : "convert ") +
                 ole_guid_text(record.new_clsid);
        chosen_aspect = record.aspect;
    }
    bool changed = false;
    if (answer == "icon" || answer == "content") {
        const uint32_t aspect = answer == "icon" ? uint32_t(DVASPECT_ICON) : 1u;
        if (aspect != t->format.aspect) {
            kestrum_take_icon(t, aspect, nullptr, 0);
            kestrum_size_tenant(t);
            changed = true;
        }
    } else if (answer.rfind("convert ", 0) == 0 || answer.rfind("activate ", 0) == 0) {
        const bool as = answer[0] == 'a';
        const std::string name = answer.substr(as ? 9 : 8);
        CLSID to{}, from{};
        if (win_clsid_from_string(name.c_str(), &to) != S_OK && win_clsid_from_progid(name.c_str(), &to) != S_OK)
            return 1;
        if (t->object_storage) win_read_class_stg(t->object_storage, &from);
        if (!(to == from) && t->object_storage) {
            if (as) {
                // Every object of the old class on this machine is the new class's from now on;
                // the object's storage keeps its own class.
                char type[256] = {};
                if (t->ole) t->ole->GetUserType(1, type, sizeof type);
                if (FAILED(OleStdDoTreatAsClass(type[0] ? type : nullptr, from, to))) return 1;
                kestrum_close_tenant(t);
            } else {
                // The object's storage is kept and rewritten as the new class's; a class only
                // this program makes (none the machine registered) names nothing more.
                kestrum_close_tenant(t);
                HRESULT h = OleStdDoConvert(t->object_storage, to);
                if (h == REGDB_E_CLASSNOTREG) h = win_write_class_stg(t->object_storage, to);
                if (FAILED(h)) return 1;
            }
            if (int status = kestrum_reload_object(t); status) return status;
            if (!as && t->ole) t->ole->Update();
            changed = true;
            if (as) activate = 1;
        }
    }
    // Display As Icon checked or cleared in the dialog, with the picture it chose.
    if (chosen_aspect && chosen_aspect != t->format.aspect) {
        kestrum_take_icon(t, chosen_aspect, static_cast<win_global *>(icon.get()), 0);
        kestrum_size_tenant(t);
        changed = true;
    }
    if (changed) {
        t->modified = true;
        c->modified = true;
        // No server redraws the object here and tells of it: the application hears that the
        // tenant's view changed from the container itself.
        kestrum_notify(c, 5);
    }
    kestrum_repaint(c);
    if (activate) kestrum_run_verb(t, OLEIVERB_SHOW);
    return 0;
}
