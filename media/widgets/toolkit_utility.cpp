// The toolkit utility layer: each call fills one masked attribute record of the toolkit with
// a single group, applies or reads it, and reduces the outcome to 0 or 1 (a few pass the
// toolkit's code through). Windows and drawn views come from named resources of a resource
// file; texts read back are copies the caller owns.
#include "widgets_internal.h"

#include "kolvane_controls.h"
#include "kolvane_dialogs.h"
#include "quorvel_controls.h"
#include "rem_ui.h"

#include <cstdlib>
#include <cstring>

#include "win.h"

namespace {

// Any nonzero toolkit code, negative ones included, becomes 1, so callers can tell failure from
// success but not which failure it was.
int32_t one(int status)
{
    return status ? 1 : 0;
}

// A toolkit text copied into new memory from the toolkit allocator, NUL-terminated.
int32_t copy_out(ut_context *ctx, const ut_tkstring &from, ut_tkstring *to)
{
    // A negative length means NUL-terminated text and a null text counts as empty. Length 3 on
    // "abcdef" copies three bytes and allocates four. An empty source still gets one byte, so
    // success gives the caller a real string to free. On failure the output is left untouched.
    const size_t n = !from.text ? 0 : from.length < 0 ? std::strlen(from.text) : size_t(from.length);
    auto *text = static_cast<char *>(uiapcal(ctx, n + 1));
    if (!text)
        return 1;
    if (n)
        std::memcpy(text, from.text, n);
    text[n] = '\0';
    *to = ut_tkstring{text, -1, from.charset};
    return 0;
}

int32_t set_cursor(ut_context *ctx, const char *name)
{
    // The name is measured at once, so it must not be null. The attribute record gets a writable
    // copy that lives until the cursor has been set, and is freed whether or not that worked.
    const size_t n = std::strlen(name) + 1;
    auto *copy = static_cast<char *>(uiapcal(ctx, n));
    if (!copy)
        return 1;
    std::memcpy(copy, name, n);
    ui_ws_attrs attrs{};
    attrs.mask = 0x2;
    attrs.cursor = ut_tkstring{copy, -1, 0};
    const int status = uiwss(ctx, &attrs);
    uiwsfl(ctx);
    uiapcfr(ctx, copy);
    return one(status);
}

// Loads the named resource of the type into a fresh tree under "c" and hands the tree to
// make; the tree is destroyed whatever the outcome.
template <class Make>
int32_t with_resource(ut_context *ctx, rem_resource_file *file, const char *name, const char *type, Make make)
{
    // A missing file or name fails before any tree is made, so the callers below need not check
    // those two themselves.
    if (!file || !name)
        return 1;
    rem_node *root = remncr(ctx);
    if (!root)
        return 1;
    // The status stays 1 unless both the node and the resource load succeed, and make runs only
    // then. The tree is gone when this returns, so make must not keep pointers into it.
    int32_t status = 1;
    if (remnct(ctx, root, "c") && remrgc(ctx, file, name, type, root, "c") == 0)
        status = make(root);
    remndy(ctx, root, nullptr);
    return status;
}

// The names are looked up below the window's content view; a window that lacks some of them is
// fine.
const char *const kPopLists[] = {"srcpl",   "skpl",    "segdata_pl",  "ros_pl",      "db_pl",
                                 "vidpl",   "rate_pl", "datatype_pl", "encoding_pl", "codec_pl"};

} // namespace

extern "C" int32_t mmtugw_getwindow(ut_context *ctx, rem_resource_file *file, const char *name, ui_window **window,
                                    ui_event_callback procedure, void *user_data)
{
    // The result is stored as the last step, so on failure the caller's pointer keeps its old
    // value. The file stays open and remains the caller's in both cases.
    if (!window)
        return 1;
    return with_resource(ctx, file, name, "window", [&](rem_node *root) -> int32_t {
        ui_window *made = nullptr;
        if (remuwld(ctx, &made, nullptr, root, "c") != 0 || !made)
            return 1;
        // If the event procedure cannot be attached the window is taken down again, with remuwdp
        // before uiwnd as in mmtuqw_quitwindow, so no window is left that nobody holds.
        if (remuwse(ctx, made, 1, procedure, user_data) != 0) {
            remuwdp(ctx, made);
            uiwnd(ctx, made);
            return 1;
        }
        ui_view *content = uiwngc(ctx, made);
        // The dialogs fill these lists at run time: what the resource gave them goes.
        for (const char *list : kPopLists)
            if (ui_view *pop = content ? remuvf(ctx, content, list) : nullptr) {
                // The mask names the items while count and pointer are zero, which sets an empty
                // list.
                ui_poplist_attrs empty{};
                empty.mask = UIPLA_ITEMS;
                uipls(ctx, pop, &empty);
            }
        if (content && uivwgc(ctx, content) != uidnvc())
            ucbxlo(ctx, content);
        *window = made;
        return 0;
    });
}

