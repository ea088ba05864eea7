// The frame and the document window an object active in place asks its container for: the
// frame host and the document host, each a base with hooks and a toolkit derivation filled
// from a toolkit window, and the small interface objects (IOleInPlaceFrame,
// IOleInPlaceUIWindow) through which the object reaches them. Menu merging, border space and
// the window titles go through the hooks; the in-place active view's `inplacestyle` decides
// what the toolkit lets the object have. A host's references are its interface object's: the
// containers using it hold one each, the object one per interface it keeps, and the last
// release hands the host to its `destroy`.
#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <utility>

#include "com_counted.h"
#include "olecontainer_internal.h"
#include "win_menu.h"

namespace {

// Gives an object active in place a frame and a document window to negotiate with, and shares them
// among the containers of a toolkit window. Attaching finds or makes the two hosts in maps keyed
// by window and takes a reference on each; the object's calls enter through the interface objects
// and go on to the host's hooks. The toolkit hooks look up the view now active in place and grant,
// store or refuse by its style. Hooks report 0 for granted and 1 for refused. When the last
// reference goes, a host leaves its map and deletes itself.
std::string narrow(const char16_t *name) { return name ? bstr_to_utf8(name) : std::string(); }

} // namespace

// ---- the frame host ----------------------------------------------------------------------
struct frame_host;
// Lives inside its host as a member, so the two share one lifetime. The groups hold each pull-down
// with its position in the frame's bar; they are filled when menus are inserted and read again
// when menus are removed.
struct frame_interface final : com_counted<IOleInPlaceFrame> {
    frame_host *host;
    win_window *object_window = nullptr;
    win_menu *saved_menu = nullptr;
    bool has_saved = false;
    std::vector<std::pair<win_menu *, int>> groups[3];  // File, Container, Window
    // The host is made without a reference: its first container takes one.
    explicit frame_interface(frame_host *h) : com_counted(0), host(h) {}
    HRESULT QueryInterface(const IID &iid, void **out) override;
    HRESULT GetWindow(win_window **out) override;
    HRESULT ContextSensitiveHelp(int32_t) override;
    HRESULT GetBorder(win_ole_rect *out) override;
    HRESULT RequestBorderSpace(const win_border_widths *widths) override;
    HRESULT SetBorderSpace(const win_border_widths *widths) override;
    HRESULT SetActiveObject(IOleInPlaceActiveObject *object, const char16_t *name) override;
    HRESULT InsertMenus(win_menu *shared, win_ole_menu_widths *widths) override;
    HRESULT SetMenu(win_menu *shared, void *descriptor, win_window *object_window) override;
    HRESULT RemoveMenus(win_menu *shared) override;
    HRESULT SetStatusText(const char16_t *) override { return E_NOTIMPL; }
    HRESULT EnableModeless(int32_t) override { return S_OK; }
    HRESULT TranslateAccelerator(const void *, uint16_t) override { return E_NOTIMPL; }
    void put_menu(win_menu *menu);
    void last_released() override;
};

// The base hooks refuse border space and otherwise do nothing, so a derivation overrides what it
// supports. The active object is held with a reference, which the destructor gives back if the
// object never signed off.
struct frame_host {
    win_window *frame_window = nullptr;
    int mdi = 0;
    win_window *mdi_client = nullptr;
    frame_interface iface{this};
    IOleInPlaceActiveObject *active = nullptr;

