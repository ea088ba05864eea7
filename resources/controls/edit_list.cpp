// The edit list ("elist"): one toolkit text list inside a view of its own, whose items are cut,
// copied, pasted and cleared through the clipboard, as plain text joined by ", " and in the
// private "Editable List" format that keeps each item's text and character set. The edit
// menu items follow its state; the list's selection events reach the owner as the edit list's.
//
// Entry points: ucelsu, ucelvc, ucelc, ucels, ucelg, ucelf, ucelu, ucelin, uceldl, ucelse,
// ucelds, ucelda, ucelgi, ucelgc, ucelno, and the resource entries ucelrsv, ucelrsa, ucelrlv,
// ucelrla, ucelrfr, ucelreg.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "edit_list_block.h"
#include "quorvel_controls.h"
#include "rem_ui_internal.h"
#include "resource_text.h"

namespace {

// Attribute bits that go to the outer view. The overlap with kInner is 0x1F000, so a bit such as
// 0x1000 (enabled) is applied to both views. The callback (0x1), parent (0x2) and position (0x4)
// belong to the outer view alone, because the list has its own callback and sits at 0,0.
constexpr uint32_t kOuter = 0x901F007;
constexpr uint32_t kInner = 0x26FFFFF8;
// The bits get_entry answers from the outer view. The overlap bits of kOuter are missing here on
// purpose of a single source: when read back, they come from the list.
constexpr uint32_t kOuterGet = 0x1 | 0x2 | 0x4 | 0x8000000 | 0x1000000;
// Format names are compared with their character set: the toolkit keeps them in 31.
const ui_string kFormat{const_cast<char *>("Editable List"), 13, 31};

// The instance record of one edit list. It is allocated in create_entry, hangs on the outer view
// as its instance, is also the user data of the inner list's callback, and is freed when the outer
// view receives UIEV_DESTROY.
struct elist {
    ui_view *view = nullptr;
    // Null until create_entry has made the list, and null again once the list reports its own
    // destruction. set_entry and the destroy case test it for that reason.
    ui_view *list = nullptr;
    // Gates paste in edit_command and the menu item 0x8005.
    int32_t canadd = 1;
    // Gates every removal in edit_command, including the replacement of selected items by a paste.
    // With 0 a cut still copies but leaves the items in place.
    int32_t candelete = 1;
    // A copy of the view's enabled attribute, kept so that refresh_menu can grey the menu items
    // without asking the view.
    int32_t enabled = 1;
};

// Yields the record only for a view whose class is the edit list class, so the public calls can
// answer 1 for null or for a view of another class instead of casting a foreign instance.
elist *elist_of(ut_context *ctx, ui_view *view)
{
    if (!view || uivwgc(ctx, view) != ucelvc(ctx))
        return nullptr;
    return static_cast<elist *>(uivrgi(view));
}

// Copies the selected indices into a vector so that the toolkit's array can be released with uitlf
// at once. A failed read gives an empty vector, which the callers treat like no selection.
std::vector<int32_t> selection(ut_context *ctx, elist *e)
{
    ui_tlist_attrs t{};
    t.mask = 0x4;
    std::vector<int32_t> out;
    if (uitlg(ctx, e->list, &t) == 0) {
        out.assign(t.selections, t.selections + t.selectioncnt);
        uitlf(ctx, &t);
    }
    return out;
}

void set_item(ut_context *ctx, ui_window *window, uint16_t id, bool enabled)
{
    ui_menu_item_record item{};
    item.mask = 0x100;
    item.enabled = enabled ? 1 : 0;
    uiwnsi(ctx, window, id, &item);
}

// The menu items belong to the window and are shared by its controls, so they are touched only
// while this list holds the focus. Otherwise an unfocused edit list would overwrite the state set
// for another control.
void refresh_menu(ut_context *ctx, elist *e)
{
    ui_window *window = uivwgw(ctx, e->view);
    if (!window || uifso(ctx, window) != e->list)
        return;
    const bool selected = !selection(ctx, e).empty();
    // 0x8004 needs only a selection, 0x8003 and 0x8006 also need candelete, and 0x8005 needs no
    // selection but canadd and a non-zero answer from uitxcla. A disabled edit list turns all four
    // off.
    set_item(ctx, window, 0x8004, e->enabled && selected);
    set_item(ctx, window, 0x8003, e->enabled && selected && e->candelete);
    set_item(ctx, window, 0x8006, e->enabled && selected && e->candelete);
    set_item(ctx, window, 0x8005, e->enabled && e->canadd && uitxcla(ctx));
}

// The texts of the selected items in selection order.
std::vector<ucel_block_item> selected_items(ut_context *ctx, elist *e, const std::vector<int32_t> &chosen)
{
    std::vector<ucel_block_item> items;
    for (int32_t index : chosen) {
        ui_string s{};
        // An item that can't be read is left out, so the result may be shorter than the list of
        // chosen indices.
        if (uitlgi(ctx, e->list, index, &s) != 0)
            continue;
        // The bytes are copied into a std::string before the toolkit's string is released on the
        // next line. A null text becomes an empty item.
        items.push_back({std::string(s.text ? s.text : "", size_t(s.text ? s.length : 0)), s.charset});
        uizutStringFreeClient(ctx, &s);
    }
    return items;
}

// The items "a" and "b" give "a, b", 4 bytes: the separator stands between items and not after the
// last. No items give an empty string.
std::string joined(const std::vector<ucel_block_item> &items)
{
    std::string plain;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i)
            plain += ", ";
        plain += items[i].text;
    }
    return plain;
}

