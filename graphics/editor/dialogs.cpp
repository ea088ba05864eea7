// The machinery every editor dialog shares: a dialog is a window resource of the library's
// resource file named like its callback. It is found (a window the resource manager already
// made) or loaded, centred, bound to one callback with a fresh dialog record, and run modally
// (also before the host's loop runs: a loop is started for it) or shown modelessly; the
// standard buttons and keys, named-control calls, 3-D group frames and the radio tables.
//
//   vgibsh             opens a dialog, modal or modeless; a modal one is destroyed at its end
//   vgibld, vgibld2    loads the window and makes the record
//   vgibbu             the modeless form kept in a caller's slot
//   vgibce, vgib3d     centring and group frames
//   vgibok, vgibhlp, vgibesc          the standard buttons and keys
//   vgibgc ... vgibdi                 the named-control calls
#include <cstring>

#include "kolvane.h"
#include "kolvane_controls.h"
#include "kolvane_drawing.h"
#include "quorvel_controls.h"
#include "rem.h"
#include "rem_ui.h"
#include "vgi_dialogs.h"
#include "win.h"

extern "C" {
// Each table lists the button names of one radio group, in the form vgirin takes together with a
// separate count. Order matters: vgirin keeps the first selected button in table order. Names
// recur between tables ("hl" is in both vgibahz and vgibdht), so a name identifies a button only
// within one dialog's view tree.
const char *const vgibaty[2] = {"ao", "ag"};
const char *const vgibahz[6] = {"hl", "hr", "hc", "hd", "hn", "hs"};
const char *const vgibavr[6] = {"vt", "vb", "vc", "vd", "vn", "vs"};
const char *const vgibdcp[3] = {"cf", "cp", "cr"};
const char *const vgibdjn[3] = {"jm", "jb", "jr"};
const char *const vgibdoc[2] = {"oo", "oe"};
const char *const vgibdfl[2] = {"fp", "fc"};
const char *const vgibdac[2] = {"ac", "ao"};
const char *const vgibdiq[3] = {"qh", "qm", "ql"};
const char *const vgibdid[2] = {"df", "dn"};
const char *const vgibdht[3] = {"hl", "hc", "hr"};
const char *const vgibdvt[3] = {"vt", "vc", "vb"};
const char *const vgibdun[3] = {"ui", "um", "up"};
const char *const vgibied[2] = {"dd", "df"};
const char *const vgibfmt[3] = {"fd", "fi", "fs"};
const char *const vgibcge[2] = {"c16", "c32"};
const char *const vgibicm[12] = {"com", "cog", "coc", "ctm", "ctg", "ctc", "cjm", "cjg", "cjc", "cbm", "cbg", "cbc"};
const char *const vgiblun[3] = {"ui", "um", "up"};
const char *const vgibpun[2] = {"ui", "um"};
const char *const vgibpor[2] = {"oh", "ov"};
const char *const vgibrun[4] = {"ui", "up", "um", "uc"};
const char *const vgibrgd[6] = {"gq", "gh", "g1", "g2", "g5", "gx"};
const char *const vgibrsn[6] = {"s1", "s2", "s4", "s5", "s8", "sx"};
const char *const vgibtsp[4] = {"p6", "p2", "p8", "po"};
const char *const vgibswm[5] = {"wn", "wm", "wx", "wa", "wc"};
const char *const vgibshm[5] = {"hn", "hm", "hx", "ha", "hc"};
}

