// The import and export dialogs: a drawing or colour table brought in from, or written out to,
// a file (the library's own stored format, or a CGM binary metafile) or the database. Both
// dialogs share their destination, name and browse handling; the request names the group
// written, or the group receiving what comes in, and the kind (0 drawing, 3 colour table).
//
//   vgibie             the shared part, run first for every event of both dialogs
//   vgibex, vgibim     the export and import dialogs' callbacks (opened with vgibsh)
//   vgibief, vgibieb   the file and database browse
//   vgibieo            an owner-less database name qualified by the session's user
//   vgibus, vgibul     the save and load steps
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "cgm.h"
#include "hfk_commands.h"
#include "hfk_objects.h"
#include "kolvane.h"
#include "rem_ui.h"
#include "vgi_dialogs.h"
#include "vgi_editor.h"
#include "vgi_import_export.h"
#include "vgi_module_browse.h"
#include "vgit.h"
#include "dialog_support.h"

namespace {

// Returned by the browse, or folded into the status by both dialogs, when the database is the
// destination and the context has no connection.
constexpr uint32_t kNoDatabase = 0x5FFF01FEu;
constexpr uint32_t kQualifyFailed = 0xDFFF06A5u;
// Codes compared with word[0] of an event. A pop-list change has no case in vgibie and falls to
// its default; vgibex looks at the code again afterwards.
enum { kRadioSelected = 4200, kTextChanged = 4201, kPopChanged = 4205 };
// After either of these statuses from a save or a load, a store that is still open is handed to
// vgitsre before it is closed.
constexpr uint32_t kStoreErrorA = 0x5FFF01F9u, kStoreErrorB = 0xDFFF06A8u;

// The count is written out as 13 where vgibie passes this table to vgibmp, so adding or removing a
// name means changing that number too.
const char *const kColourButtons[] = {"com", "cog", "coc", "ctm", "ctg", "ctc",
                                      "cjm", "cjg", "cjc", "cbm", "cbg", "cbc", "icomp"};

using vgi_dialog_support::control;
using vgi_dialog_support::field_text;
using vgi_dialog_support::name_of;

// The group's first selected button, or none.
ui_view *radio_init(graphics_context *ctx, ui_window *window, const char *const *names, int n) {
    ui_view *current = nullptr;
    vgirin(ctx, uiwngc(ctx->toolkit, window), names, n, &current);
    return current;
}

// The current button comes in by value and the new one is returned, so the caller has to store the
// result back into the dialog record or the record keeps the old button.
ui_view *radio_select(ut_context *tk, ui_window *window, ui_view *current, const char *name) {
    vgirst(tk, &current, control(tk, window, name));
    return current;
}

// Gives the index of the chosen entry, or -1 when the control is missing or cannot be queried.
// Callers rely on that: a test for 1 (metafile) then fails, while the import's test for <= 0 takes
// -1 as the library's own format.
int32_t pop_selection(ut_context *tk, ui_window *window, const char *name) {
    ui_view *v = control(tk, window, name);
    ui_poplist_attrs a{};
    a.mask = 0x2;
    return v && uiplg(tk, v, &a) == 0 ? a.valueindex : -1;
}

// Anything stat can reach counts, a directory included.
bool file_exists(const char *path) {
    struct stat st {};
    return stat(path, &st) == 0;
}

// Without a selected button the answer is false, so a dialog with no destination is treated as
// writing to or reading from a file.
bool database_chosen(const vgi_import_export_dialog *d, ut_context *tk) {
    return d->destination && name_of(tk, d->destination) == "dd";
}

// Index 1 of "fd" is the metafile. The list keeps its selection while the database is chosen, so
// the destination has to be tested as well.
bool cgm_chosen(const vgi_import_export_dialog *d, ut_context *tk) {
    return pop_selection(tk, d->common.window, "fd") == 1 && !database_chosen(d, tk);
}

// Enabling by the destination: the file part for "df", the database part for "dd".
void enable_destination(graphics_context *ctx, ui_window *w, bool database) {
    vgibev(ctx, w, "flb", !database);
    vgibev(ctx, w, "fd", !database);
    vgibev(ctx, w, "nf", !database);
    vgibev(ctx, w, "bf", !database);
    vgibev(ctx, w, "nd", database);
    vgibev(ctx, w, "bd", database);
}

// OK is judged by the field of the destination just chosen: with a file name typed and "nd" empty,
// switching to the database asks about "nd" and not about the name already there.
void name_changed(vgi_import_export_dialog *d, const char *field) {
    vgibev(d->common.ctx, d->common.window, "ok", vgibtv(d->common.ctx, d->common.window, field));
}

// The document is found through the window holding the caller's view. Null is an ordinary result
// here, and the callers carry on with defaults or with the request's group.
vgi_document *document_of(vgi_import_export_dialog *d) {
    ut_context *tk = d->common.ctx->toolkit;
    auto *view = static_cast<ui_view *>(d->common.view_object);
    if (!view)
        return nullptr;
    if (ui_window *w = uivwgw(tk, view))
        if (vgi_document *doc = vgidgew(tk, w))
            return doc;
    return nullptr;
}

// Before a drawing leaves or enters, the editing command under way is committed, so that what an
// undone create or a delete left marked is gone and never written out. Undo has nothing to take
// back afterwards.
vg_status commit_pending(vgi_import_export_dialog *d, vgi_document *doc) {
    vg_context *g = vgu_object_context(d->common.ctx);
    if (!g->pending_command)
        return 0;
    // Stays null when there is no document, current pane or layout view, and the commit routine is
    // then called with a null layer.
    vg_object *root = nullptr;
    if (doc && doc->current_pane)
        if (const auto *lv = static_cast<const vgi_layout_view *>(uivrgi(doc->current_pane)))
            root = lv->active_layer;
    vg_status status = 0;
    const uint8_t row = g->pending_command->row;
    // The row is checked against the table's size before it is used as an index, and a command may
    // have no commit routine.
    if (row < g->command_count && g->commands[row].commit)
        vgehfk(&status, g->commands[row].commit(g, root));
    // Runs whether or not the command had a commit routine, so it must stay outside the condition
    // above.
    vgcfoh(g);
    return status;
}

// The page extent in whole units the metafile writer takes: the document's page, divided out,
// times its pages across and down; without a document, the group's box rounded up to inches.
void page_extent(graphics_context *ctx, const vgi_document *doc, vg_object *group, int32_t page[2]) {
    // Both divisors must be non-zero before either is used, otherwise the box of the group
    // decides. A width of 65536 with a divisor of 8192 and two pages across gives 8 * 2 = 16; a
    // page count of zero is taken as one.
    if (doc && doc->page_width_divisor && doc->page_height_divisor) {
        page[0] = int32_t(doc->page_width / doc->page_width_divisor * (doc->pages_across ? doc->pages_across : 1));
        page[1] = int32_t(doc->page_height / doc->page_height_divisor * (doc->pages_down ? doc->pages_down : 1));
        return;
    }
    // 8192 units to the inch stand in when the context has no positive resolution, which also
    // keeps the divisions below from dividing by zero.
    const int32_t ux = ctx->units_per_inch_x > 0 ? ctx->units_per_inch_x : 8192;
    const int32_t uy = ctx->units_per_inch_y > 0 ? ctx->units_per_inch_y : 8192;
    const vg_rect r = group ? group->geometric : vg_rect{0, 0, ux, uy};
    // Measured from the origin to the far edge, so the offset counts too. With x = 4096, width =
    // 8192 and 8192 units per inch, (4096 + 8192 + 8191) / 8192 gives 2, enough for an edge at one
    // and a half inches.
    page[0] = (r.x + r.width + ux - 1) / ux;
    page[1] = (r.y + r.height + uy - 1) / uy;
    // An empty box, or one lying wholly left of or above the origin, would give zero or less; the
    // page is at least one unit each way.
    page[0] = page[0] > 0 ? page[0] : 1;
    page[1] = page[1] > 0 ? page[1] : 1;
}

// Only wraps the text: nothing is copied, so the characters must outlive the result. The length
// leaves out the terminator, and a null pointer is not accepted.
vg_string text_of(const char *t) { return vg_string{const_cast<char *>(t), int32_t(std::strlen(t)), 0}; }

// A database is available while the context holds a connect string and its user.
bool connected(const graphics_context *ctx) { return ctx->database_logon && ctx->connected_user; }

// The store of the context's database.
vgit_location database_location(const graphics_context *ctx) {
    // The logon is borrowed from the context. Whoever passes this location to a store call must
    // afterwards close location.store with roscls if it has been set.
    vgit_location location{};
    location.kind = VGIT_DATABASE_STORE;
    location.connect_words[0] = ctx->database_logon;
    location.connect_words[1] = "";
    return location;
}

// The typed database name qualified with the session's user ("user.name" without an owner).
std::string qualified_name(graphics_context *ctx, const std::string &typed, vg_status *status) {
    // vgibieo may free the string it is given and put another in its place, so it needs a copy
    // from the toolkit's pool and cannot work on the characters of the std::string.
    char *name = static_cast<char *>(uiapcal(ctx->toolkit, typed.size() + 1));
    if (!name) {
        vgehfk(status, kQualifyFailed);
        return "";
    }
    std::memcpy(name, typed.c_str(), typed.size() + 1);
    // On failure vgibieo leaves the pointer as it was, so the name comes back unqualified with the
    // status set, and the pool string is still freed exactly once below.
    vgehfk(status, vgibieo(ctx, &name));
    const std::string out = name ? name : "";
    uiapcfr(ctx->toolkit, name);
    return out;
}

// Whether a stored drawing (kind 0) or colour table (kind 3) of that qualified name exists in
// the database.
bool stored_module_exists(graphics_context *ctx, const std::string &name, int32_t kind) {
    // A location of its own, so the store opened for the lookup is closed here and is not shared
    // with the save that follows.
    vgit_location location = database_location(ctx);
    int32_t modid = 0;
    uint8_t owner[260] = {};
    const char *type = kind == 3 ? "color" : "drawing";
    // Only status 0 means the module exists. Any other result, a failed lookup included, reads as
    // absent, and the export then asks no replace question.
    const bool found = vgitgid(ctx, &location, VGIT_OPEN, name.c_str(), "vg ", type, &modid, owner) == 0;
    if (location.store)
        roscls(ctx->toolkit, location.store);
    return found;
}

// The name typed or browsed for the destination; empty: the message, the field's focus and
// false (the dialog stays).
bool read_name(vgi_import_export_dialog *d, std::string *name, vg_status *status) {
    graphics_context *ctx = d->common.ctx;
    const bool db = database_chosen(d, ctx->toolkit);
    *name = field_text(ctx->toolkit, d->common.window, db ? "nd" : "nf");
    // Only emptiness is checked here; whether the name can be used shows when the file or store is
    // opened.
    if (!name->empty())
        return true;
    // Both callers hide the window only after this function returns true, so the dialog stays up
    // for another try.
    vgehfk(status, vgiash(ctx, 1, 1, 1, "ok", db ? "vgianodb" : "vgianofl", nullptr));
    vgibslf(ctx->toolkit, d->common.window, db ? "nd" : "nf");
    return false;
}

// Null when the dialog was opened without a request. Both callbacks return at once in that case;
// the other users test the pointer themselves.
vgi_import_export_request *request_of(vgi_import_export_dialog *d) {
    return static_cast<vgi_import_export_request *>(d->common.caller_data);
}

void report(graphics_context *ctx, vg_status status) {
    if (status)
        vgeerh(vgu_object_context(ctx), status);
}

// Places what came in: into the active layer, selected, with groups dissolved ("ial"), or as
// new layers of the request's group; the area they cover is painted again.
vg_status place(vgi_import_export_dialog *d, vgi_document *doc, std::vector<vg_object *> &objects, bool active) {
    // Works on objects that no longer belong to any group: the callers take them out of the loaded
    // root first. Colour tables do not come through here.
    vg_context *vc = vgu_object_context(d->common.ctx);
    vgi_import_export_request *request = request_of(d);
    const vgi_layout_view *lv =
        doc && doc->current_pane ? static_cast<const vgi_layout_view *>(uivrgi(doc->current_pane)) : nullptr;
    // When "ial" is set but there is no current pane, this is null and the objects go in as layers
    // of the request's group instead.
    vg_object *layer = active && lv ? lv->active_layer : nullptr;
    vg_status status = 0;
    if (layer) {
        // Bit 2 marks selection. It is cleared on the layer's present members before the newcomers
        // get it, so that within this layer only what came in ends up selected.
        auto *g = reinterpret_cast<vg_group *>(layer);
        for (int32_t i = 0; i < g->count; ++i)
            g->members[i]->flags &= uint8_t(~2u);
        // The flat list that goes into the layer. For {line, group{a, b}} it becomes {line, a, b}.
        // One level is dissolved: a group inside a group goes in as a group.
        std::vector<vg_object *> members;
        for (vg_object *o : objects) {
            auto *group = o->cls == VG_CLASS_GROUP ? reinterpret_cast<vg_group *>(o) : nullptr;
            if (!group) {
                members.push_back(o);
                continue;
            }
            // The member pointers are copied because the list is still needed after the group,
            // with its array, has been destroyed. The members are taken out of it first so that
            // they do not go with it.
            std::vector<vg_object *> inner(group->members, group->members + group->count);
            if (!inner.empty())
                vgehfk(&status, vgogcd(vc, o, inner.data(), int32_t(inner.size()), 0));
            members.insert(members.end(), inner.begin(), inner.end());
            vg_destroy(vc, o);
        }
        for (vg_object *o : members)
            o->flags |= 2;
        vgehfk(&status, vgogsa(vc, layer, members.data(), int32_t(members.size()), 0));
    } else if (request && request->group) {
        // Here the objects go in whole, each as a layer, and the current pane is told of each one
        // through vgilli.
        vgehfk(&status, vgogsa(vc, request->group, objects.data(), int32_t(objects.size()), 0));
        if (doc && doc->current_pane)
            for (vg_object *o : objects)
                vgilli(d->common.ctx->toolkit, doc->current_pane, o);
    }
    // The document's observers (an open layers dialog) hear of the new layers (10, with the
    // group they joined) or of the active layer's new objects (11, with the layer).
    struct {
        // The event has to stay the first member: observers are given its address, and the group
        // pointer is found right behind it.
        zom_event event;
        void *group;
    } note{};
    note.event.kind = layer ? 11 : 10;
    note.group = layer ? static_cast<void *>(layer) : static_cast<void *>(request ? request->group : nullptr);
    // No notice goes out when there was neither a layer nor a group to join.
    if (doc && doc->pane_observers && (layer || (request && request->group)))
        zomntf(d->common.ctx->toolkit, doc->pane_observers, 0, &note.event);
    // Each pane of the document is invalidated, not just the current one, since they can all show
    // the changed drawing. Empty slots and panes without a layout view are skipped.
    if (doc)
        for (ui_view *pane : doc->panes)
            if (const auto *p = pane ? static_cast<const vgi_layout_view *>(uivrgi(pane)) : nullptr)
                uivwad(d->common.ctx->toolkit, p->content, nullptr);
    return status;
}

// Objects past the drawing limits: refused (rule set, the one button) or declined (the third
// button) — every one of them is destroyed.
bool refused(vgi_import_export_dialog *d, vgi_document *doc, std::vector<vg_object *> &objects) {
    // Returns true when the import is to be dropped. The list is then empty, so no caller is left
    // holding pointers to destroyed objects.
    vg_context *vc = vgu_object_context(d->common.ctx);
    vgi_import_export_request *request = request_of(d);
    const bool rule = request && request->extent_rule;
    // Zero matches neither test below, so objects that raise no question are kept.
    int32_t answer = 0;
    vguclim(vc, objects.data(), nullptr, int32_t(objects.size()), doc ? doc->view : nullptr, nullptr,
            rule ? "vgiaextn" : "vgiaexty", nullptr, &answer);
    // The button number depends on which alert was shown: 1 is the single button of "vgiaextn", 4
    // the declining button of "vgiaexty". The two numbers must not be mixed, since 1 from the
    // second alert does not mean refusal.
    if ((rule && answer == 1) || (!rule && answer == 4)) {
        for (vg_object *o : objects) {
            o->flags |= 1;
            vg_destroy(vc, o);
        }
        objects.clear();
        return true;
    }
    return false;
}

// The context's colour table as the store keeps a palette, its colours and names used in place
// (a colour without a name gets the empty one).
struct context_palette {
    // Holds the array that palette.names points into, so this object must live as long as the
    // palette is used. A copy's palette would still point into the first object's array.
    std::vector<vg_string> names;
    // Everything in it is borrowed from the context or from the vector above, so it must not be
    // given to vgit_free_palette.
    vgit_palette palette{};
    explicit context_palette(const vg_context *vc) {
        const vg_colour_fields &f = vc->colours;
        for (uint16_t i = 0; i < f.count; ++i) {
            char *n = f.names && f.names[i] ? f.names[i] : const_cast<char *>("");
            names.push_back(vg_string{n, int32_t(std::strlen(n)), 0});
        }
        palette.name = f.name;
        // Set only after the last push_back, because a growing vector moves its array and would
        // leave an earlier pointer dangling.
        palette.names = names.data();
        palette.values = f.table;
        palette.count = f.count;
    }
};

// A stored colour table made the context's: its colours installed (the drawing's indices
// remapped onto them, the toolkit colours realised), its names and its name taken over.
vg_status install_colours(vg_context *vc, vg_object *drawing, vgit_palette &loaded) {
    // Works in two stages: the new names are built completely on the side, then the colours are
    // installed and the names swapped. Until vgiocm has succeeded, the context's own names are not
    // touched.
    vg_colour_fields &f = vc->colours;
    // One entry per colour, null where the stored table has no name for it, so index i here
    // matches colour i.
    std::vector<char *> texts(loaded.count, nullptr);
    vg_status status = 0;
    for (uint16_t i = 0; i < loaded.count && !vg_is_fatal(status); ++i)
        if (loaded.names && loaded.names[i].text)
            vgehfk(&status, vgusu2t(&vc->util, &loaded.names[i], &texts[i]));
    void *names = nullptr;
    if (!vg_is_fatal(status) && loaded.count)
        vgehfk(&status, vg_alloc(vc, &names, loaded.count * sizeof(char *)));
    // The second test catches an allocation that gave no block without a fatal status; no-memory
    // is then returned if the status is still zero.
    if (vg_is_fatal(status) || (loaded.count && !names)) {
        for (char *t : texts)
            vg_free(vc, t);
        return status ? status : vg_status(VG_POOL_NO_MEMORY);
    }
    if (loaded.count)
        std::memcpy(names, texts.data(), loaded.count * sizeof(char *));
    // Kept from before the installation, because the old name array must be released by its own
    // length: going from 16 colours to 32, vgiodc has to see 16.
    const uint16_t old_count = f.count;
    vgehfk(&status, vgiocm(vc, loaded.values, loaded.count, nullptr, drawing, 1));
    // Only a fatal status stops here, with the names built above given back; a warning goes on to
    // the swap and is returned at the end.
    if (vg_is_fatal(status)) {
        for (char *t : texts)
            vg_free(vc, t);
        vg_free(vc, names);
        return status;
    }
    // The context owns the colours now.
    loaded.values = nullptr;
    vgiodc(vc, f.names, old_count);
    f.names = static_cast<char **>(names);
    vg_free(vc, f.name.text);
    // The name changes owner, so it is cleared in the palette; otherwise freeing the palette would
    // free the text the context now uses.
    f.name = loaded.name;
    loaded.name = vg_string{nullptr, 0, 0};
    vgit_free_palette(vc, &loaded);
    return status;
}

} // namespace