// Expects the clipboard to be open already; edit_command opens and closes it. The plain text goes
// first, then the private block, so that readers of either form find one.
int32_t copy_to_clipboard(ut_context *ctx, const std::vector<ucel_block_item> &items)
{
    if (int32_t status = uiclcr(ctx))
        return status;
    const std::string plain = joined(items);
    // Plain text carries a single character set, so the first item's stands for the whole text.
    // Items with differing sets keep their own only in the block.
    if (int32_t status = uitxclw(ctx, plain.c_str(), items.empty() ? 0 : items[0].charset, int32_t(plain.size())))
        return status;
    // The plain length takes part in the block's declared size. For "a" and "b" that is 4 + 5 * 2
    // + 2 = 16 bytes, while the encoded items fill 2 + 2 * (4 + 2) = 14, so the last two bytes are
    // zeros.
    const std::vector<uint8_t> block = ucelzEncodeBlock(items, plain.size());
    // The size announced here has to equal the number of bytes written next, so both are taken
    // from the same finished block.
    if (int32_t status = uiclwb(ctx, &kFormat, int32_t(block.size())))
        return status;
    if (int32_t status = uiclwo(ctx, block.data(), int32_t(block.size())))
        return status;
    return uiclwe(ctx);
}

// Advances the position only when the insertion succeeded. Starting at 3, two items land at 3 and
// 4, which keeps pasted items in their clipboard order.
int32_t insert(ut_context *ctx, elist *e, int32_t *at, const std::string &text, int32_t charset)
{
    ui_string s{const_cast<char *>(text.c_str()), int32_t(text.size()), charset};
    if (int32_t status = uitlin(ctx, e->list, *at, &s))
        return status;
    ++*at;
    return 0;
}

// Prefers the private block and falls back to plain text only when uiclrb can't start reading that
// format. The clipboard must be open. A failure part way through leaves the items already inserted
// in the list.
int32_t paste(ut_context *ctx, elist *e, int32_t at)
{
    int32_t size = 0;
    if (uiclrb(ctx, &kFormat, &size) == 0) {
        std::vector<uint8_t> block(size_t(size > 0 ? size : 0));
        int32_t read = 0;
        int32_t status = uiclrf(ctx, block.data(), size, &read);
        // The read is ended before its status is looked at, so a failed read is closed as well.
        uiclre(ctx);
        if (status)
            return status;
        // The decoder is bounded by the bytes actually read rather than by the announced size.
        for (const ucel_block_item &item : ucelzDecodeBlock(block.data(), size_t(read)))
            if (int32_t r = insert(ctx, e, &at, item.text, item.charset))
                return r;
        return 0;
    }
    int32_t length = 0;
    if (int32_t status = uitxcls(ctx, &length))
        return status;
    // Plain text becomes one item whole: "a, b" isn't split at its commas. The buffer has one byte
    // more than the reported length, and is cut back to the count that uitxclr reports.
    std::string text(size_t(length) + 1, '\0');
    int32_t charset = 0, got = 0;
    if (int32_t status = uitxclr(ctx, text.data(), &charset, length + 1, &got))
        return status;
    text.resize(size_t(got));
    return insert(ctx, e, &at, text, charset);
}