extern "C" int32_t mmtuga_getwinattr(ut_context *ctx, rem_resource_file *file, const char *name, ui_window_attrs *attrs)
{
    if (!attrs)
        return 1;
    return with_resource(ctx, file, name, "window",
                         [&](rem_node *root) { return one(remuwla(ctx, attrs, nullptr, root, "c")); });
}

extern "C" int32_t mmtugd_getdrawn(ut_context *ctx, rem_resource_file *file, ui_view *parent, const char *name,
                                   ui_view **view, ui_event_callback procedure, void *user_data)
{
    // Failure here also costs the caller its file: a null view or name, a load error or a failed
    // attach all end in remfcl below. After a nonzero result the file must not be used or closed
    // again. On success it stays open and the caller's. mmtugw_getwindow leaves the file alone in
    // either case.
    const int32_t status = !view ? 1 : with_resource(ctx, file, name, "drawn", [&](rem_node *root) -> int32_t {
        ui_view *made = nullptr;
        if (remuvld(ctx, &made, parent, root, "c") != 0 || !made)
            return 1;
        // As in mmtugw_getwindow, a view without its event procedure is detached and destroyed
        // instead of being handed out.
        if (remuvse(ctx, made, 1, procedure, user_data) != 0) {
            remuvdp(ctx, made);
            uivwd(ctx, made);
            return 1;
        }
        *view = made;
        return 0;
    });
    // A caller that gets no view has no further use for the file it passed.
    if (status && file)
        remfcl(ctx, file);
    return status;
}

extern "C" int32_t mmtugwsattr(ut_context *ctx, rem_resource_file *file, const char *name, ui_ws_attrs *attrs)
{
    if (!attrs)
        return 1;
    return with_resource(ctx, file, name, "ws", [&](rem_node *root) { return one(remuwsl(ctx, attrs, root, "c")); });
}

// Gives 0 with the chosen path in out, 1001 when the user cancelled and 1 for any failure. A null
// out counts as a failure although a file was chosen. Only a result of 0 leaves a text for the
// caller to free.
extern "C" int32_t mmtugf_getfile(ut_context *ctx, int32_t kind, uintptr_t filter_data, ui_file_filter_fn filter,
                                  const char *text, ut_tkstring *out)
{
    ui_file_dialog_attrs a{};
    a.mask = UIFDA_TYPE | UIFDA_MESSAGE | UIFDA_FILTER | UIFDA_SELECTFILE;
    a.type = kind;
    a.message = ut_tkstring{const_cast<char *>(text ? text : ""), -1, 0};
    a.filter_data = filter_data;
    a.filter = filter;
    a.selectfile = 1;
    ui_file_dialog *dialog = uifdc(ctx, &a);
    if (!dialog)
        return 1;
    int32_t cancelled = 0;
    int32_t status = 0;
    if (uifdru(ctx, dialog, &cancelled) != 0)
        status = 1;
    else if (cancelled)
        status = 1001;
    else {
        ui_file_dialog_attrs chosen{};
        chosen.mask = UIFDA_PATH;
        if (uifdg(ctx, dialog, &chosen) != 0)
            status = 1;
        else {
            status = out ? copy_out(ctx, chosen.path, out) : 1;
            // The path belongs to the record read from the dialog, so it is copied before the
            // record is freed.
            uifdf(ctx, &chosen);
        }
    }
    // Reached on success, cancel and error alike, so the dialog does not outlive the call.
    uifdd(ctx, dialog);
    return status;
}

extern "C" int32_t mmtuts_tlistset(ut_context *ctx, ui_view *list, int32_t count, ut_tkstring *items)
{
    ui_tlist_attrs a{};
    a.mask = UITLA_ITEMS;
    a.itemcnt = count;
    a.items = items;
    return one(uitls(ctx, list, &a));
}