// The string must come from the toolkit's pool, since it is freed here when replaced. A null name,
// or one with a dot anywhere, is left alone and counts as success. On failure the caller still
// owns the unchanged string.
extern "C" vg_status vgibieo(graphics_context *ctx, char **name) {
    if (!*name || std::strchr(*name, '.'))
        return 0;
    const vg_string *user = ctx->connected_user;
    const char *owner = user && user->text ? user->text : "";
    // Owner, dot, name and terminator: for "anna" and "plan" that is 4 + 1 + 4 + 1 = 10 bytes,
    // holding "anna.plan".
    const size_t n = std::strlen(owner) + 1 + std::strlen(*name) + 1;
    auto *joined = static_cast<char *>(uiapcal(ctx->toolkit, n));
    if (!joined)
        return kQualifyFailed;
    std::snprintf(joined, n, "%s.%s", owner, *name);
    // Freed only after the joined name has been written, as that is built from it.
    uiapcfr(ctx->toolkit, *name);
    *name = joined;
    return 0;
}

// A cancelled dialog and a missing provider look alike to the caller: status 0 and an empty name.
// A name that is set belongs to the caller, who frees it with uiapcfr.
extern "C" vg_status vgibief(graphics_context *ctx, ui_view *view, int exporting, int32_t file_kind,
                             ui_string *name) {
    // The host names the file through its document's file-dialog provider; without one the name
    // stays empty for the user to type.
    *name = ui_string{nullptr, 0, 0};
    ut_context *tk = ctx->toolkit;
    ui_window *w = view ? uivwgw(tk, view) : nullptr;
    vgi_document *doc = w ? vgidgew(tk, w) : nullptr;
    auto provider = doc ? reinterpret_cast<vgi_file_dialog_provider>(doc->text_file_dialog) : nullptr;
    ui_file_dialog *dialog = provider ? provider(doc->text_file_dialog_data) : nullptr;
    if (!dialog)
        return 0;
    vg_string path{};
    // Starts as cancelled, so a dialog that fails before giving an answer yields no name.
    int32_t cancelled = 1;
    const vg_status status =
        vgifdr(ctx, dialog, exporting ? 2 : 1, static_cast<uint8_t>(file_kind), nullptr, &path, &cancelled);
    if (!cancelled && path.text) {
        // A negative length means the text ends at its terminator; otherwise the length is exact
        // and a terminator is added to the copy.
        const size_t length = path.length < 0 ? std::strlen(path.text) : size_t(path.length);
        if (auto *copy = static_cast<char *>(uiapcal(tk, length + 1))) {
            std::memcpy(copy, path.text, length);
            copy[length] = '\0';
            *name = ui_string{copy, int32_t(length), 0};
        }
    }
    // The path comes from the context's allocator and the copy from the toolkit's pool, so each
    // has its own release call. This one is needed after a cancelled dialog as well.
    if (path.text)
        ctx->release(ctx->user_data, path.text);
    return status;
}