// Cut and copy put the selection on the clipboard; cut, clear and paste take the selected
// items out (when the list allows it), and paste puts the clipboard's items in their place.
int32_t edit_command(ut_context *ctx, elist *e, uint32_t code)
{
    // Taken once, before anything changes, because the deletions below alter the list's own
    // selection.
    const std::vector<int32_t> chosen = selection(ctx, e);
    bool opened = false;
    int32_t status = 0;
    // With nothing selected, cut and copy leave the clipboard untouched, so its former content
    // isn't replaced by an empty one.
    if ((code == UIEV_EDIT_CUT || code == UIEV_EDIT_COPY) && !chosen.empty()) {
        status = uiclop(ctx, nullptr);
        opened = status == 0;
        if (status == 0)
            status = copy_to_clipboard(ctx, selected_items(ctx, e, chosen));
    }
    // For a cut this runs only after the copy succeeded; if the clipboard refused the items, they
    // stay in the list.
    if (status == 0 && code != UIEV_EDIT_COPY) {
        int32_t at = 0;
        // Runs from the last chosen entry to the first, so that with ascending indices a deletion
        // doesn't shift those still to come. For {1, 3} it deletes 3, then 1, and leaves at as 1,
        // where a paste then inserts. With candelete off the loop still finds that position, and
        // with no selection the paste goes to 0.
        for (auto it = chosen.rbegin(); it != chosen.rend() && status == 0; ++it) {
            at = *it;
            if (e->candelete)
                status = uitldl(ctx, e->list, at, 1);
        }
        if (status == 0 && code == UIEV_EDIT_PASTE && e->canadd) {
            if (!opened) {
                status = uiclop(ctx, nullptr);
                opened = status == 0;
            }
            if (status == 0)
                status = paste(ctx, e, at);
        }
    }
    // The one place that closes the clipboard, reached after success and after a failed copy or
    // paste alike. A clipboard that couldn't be opened isn't closed.
    if (opened)
        uiclcl(ctx);
    return status;
}

// Receives the inner list's events and passes them to the owner in the edit list's name. The user
// pointer is the record, which is why the outer view's destroy case removes this callback before
// freeing it.
int list_callback(ut_context *ctx, ui_event *event, void *user)
{
    auto *e = static_cast<elist *>(user);
    const uint32_t code = uint32_t(event->word[0]);
    // The inner list going first: the record keeps no pointer to it.
    if (code == UIEV_DESTROY) {
        e->list = nullptr;
        return 0;
    }
    if (code == UIEV_TLIST_SELECTION) {
        refresh_menu(ctx, e);
        // Ties the outer view, not the list, to the window's selection state: it is handed to
        // uiseta while something is selected and to uiserl when the selection becomes empty.
        if (selection(ctx, e).empty())
            uiserl(ctx, e->view);
        else
            uiseta(ctx, e->view);
    }
    ui_view_attrs mode{};
    mode.mask = UIVA_MODE;
    uivwg(ctx, e->list, &mode);
    // While the list's mode is 0, the owner hears only of selection and activation; the other
    // events end here.
    if (mode.mode == 0 && code != UIEV_TLIST_SELECTION && code != UIEV_TLIST_ACTIVATED)
        return 0;
    // Replaces the sender, so that the owner sees the view it created and not the list inside it.
    event->word[1] = reinterpret_cast<uintptr_t>(e->view);
    if (code == UIEV_TLIST_SELECTION || code == UIEV_TLIST_ACTIVATED)
        return uivrce(ctx, e->view, event);
    return uivrcep(ctx, e->view, event, 1);
}