namespace {

constexpr uint32_t kKeyAccept = 1, kKeyEscape = 4;
// The status vgibld2 returns when the window resource cannot be read or built; the caller's window
// pointer is then null.
constexpr uint32_t kNoDialogWindow = 0x9FFF05DEu;

// A box's group frames: its previous callback, and the control names in fours (title, lowest,
// leftmost, rightmost).
struct group_frames {
    ui_event_callback previous;
    void *previous_data;
    // Owned by this record: each text is freed with remcfr and the array with uiapcfr, either on
    // the box's destroy event or when installing fails.
    ut_tkstring *names;
    // How many names were really filled in, which can be fewer than the array has room for.
    int32_t count;
};

// A null window, root or name gives null, so the calls below need only one test before they act on
// a control.
ui_view *control(ut_context *tk, ui_window *window, const char *name) {
    ui_view *root = window ? uiwngc(tk, window) : nullptr;
    return root && name ? remuvf(tk, root, name) : nullptr;
}

// With prefix set, "o" matches "ok" as well as "oe"; without it the whole name must agree. The
// buffer starts out empty, so it compares as an empty name if nothing is written to it.
bool named(ut_context *tk, ui_view *view, const char *name, bool prefix) {
    if (!view)
        return false;
    char buffer[40] = "";
    remuvgn(tk, view, buffer);
    return prefix ? std::strncmp(buffer, name, std::strlen(name)) == 0 : std::strcmp(buffer, name) == 0;
}

// The second event word is a view only for a button press; vgibesc reads the same word as a
// window, so the event kind has to be tested before the cast.
ui_view *pressed_button(ui_event *event) {
    return event->word[0] == UIEV_BUTTON_PRESSED ? reinterpret_cast<ui_view *>(event->word[1]) : nullptr;
}

// A help request goes to the window system's application callback, as code 4.
void forward_help(ut_context *tk) {
    ui_ws_attrs ws{};
    // This mask bit covers both the callback and its user data, as it does where vgibsh reads and
    // replaces them.
    ws.mask = 0x1;
    if (uiwsg(tk, &ws) == 0 && ws.callback) {
        ui_event help{};
        help.word[0] = UIEV_WS_HELP;
        ws.callback(tk, &help, ws.user_data);
    }
}

// The four outputs are written only on success, so a caller must not read them after a false
// return.
bool view_box(ut_context *tk, ui_view *view, int16_t *x, int16_t *y, int16_t *w, int16_t *h) {
    if (!view)
        return false;
    ui_view_attrs a{};
    a.mask = UIVA_POSITION | UIVA_SIZE;
    if (uivwg(tk, view, &a) != 0)
        return false;
    *x = a.x, *y = a.y, *w = a.width, *h = a.height;
    return true;
}

// Stands in front of the box's own callback: it draws the frames on an expose, then passes every
// event on, whatever its kind, and returns the earlier callback's result.
int group_frame_callback(ut_context *tk, ui_event *event, void *data) {
    auto *frames = static_cast<group_frames *>(data);
    ui_view *box = reinterpret_cast<ui_view *>(event->word[1]);
    if (event->word[0] == UIEV_EXPOSE && box) {
        bool drawing = false;
        // Only whole groups of four are taken: with a count of 10 the groups start at 0 and 4, and
        // the last two names are left out.
        for (int32_t g = 0; g + 4 <= frames->count; g += 4) {
            ui_view *v[4];
            int16_t x[4], y[4], w[4], h[4];
            bool complete = true;
            for (int i = 0; i < 4 && complete; ++i) {
                v[i] = frames->names[g + i].text ? remuvf(tk, box, frames->names[g + i].text) : nullptr;
                complete = view_box(tk, v[i], &x[i], &y[i], &w[i], &h[i]);
            }
            // A missing name, view or box measurement ends the loop, so later groups are not drawn
            // either; frames already drawn are still closed off by the uivwde below.
            if (!complete)
                break;
            // Drawing is begun once, at the first complete group, and ended once after the loop. A
            // box with no complete group never begins drawing.
            if (!drawing && uivwdb(tk, box) != 0)
                break;
            drawing = true;
            // The top edge runs through the middle of the title, the other edges lie 5 outside the
            // controls. With a title at y 10 and height 16, a lowest control at y 100 and height
            // 20, a leftmost at x 20 and a rightmost at x 200 and width 60, the frame goes from
            // (15, 18) to (265, 125), so it is 250 wide and 107 high.
            const int16_t top = static_cast<int16_t>(y[0] + h[0] / 2);
            const int16_t left = static_cast<int16_t>(x[2] - 5);
            const int16_t bottom = static_cast<int16_t>(y[1] + h[1] + 5);
            const int16_t right = static_cast<int16_t>(x[3] + w[3] + 5);
            ui_frame frame{};
            frame.mask = 0xF;
            frame.x = left, frame.y = top;
            frame.width = static_cast<int16_t>(right - left), frame.height = static_cast<int16_t>(bottom - top);
            frame.line_width = 2;
            frame.style = 1;
            uiofr(tk, &frame);
        }
        if (drawing)
            uivwde(tk);
    }
    // The earlier callback has to run before the record is freed, because its address and data are
    // read from that record; the result is held in a local for the same reason.
    const int result = frames->previous ? frames->previous(tk, event, frames->previous_data) : 0;
    // The destroy event is where an installed record ends its life; nothing may use the frames
    // after this block.
    if (event->word[0] == UIEV_DESTROY) {
        for (int32_t i = 0; i < frames->count; ++i)
            if (frames->names[i].text)
                remcfr(tk, frames->names[i].text);
        uiapcfr(tk, frames->names);
        uiapcfr(tk, frames);
    }
    return result;
}

void install_frames(ut_context *tk, ui_view *box) {
    ui_view_attrs a{};
    a.mask = UIVA_CALLBACK;
    // A box that already has the frame callback is left alone. vgibsh runs vgib3d again on a
    // window it finds by name, and a second installation would chain the callback to itself and
    // draw the frames twice.
    if (uivwg(tk, box, &a) != 0 || a.callback == group_frame_callback)
        return;
    rem_node *node = remuvgi(tk, box);
    // The names come from the box's own resource, from the children of its "groups" node. A box
    // without that node, or with an empty one, keeps its callback unchanged.
    rem_node *groups = node ? remnfd(tk, node, "groups") : nullptr;
    const int16_t count = groups ? remnnc(tk, groups, nullptr) : 0;
    if (count <= 0)
        return;
    auto *frames = static_cast<group_frames *>(uiapcal(tk, sizeof(group_frames)));
    auto *names = static_cast<ut_tkstring *>(uiapcal(tk, sizeof(ut_tkstring) * size_t(count)));
    if (!frames || !names) {
        uiapcfr(tk, frames);
        uiapcfr(tk, names);
        return;
    }
    std::memset(names, 0, sizeof(ut_tkstring) * size_t(count));
    *frames = group_frames{a.callback, a.user_data, names, 0};
    // A child that yields no string takes no slot: the count does not advance and the next child
    // uses the same entry. The names therefore stay packed from index 0.
    for (rem_node *child = remnfd(tk, groups, "@FIRST"); child && frames->count < count;
         child = remnfd(tk, child, "@NEXT"))
        if (remngsg(tk, child, nullptr, &names[frames->count]) == 0)
            ++frames->count;
    ui_view_attrs set{};
    set.mask = UIVA_CALLBACK;
    set.callback = group_frame_callback;
    set.user_data = frames;
    // Until the callback is set nothing else refers to the record, so a failure has to free it
    // here; after success the destroy event does.
    if (uivws(tk, box, &set) != 0) {
        for (int32_t i = 0; i < frames->count; ++i)
            remcfr(tk, names[i].text);
        uiapcfr(tk, names);
        uiapcfr(tk, frames);
    }
}

// Makes the zeroed record a dialog callback receives as its data. A caller may ask for a larger
// size to keep its own fields after the vgi_dialog part, while a smaller size, such as 0, is
// raised to sizeof(vgi_dialog). The memory comes from the context's allocator and must go back
// through ctx->release.
vg_status make_record(graphics_context *ctx, void *view_object, ui_window *window, size_t size, void *caller_data,
                      vgi_dialog **out) {
    void *block = nullptr;
    if (const vg_status s = ctx->allocate(ctx->user_data, &block, size < sizeof(vgi_dialog) ? sizeof(vgi_dialog) : size))
        return s;
    std::memset(block, 0, size < sizeof(vgi_dialog) ? sizeof(vgi_dialog) : size);
    auto *d = static_cast<vgi_dialog *>(block);
    *d = vgi_dialog{ctx, view_object, window, caller_data};
    *out = d;
    return 0;
}

// The start callback of a dialog opened before the host's loop runs: on the loop's first
// event the dialog runs, then the loop is left.
struct start_request {
    ui_window *window;
    ui_event_callback previous;
    void *previous_data;
};

int start_callback(ut_context *tk, ui_event *event, void *data) {
    auto *start = static_cast<start_request *>(data);
    // The start event is used up here and not passed to the host's callback; other events are
    // passed on, so the host still gets them while the dialog runs.
    if (event->word[0] == UIEV_RUN_START) {
        uiwnru(tk, start->window);
        // uiwnru returns when the dialog is over; quitting the loop then lets uiwsru return to
        // vgibsh, which puts the host's callback back.
        uiwsqu(tk);
        return 0;
    }
    return start->previous ? start->previous(tk, event, start->previous_data) : 0;
}

void merge_toolkit_failure(ut_context *tk, vg_status *status) {
    vg_status failed = *status;
    vgetk(tk, &failed);
    *status = failed;
}

} // namespace