// Each early return leaves an empty name and cancelled set to 1, so the caller keeps whatever its
// field holds. A returned name is a pool copy that the caller frees.
extern "C" vg_status vgibieb(graphics_context *ctx, ui_view *view, int exporting, int32_t kind, ui_string *name,
                             int *cancelled) {
    *name = ui_string{nullptr, 0, 0};
    *cancelled = 1;
    if (!connected(ctx))
        return kNoDatabase;
    // The host's module browse record, through its document's provider; without one the user
    // types the name.
    ut_context *tk = ctx->toolkit;
    ui_window *w = view ? uivwgw(tk, view) : nullptr;
    vgi_document *doc = w ? vgidgew(tk, w) : nullptr;
    auto provider = doc ? reinterpret_cast<vgi_module_browse_provider>(doc->module_browse) : nullptr;
    vgi_module_browse *record = provider ? provider(doc->module_browse_data) : nullptr;
    if (!record)
        return 0;
    // The mask names the members filled in below; one set without its bit would not be announced
    // to vgidbst.
    vgi_module_browse_attrs attrs{};
    attrs.mask = VGI_MB_MODE | VGI_MB_KIND | VGI_MB_TYPE | VGI_MB_QUALIFY;
    attrs.mode = exporting ? 4 : 3;
    attrs.kind = uint8_t(kind);
    attrs.type = text_of(kind == 0 || kind == 1 || kind == 3 ? "vg " : "go ");
    attrs.qualify = 1;
    vg_status status = vgidbst(tk, ctx, record, &attrs);
    if (status)
        return status;
    // Counts as dismissed until the browse says otherwise, so a failure inside it produces no
    // name.
    int32_t dismissed = 1;
    status = vgidbr(tk, ctx, record, &dismissed);
    *cancelled = dismissed != 0;
    if (!*cancelled && record->name.text) {
        const size_t length = size_t(vgusln(ctx, &record->name));
        if (auto *copy = static_cast<char *>(uiapcal(tk, length + 1))) {
            std::memcpy(copy, record->name.text, length);
            copy[length] = '\0';
            *name = ui_string{copy, int32_t(length), 0};
        }
    }
    return status;
}