    virtual ~frame_host()
    {
        if (active) active->Release();
    }
    HRESULT QueryInterface(const IID &iid, void **out)
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        // The frame interface derives from the other two, so one pointer serves all three.
        // IUnknown is answered by the interface object itself before it asks here.
        if (iid == IID_IOleWindow || iid == IID_IOleInPlaceUIWindow || iid == IID_IOleInPlaceFrame) {
            iface.AddRef();
            *out = static_cast<IOleInPlaceFrame *>(&iface);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    virtual void destroy() { delete this; }
    virtual void set_title(int, const char *) {}
    virtual void collect_menu_groups() {}
    virtual int get_border(win_ole_rect *) { return 1; }
    virtual int request_border_space(const win_border_widths *) { return 1; }
    virtual int set_border_space(const win_border_widths *) { return 1; }
    virtual void show_tools(int, int) {}
    virtual void restore_ui() {}
};

HRESULT frame_interface::QueryInterface(const IID &iid, void **out)
{
    if (iid == IID_IUnknown) {
        if (!out) return E_POINTER;
        AddRef();
        *out = static_cast<IOleInPlaceFrame *>(this);
        return S_OK;
    }
    return host->QueryInterface(iid, out);
}
// This deletes the host and with it the interface object, so nothing may touch either afterwards.
void frame_interface::last_released() { host->destroy(); }
HRESULT frame_interface::GetWindow(win_window **out)
{
    if (!out) return E_POINTER;
    *out = host->frame_window;
    return S_OK;
}
HRESULT frame_interface::ContextSensitiveHelp(int32_t) { return host->active ? E_NOTIMPL : S_OK; }
HRESULT frame_interface::GetBorder(win_ole_rect *out)
{
    if (!out) return E_INVALIDARG;
    return host->get_border(out) ? INPLACE_E_NOTOOLSPACE : S_OK;
}
HRESULT frame_interface::RequestBorderSpace(const win_border_widths *widths)
{
    if (!widths) return E_INVALIDARG;
    return host->request_border_space(widths) ? INPLACE_E_NOTOOLSPACE : S_OK;
}
HRESULT frame_interface::SetBorderSpace(const win_border_widths *widths)
{
    // By the OLE convention a null pointer means that the object wants no tools of its own. That
    // counts as success and leaves the space as it is.
    if (!widths) return S_OK;
    return host->set_border_space(widths) ? INPLACE_E_NOTOOLSPACE : S_OK;
}
HRESULT frame_interface::SetActiveObject(IOleInPlaceActiveObject *object, const char16_t *name)
{
    // With documents in one main window the title is left to the document host.
    if (!host->mdi) {
        // Without a name the frame is told that no object is active: its own title comes back.
        host->set_title(object && name ? 1 : 0, narrow(name).c_str());
    }
    // The new reference is taken before the old one is released; setting the same object again
    // could otherwise destroy it in between.
    if (object) object->AddRef();
    if (host->active) host->active->Release();
    host->active = object;
    return S_OK;
}
HRESULT frame_interface::InsertMenus(win_menu *shared, win_ole_menu_widths *widths)
{
    if (!shared || !widths) return E_INVALIDARG;
    // Collected afresh on each call, since the bar and the active view may have changed since the
    // last one.
    host->collect_menu_groups();
    win_menu *bar = host->frame_window ? win_get_menu(host->frame_window) : nullptr;
    int at = 0;
    for (auto &group : groups)
        for (auto &[popup, position] : group) {
            const char *text = nullptr;
            std::string label;
            // The label is read from the bar at the recorded position and cut to 49 characters;
            // without a text the pull-down goes in with an empty label.
            if (bar && win_menu_entry(bar, position, nullptr, nullptr, nullptr, &text) && text)
                label.assign(text, strnlen(text, 49));
            win_menu_insert(shared, at++, 0x10, 0, popup, label.c_str());
        }
    // The even places are the container's, the odd ones are left for the object to fill. With one
    // File pull-down, no Container and two Window ones, the menus stand at 0, 1 and 2 and the
    // widths are 1, 0 and 2, by which the object knows where to insert its own.
    widths->width[0] = int32_t(groups[0].size());
    widths->width[2] = int32_t(groups[1].size());
    widths->width[4] = int32_t(groups[2].size());
    return S_OK;
}
void frame_interface::put_menu(win_menu *menu)
{
    if (!host->frame_window) return;
    win_set_menu(host->frame_window, menu, nullptr);
    win_draw_menu_bar(host->frame_window);
}
HRESULT frame_interface::SetMenu(win_menu *shared, void *descriptor, win_window *window)
{
    // Both null asks for the frame's own menu back. The separate flag is needed because a frame
    // without a menu saves a null one, which still has to be put back.
    if (!shared && !descriptor) {
        object_window = nullptr;
        if (!has_saved) return S_OK;
        // The saved state is cleared before the menu is set, so a repeated restore finds nothing
        // and returns.
        win_menu *taken = saved_menu;
        saved_menu = nullptr;
        has_saved = false;
        put_menu(taken);
        return S_OK;
    }
    // Whatever menu stands in the frame at this moment is what a later restore brings back, so it
    // has to be read before the shared one is put in.
    saved_menu = host->frame_window ? win_get_menu(host->frame_window) : nullptr;
    has_saved = true;
    object_window = window;
    put_menu(shared);
    return S_OK;
}
HRESULT frame_interface::RemoveMenus(win_menu *shared)
{
    if (!shared) return E_INVALIDARG;
    // Runs from the end, because a removal shifts the entries after it: taking out position 3
    // leaves 0 to 2 where they were.
    for (int position = win_menu_count(shared) - 1; position >= 0; --position) {
        win_menu *popup = nullptr;
        if (!win_menu_entry(shared, position, nullptr, nullptr, &popup, nullptr) || !popup) continue;
        // Pull-downs are matched by handle against the groups of the last insertion, so those the
        // object added stay in the shared menu. The jump leaves both loops at once.
        for (auto &group : groups)
            for (auto &entry : group)
                if (entry.first == popup) goto remove;
        continue;
    remove:
        win_menu_remove(shared, position);
    }
    return S_OK;
}

// ---- the document host -------------------------------------------------------------------
struct document_host;
// The document's counterpart of the frame interface, without menus. It too starts with no
// references and ends by destroying its host.
struct document_interface final : com_counted<IOleInPlaceUIWindow> {
    document_host *host;
    explicit document_interface(document_host *h) : com_counted(0), host(h) {}
    HRESULT QueryInterface(const IID &iid, void **out) override;
    HRESULT GetWindow(win_window **out) override;
    HRESULT ContextSensitiveHelp(int32_t enter) override;
    HRESULT GetBorder(win_ole_rect *out) override;
    HRESULT RequestBorderSpace(const win_border_widths *widths) override;
    HRESULT SetBorderSpace(const win_border_widths *widths) override;
    HRESULT SetActiveObject(IOleInPlaceActiveObject *object, const char16_t *name) override;
    void last_released() override;
};

// The titles flag is set when documents live in one main window. The document then shows the
// active object's name and passes help mode on to it; otherwise the frame has the title.
struct document_host {
    win_window *window = nullptr;
    int titles = 0;
    document_interface iface{this};
    IOleInPlaceActiveObject *active = nullptr;