extern "C" int32_t mmtutg1_tlistgetone(ut_context *ctx, ui_view *list, int32_t *index)
{
    ui_tlist_attrs a{};
    a.mask = UITLA_SELECTIONS;
    if (uitlg(ctx, list, &a) != 0)
        return 1;
    // With several rows selected the first one listed is reported; with none the index is -1 and
    // the call still succeeds. The selection array belongs to the record, so it is read before
    // uitlf.
    if (index)
        *index = a.selectioncnt > 0 && a.selections ? a.selections[0] : -1;
    uitlf(ctx, &a);
    return 0;
}

extern "C" int32_t mmtutci_tlistchangeitem(ut_context *ctx, ui_view *list, const ut_tkstring *text)
{
    // Replaces the first selected row by inserting the new text in front of it, deleting the old
    // row and selecting the new one. With row 1 selected, the new text becomes row 1, the old row
    // moves to 2 and is deleted there, and row 1 is selected again. No selection gives 1; toolkit
    // codes from the three steps are returned unreduced.
    int32_t at = -1;
    if (mmtutg1_tlistgetone(ctx, list, &at) != 0 || at < 0)
        return 1;
    if (int status = uitlin(ctx, list, at, text))
        return status;
    if (int status = uitldl(ctx, list, at + 1, 1))
        return status;
    return uitlse(ctx, list, at);
}

extern "C" int32_t mmtufs_fieldset(ut_context *ctx, ui_view *field, const ut_tkstring *text)
{
    ui_field_attrs a{};
    a.mask = UIFIA_VALUE;
    // A null text still sets the value, with a null text pointer in the record.
    a.value = text ? *text : ut_tkstring{nullptr, -1, 0};
    return one(uifis(ctx, field, &a));
}

extern "C" int32_t mmtufg_fieldget(ut_context *ctx, ui_view *field, ut_tkstring *out)
{
    ui_field_attrs a{};
    a.mask = UIFIA_VALUE;
    // The output is tested before the read, so a null one leaves no filled record to free.
    if (!out || uifig(ctx, field, &a) != 0)
        return 1;
    // copy_out has to come before uifif, since the value read belongs to the record.
    const int32_t status = copy_out(ctx, a.value, out);
    uifif(ctx, &a);
    return status;
}

extern "C" int32_t mmtutes_teditset(ut_context *ctx, ui_view *edit, const ut_tkstring *text)
{
    ui_tedit_attrs a{};
    a.mask = UITEA_VALUE;
    a.value = text ? *text : ut_tkstring{nullptr, -1, 0};
    return one(uites(ctx, edit, &a));
}

extern "C" int32_t mmtuteg_teditget(ut_context *ctx, ui_view *edit, ut_tkstring *out)
{
    ui_tedit_attrs a{};
    a.mask = UITEA_VALUE;
    if (!out || uiteg(ctx, edit, &a) != 0)
        return 1;
    // Copied before uitef for the same reason as in mmtufg_fieldget.
    const int32_t status = copy_out(ctx, a.value, out);
    uitef(ctx, &a);
    return status;
}

extern "C" int32_t mmtucs_cboxset(ut_context *ctx, ui_view *box, int32_t value)
{
    ui_checkbox_attrs a{};
    a.mask = UICBA_VALUE;
    a.value = value;
    return one(uicbs(ctx, box, &a));
}

extern "C" int32_t mmtucg_cboxget(ut_context *ctx, ui_view *box, int32_t *value)
{
    ui_checkbox_attrs a{};
    a.mask = UICBA_VALUE;
    if (uicbg(ctx, box, &a) != 0)
        return 1;
    // The caller may pass null just to learn whether the box can be read.
    if (value)
        *value = a.value;
    uicbf(ctx, &a);
    return 0;
}

extern "C" int32_t mmtups_poplistset(ut_context *ctx, ui_view *list, int32_t count, ut_tkstring *items, int32_t index)
{
    ui_poplist_attrs a{};
    // Items and index travel in one record, so the index refers to the new items and not to those
    // being replaced.
    a.mask = UIPLA_ITEMS | UIPLA_VALUEINDEX;
    a.itemcnt = count;
    a.items = items;
    a.valueindex = index;
    return one(uipls(ctx, list, &a));
}

extern "C" int32_t mmtupsi_poplistsetindex(ut_context *ctx, ui_view *list, int32_t index)
{
    ui_poplist_attrs a{};
    a.mask = UIPLA_VALUEINDEX;
    a.valueindex = index;
    return one(uipls(ctx, list, &a));
}

extern "C" int32_t mmtupg_poplistget(ut_context *ctx, ui_view *list, int32_t *index)
{
    ui_poplist_attrs a{};
    a.mask = UIPLA_VALUEINDEX;
    if (uiplg(ctx, list, &a) != 0)
        return 1;
    if (index)
        *index = a.valueindex;
    uiplf(ctx, &a);
    return 0;
}