// Builds the control from the outside in: record, outer view, list, then the outer view is fitted
// round the list. The list comes after the view because the view is its parent.
ui_view *create_entry(ut_context *ctx, ui_view_class *view_class, ui_view *parent, void *view_attrs, void *data,
                      int)
{
    const auto *given = static_cast<const ui_view_attrs *>(view_attrs);
    const auto *attrs = static_cast<const ucel_attrs *>(data);
    void *memory = uiapcal(ctx, sizeof(elist));
    if (!memory)
        return nullptr;
    // The constructor sets the three flags to 1, so an attribute the caller leaves out of the mask
    // means allowed or enabled.
    auto *e = new (memory) elist;
    if (attrs && (attrs->mask & 0x02)) e->canadd = attrs->canadd;
    if (attrs && (attrs->mask & 0x04)) e->candelete = attrs->candelete;
    if (given && (given->mask & 0x1000)) e->enabled = given->enabled;
    ui_view_attrs outer{};
    if (given)
        uivwzCopyAttrSet(ctx, &outer, given);
    // Border and creation word are forced into the mask with the value 0, so the caller's values
    // for them don't take effect on the outer view.
    outer.mask = (outer.mask & kOuter) | UIVA_BORDERED | UIVA_CREATION_WORD;
    outer.bordered = 0;
    outer.creation_word = 0;
    e->view = uivrc(ctx, view_class, e, parent, &outer);
    // Without a view no destroy event will free the record, so it is freed by hand. After this
    // point the view owns it, and the failure paths below only destroy the view.
    if (!e->view) {
        e->~elist();
        uiapcfr(ctx, e);
        return nullptr;
    }
    ui_view_attrs inner{};
    if (given)
        uivwzCopyAttrSet(ctx, &inner, given);
    // The caller's position has placed the outer view already; the list is pinned to that view's
    // origin. Applying the position twice would shift the list inside its frame.
    inner.mask = (inner.mask & kInner) | UIVA_CALLBACK | UIVA_POSITION;
    inner.mask2 = 0;
    inner.callback = list_callback;
    inner.user_data = e;
    inner.x = inner.y = 0;
    ui_tlist_attrs none{};
    // The list creation gets an empty attribute record when the caller supplies no list
    // attributes.
    e->list = uitlc(ctx, e->view, &inner, attrs && (attrs->mask & 0x01) && attrs->tlist ? attrs->tlist : &none);
    ui_view_attrs size{};
    size.mask = UIVA_SIZE;
    // The size is read back from the finished list, since the caller may have given none.
    if (!e->list || uivwg(ctx, e->list, &size) != 0) {
        uivwd(ctx, e->view);
        return nullptr;
    }
    uivwmp(ctx, e->list);
    ui_view_attrs fit{};
    fit.mask = UIVA_INNER_SIZE;
    // The outer view's inner size is the list's full size, so that the list's own border fits
    // inside too.
    fit.inner_width = uint16_t(size.width);
    fit.inner_height = uint16_t(size.height);
    if (uivrs(ctx, e->view, &fit) != 0) {
        uivwd(ctx, e->view);
        return nullptr;
    }
    return e->view;
}

// Splits one set between the two views. The list goes first, and if it refuses, the call returns
// before the remembered enabled flag or the outer view has changed.
int set_entry(ut_context *ctx, ui_view *view, void *instance, void *view_attrs)
{
    auto *e = static_cast<elist *>(instance);
    const auto *attrs = static_cast<const ui_view_attrs *>(view_attrs);
    // the creation sets the outer view's own attributes before the list exists
    if (!e || !e->list)
        return uivrs(ctx, view, attrs);
    ui_view_attrs inner{};
    uivwzCopyAttrSet(ctx, &inner, attrs);
    inner.mask &= kInner;
    inner.mask2 = 0;
    if (inner.mask)
        if (int status = uivws(ctx, e->list, &inner))
            return status;
    ui_view_attrs size{};
    size.mask = UIVA_SIZE;
    // Bits 0x8 and 0x10 are in kInner but not in kOuter: the list takes them, and its resulting
    // size is read and given to the outer view, so the two keep matching.
    const bool sized = attrs->mask & (0x8 | 0x10);
    if (sized)
        uivwg(ctx, e->list, &size);
    if (attrs->mask & 0x1000)
        e->enabled = attrs->enabled;
    ui_view_attrs outer{};
    uivwzCopyAttrSet(ctx, &outer, attrs);
    outer.mask &= kOuter;
    if (sized) {
        outer.mask |= UIVA_INNER_SIZE;
        outer.inner_width = uint16_t(size.width);
        outer.inner_height = uint16_t(size.height);
    }
    return uivrs(ctx, view, &outer);
}