extern "C" void vgibce(graphics_context *ctx, ui_window *window) {
    ut_context *tk = ctx->toolkit;
    int32_t screen_w = 0, screen_h = 0;
    ui_window_attrs size{};
    size.mask = UIWA_POSITION | UIWA_SIZE;
    if (!window || uiwng(tk, window, &size) != 0)
        return;
    ui_window_attrs pos{};
    int left = 0, top = 0, right = 0, bottom = 0;
    win_work_area(&left, &top, &right, &bottom);
    screen_w = right - left;
    screen_h = bottom - top;
    pos.mask = UIWA_POSITION;
    // Half of the room left over goes before the window: in a work area of 1920 by 1040, a window
    // of 400 by 300 gets x 760 and y 370. A window larger than the area gets a negative position,
    // for example x -40 at a width of 2000.
    pos.x = static_cast<int16_t>((screen_w - size.width) / 2);
    pos.y = static_cast<int16_t>((screen_h - size.height) / 2);
    uiwns(tk, window, &pos);
    uiwnf(tk, &size);
}

// Walks down through boxes only. The walk stops at a view of another class, so boxes nested below
// such a view get no frames.
extern "C" void vgib3d(ut_context *tk, ui_view *view) {
    if (!view || uivwgc(tk, view) != ucbxvc(tk))
        return;
    install_frames(tk, view);
    for (ui_view *child = uivwgz(tk, view); child; child = uivwga(tk, child))
        vgib3d(tk, child);
}