// Handles what the two dialogs have in common and returns a status without reporting it; the
// calling dialog adds its own results and reports once. The OK press is not acted on here but
// tested by the callers with vgibok.
extern "C" vg_status vgibie(ut_context *tk, ui_event *event, vgi_import_export_dialog *d, int32_t kind, int exporting) {
    graphics_context *ctx = d->common.ctx;
    ui_window *w = d->common.window;
    vg_status status = 0;
    d->scratch = 0;
    // The local variable hides the function of the same name, hence the :: in front of the call.
    const bool connected = ::connected(ctx);
    switch (event->word[0]) {
    case UIEV_WIN_SHOWN: {
        // Each showing starts afresh: the destination is read from the buttons, and the names and
        // typed marks are cleared.
        d->destination = radio_init(ctx, w, vgibied, 2);
        // These marks say that a name was typed and not browsed. The export asks before replacing
        // only when the mark of its destination is set.
        d->file_typed = d->database_typed = 0;
        if (exporting) {
            // 16 bits is selected at each showing. The controls are switched off here for every
            // kind; vgibex switches them on again for a metafile once this function has returned.
            d->precision = radio_select(tk, w, radio_init(ctx, w, vgibcge, 2), "c16");
            for (const char *n : {"c16", "c32", "fen", "clb"})
                vgibev(ctx, w, n, 0);
            vgibmp(ctx, w, kColourButtons, 13, 0);
        }
        vgibev(ctx, w, "dd", connected);
        // Falls back to the file when the connection is gone, even if "dd" was still selected from
        // an earlier showing, and also when no button was selected.
        if (!connected || !d->destination)
            d->destination = radio_select(tk, w, d->destination, "df");
        // Asked again after the fallback, so that the stored flag and the enabling follow the
        // destination really in force.
        const bool db = database_chosen(d, tk);
        d->database = db;
        enable_destination(ctx, w, db);
        vgibev(ctx, w, "fi", 1);
        if (d->destination)
            uiezFocusView(tk, d->destination);
        vgibsf(tk, w, "nf", nullptr);
        vgibsf(tk, w, "nd", nullptr);
        const char *fd[] = {"fd"};
        vgibmp(ctx, w, fd, 1, kind == 0);
        // Has to follow enable_destination, which sets "flb" by destination alone; this narrows it
        // to kinds 0 to 2.
        vgibev(ctx, w, "flb", !db && kind >= 0 && kind <= 2);
        if (!exporting) {
            vgibev(ctx, w, "ial", kind == 0);
            vgibev(ctx, w, "ncp", kind == 0);
        }
        // Both name fields were just emptied, so there is nothing to confirm until one is typed or
        // browsed.
        vgibev(ctx, w, "ok", 0);
        break;
    }
    case kTextChanged: {
        auto *field = reinterpret_cast<ui_view *>(event->word[1]);
        const std::string n = name_of(tk, field);
        vgibev(ctx, w, "ok", vgibtv(ctx, w, n.c_str()));
        // "nd" must be tested first, as the next branch takes every other name beginning with 'n'
        // as the file field.
        if (n == "nd")
            d->database_typed = 1;
        else if (!n.empty() && n[0] == 'n')
            d->file_typed = 1;
        break;
    }
    case kRadioSelected: {
        auto *button = reinterpret_cast<ui_view *>(event->word[1]);
        const std::string n = name_of(tk, button);
        if (n == "dd" || n == "df") {
            d->destination = radio_select(tk, w, d->destination, n.c_str());
            // Only "dd" and "df" get here, so the second letter is enough: 'd' sets the flag and
            // 'f' clears it.
            d->database = n[1] != 'f';
            enable_destination(ctx, w, d->database);
            name_changed(d, d->database ? "nd" : "nf");
        } else if (n == "c16" || n == "c32") {
            d->precision = radio_select(tk, w, d->precision, n.c_str());
        }
        break;
    }
    case UIEV_BUTTON_PRESSED: {
        const std::string n = name_of(tk, reinterpret_cast<ui_view *>(event->word[1]));
        if (n == "bd" || n == "bf") {
            ui_string chosen{};
            // The file browse has no cancelled result, so this starts at 0 and an empty
            // chosen.text stands for its cancel.
            int cancelled = 0;
            if (n == "bd") {
                status = vgibieb(ctx, static_cast<ui_view *>(d->common.view_object), exporting, kind, &chosen,
                                 &cancelled);
            } else {
                // The file kind passed to the dialog: for a drawing 4 with the metafile selected
                // and 3 otherwise, 11 for a colour table, 12 for the remaining kinds.
                const int32_t file_kind = kind == 0 ? (pop_selection(tk, w, "fd") == 1 ? 4 : 3) : kind == 3 ? 11 : 12;
                status = vgibief(ctx, static_cast<ui_view *>(d->common.view_object), exporting, file_kind, &chosen);
            }
            if (!cancelled && chosen.text) {
                const char *field = n == "bd" ? "nd" : "nf";
                const vg_string t{chosen.text, chosen.length, uint32_t(chosen.charset)};
                // The typed mark is cleared after the field has been filled, so a browsed name
                // ends up marked as not typed and the export does not ask about replacing it.
                vgibsf(tk, w, field, &t);
                vgibev(ctx, w, "ok", vgibtv(ctx, w, field));
                (n == "bd" ? d->database_typed : d->file_typed) = 0;
                // Both browse functions return a copy from the toolkit's pool, and vgibsf has
                // already been given the text.
                uiapcfr(tk, chosen.text);
            }
        } else if (!n.empty() && n[0] == 'c') {
            // The window is hidden, not destroyed; the record keeps its values until the next
            // showing resets them.
            uiwnhi(tk, w);
        }
        break;
    }
    default:
        vgibesc(tk, event);
        break;
    }
    return status;
}