// Answers one request from two views by narrowing the caller's mask for the list, reading the
// outer view's share into a record of its own, and merging that field by field. The separate
// record keeps the second read from disturbing what the list filled in.
int get_entry(ut_context *ctx, ui_view *view, void *instance, void *view_attrs)
{
    auto *e = static_cast<elist *>(instance);
    auto *attrs = static_cast<ui_view_attrs *>(view_attrs);
    if (!e)
        return uivrg(ctx, view, attrs);
    const uint32_t asked = attrs->mask;
    attrs->mask = asked & ~kOuterGet;
    int status = attrs->mask ? uivwg(ctx, e->list, attrs) : 0;
    ui_view_attrs own{};
    own.mask = asked & kOuterGet;
    if (status == 0 && own.mask)
        status = uivrg(ctx, view, &own);
    // The caller gets back the mask it passed in, as the narrowed one was only for the inner read.
    attrs->mask = asked;
    if (asked & 0x1) {
        attrs->callback = own.callback;
        attrs->user_data = own.user_data;
    }
    if (asked & 0x2) attrs->parent = own.parent;
    if (asked & 0x4) {
        attrs->x = own.x;
        attrs->y = own.y;
    }
    if (asked & 0x8000000) attrs->flag_b = own.flag_b;
    if (asked & 0x1000000) attrs->role = own.role;
    return status;
}

// Handles events addressed to the outer view. Edit commands act on the list, focus changes update
// the menu, and what the owner should know is passed on with uivrce.
int event_entry(ut_context *ctx, ui_view *view, void *instance, ui_event *event)
{
    auto *e = static_cast<elist *>(instance);
    const uint32_t code = uint32_t(event->word[0]);
    if (!e)
        return 0;
    switch (code) {
    case UIEV_CREATED:
        return uivrce(ctx, view, event);
    case UIEV_FOCUS_PATH_OUT:
        // Undoes the uitgta made when the focus came in, so that the window stops directing its
        // paste to this view after the focus has left.
        if (ui_window *window = uivwgw(ctx, view))
            uitgre(ctx, window);
        return uivrce(ctx, view, event);
    case UIEV_VIEW_ACTIVATED:
    case UIEV_FOCUS_PATH_IN:
        // the edit list takes the window's Paste while its list holds the focus
        if (ui_window *window = uivwgw(ctx, view); window && uifso(ctx, window) == e->list)
            uitgta(ctx, view);
        refresh_menu(ctx, e);
        return 0;
    case UIEV_FOCUS_IN: case UIEV_FOCUS_OUT: case UIEV_KEY:
    case UIEV_BUTTON_DOWN: case UIEV_BUTTON_UP: case UIEV_MOTION:
        return uivrcep(ctx, view, event, 0);
    case UIEV_EDIT_CUT: case UIEV_EDIT_COPY: case UIEV_EDIT_PASTE: case UIEV_EDIT_CLEAR: {
        const int32_t status = edit_command(ctx, e, code);
        refresh_menu(ctx, e);
        return status;
    }
    case UIEV_SIZE_QUERY: {
        auto *query = reinterpret_cast<ui_size_request *>(event->word[2]);
        if (query) {
            // The copy carries the list as its addressee while the original event keeps the outer
            // view. Both share the request that word[2] points to, so the list's answers appear in
            // query.
            ui_event asked = *event;
            asked.word[1] = reinterpret_cast<uintptr_t>(e->list);
            uiedvw(ctx, e->list, &asked);
            ui_view_attrs size{};
            size.mask = UIVA_INNER_SIZE | UIVA_SIZE;
            uivwg(ctx, e->list, &size);
            // The list answers without its border, so the border is added to both widths and both
            // heights. A list 104 wide with an inner width of 100 adds 4 to answers 0 and 2.
            const int16_t bw = int16_t(size.width - size.inner_width), bh = int16_t(size.height - size.inner_height);
            query->answer[0] = int16_t(query->answer[0] + bw);
            query->answer[2] = int16_t(query->answer[2] + bw);
            query->answer[1] = int16_t(query->answer[1] + bh);
            query->answer[3] = int16_t(query->answer[3] + bh);
        }
        return uivrce(ctx, view, event);
    }
    case UIEV_DESTROY: {
        // the owner hears nothing of it; the list goes with the view, after the record
        ui_view_attrs none{};
        // The callback field stays null, which detaches list_callback. Without this, the list's
        // later destruction would call it with the record freed just below.
        none.mask = UIVA_CALLBACK;
        if (e->list)
            uivws(ctx, e->list, &none);
        e->~elist();
        uiapcfr(ctx, e);
        return 0;
    }
    default:
        // Codes with bit 0x8000 set reach the owner; others not handled above are dropped.
        return (code & 0x8000) ? uivrce(ctx, view, event) : 0;
    }
}

}  // namespace