// The text goes into the caller's own buffer, which must have room for the longest item and its
// NUL; nothing is allocated.
extern "C" int32_t mmtupgs_poplistgetstr(ut_context *ctx, ui_view *list, char *buffer)
{
    ui_poplist_attrs a{};
    a.mask = UIPLA_ITEMS | UIPLA_VALUEINDEX;
    if (!buffer || uiplg(ctx, list, &a) != 0)
        return 1;
    int32_t status = 1;
    // An index of -1, or one past the items, gives 1 and leaves the buffer as it was.
    if (a.valueindex >= 0 && a.valueindex < a.itemcnt && a.items) {
        const ut_tkstring &t = a.items[a.valueindex];
        const size_t n = !t.text ? 0 : t.length < 0 ? std::strlen(t.text) : size_t(t.length);
        if (n)
            std::memcpy(buffer, t.text, n);
        buffer[n] = '\0';
        status = 0;
    }
    // The item text lies inside the record, so the record is freed after the copy, on both
    // outcomes.
    uiplf(ctx, &a);
    return status;
}

extern "C" int32_t mmturs_radioset(ut_context *ctx, ui_view *radio, int32_t value)
{
    ui_radio_attrs a{};
    a.mask = UIRDA_VALUE;
    a.value = value;
    return one(uirds(ctx, radio, &a));
}

extern "C" int32_t mmturg_radioget(ut_context *ctx, ui_view *radio, int32_t *value)
{
    ui_radio_attrs a{};
    a.mask = UIRDA_VALUE;
    if (uirdg(ctx, radio, &a) != 0)
        return 1;
    if (value)
        *value = a.value;
    uirdf(ctx, &a);
    return 0;
}

extern "C" int32_t mmtuls_labelset(ut_context *ctx, ui_view *label, const ut_tkstring *text)
{
    ui_label_attrs a{};
    a.mask = UILBA_LABEL;
    a.label = text ? *text : ut_tkstring{nullptr, -1, 0};
    return one(uilbs(ctx, label, &a));
}

extern "C" int32_t mmtuwt_windowtitle(ut_context *ctx, ui_window *window, const char *title)
{
    ui_window_attrs a{};
    a.mask = UIWA_TITLE;
    // A null title becomes the empty string, unlike the text setters above, which pass a null
    // pointer on.
    a.title = ut_tkstring{const_cast<char *>(title ? title : ""), -1, 0};
    return one(uiwns(ctx, window, &a));
}

extern "C" int32_t mmtuve_viewenable(ut_context *ctx, ui_view *view, int32_t flag)
{
    ui_view_attrs a{};
    a.mask = UIVA_ENABLED;
    a.enabled = flag;
    // The toolkit's code is returned as it is, as in the four menu item calls below.
    return uivws(ctx, view, &a);
}

extern "C" int32_t mmtueitem_enable(ut_context *ctx, uint16_t item, int32_t flag)
{
    ui_menu_item_record r{};
    r.mask = UIMIA_ENABLED;
    r.enabled = flag;
    return uiwssi(ctx, item, &r);
}

extern "C" int32_t mmtuhitem_hide(ut_context *ctx, uint16_t item, int32_t flag)
{
    ui_menu_item_record r{};
    r.mask = UIMIA_HIDDEN;
    r.hidden = flag;
    return uiwssi(ctx, item, &r);
}

// Same record as mmtueitem_enable, but applied to the menu of one window.
extern "C" int32_t mmtuweitem_enable(ut_context *ctx, ui_window *window, uint16_t item, int32_t flag)
{
    ui_menu_item_record r{};
    r.mask = UIMIA_ENABLED;
    r.enabled = flag;
    return uiwnsi(ctx, window, item, &r);
}

extern "C" int32_t mmtuwhitem_hide(ut_context *ctx, ui_window *window, uint16_t item, int32_t flag)
{
    ui_menu_item_record r{};
    r.mask = UIMIA_HIDDEN;
    r.hidden = flag;
    return uiwnsi(ctx, window, item, &r);
}

extern "C" int32_t mmtuqw_quitwindow(ut_context *ctx, ui_window **window)
{
    // A null or already cleared pointer counts as success. The pointer is cleared even when uiwnd
    // fails, so calling this twice is harmless.
    if (!window || !*window)
        return 0;
    remuwdp(ctx, *window);
    const int32_t status = uiwnd(ctx, *window);
    *window = nullptr;
    return status;
}