// The name is the one inside the store: the qualified module name for a database, a fixed word for
// a file. The location's store is left for the caller to close.
extern "C" vg_status vgibus(ut_context *, graphics_context *ctx, vgi_document *, vgi_import_export_dialog *d,
                            int32_t kind, const char *name, vgit_location *location, int32_t) {
    vgi_import_export_request *request = request_of(d);
    const vg_string object = text_of(name);
    vg_context *vc = vgu_object_context(ctx);
    if (kind == 3) {
        // A named local, so the borrowed arrays stay alive until vgitsco has returned.
        const context_palette colours(vc);
        return vgitsco(vc, location, &object, &colours.palette);
    }
    // Other kinds, and a request without a group, write nothing and return 0.
    if (kind != 0 || !request || !request->group)
        return 0;
    const vg_status status = vgitsvg(vc, location, &object, request->group);
    // Done while the store is still open; the caller closes it only after this function returns.
    if ((status == kStoreErrorA || status == kStoreErrorB) && location->store)
        vgitsre(vc, location->store);
    return status;
}

// vgibim comes here for kind 3 only. It loads drawings itself, because this branch puts them in as
// new layers and takes no account of "ial".
extern "C" vg_status vgibul(ut_context *, graphics_context *ctx, vgi_document *doc, vgi_import_export_dialog *d,
                            int32_t kind, const char *name, vgit_location *location) {
    vg_context *vc = vgu_object_context(ctx);
    const vg_string object = text_of(name);
    if (kind == 3) {
        vgit_palette loaded{};
        vg_status status = vgitlco(vc, location, &object, &loaded);
        // An empty table is not installed, so the context keeps its colours. The indices remapped
        // are those of the document's drawing or, without a document, of the request's group.
        if (!vg_is_fatal(status) && loaded.count)
            vgehfk(&status, install_colours(vc, doc ? doc->drawing : request_of(d) ? request_of(d)->group : nullptr,
                                            loaded));
        vgit_free_palette(vc, &loaded);
        return status;
    }
    if (kind != 0)
        return 0;
    vg_object *root = nullptr;
    const int keep = d->common.window && vgibgc(ctx->toolkit, d->common.window, "ncp");
    vg_status status = vgitlvg(vc, location, &object, keep, request_of(d) ? request_of(d)->group : nullptr, &root);
    // The root decides, not the status: a load that returned a warning along with a root is still
    // placed.
    if (!root)
        return status;
    auto *g = reinterpret_cast<vg_group *>(root);
    // The root only carries the loaded objects. Its members are copied out and detached before it
    // is destroyed, so they survive it and can join another group.
    std::vector<vg_object *> objects(g->members, g->members + g->count);
    if (!objects.empty())
        vgehfk(&status, vgogcd(vc, root, objects.data(), int32_t(objects.size()), 0));
    vg_destroy(vc, root);
    if (!refused(d, doc, objects))
        vgehfk(&status, place(d, doc, objects, false));
    return status;
}