// Finds or opens the resource file, builds the window, attaches a new record and binds the
// callback. The returned status alone does not tell whether there is a window: a failed binding
// returns a status and still hands the window back, while the earlier failures leave *window null.
// Callers must check both.
extern "C" vg_status vgibld2(graphics_context *ctx, const char *file, const char *name, void *view_object,
                             vgi_dialog_callback callback, size_t record_size, void *caller_data, ui_palette *colours,
                             vg_version_function version, ui_window **window, int32_t binding_mode) {
    ut_context *tk = ctx->toolkit;
    *window = nullptr;
    // Switched on for the time of the load and switched off again on each way out, including the
    // early return when the file cannot be opened.
    uiwsbs(tk, 1);
    // A resource file that is already open and holds this window is used first; the named file is
    // opened only when there is none.
    rem_resource_file *f = remrff(tk, name, "window");
    bool opened = false;
    if (!f) {
        if (const vg_status s = vgprfo(ctx, file, &f, version)) {
            uiwsbs(tk, 0);
            return s;
        }
        opened = true;
    }
    ui_window *made = nullptr;
    // A scratch node: the window resource is copied into it, the window is built from it, and it
    // is destroyed whether or not the build worked.
    rem_node *node = remncr(tk);
    const bool loaded = node && remrgc(tk, f, name, "window", node, "box") == 0 &&
                        remuwld(tk, &made, colours, node, "box") == 0 && made;
    if (node)
        remndy(tk, node, nullptr);
    // Only a file opened by this call is closed; one found through remrff belongs to someone else
    // and stays open.
    if (opened)
        remfcl(tk, f);
    uiwsbs(tk, 0);
    if (!loaded)
        return kNoDialogWindow;
    // Found again by its name while it exists (a modeless dialog opened a second time).
    remuwsn(tk, made, name);
    vgi_dialog *record = nullptr;
    if (const vg_status s = make_record(ctx, view_object, made, record_size, caller_data, &record)) {
        // Without a record the window cannot be bound, so it is taken down again, remuwdp first
        // and uiwnd second, the same order vgibsh uses at its end.
        remuwdp(tk, made);
        uiwnd(tk, made);
        return s;
    }
    vg_status status = 0;
    // The frames go on after the binding, since install_frames saves whatever callback a box has
    // at that moment and calls it later.
    if (remuwse(tk, made, binding_mode, callback, record) != 0)
        vgehfk(&status, VGI_DIALOG_BINDING_FAILED);
    else
        vgib3d(tk, uiwngc(tk, made));
    *window = made;
    return status;
}

