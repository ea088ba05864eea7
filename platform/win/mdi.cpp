// The multiple-document client window: activation among its documents, stepping through
// them and arranging them (win_mdi.h).
#include "win_mdi.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "win_menu.h"

namespace {

// Handles the messages of windows of class "mdiclient", whose direct children are the documents.
// client_proc takes a message, changes the active document or the layout through activate, step
// and arrange, and rebuilds the numbered list in the window menu where the message may have
// changed what it shows. Two properties on the client carry the state from one message to the
// next: the active document and a heap-allocated window_list. Both can hold pointers to windows
// that have since gone, so they are checked against the living children before a document is sent
// anything.
constexpr char kActive[] = "mdi.active";
constexpr char kList[] = "mdi.list";

// The client's own window list: the menu it keeps its list in, the id of its first entry, and
// the documents in the order they were first seen.
struct window_list {
    // Borrowed: the client adds and deletes entries in it, but does not destroy the menu when it
    // goes.
    win_menu *menu = nullptr;
    uint32_t first_id = 0;
    // Whatever stands at this position or later counts as part of the list, its separator
    // included, and is deleted at the next rebuild.
    int own_entries = 0;   // the menu's entries before the list
    // May name destroyed windows between two rebuilds. Order of first sight keeps a document's
    // number steady while activation reshuffles the stacking order.
    std::vector<win_window *> documents;
};

// Null until the first WIN_MDISETWINDOWMENU, and again after WIN_DESTROY.
window_list *list_of(win_window *client)
{
    return static_cast<window_list *>(win_get_prop(client, kList));
}

win_window *active_of(win_window *client)
{
    // The property can outlive its window or keep naming one that has moved to another parent.
    // Such a pointer reads as no active document.
    auto *active = static_cast<win_window *>(win_get_prop(client, kActive));
    return active && win_is_window(active) && win_parent(active) == client ? active : nullptr;
}

// The shown documents, bottom of the stacking order first.
std::vector<win_window *> shown_documents(win_window *client)
{
    std::vector<win_window *> documents;
    for (win_window *child = win_first_child(client); child; child = win_next_sibling(child))
        if (win_is_shown(child))
            documents.push_back(child);
    return documents;
}

// Writes the shown documents into the client's window menu after the menu's own entries: a
// separator when it has any, then "&1 title" and on, the active one checked.
void rebuild_window_list(win_window *client)
{
    window_list *list = list_of(client);
    if (!list || !list->menu)
        return;
    // Deleting from the end leaves the positions of the menu's own entries untouched.
    while (win_menu_count(list->menu) > list->own_entries)
        win_menu_delete(list->menu, win_menu_count(list->menu) - 1);
    std::vector<win_window *> kept;
    for (win_window *document : list->documents)
        if (win_is_window(document) && win_parent(document) == client)
            kept.push_back(document);
    // New children join at the end, hidden ones too: they keep a place in the order but take a
    // number only while shown.
    for (win_window *child = win_first_child(client); child; child = win_next_sibling(child))
        if (std::find(kept.begin(), kept.end(), child) == kept.end())
            kept.push_back(child);
    list->documents = kept;
    win_window *active = static_cast<win_window *>(win_get_prop(client, kActive));
    int n = 0;
    for (win_window *document : kept) {
        // At most nine entries are written, so the ids used run from first_id to first_id + 8 and
        // the mnemonic is a single digit.
        if (!win_is_shown(document) || n == 9)
            continue;
        if (n == 0 && list->own_entries > 0)
            win_menu_insert(list->menu, -1, WIN_MF_SEPARATOR, 0, nullptr, nullptr);
        std::string text = "&" + std::to_string(n + 1) + " " + win_get_text(document);
        win_menu_insert(list->menu, -1, document == active ? WIN_MF_CHECKED : 0, list->first_id + uint32_t(n),
                        nullptr, text.c_str());
        ++n;
    }
}

// Makes the document active and tells both sides: the old one is sent its deactivation first, then
// the new one its activation. A null document leaves the client with no active one.
void activate(win_window *client, win_window *document)
{
    win_window *old = active_of(client);
    // Raising comes before the early return, so activating the document that is already active
    // still brings it to the top.
    if (document)
        win_set_z_order(document, 0);
    if (old == document && (!document || win_is_shown(document)))
        return;
    // Stored before the messages go out, so a handler that asks for the active document already
    // gets the new one.
    win_set_prop(client, kActive, document);
    if (old && old != document) {
        win_send(old, WIN_NCACTIVATE, 0, 0);
        win_send(old, WIN_MDIACTIVATE, uintptr_t(old), intptr_t(document));
    }
    // A document brought up over another is painted whole: what the other covered shows.
    if (document && old && old != document)
        win_invalidate_rect(document, 0, 0, 32767, 32767, WIN_INVALIDATE_ERASE | WIN_INVALIDATE_CHILDREN);
    if (document) {
        win_send(document, WIN_NCACTIVATE, 1, 0);
        win_send(document, WIN_MDIACTIVATE, uintptr_t(old), intptr_t(document));
    }
}

// Works on the stacking order, bottom first. With A, B, C and C active, the plain step picks B,
// sends C to the bottom and raises B, giving C, A, B. With to_bottom_one it picks A and raises it,
// giving B, C, A. Fewer than two shown documents, or a starting one that is not shown, leave
// things as they are.
void step(win_window *client, win_window *from, bool to_bottom_one)
{
    std::vector<win_window *> documents = shown_documents(client);
    if (!from)
        from = active_of(client);
    auto at = std::find(documents.begin(), documents.end(), from);
    if (documents.size() < 2 || at == documents.end())
        return;
    win_window *next = nullptr;
    if (to_bottom_one) {
        next = documents.front();
    } else {
        next = at == documents.begin() ? documents.back() : *(at - 1);
        win_set_z_order(from, 1);
    }
    activate(client, next);
}

void arrange(win_window *client, uint32_t message, uintptr_t how)
{
    std::vector<win_window *> documents = shown_documents(client);
    int n = int(documents.size());
    if (n == 0)
        return;
    // A document left where it was and only resized keeps none of its parts' pixels once they
    // are laid out again for the new size: each is painted again whole, with all it holds.
    struct repaint_all {
        const std::vector<win_window *> &documents;
        // Runs on leaving arrange by either path, after the moves. The window check covers a
        // document destroyed while they were being handled.
        ~repaint_all()
        {
            for (win_window *document : documents)
                if (win_is_window(document))
                    win_invalidate_rect(document, 0, 0, 32767, 32767, WIN_INVALIDATE_ERASE | WIN_INVALIDATE_CHILDREN);
        }
    } at_end{documents};
    int x, y, width, height;
    win_get_rect(client, &x, &y, &width, &height);
    if (message == WIN_MDICASCADE) {
        int step = WIN_MDI_CASCADE_STEP;
        // Each document gives up one step for every other one, so the last still ends at the
        // client's edge, but never shrinks below half: four documents in a width of 800 get 800 -
        // 3 * step, or 400 if that is larger.
        int w = std::max(width - step * (n - 1), width / 2);
        int h = std::max(height - step * (n - 1), height / 2);
        for (int k = 0; k < n; ++k)
            win_move(documents[size_t(k)], k * step, k * step, w, h);
        return;
    }
    // Tiles in stacking order from the top.
    std::reverse(documents.begin(), documents.end());
    bool rows = how & WIN_MDITILE_HORIZONTAL;
    int total = rows ? height : width;
    int strip = total / n;
    for (int k = 0; k < n; ++k) {
        // The last strip takes the remainder of the division: 403 over four documents gives 100,
        // 100, 100 and 103.
        int size = k == n - 1 ? total - strip * (n - 1) : strip;
        if (rows)
            win_move(documents[size_t(k)], 0, k * strip, width, size);
        else
            win_move(documents[size_t(k)], k * strip, 0, size, height);
    }
}

intptr_t client_proc(win_window *client, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    auto *document = reinterpret_cast<win_window *>(wparam);
    switch (message) {
    case WIN_MDIACTIVATE:
        if (!document || (win_is_window(document) && win_parent(document) == client))
            activate(client, document);
        rebuild_window_list(client);
        return 0;
    case WIN_MDIGETACTIVE:
        return intptr_t(active_of(client));
    case WIN_MDINEXT:
        step(client, document, lparam != 0);
        rebuild_window_list(client);
        return 0;
    case WIN_MDIDESTROY:
        if (!win_is_window(document) || win_parent(document) != client)
            return 0;
        // Activation moves on while the document still exists, so it can be told it is no longer
        // active. If step found no other to go to, the property is cleared by hand.
        if (active_of(client) == document) {
            step(client, document, false);
            if (active_of(client) == document)
                win_set_prop(client, kActive, nullptr);
        }
        win_destroy(document);
        rebuild_window_list(client);
        return 0;
    case WIN_MDISETWINDOWMENU: {
        window_list *list = list_of(client);
        // The old list leaves its menu before the new one is counted. Otherwise, setting the same
        // menu again would count the list's entries as the menu's own.
        if (list && list->menu)
            while (win_menu_count(list->menu) > list->own_entries)
                win_menu_delete(list->menu, win_menu_count(list->menu) - 1);
        if (!list) {
            list = new window_list;
            win_set_prop(client, kList, list);
        }
        list->menu = reinterpret_cast<win_menu *>(wparam);
        list->first_id = uint32_t(lparam);
        list->own_entries = list->menu ? win_menu_count(list->menu) : 0;
        rebuild_window_list(client);
        return 0;
    }
    case WIN_MDICHILDCHANGED:
        rebuild_window_list(client);
        return 0;
    case WIN_DESTROY:
        delete list_of(client);
        // Cleared right after the delete, so messages that arrive during the rest of the
        // destruction find no list.
        win_set_prop(client, kList, nullptr);
        return win_default_proc(client, message, wparam, lparam);
    case WIN_MDICASCADE: case WIN_MDITILE:
        arrange(client, message, wparam);
        return 1;
    case WIN_MDIICONARRANGE:
        return 0;
    default:
        return win_default_proc(client, message, wparam, lparam);
    }
}

}  // namespace

extern "C" int win_register_mdi_client(void)
{
    static std::once_flag once;
    // The class is registered once however often and from however many threads this is called.
    std::call_once(once, [] { win_register_class("mdiclient", client_proc); });
    return 0;
}