// Runs for each event of the dialog and returns 0 throughout; errors reach the user through report
// at the end.
extern "C" int vgibex(ut_context *tk, ui_event *event, void *record) {
    auto *d = static_cast<vgi_import_export_dialog *>(record);
    vgi_import_export_request *request = request_of(d);
    if (!request)
        return 0;
    graphics_context *ctx = d->common.ctx;
    ui_window *w = d->common.window;
    vg_status status = vgibie(tk, event, d, request->kind, 1);
    const uintptr_t code = event->word[0];
    // Must come after vgibie, which switches these controls off at showing. The metafile's options
    // depend on both the format list and the destination, so a change of either sets them again.
    if (request->kind == 0 && (code == UIEV_WIN_SHOWN || code == kPopChanged || code == kRadioSelected)) {
        const bool cgm = cgm_chosen(d, tk);
        vgibev(ctx, w, "c16", cgm);
        vgibev(ctx, w, "c32", cgm);
        vgibev(ctx, w, "fen", cgm);
        vgibev(ctx, w, "clb", !cgm);
    }
    if (vgibok(tk, event)) {
        std::string name;
        vgi_document *doc = document_of(d);
        // Happens before the name is read, so the pending command is committed even if the name
        // turns out empty and the dialog stays open.
        vgehfk(&status, commit_pending(d, doc));
        if (read_name(d, &name, &status)) {
            const bool db = database_chosen(d, tk);
            bool go = true;
            if (db)
                name = qualified_name(ctx, name, &status);
            // For the database the name has been qualified by now, so the lookup asks for the same
            // module that the save will write.
            if (db ? d->database_typed && stored_module_exists(ctx, name, request->kind)
                   : d->file_typed && file_exists(name.c_str())) {
                // Only answer 4 stops the export. The dialog then stays open, as the window is
                // hidden only inside the branches below.
                int32_t answer = 0;
                vgehfk(&status, vgiash(ctx, 2, 5, 1, nullptr, db ? "vgiasv" : "vgiadf", &answer));
                go = answer != 4;
            }
            if (go && !db) {
                if (request->kind == 0 && cgm_chosen(d, tk)) {
                    int32_t page[2];
                    page_extent(ctx, doc, request->group, page);
                    // 32 only with "c32" selected; a missing precision button gives 16.
                    const uint8_t bits = d->precision && name_of(tk, d->precision) == "c32" ? 32 : 16;
                    vgehfk(&status, vgbxcx(vgu_object_context(ctx), page, doc ? doc->pane_unit : 0, name.c_str(),
                                           request->group, bits));
                } else {
                    // A file holds its object under a fixed name, "drawing" or "color". The import
                    // looks for the same two words, so they must be changed together.
                    vgit_location location{};
                    location.kind = VGIT_FILE_STORE;
                    location.file_name = name.c_str();
                    // Paired with the call with 0 after the save; a return put between the two
                    // would leave the state switched on.
                    uiwsbs(tk, 1);
                    vgehfk(&status, vgibus(tk, ctx, doc, d, request->kind, request->kind == 3 ? "color" : "drawing",
                                           &location, 0));
                    uiwsbs(tk, 0);
                }
                // Hidden whether or not the write succeeded; a failure is shown by report below.
                uiwnhi(tk, w);
            } else if (go && !connected(ctx)) {
                vgehfk(&status, kNoDatabase);
                uiwnhi(tk, w);
            } else if (go) {
                // The database keeps the library's own format whatever "fd" says.
                vgit_location location = database_location(ctx);
                uiwsbs(tk, 1);
                vgehfk(&status, vgibus(tk, ctx, doc, d, request->kind, name.c_str(), &location, 0));
                uiwsbs(tk, 0);
                // The save may leave the store open, on success or failure, so it is closed
                // whenever the pointer is set.
                if (location.store)
                    roscls(tk, location.store);
                uiwnhi(tk, w);
            }
        }
    }
    report(ctx, status);
    return 0;
}