extern "C" vg_status vgibld(graphics_context *ctx, const char *file, const char *name, void *view_object,
                            vgi_dialog_callback callback, size_t record_size, void *caller_data, ui_palette *colours,
                            vg_version_function version, ui_window **window) {
    // Binding mode 1 is also what vgibsh passes when it binds a window it found by name.
    return vgibld2(ctx, file, name, view_object, callback, record_size, caller_data, colours, version, window, 1);
}

extern "C" vg_status vgibbu(graphics_context *ctx, const char *file, const char *name, void *view_object,
                            vgi_dialog_callback callback, size_t record_size, void *caller_data, ui_palette *colours,
                            vg_version_function version, ui_window **slot, int32_t raise) {
    // The load arguments count only while the slot is empty. Later calls show the same window with
    // its first record, so a new callback or new caller data passed then has no effect.
    if (!*slot) {
        if (const vg_status s =
                vgibld(ctx, file, name, view_object, callback, record_size, caller_data, colours, version, slot))
            if (!*slot)
                return s;
        // Done only after a load, so a window the user has moved is not put back when it is shown
        // again.
        vgibce(ctx, *slot);
    }
    vg_status status = 0;
    // Only the low byte decides: 1 raises the window, while 0 and 0x100 both just show it.
    if (((raise & 0xFF) ? uiwnra(ctx->toolkit, *slot) : uiwnsh(ctx->toolkit, *slot)) != 0)
        merge_toolkit_failure(ctx->toolkit, &status);
    return status;
}

extern "C" vg_status vgibsh(graphics_context *ctx, const char *file, const char *name, void *view_object,
                            vgi_dialog_callback callback, size_t record_size, void *caller_data, int32_t modal,
                            vg_version_function version) {
    ut_context *tk = ctx->toolkit;
    vg_status status = 0;
    vgi_dialog *record = nullptr;
    // A window that already exists gets a new record and a new binding but is not centred again;
    // otherwise the window is loaded and centred.
    ui_window *window = remuwfd(tk, name);
    if (window) {
        if (const vg_status s = make_record(ctx, view_object, window, record_size, caller_data, &record))
            return s;
        if (remuwse(tk, window, 1, callback, record) != 0) {
            // The window did not take the record, so it is released here, and the window found is
            // left in place.
            ctx->release(ctx->user_data, record);
            return VGI_DIALOG_BINDING_FAILED;
        }
        vgib3d(tk, uiwngc(tk, window));
    } else {
        if (const vg_status s =
                vgibld(ctx, file, name, view_object, callback, record_size, caller_data, nullptr, version, &window)) {
            // A status with a window means only the binding failed. The dialog goes on, and the
            // status is kept for the return value.
            if (!window)
                return s;
            status = s;
        }
        vgibce(ctx, window);
        ui_window_attrs bound{};
        bound.mask = UIWA_CALLBACK;
        // The record the load made is the callback's data of the window.
        record = static_cast<vgi_dialog *>(uiwng(tk, window, &bound) == 0 ? bound.user_data : nullptr);
    }
    // A modeless dialog outlives this call, so its record is not released here: it is still the
    // data of the window's callback.
    if (!modal) {
        if (uiwnsh(tk, window) != 0)
            merge_toolkit_failure(tk, &status);
        return status;
    }
    int ran = 0;
    if (uiwsga(tk) & 0x8) {
        ran = uiwnru(tk, window);
    } else {
        // Before the host's loop runs the dialog needs one: the loop's first event runs it.
        ui_ws_attrs previous{};
        previous.mask = 0x1;
        uiwsg(tk, &previous);
        // Lives on this stack frame, which is enough because the loop runs inside this call and
        // the previous callback is restored before the function returns.
        start_request start{window, previous.callback, previous.user_data};
        ui_ws_attrs swap{};
        swap.mask = 0x1;
        swap.callback = start_callback;
        swap.user_data = &start;
        uiwss(tk, &swap);
        ran = uiwsru(tk);
        uiwss(tk, &previous);
    }
    if (ran != 0)
        merge_toolkit_failure(tk, &status);
    // From here on the record is gone. Anything the caller wants from a modal dialog has to be
    // handed over through its own caller_data while the dialog runs.
    if (record)
        ctx->release(ctx->user_data, record);
    // The callback and its data are cleared before the window is destroyed, so that events sent
    // during destruction do not reach a callback holding the released record.
    if (remuwse(tk, window, 1, nullptr, nullptr) != 0)
        vgehfk(&status, VGI_DIALOG_BINDING_FAILED);
    remuwdp(tk, window);
    uiwnd(tk, window);
    return status;
}