    virtual ~document_host()
    {
        if (active) active->Release();
    }
    HRESULT QueryInterface(const IID &iid, void **out)
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IOleWindow || iid == IID_IOleInPlaceUIWindow) {
            iface.AddRef();
            *out = static_cast<IOleInPlaceUIWindow *>(&iface);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    virtual void destroy() { delete this; }
    virtual void set_title(int, const char *) {}
    virtual int get_border(win_ole_rect *) { return 1; }
    virtual int request_border_space(const win_border_widths *) { return 1; }
    virtual int set_border_space(const win_border_widths *) { return 1; }
};

HRESULT document_interface::QueryInterface(const IID &iid, void **out)
{
    if (iid == IID_IUnknown) {
        if (!out) return E_POINTER;
        AddRef();
        *out = static_cast<IOleInPlaceUIWindow *>(this);
        return S_OK;
    }
    return host->QueryInterface(iid, out);
}
void document_interface::last_released() { host->destroy(); }
HRESULT document_interface::GetWindow(win_window **out)
{
    if (!out) return E_POINTER;
    *out = host->window;
    return S_OK;
}
HRESULT document_interface::ContextSensitiveHelp(int32_t enter)
{
    if (host->titles && host->active) host->active->ContextSensitiveHelp(enter);
    return S_OK;
}
HRESULT document_interface::GetBorder(win_ole_rect *out)
{
    if (!out) return E_INVALIDARG;
    return host->get_border(out) ? INPLACE_E_NOTOOLSPACE : S_OK;
}
HRESULT document_interface::RequestBorderSpace(const win_border_widths *widths)
{
    if (!widths) return E_INVALIDARG;
    return host->request_border_space(widths) ? INPLACE_E_NOTOOLSPACE : S_OK;
}
HRESULT document_interface::SetBorderSpace(const win_border_widths *widths)
{
    if (!widths) return S_OK;
    return host->set_border_space(widths) ? INPLACE_E_NOTOOLSPACE : S_OK;
}
HRESULT document_interface::SetActiveObject(IOleInPlaceActiveObject *object, const char16_t *name)
{
    // Needs both an object and a name, so signing off leaves the title alone here.
    if (host->titles && object && name) host->set_title(1, narrow(name).c_str());
    // Same order as in the frame: count the new object before letting go of the old, in case they
    // are the same.
    if (object) object->AddRef();
    if (host->active) host->active->Release();
    host->active = object;
    return S_OK;
}

// ---- the toolkit derivations -------------------------------------------------------------
namespace {

// The in-place active view's `inplacestyle`, or none (-1) without such a view.
int active_style(ut_context *context, kestrum_container **out = nullptr)
{
    ui_view *view = kestrum_inplace_active_view(context, nullptr);
    kestrum_container *c = view ? kestrum_container_of(context, view) : nullptr;
    if (!c) return -1;
    // Written only when a view was found, so callers test for a negative style before using the
    // container.
    if (out) *out = c;
    return c->inplacestyle;
}

std::string window_title(ut_context *context, ui_window *window)
{
    ui_window_attrs attrs{};
    attrs.mask = UIWA_TITLE;
    std::string title;
    if (uiwng(context, window, &attrs) == 0 && attrs.title.text) {
        // A negative length marks a zero-terminated text. The toolkit's copy is freed once it has
        // been taken over; a failed query gives an empty title.
        title.assign(attrs.title.text, attrs.title.length >= 0 ? size_t(attrs.title.length) : strlen(attrs.title.text));
        uizutStringFreeClient(context, &attrs.title);
    }
    return title;
}

void put_title(ut_context *context, ui_window *window, const std::string &title)
{
    ui_window_attrs attrs{};
    attrs.mask = UIWA_TITLE;
    // The toolkit string only points into the caller's text, which has to live until the call
    // returns.
    attrs.title = ui_string{const_cast<char *>(title.c_str()), int32_t(title.size()), 0};
    uiwns(context, window, &attrs);
}

int client_rect(win_window *window, win_ole_rect *out)
{
    int x = 0, y = 0, w = 0, h = 0;
    // Without a window the rectangle is empty. The result is 0 in either case, so the border hooks
    // can return it directly as granted.
    if (window) win_get_rect(window, &x, &y, &w, &h);
    *out = win_ole_rect{0, 0, w, h};
    return 0;
}

// The widths an object was given stay with the toolkit window, whose layout makes room for them.
void keep_border_space(ui_window *window, const win_border_widths &w)
{
    // The window keeps 16-bit widths: 40000 becomes 32767 and -5 becomes 0, where a plain cast
    // could turn a large width negative.
    auto clamp = [](int32_t v) { return int16_t(std::clamp<int32_t>(v, 0, INT16_MAX)); };
    uiwnzSetBorderSpace(window, clamp(w.left), clamp(w.top), clamp(w.right), clamp(w.bottom));
}

// Finds the host already made for a window, so views in the same window share it. The map holds no
// reference: a host erases its own entry when it is destroyed.
std::map<ui_window *, struct toolkit_frame *> &frames()
{
    static std::map<ui_window *, struct toolkit_frame *> f;
    return f;
}
std::map<ui_window *, struct toolkit_document *> &documents()
{
    static std::map<ui_window *, struct toolkit_document *> d;
    return d;
}

// Takes the window's title when it is made, before an object can change it, to have it for the way
// back.
struct toolkit_frame final : frame_host {
    ut_context *context;
    ui_window *window;
    std::string own_title;
    win_border_widths widths{};
    // In multiple-document mode the frame is the application's main window, which no toolkit
    // window of a view stands for: window is then none.
    toolkit_frame(ut_context *cx, ui_window *w) : context(cx), window(w), own_title(w ? window_title(cx, w) : "") {}
    // The window this host is filed under, or null for the one frame of multiple-document mode.
    // Destroying erases by it, so it has to match the key used when attaching.
    ui_window *key = nullptr;
    void destroy() override
    {
        // The entry has to go before the host does; the next attach would otherwise pick up a
        // deleted frame.
        frames().erase(key);
        delete this;
    }
    void set_title(int active, const char *name) override
    {
        if (window) put_title(context, window, active ? std::string(name) : own_title);
    }
    int get_border(win_ole_rect *out) override
    {
        const int style = active_style(context);
        // Style bit 0x1 grants border space. Without it, or without an active view, the object is
        // told that there is no room.
        if (style < 0 || !(style & 0x1)) return 1;
        return client_rect(frame_window, out);
    }
    int request_border_space(const win_border_widths *) override
    {
        const int style = active_style(context);
        return style >= 0 && (style & 0x1) ? 0 : 1;
    }
    int set_border_space(const win_border_widths *given) override
    {
        kestrum_container *c = nullptr;
        const int style = active_style(context, &c);
        if (style < 0) return 1;
        // An object without the right to space is recorded with zero widths, whatever it asked
        // for.
        widths = (style & 0x1) ? *given : win_border_widths{};
        // The frame's toolkit window, or with documents in one main window that window.
        ui_window *laid_out = window ? window : uiwnzRoot(context);
        keep_border_space(laid_out, widths);
        if (style & 0x3) {
            // The view's origin is measured before and after the layout to learn how far it moved.
            // If a 30-pixel bar at the top pushes it from y 20 to 50, dy is -30 and goes out as
            // the 16-bit value 65506, which the receiver has to read as signed.
            ui_point origin{0, 0}, before{}, after{};
            uivwtd(context, c->view, &origin, &before);
            if (laid_out) uiwnzAdjustApiSize(context, laid_out);
            // All four widths zero means the object gives its space back, and the frame's own menu
            // returns with it.
            show_tools(given->left == 0 && given->top == 0 && given->right == 0 && given->bottom == 0, 0);
            uivwtd(context, c->view, &origin, &after);
            const int dx = before.x - after.x, dy = before.y - after.y;
            if ((dx || dy) && !mdi) kestrum_send(c, 4222, uintptr_t(uint16_t(dx)), uintptr_t(uint16_t(dy)));
        }
        return (style & 0x1) ? 0 : 1;
    }
    // The frame's pull-downs by the OLE menu group of the toolkit menu item each comes from
    // (1 File, 2 Container, 3 Window): the window's own menu, else the application's, whose
    // pull-downs stand in the frame's menu bar in the same order.
    void collect_menu_groups() override
    {
        if (active_style(context) < 0) return;
        // Emptied first, or a second insertion would offer the same pull-downs twice. Without an
        // active view the earlier groups stay.
        for (auto &group : iface.groups) group.clear();
        ui_menu_description menus{};
        if (!window || uiwngm(context, window, &menus) != 0 || menus.nitems == 0) {
            // The first description is freed and reset before the structure is filled again from
            // the application's menu.
            uimnf(context, &menus);
            menus = ui_menu_description{};
            if (uiwsgm(context, &menus) != 0) return;
        }
        win_menu *bar = frame_window ? win_get_menu(frame_window) : nullptr;
        // Bar and description are walked together, and this index is not reset between positions.
        // Take the items File, a hidden Edit, a plain Help and Window, with File, Help and Window
        // in the bar: position 0 pairs with File, position 1 has no pull-down and is skipped, and
        // position 2 passes over Edit and Help and pairs with Window.
        int32_t next = 0;
        for (int position = 0; bar && position < win_menu_count(bar); ++position) {
            win_menu *popup = nullptr;
            if (!win_menu_entry(bar, position, nullptr, nullptr, &popup, nullptr) || !popup) continue;
            while (next < menus.nitems) {
                const ui_menu_item_record *item = menus.items[next++];
                // A field counts only if its mask bit is set. Items that are hidden or lack a
                // submenu have no pull-down in the bar, so they use up no position.
                if (!item || ((item->mask & 0x80) && item->hidden) || !(item->mask & 0x1000) ||
                    item->submenu.nitems == 0)
                    continue;
                const int32_t group = (item->mask & 0x2000) ? item->oleclientgroup : 0;
                if (group >= 1 && group <= 3) iface.groups[group - 1].push_back({popup, position});
                // One item is used per pull-down whether or not it belongs to a group; going on
                // would shift all later pairs.
                break;
            }
        }
        uimnf(context, &menus);
    }
    // Style bit 0x2 would hide the window's scroll bars here, but the toolkit keeps a window's
    // own bars shown whatever it is asked, so only the menu comes back.
    void show_tools(int restore, int) override
    {
        if (active_style(context) < 0) return;
        // With all arguments null this puts back the saved menu, or does nothing if none was
        // saved.
        if (restore) iface.SetMenu(nullptr, nullptr, nullptr);
    }
    void restore_ui() override
    {
        const win_border_widths none{};
        // Giving back zero widths runs the same path as an object doing so: new layout, own menu
        // restored and the move reported to the view.
        set_border_space(&none);
    }
};

// Same rules as the toolkit frame, for the window that holds the view. It has no menu to restore
// and reports no move.
struct toolkit_document final : document_host {
    ut_context *context;
    ui_window *ui_win;
    std::string own_title;
    win_border_widths widths{};
    toolkit_document(ut_context *cx, ui_window *w) : context(cx), ui_win(w), own_title(window_title(cx, w)) {}
    void destroy() override
    {
        documents().erase(ui_win);
        delete this;
    }
    void set_title(int active, const char *name) override
    {
        put_title(context, ui_win, active ? std::string(name) : own_title);
    }
    int get_border(win_ole_rect *out) override
    {
        const int style = active_style(context);
        if (style < 0 || !(style & 0x1)) return 1;
        return client_rect(window, out);
    }
    int request_border_space(const win_border_widths *) override
    {
        const int style = active_style(context);
        return style >= 0 && (style & 0x1) ? 0 : 1;
    }
    int set_border_space(const win_border_widths *given) override
    {
        const int style = active_style(context);
        if (style < 0) return 1;
        widths = (style & 0x1) ? *given : win_border_widths{};
        // Stored before the adjustment below, which lays the window out with these widths.
        keep_border_space(ui_win, widths);
        if (style & 0x3) uiwnzAdjustApiSize(context, ui_win);
        return (style & 0x1) ? 0 : 1;
    }
};

ui_window *toolkit_window_of(kestrum_container *c) { return uivwzWindow(c->view); }

} // namespace

void kestrum_attach_hosts(kestrum_container *c)
{
    // A container already attached keeps its hosts, so calling again takes no second reference.
    if (c->frame) return;
    ui_window *window = toolkit_window_of(c);
    if (!window) return;
    void *handles[3] = {};
    ui0mgns(c->context, handles);
    auto *mdi_client = static_cast<win_window *>(handles[1]);
    // With documents inside one main window the frame is the application's, else each window's.
    ui_window *key = mdi_client ? nullptr : window;
    // A missing entry is created as null by this lookup, which is why a failed allocation has to
    // erase it again. Map references stay valid while other entries come and go.
    toolkit_frame *&frame = frames()[key];
    if (!frame) {
        frame = new (std::nothrow) toolkit_frame(c->context, mdi_client ? nullptr : window);
        if (!frame) {
            frames().erase(key);
            return;
        }
        frame->key = key;
        frame->frame_window = mdi_client ? static_cast<win_window *>(handles[2]) : uiwnzSystemWindow(window);
        frame->mdi = mdi_client ? 1 : 0;
        frame->mdi_client = mdi_client;
    }
    toolkit_document *&document = documents()[window];
    if (!document) {
        document = new (std::nothrow) toolkit_document(c->context, window);
        if (!document) {
            documents().erase(window);
            return;
        }
        document->window = uiwnzSystemWindow(window);
        document->titles = mdi_client ? 1 : 0;
    }
    // References are taken once both hosts exist, so an early return leaves the container without
    // either. Two containers in one window share both hosts; in multiple-document mode containers
    // in different windows share the frame alone.
    frame->iface.AddRef();
    document->iface.AddRef();
    c->frame = frame;
    c->document = document;
    c->mdi = frame->mdi;
}

void kestrum_detach_hosts(kestrum_container *c)
{
    // Either release may destroy its host, unless another container or the object still holds it.
    // The pointers are cleared before the view's record is given up.
    if (c->frame) c->frame->iface.Release();
    if (c->document) c->document->iface.Release();
    c->frame = nullptr;
    c->document = nullptr;
    kestrum_inplace_view(c, 0);
}

IOleInPlaceFrame *kestrum_frame_interface(kestrum_container *c)
{
    if (!c->frame) return nullptr;
    // The reference is the caller's to release; it also keeps the host alive after the container
    // has detached.
    c->frame->iface.AddRef();
    return &c->frame->iface;
}

IOleInPlaceUIWindow *kestrum_document_interface(kestrum_container *c)
{
    if (!c->document) return nullptr;
    c->document->iface.AddRef();
    return &c->document->iface;
}

win_window *kestrum_frame_window(kestrum_container *c) { return c->frame ? c->frame->frame_window : nullptr; }

void kestrum_restore_frame_tools(kestrum_container *c)
{
    if (c->frame) c->frame->restore_ui();
}

// The in-place active view and its UI-active flag are the toolkit application's grab view and
// its flag: with the object's user interface up, the toolkit tells the view of a press
// elsewhere in its window (4201), of a resized window (397) and of the application's
// activation.
void kestrum_inplace_view(kestrum_container *c, int type)
{
    ut_context *context = c->context;
    ui_view *recorded = uiapzGrab(context, nullptr);
    switch (type) {
    // Cleared only if the record is this container's view, since another view may have become
    // active in the meantime.
    case 0: case 10:
        // The container goes, or its tenant is no longer active in place.
        if (recorded && recorded == c->view) uiapzSetGrab(context, nullptr, 0);
        break;
    // A view newly active in place is recorded with the flag down; type 11 raises it once the
    // object's user interface is up.
    case 9: uiapzSetGrab(context, c->view, 0); break;
    // The recorded view stays as it is, whichever it is; only the flag changes, to 1 for type 11
    // and 0 for type 12.
    case 11: case 12: uiapzSetGrab(context, recorded, type == 11); break;
    default: break;
    }
}

ui_view *kestrum_inplace_active_view(ut_context *context, int *ui_active)
{
    return uiapzGrab(context, ui_active);
}

IOleInPlaceActiveObject *kestrum_active_object(kestrum_container *c)
{
    // The frame's object comes first, the document's is the fallback. The pointer is borrowed, so
    // a caller that keeps it has to add a reference.
    if (c->frame && c->frame->active) return c->frame->active;
    return c->document ? c->document->active : nullptr;
}

void kestrum_resize_border(kestrum_container *c, ui_window *window)
{
    IOleInPlaceActiveObject *active = kestrum_active_object(c);
    if (!active || !window) return;
    win_ole_rect border{};
    client_rect(uiwnzSystemWindow(window), &border);
    // With a window per document every resize concerns the frame. In multiple-document mode only
    // the main window does; a resized document window goes through the document interface, with a
    // frame flag of 0.
    const bool frame = !c->mdi || window == uiwnzRoot(c->context);
    IOleInPlaceUIWindow *through =
        frame ? static_cast<IOleInPlaceUIWindow *>(kestrum_frame_interface(c)) : kestrum_document_interface(c);
    if (!through) return;
    active->ResizeBorder(&border, through, frame ? 1 : 0);
    // Gives back the reference taken for the duration of the call.
    through->Release();
}