// Each branch for a drawing only fills the object list, and a single check and placing at the end
// serves them all. A colour table is installed by vgibul and leaves the list empty.
extern "C" int vgibim(ut_context *tk, ui_event *event, void *record) {
    auto *d = static_cast<vgi_import_export_dialog *>(record);
    vgi_import_export_request *request = request_of(d);
    if (!request)
        return 0;
    graphics_context *ctx = d->common.ctx;
    ui_window *w = d->common.window;
    vg_status status = vgibie(tk, event, d, request->kind, 0);
    if (vgibok(tk, event)) {
        std::string name;
        vgi_document *doc = document_of(d);
        vgehfk(&status, commit_pending(d, doc));
        if (read_name(d, &name, &status)) {
            const bool db = database_chosen(d, tk);
            const bool active = vgibgc(tk, w, "ial") != 0;
            vg_context *vc = vgu_object_context(ctx);
            std::vector<vg_object *> objects;
            if (request->kind == 0 && !db && pop_selection(tk, w, "fd") == 1) {
                // Without a usable page size the picture gets 8 by 11 inches: at 8192 units per
                // inch, 65536 by 90112.
                int32_t extent[2] = {ctx->units_per_inch_x * 8, ctx->units_per_inch_y * 11};
                if (doc && doc->page_width_divisor && doc->page_height_divisor) {
                    // Unlike page_extent, this is in drawing units and covers a single page,
                    // whatever the pages across and down. The cast comes before the
                    // multiplication, so a fraction of a page unit is dropped.
                    extent[0] = int32_t(doc->page_width / doc->page_width_divisor) * ctx->units_per_inch_x;
                    extent[1] = int32_t(doc->page_height / doc->page_height_divisor) * ctx->units_per_inch_y;
                }
                vg_object **layers = nullptr;
                int32_t count = 0;
                vgb_colour *colours = nullptr;
                uint16_t colour_count = 0;
                vgehfk(&status, vgbi(vc, name.c_str(), extent, &layers, &count, &colours, &colour_count));
                // Only the array is released; the layers it pointed to live on in the list. The
                // returned colours are released below without being installed.
                if (layers) {
                    objects.assign(layers, layers + count);
                    ctx->release(ctx->user_data, layers);
                }
                if (colours)
                    ctx->release(ctx->user_data, colours);
            } else if (request->kind == 0 && pop_selection(tk, w, "fd") <= 0 && (!db || connected(ctx))) {
                // Set up for a file first and replaced as a whole for the database, so no file
                // name remains in a database location.
                vgit_location location{};
                location.kind = VGIT_FILE_STORE;
                location.file_name = name.c_str();
                std::string stored = "drawing";
                if (db) {
                    location = database_location(ctx);
                    stored = qualified_name(ctx, name, &status);
                }
                vg_object *root = nullptr;
                // Borrows the characters of stored, so it has to be made after stored has its
                // final value.
                const vg_string drawing_name = text_of(stored.c_str());
                uiwsbs(tk, 1);
                // Kept apart from the gathered status, so the test for the two store errors sees
                // this load and not an earlier problem with the commit or the name.
                const vg_status loaded =
                    vgitlvg(vc, &location, &drawing_name, vgibgc(tk, w, "ncp"), request->group, &root);
                vgehfk(&status, loaded);
                uiwsbs(tk, 0);
                // vgitsre needs the open store, so it comes before roscls.
                if (db && (loaded == kStoreErrorA || loaded == kStoreErrorB) && location.store)
                    vgitsre(vc, location.store);
                // A failed load leaves its store open.
                if (location.store)
                    roscls(tk, location.store);
                // Detaching before destroying matters here as in vgibul: the objects must no
                // longer belong to the root when it goes.
                if (root) {
                    auto *g = reinterpret_cast<vg_group *>(root);
                    objects.assign(g->members, g->members + g->count);
                    if (!objects.empty())
                        vgehfk(&status, vgogcd(vc, root, objects.data(), int32_t(objects.size()), 0));
                    vg_destroy(vc, root);
                }
            } else if (request->kind == 3 && (!db || connected(ctx))) {
                vgit_location location{};
                location.kind = VGIT_FILE_STORE;
                location.file_name = name.c_str();
                std::string stored = "color";
                if (db) {
                    location = database_location(ctx);
                    stored = qualified_name(ctx, name, &status);
                }
                uiwsbs(tk, 1);
                vgehfk(&status, vgibul(tk, ctx, doc, d, 3, stored.c_str(), &location));
                uiwsbs(tk, 0);
                if (location.store)
                    roscls(tk, location.store);
                // New colours can alter everything drawn, so each pane is repainted even though no
                // object was added.
                if (doc)
                    for (ui_view *pane : doc->panes)
                        if (const auto *p = pane ? static_cast<const vgi_layout_view *>(uivrgi(pane)) : nullptr)
                            uivwad(tk, p->content, nullptr);
            } else if (db) {
                vgehfk(&status, kNoDatabase);
            }
            // The list is empty after a failed load or a colour table, and then there is neither a
            // limit question nor a placing. The check comes first, since refused objects are
            // destroyed and must not have joined a layer.
            if (!objects.empty() && !refused(d, doc, objects))
                vgehfk(&status, place(d, doc, objects, active));
            uiwnhi(tk, w);
        }
    }
    // The commit, the load and the placing share one status, so the user gets one report per
    // event.
    report(ctx, status);
    return 0;
}