// Returns 1 when the event was a press of the button named exactly "help", which has then been
// dealt with.
extern "C" int vgibhlp(ut_context *tk, ui_event *event) {
    if (!named(tk, pressed_button(event), "help", false))
        return 0;
    forward_help(tk);
    return 1;
}

extern "C" int vgibok(ut_context *tk, ui_event *event) {
    // A help press is forwarded as a side effect and reported as not accepted. A dialog callback
    // that calls vgibok should not also call vgibhlp for the same event, or help would be
    // requested twice.
    if (vgibhlp(tk, event))
        return 0;
    // For a press the name decides: "ok" accepts, "cancel" does not. The key test below is reached
    // only by events that are not button presses.
    if (ui_view *button = pressed_button(event))
        return named(tk, button, "o", true) ? 1 : 0;
    return event->word[0] == UIEV_WIN_KEY && uikycts(tk, static_cast<uint32_t>(event->word[2])) == kKeyAccept;
}

// Covers both closing the window and the escape key. The window is hidden, not destroyed, and 1 is
// returned even if the event carries no window.
extern "C" int vgibesc(ut_context *tk, ui_event *event) {
    const bool escape = event->word[0] == UIEV_WIN_CLOSED ||
                        (event->word[0] == UIEV_WIN_KEY &&
                         uikycts(tk, static_cast<uint32_t>(event->word[2])) == kKeyEscape);
    if (!escape)
        return 0;
    if (auto *window = reinterpret_cast<ui_window *>(event->word[1]))
        uiwnhi(tk, window);
    return 1;
}

extern "C" int vgibgc(ut_context *tk, ui_window *window, const char *name) {
    ui_view *v = control(tk, window, name);
    ui_checkbox_attrs a{};
    a.mask = 0x2;
    // Only a value of exactly 1 counts as checked; a missing control or a failed query reads as 0,
    // the same as an unchecked box.
    return v && uicbg(tk, v, &a) == 0 && a.value == 1 ? 1 : 0;
}

extern "C" void vgibsc(ut_context *tk, ui_window *window, const char *name, int on) {
    if (ui_view *v = control(tk, window, name)) {
        ui_checkbox_attrs a{};
        a.mask = 0x2;
        // Any nonzero value becomes 1, which is the one value vgibgc reports as checked.
        a.value = on ? 1 : 0;
        uicbs(tk, v, &a);
    }
}

// A null string, or one without text, empties the field.
extern "C" void vgibsf(ut_context *tk, ui_window *window, const char *name, const vg_string *text) {
    if (ui_view *v = control(tk, window, name)) {
        char empty[] = "";
        ui_field_attrs a{};
        a.mask = 0x20;
        // Only the low 16 bits of the character set are passed on, so 0x10003 becomes 3.
        a.value = text && text->text ? ui_string{text->text, text->length, static_cast<int32_t>(text->charset & 0xFFFF)}
                                     : ui_string{empty, 0, 0};
        uifis(tk, v, &a);
    }
}

extern "C" void vgibslf(ut_context *tk, ui_window *window, const char *name) {
    if (ui_view *v = control(tk, window, name)) {
        ui_field_attrs a{};
        a.mask = 0x40;
        a.fselect = 0;
        a.lselect = -1;
        uifis(tk, v, &a);
        uiezFocusView(tk, v);
    }
}

extern "C" int vgibtv(graphics_context *ctx, ui_window *window, const char *name) {
    ui_view *v = control(ctx->toolkit, window, name);
    ui_field_attrs a{};
    a.mask = 0x20;
    if (!v || uifig(ctx->toolkit, v, &a) != 0)
        return 0;
    // A negative length means the text ends at its null character, so the first character decides.
    // Length 3 gives true, 0 gives false, and -1 gives true for "a" but false for "". The test has
    // to come before uifif gives the text back.
    const bool some = a.value.text && (a.value.length > 0 || (a.value.length < 0 && a.value.text[0]));
    uifif(ctx->toolkit, &a);
    return some ? 1 : 0;
}