extern "C" int32_t mmtuqq_quitquery(ut_context *ctx)
{
    ui_alert_attrs a{};
    a.mask = UIALA_MESSAGE;
    a.message = ut_tkstring{const_cast<char *>("Want to quit?"), -1, 0};
    ui_alert *alert = uialc(ctx, &a);
    // Without an alert there is no answer, which counts as "do not quit"; so does a failed run.
    // Only answer 1 gives 1.
    if (!alert)
        return 0;
    int32_t answer = 0;
    const int status = uialru(ctx, alert, &answer);
    uiald(ctx, alert);
    return status == 0 && answer == 1 ? 1 : 0;
}

int32_t mmmw::named_cursor(ut_context *ctx, const char *name)
{
    return set_cursor(ctx, name);
}

namespace {

// A 32 x 32 monochrome cursor drawn from a shape: the pixels inside it white, those inside
// with a neighbour outside black (its outline), the rest the screen.
template <class Inside> win_cursor *drawn_cursor(const char *name, int hot_x, int hot_y, Inside inside)
{
    // Each row takes 4 bytes with the leftmost pixel in the top bit. AND 1 with XOR 0 keeps the
    // screen, AND 0 with XOR 1 is white, and 0 in both is black, so zeroed planes start as solid
    // black.
    uint8_t and_plane[32 * 4] = {}, xor_plane[32 * 4] = {};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // For x 10 and y 2 the byte is 2 * 4 + 1 = 9 and the bit is 0x80 >> 2 = 0x20.
            const uint8_t bit = uint8_t(0x80 >> (x % 8));
            if (!inside(x, y)) {
                and_plane[y * 4 + x / 8] |= bit;
                continue;
            }
            // Border pixels ask about x or y of -1 and 32, so a shape function must cope with
            // coordinates just outside the square.
            const bool edge = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            if (!edge)
                xor_plane[y * 4 + x / 8] |= bit;
        }
    // The program's own cursor resources, where the toolkit looks for a name it does not know.
    return win_register_cursor(nullptr, name, 32, 32, hot_x, hot_y, and_plane, xor_plane);
}

} // namespace

bool mmmw::register_cursors()
{
    // Registration is skipped only when both cursors load; if one is missing both are drawn.
    if (win_load_cursor(nullptr, "mmmagcur") && win_load_cursor(nullptr, "mmhandcur"))
        return true;
    // The magnifier: a lens ring around its hot spot and a handle down to the right.
    auto lens = [](int x, int y) {
        // The ring takes squared distances from 36 to 81, that is radius 6 to 9 around (11, 11).
        // Pixel (11, 5) gives 36 and is in the ring; (11, 6) gives 25 and stays open, so the
        // picture shows through at the hot spot. The handle is the diagonal band from 16 to 27
        // where x and y differ by at most 2.
        const int dx = x - 11, dy = y - 11, r = dx * dx + dy * dy;
        const bool ring = r <= 81 && r >= 36;
        const bool handle = x >= 16 && y >= 16 && x <= 27 && y <= 27 && std::abs((x - 16) - (y - 16)) <= 2;
        return ring || handle;
    };
    // The open hand: a palm, four fingers and a thumb, the hot spot in the palm.
    auto hand = [](int x, int y) {
        const bool palm = x >= 8 && x <= 23 && y >= 13 && y <= 26;
        bool finger = false;
        // Fingers are three pixels wide with a gap of one: 8-10, 12-14, 16-18 and 20-22. The
        // middle two begin at row 3, the outer two at row 5, and all run to row 14 so that they
        // overlap the palm, which begins at 13.
        for (int f = 0; f < 4; ++f)
            finger = finger || (x >= 8 + 4 * f && x <= 10 + 4 * f && y >= (f == 1 || f == 2 ? 3 : 5) && y <= 14);
        // The upper edge slopes: the thumb begins at row 12 for x 8, where it meets the palm, and
        // at row 17 for x 3.
        const bool thumb = x >= 3 && x <= 8 && y >= 12 + (8 - x) && y <= 20;
        return palm || finger || thumb;
    };
    return drawn_cursor("mmmagcur", 11, 11, lens) && drawn_cursor("mmhandcur", 15, 18, hand);
}

extern "C" int32_t mmtubc_busycursor(ut_context *ctx)
{
    return set_cursor(ctx, "busy");
}

extern "C" int32_t mmtudc_defaultcursor(ut_context *ctx)
{
    return set_cursor(ctx, "default");
}