extern "C" {

// Finds the class by name or registers it on first use, so callers needn't run ucelsu first. The
// clipboard format is registered only along with a newly made class.
ui_view_class *ucelvc(ut_context *ctx)
{
    ui_string name{const_cast<char *>("elist"), -1, 0};
    if (ui_view_class *known = uivcfd(ctx, &name))
        return known;
    ui_class_attrs attrs{};
    attrs.mask = 0x1DD;
    attrs.name = name;
    attrs.create = create_entry;
    attrs.set = set_entry;
    attrs.get = get_entry;
    attrs.event = event_entry;
    attrs.accepts_nonzero = attrs.accepts_zero = 0;
    attrs.child_capacity = 1;
    ui_view_class *made = uivcc(ctx, &attrs);
    if (made) {
        ui_string code{const_cast<char *>("UCEL"), 4, 31};
        uiclrg(ctx, &kFormat, &code, 16);
    }
    return made;
}

int32_t ucelsu(ut_context *ctx)
{
    return ucelvc(ctx) ? 0 : 1;
}

ui_view *ucelc(ut_context *ctx, ui_view *parent, const ui_view_attrs *view_attrs, const ucel_attrs *attrs)
{
    ui_view_class *view_class = ucelvc(ctx);
    return view_class ? uivwc(ctx, view_class, parent, view_attrs, const_cast<ucel_attrs *>(attrs)) : nullptr;
}

int32_t ucels(ut_context *ctx, ui_view *view, const ucel_attrs *attrs)
{
    elist *e = elist_of(ctx, view);
    if (!e)
        return 1;
    if (attrs->mask & 0x02) e->canadd = attrs->canadd;
    if (attrs->mask & 0x04) e->candelete = attrs->candelete;
    if ((attrs->mask & 0x01) && attrs->tlist)
        return uitls(ctx, e->list, attrs->tlist);
    refresh_menu(ctx, e);
    return 0;
}

// Flags are copied out, while the list's part is filled into the caller's own tlist record
// according to that record's mask. What uitlg puts there is released with ucelf.
int32_t ucelg(ut_context *ctx, ui_view *view, ucel_attrs *attrs)
{
    elist *e = elist_of(ctx, view);
    if (!e)
        return 1;
    if (attrs->mask & 0x02) attrs->canadd = e->canadd;
    if (attrs->mask & 0x04) attrs->candelete = e->candelete;
    if ((attrs->mask & 0x01) && attrs->tlist)
        return uitlg(ctx, e->list, attrs->tlist);
    return 0;
}

void ucelf(ut_context *ctx, ucel_attrs *attrs)
{
    if ((attrs->mask & 0x01) && attrs->tlist)
        uitlf(ctx, attrs->tlist);
}

uint32_t ucelu(ut_context *, void *)
{
    return 0;
}

// Expands to a lookup and a return, so it needs parameters named ctx and view. A view that isn't
// an edit list gives 1; otherwise the list's own result is returned unchanged.
#define UCEL_FORWARD(call)            \
    elist *e = elist_of(ctx, view);   \
    return e ? (call) : 1

int32_t ucelin(ut_context *ctx, ui_view *view, int32_t index, const ui_string *text) { UCEL_FORWARD(uitlin(ctx, e->list, index, text)); }
int32_t uceldl(ut_context *ctx, ui_view *view, int32_t index, int32_t count) { UCEL_FORWARD(uitldl(ctx, e->list, index, count)); }
int32_t ucelse(ut_context *ctx, ui_view *view, int32_t index) { UCEL_FORWARD(uitlse(ctx, e->list, index)); }
int32_t ucelds(ut_context *ctx, ui_view *view, int32_t index) { UCEL_FORWARD(uitlds(ctx, e->list, index)); }
int32_t ucelda(ut_context *ctx, ui_view *view) { UCEL_FORWARD(uitlda(ctx, e->list)); }
int32_t ucelgi(ut_context *ctx, ui_view *view, int32_t index, ui_string *text) { UCEL_FORWARD(uitlgi(ctx, e->list, index, text)); }
int32_t ucelgc(ut_context *ctx, ui_view *view) { UCEL_FORWARD(uitlgc(ctx, e->list)); }
int32_t ucelno(ut_context *ctx, ui_view *view) { UCEL_FORWARD(uitlno(ctx, e->list)); }

#undef UCEL_FORWARD

// Writes only the parts whose mask bit is set and stops with 1 at the first that fails. A masked
// but null tlist is skipped, not treated as an error.
int32_t ucelrsa(ut_context *ctx, ui_palette *palette, void *record, rem_node *start, const char *path)
{
    const auto *a = static_cast<const ucel_attrs *>(record);
    rem_node *attrs = rem_attrs_node(ctx, start, path);
    if (!attrs)
        return 1;
    if ((a->mask & 0x01) && a->tlist && remutsa(ctx, palette, a->tlist, attrs, "tlist") != 0) return 1;
    if ((a->mask & 0x02) && !remnsbo(ctx, attrs, "canadd", a->canadd)) return 1;
    if ((a->mask & 0x04) && !remnsbo(ctx, attrs, "candelete", a->candelete)) return 1;
    return 0;
}

int32_t ucelrsv(ut_context *ctx, ui_view *view, rem_node *start, const char *path)
{
    if (int32_t r = remugsv(ctx, view, start, path))
        return r;
    ui_tlist_attrs list{};
    // Starts with all bits and lets uitlu adjust the mask before the list is read.
    list.mask = 0xFFFFFFFFu;
    uitlu(ctx, &list.mask);
    ucel_attrs a{};
    a.mask = 0x07;
    a.tlist = &list;
    if (ucelg(ctx, view, &a) != 0)
        return 1;
    ucelrsa(ctx, nullptr, &a, start, path);
    // Releases what ucelg had the toolkit fill into the local list record.
    ucelf(ctx, &a);
    return 0;
}

// Rebuilds the mask from what the resource holds, so a missing entry leaves its bit clear and the
// creation default applies. Only a missing object or "attrs" node makes the load fail.
int32_t ucelrla(ut_context *ctx, ui_palette *palette, void *record, rem_node *start, const char *path)
{
    auto *a = static_cast<ucel_attrs *>(record);
    rem_node *obj = remnfd(ctx, start, path);
    rem_node *attrs = obj ? remnfd(ctx, obj, "attrs") : nullptr;
    if (!attrs)
        return 1;
    a->mask = 0;
    a->tlist = nullptr;
    if (remngbo(ctx, attrs, "canadd", &a->canadd) == 0) a->mask |= 0x02;
    if (remngbo(ctx, attrs, "candelete", &a->candelete) == 0) a->mask |= 0x04;
    // Allocated on the heap because the record is used after this call returns; ucelrfr frees it.
    // If the list's part can't be loaded, it is freed here and the load still succeeds without it.
    auto *list = static_cast<ui_tlist_attrs *>(remcal(ctx, sizeof(ui_tlist_attrs)));
    if (!list)
        return 0;
    *list = ui_tlist_attrs{};
    if (remutla(ctx, palette, list, attrs, "tlist") != 0) {
        remcfr(ctx, list);
        return 0;
    }
    a->tlist = list;
    a->mask |= 0x01;
    return 0;
}

void ucelrfr(ut_context *ctx, void *record)
{
    auto *a = static_cast<ucel_attrs *>(record);
    if ((a->mask & 0x01) && a->tlist) {
        remutfr(ctx, a->tlist);
        remcfr(ctx, a->tlist);
        // Cleared so that a second call for the same record finds nothing to free.
        a->tlist = nullptr;
    }
}

int32_t ucelrlv(ut_context *ctx, ui_view **view, ui_view *parent, rem_node *start, const char *path)
{
    return uczLoadView<ucel_attrs>(ctx, view, parent, start, path, ucelrla, ucelc, ucelrfr);
}

int32_t ucelreg(ut_context *ctx)
{
    rem_class_registration reg{};
    reg.mask = 0x77;
    reg.save_view = ucelrsv;
    reg.save_attrs = ucelrsa;
    reg.load_view = ucelrlv;
    reg.load_attrs = ucelrla;
    reg.size = int32_t(sizeof(ucel_attrs));
    reg.free_attrs = ucelrfr;
    return uczRegisterClass(ctx, ucelvc(ctx), reg);
}

}  // extern "C"