extern "C" int32_t vgibmp(graphics_context *ctx, ui_window *window, const char *const *names, int32_t count,
                          int show) {
    for (int32_t i = 0; i < count; ++i)
        if (ui_view *v = control(ctx->toolkit, window, names[i]))
            show ? uivwmp(ctx->toolkit, v) : uivwun(ctx->toolkit, v);
    // This is the number of names given, not of the controls found; missing ones are skipped
    // silently.
    return count;
}

extern "C" void vgibevt(ut_context *tk, ui_view *view, int enabled) {
    // Lets vgibet pass the result of its lookup straight on, found or not.
    if (!view)
        return;
    ui_view_attrs a{};
    a.mask = UIVA_ENABLED;
    // A list box stays usable: its entries are read even while its part of the dialog is off.
    a.enabled = uivwgc(tk, view) == uitlvc(tk) ? 1 : enabled;
    uivws(tk, view, &a);
    // The whole subtree is visited, even below a list box, whose children get the requested state.
    for (ui_view *child = uivwgz(tk, view); child; child = uivwga(tk, child))
        vgibevt(tk, child, enabled);
}

// Changes this one view and leaves its children as they are; vgibet is the call that takes the
// whole subtree along.
extern "C" void vgibev(graphics_context *ctx, ui_window *window, const char *name, int enabled) {
    ut_context *tk = ctx->toolkit;
    if (ui_view *v = control(tk, window, name)) {
        ui_view_attrs a{};
        a.mask = UIVA_ENABLED;
        a.enabled = uivwgc(tk, v) == uitlvc(tk) ? 1 : enabled;
        uivws(tk, v, &a);
    }
}

extern "C" void vgibet(graphics_context *ctx, ui_window *window, const char *name, int enabled) {
    vgibevt(ctx->toolkit, control(ctx->toolkit, window, name), enabled);
}

extern "C" void vgibdi(graphics_context *ctx, ui_window *window, const char *name, const char *icon, int16_t x,
                       int16_t y, const char *) {
    ut_context *tk = ctx->toolkit;
    ui_view *v = control(tk, window, name);
    if (!v)
        return;
    // The view is mapped before drawing starts and stays mapped if drawing cannot begin.
    uivwmp(tk, v);
    if (uivwdb(tk, v) != 0)
        return;
    const char *names[1] = {icon};
    svgicdr(ctx, names, "<hasquel>", x, y);
    uivwde(tk);
}

extern "C" vg_status vgirin(graphics_context *ctx, ui_view *dialog, const char *const *names, int32_t count,
                            ui_view **current) {
    ut_context *tk = ctx->toolkit;
    *current = nullptr;
    vg_status status = 0;
    for (int32_t i = 0; i < count; ++i) {
        ui_view *button = dialog ? remuvf(tk, dialog, names[i]) : nullptr;
        if (!button) {
            // A missing button is recorded in the status, but the rest of the group is still
            // examined, so *current can be valid alongside a nonzero status.
            vgehfk(&status, VGI_NO_RADIO_BUTTON);
            continue;
        }
        ui_radio_attrs a{};
        a.mask = 0x2;
        int failed = uirdg(tk, button, &a);
        if (!failed && a.value) {
            if (!*current) {
                *current = button;
            } else {
                // At most one button of a group stays selected: the first.
                ui_radio_attrs off{};
                // The value stays 0 from the initialiser, and that is what deselects the button.
                // With the second and fourth buttons selected, the second becomes *current and the
                // fourth is cleared.
                off.mask = 0x2;
                failed = uirds(tk, button, &off);
            }
        }
        // The toolkit failure ends the loop only if vgetk returns nonzero; otherwise the next
        // button is tried.
        if (failed && vgetk(tk, &status))
            break;
    }
    return status;
}

// Relies on *current naming the button that is selected now, as vgirin leaves it, because only
// that one is cleared. Choosing the same button again does nothing, and a null button leaves the
// group with no selection.
extern "C" vg_status vgirst(ut_context *tk, ui_view **current, ui_view *button) {
    if (button == *current)
        return 0;
    vg_status status = 0;
    ui_radio_attrs a{};
    a.mask = 0x2;
    // The value is still 0 here, so this clears the old button; the same attributes are then
    // reused with 1 for the new one.
    if (*current && uirds(tk, *current, &a) != 0 && vgetk(tk, &status))
        return status;
    a.value = 1;
    if (button && uirds(tk, button, &a) != 0 && vgetk(tk, &status))
        return status;
    *current = button;
    return status;
}
