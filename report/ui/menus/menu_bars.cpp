// The runner's menus: read once from the resource file when the shell starts, composed into
// each window's bar by the window's kind, and greyed where a command makes no sense. Item
// states change afterwards only through menu_set_item_everywhere, so every window shows the
// same state of a command.
#include <cstring>
#include <initializer_list>
#include <vector>

#include "ca_list.h"
#include "definition.h"
#include "rem.h"
#include "rem_ui.h"
#include "ymbdlg.h"
#include "ymbmenu.h"
#include "ymbsh.h"
#include "k25_messages.h"

namespace {

ut_context *toolkit(run_context *rc)
{
    return static_cast<ut_context *>(rc->store_context);
}

bool pending(run_context *rc)
{
    return (rc->pending_flags & ERR_PENDING_SET) != 0;
}

// Ends a batch of steps: an error not yet shown is reported, then the pending state is wiped,
// flags, kind and code alike. Callers rely on the wipe, since the pending(rc) tests elsewhere let
// the first recorded error win and a stale one would hide the next.
void show_and_clear(run_context *rc)
{
    if (pending(rc) && !(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
    rc->pending_flags = 0;
    rc->pending_kind = 0;
    rc->pending_code = 0;
}

// Answers null both without a shell and before menu_load has stored its table, so one test in the
// caller covers the two cases.
menu_tables *tables(run_context *rc)
{
    return rc->ui_shell ? static_cast<menu_tables *>(rc->ui_shell->menu_table) : nullptr;
}

// Bit 8 of the quality-assurance flags swaps the designer's edit menus.
bool qa_nv(run_context *rc)
{
    return (rc->qa_flags & 0x100) != 0;
}

// The order is part of the contract: a name's index is the slot number that menu_build_window_bar
// picks by. Here 11 is "ymbmedo", 10 is "ymbmvw" and 2 is "ymbmwi", so inserting a name in the
// middle would shift the bars.
const char *const kDesignerMenus[12] = {"ymbmfi", "ymbmed", "ymbmwi", "ymbmhe", "ymbmre",  "ymbmar",
                                        "ymbmat", "ymbmli", "ymbmol", "ymbmtl", "ymbmvw", "ymbmedo"};
const char *const kDesignerNvMenus[12] = {"ymbmfi", "ymbmedq", "ymbmedoq", "ymbmwi", "ymbmhe", "ymbmre",
                                          "ymbmar", "ymbmat",  "ymbmli",   "ymbmol", "ymbmtl", "ymbmvw"};
// The runner outside the designer fills four slots. A window kind that asks for slot 4 or higher
// simply gets no menu there.
const char *const kRuntimeMenus[4] = {"ymbmfir", "ymbmedr", "ymbmwi", "ymbmher"};

using List = std::initializer_list<int32_t>;
// These lists hold commands to switch off. An initializer_list does not own its elements; these
// stay valid because the backing arrays of namespace-scope lists live as long as the program.
const List kListA = {100,   101,   102,   103,   104,   105,   106, 107, 108, 109, 112, 114,
                     32782, 28681, 29184, 29185, 29186, 29188, 29189, 29190, 203, 210, 119};
const List kListB = {100,   101, 102, 103,   104,   105, 106,   107,   108, 109, 112, 114, 123, 32782,
                     115,   116, 28681, 28682, 200, 28683, 28684, 201, 202, 203, 205, 210, 119};
// The same commands as kListA without 100 to 108, so kind 26 keeps those nine enabled where kListA
// would grey them.
const List kListC = {109, 112, 114, 32782, 28681, 29184, 29185, 29186, 29188, 29189, 29190, 203, 210, 119};
const List kListD = {109, 114, 32782, 32784, 32771, 32772, 32773, 32774, 28681, 28682, 200, 28683, 28684, 203, 210};
const List kListE = {32784, 28711, 32771, 32772, 32773, 32774, 28681, 28682, 28683, 28684, 401, 210};
const List kListF = {102,   103,   104,   107,   108,   109,   112,   114,   32782, 32784, 28711,
                     32771, 32772, 32773, 32774, 28681, 28682, 28683, 28684, 203,   210,   119};
const List kListG = {109, 28682, 29192, 29193};
const List kListH = {202, 28682, 29192, 29193};

// One menu resource into a slot; a menu that is missing or cannot be read is message 3021
// and leaves its slot empty.
void load_one(run_context *rc, rem_resource_file *file, const char *name, ui_menu_description *slot)
{
    ut_context *tk = toolkit(rc);
    *slot = ui_menu_description{};
    // The node is a scratch tree for this one resource. The chain below stops at the first
    // failure, and its tests differ: remncr and remnct succeed with a nonzero answer, remrgc and
    // remuml with 0.
    rem_node *node = remncr(tk);
    const bool loaded = node && remnct(tk, node, "m") && remrgc(tk, file, name, "menu", node, "m") == 0 &&
                        remuml(tk, slot, node, "m") == 0;
    if (!loaded) {
        // The name has to be set as the message's argument before the report, so that the user
        // sees which menu is concerned.
        err_set_message_arg(rc, 0, name, 1);
        err_report_message(rc, K25_MENU_CANNOT_BE_LOADED_FROM_USER, nullptr);
    }
    // Runs after success and failure alike, so the node does not outlive the call. A failure to
    // destroy it is recorded only when no earlier error is waiting.
    if (node && remndy(tk, node, nullptr) != 0 && !pending(rc))
        err_set_pending(rc, 7, 1);
}

// Switches one command off, in the given window or, with a null window, in the toolkit's own bar
// through uiwssi. The mask limits the change to the enabled state, so label and mnemonic stay.
// Commands go up to 32784, which fits the unsigned 16-bit parameter.
void grey(run_context *rc, ui_window *window, int32_t command)
{
    ut_context *tk = toolkit(rc);
    ui_menu_item_record off{};
    off.mask = UIMIA_ENABLED;
    off.enabled = 0;
    // A command the bar does not hold answers 1 and is not an error: the tables name every
    // command a kind could show.
    if (window)
        uiwnsi(tk, window, static_cast<uint16_t>(command), &off);
    else
        uiwssi(tk, static_cast<uint16_t>(command), &off);
}

void grey_all(run_context *rc, ui_window *window, List commands)
{
    for (const int32_t command : commands)
        grey(rc, window, command);
}

// The module record of a document, read from its lock or through a short one.
bool stored_in_database(run_context *rc, shell_document_record *document)
{
    // A record already at hand is read directly, without taking a lock.
    if (document->module_record)
        return static_cast<defobj_module *>(document->module_record)->store_kind == 1;
    if (!document->module)
        return false;
    // The answer is copied into a bool before the unlock, because the record must not be read
    // afterwards. A lock that fails counts as not stored in the database and is not unlocked.
    auto *module = static_cast<defobj_module *>(defmem_lock(rc, document->module));
    const bool database = module && module->store_kind == 1;
    if (module)
        defmem_unlock(rc, document->module);
    return database;
}

// 109 is greyed when there is no current module or it has no comment.
void grey_comment(run_context *rc, ui_window *window)
{
    // This looks at the context's current module, not at the document the window belongs to.
    auto *module = static_cast<defobj_module *>(rc->current_module_record);
    if (!module || !module->h.comment)
        grey(rc, window, 109);
}

}  // namespace

// Builds the shell's menu table once; a second call returns at the table test. The hooks for
// toolbars, documents and unit lists are installed here too, so this has to run before the windows
// that need them are opened.
void menu_load(run_context *rc)
{
    shell_record *shell = rc->ui_shell;
    if (!shell || shell->menu_table)
        return;
    auto *t = static_cast<menu_tables *>(rmem_alloc(rc, sizeof(menu_tables)));
    if (!t) {
        err_set_pending(rc, 1, 1);
        show_and_clear(rc);
        return;
    }
    *t = menu_tables{};
    // Stored before anything is read, so a failed load still leaves a table of empty slots. Later
    // bars then come out without those menus, and menu_load does not try again.
    shell->menu_table = t;
    // The editor windows' toolbars come from the same resource file as the menus.
    shell->toolbar = menu_load_toolbar;
    // The unit lists of the program-unit dialogs follow the language environment's events
    // (a session made later gets the observer where the dialogs make it, pu_open_session).
    if (rc->bridge && qroenv_set_unit_editor_observer(rc, pu_unit_observer) != 0 && !pending(rc))
        err_set_pending(rc, 1, caxercode(rc->ca));
    // The program type fixes both the number of slots and the list of names. main_count must match
    // the chosen array, because loading, freeing and the slot test in menu_build_window_bar all
    // use it as their bound.
    const bool designer = rc->program_type == 1;
    t->main_count = designer ? 12 : 4;
    const char *const *names = designer ? (qa_nv(rc) ? kDesignerNvMenus : kDesignerMenus) : kRuntimeMenus;
    const char *const data_model[2] = {qa_nv(rc) ? "ymbmeddq" : "ymbmedd", "ymbmard"};
    ut_context *tk = toolkit(rc);
    rem_resource_file *file = shell_open_resource_file(rc);
    // This early return also skips the popups and the two document hooks further down. The toolbar
    // hook is already set and opens the file for itself.
    if (!file) {
        // Without the file the shell goes on with bare windows.
        rc->pending_flags = 0;
        err_report_message(rc, K25_USER_INTERFACE_RESOURCE_FILE_CANNOT_BE, nullptr);
        return;
    }
    for (int32_t i = 0; i < t->main_count; ++i)
        load_one(rc, file, names[i], &t->main[i]);
    for (int32_t i = 0; i < 2; ++i)
        load_one(rc, file, data_model[i], &t->data_model[i]);
    load_one(rc, file, "ymbmfin", &t->overview);
    if (const int32_t closed = remfcl(tk, file); closed != 0 && !pending(rc))
        err_set_pending(rc, 7, static_cast<uint32_t>(closed));
    show_and_clear(rc);
    // Only the designer opens the editors that have context menus and per-document state.
    if (designer) {
        menu_load_popups(rc);
        // In place before the first document, which start-up opens when the command line
        // names a report.
        shell->document_start = [](run_context *r, shell_document_record *d) {
            doc_editors_start(r, d, nullptr);
            // Recounts the open documents, so that 102, 103, 104 and 114 follow the list once the
            // editors have started.
            menu_offer_document_commands(r);
        };
        shell->document_close = doc_editors_close;
    }
}

void menu_free(run_context *rc)
{
    // The program-unit editor windows the menus opened go with them, and so does the store of
    // database modules the menus opened on the connection.
    if (rc->ui_shell) {
        // These releases depend on the shell alone and run even when no menu table was ever made.
        pue_release_language_ui(rc);
        objlist_release(rc);
        doc_close_module_store(rc);
    }
    menu_tables *t = tables(rc);
    if (!t)
        return;
    // A table implies a shell, so the pointer is good here. The hook goes first, then the popups
    // and menus, and the table last, because the loops below still read main_count and the slots
    // from it.
    rc->ui_shell->toolbar = nullptr;
    menu_free_popups(rc);
    ut_context *tk = toolkit(rc);
    for (int32_t i = 0; i < t->main_count; ++i)
        remumfr(tk, &t->main[i]);
    for (ui_menu_description &slot : t->data_model)
        remumfr(tk, &slot);
    remumfr(tk, &t->overview);
    rmem_free(rc, t);
    rc->ui_shell->menu_table = nullptr;
}

// Works in two stages: it joins the items of the chosen menus into one bar, then greys commands by
// document, connection, program and window kind. The bar must be set first, because greying acts
// on items it already holds. A null window means the toolkit's own bar.
void menu_build_window_bar(run_context *rc, int32_t kind, ui_window *window)
{
    menu_tables *t = tables(rc);
    shell_record *shell = rc->ui_shell;
    if (!t || kind == 155)
        return;
    // Slots by position; -1 is the first data-model menu, -2 the overview file menu.
    std::vector<int32_t> slots;
    // The order of the slots is the order of the menus on the bar. With kDesignerMenus, kind 100
    // gives ymbmfi, ymbmedo, ymbmvw, ymbmat, ymbmar, ymbmtl, ymbmwi, ymbmhe. With the four runtime
    // menus, the same list shrinks to slots 0, 2 and 3: ymbmfir, ymbmwi, ymbmher.
    switch (kind) {
    case 100: slots = {0, 11, 10, 6, 5, 9, 2, 3}; break;
    case 102: slots = {0, 1, 10, 6, 5, 9, 2, 3}; break;
    case 101: slots = {0, -1, 10, 9, 2, 3}; break;
    case 105: slots = {-2, 1, 8, 9, 2, 3}; break;
    case 152: slots = {0, 1, 7, 2, 3}; break;
    default: slots = {0, 1, 2, 3}; break;
    }
    std::vector<ui_menu_item_record *> items;
    for (const int32_t slot : slots) {
        // The two negative markers are tested first, so a negative number never reaches the array
        // index. A slot past main_count becomes null and is passed over.
        const ui_menu_description *menu = slot == -1   ? &t->data_model[0]
                                          : slot == -2 ? &t->overview
                                          : slot < t->main_count ? &t->main[slot]
                                                                 : nullptr;
        if (!menu || !menu->items)
            continue;
        // The low 16 bits of nitems are taken as the count: 0x10003 would give 3 items. The vector
        // collects pointers to items the table owns, so nothing is freed here.
        for (int32_t i = 0; i < (menu->nitems & 0xFFFF); ++i)
            items.push_back(menu->items[i]);
    }
    ut_context *tk = toolkit(rc);
    const ui_menu_description bar{static_cast<int32_t>(items.size()), items.data()};
    if (const int status = window ? uiwnsm(tk, window, &bar) : uiwssm(tk, &bar); status != 0) {
        if (!pending(rc))
            err_set_pending(rc, 2, static_cast<uint32_t>(status));
        show_and_clear(rc);
        return;
    }

    // One document stored in the database is enough to grey 110 and 111 in this bar, whichever
    // document the window shows. The search stops at the first one found.
    bool database_document = false;
    const int32_t documents = calpnitems(rc->ca, shell->documents);
    for (int32_t i = 0; i < documents && !database_document; ++i)
        if (auto *d = reinterpret_cast<shell_document_record *>(calpitem(rc->ca, shell->documents, i)))
            database_document = stored_in_database(rc, d);
    if (database_document) {
        grey_all(rc, window, {110, 111});
    } else if (!rc->database) {
        grey(rc, window, 111);
        if (kind == 105)
            grey(rc, window, 911);
    }
    const bool designer = rc->program_type == 1;
    if (designer && !rc->addon)
        grey_all(rc, window, {120, 121, 122});

    // The cases add to the greying above and enable nothing, so their order does not matter and a
    // command named twice, such as 109 for kind 107, does no harm.
    switch (kind) {
    case 26: grey_all(rc, window, kListC); break;
    case 100: grey_all(rc, window, {910, 911, 203, 210, 909}); break;
    case 101:
        grey_all(rc, window,
                 {401, 400, 28681, 910, 911, 203, 210, 909, 28723, 28724, 28693, 28694, 28695, 28696, 28697, 28698,
                  28717, 28701});
        break;
    // Differs from kind 101 in three commands: 28681 stays enabled here, while 28689 and 28708 are
    // greyed.
    case 102:
        grey_all(rc, window,
                 {401, 400, 910, 911, 203, 210, 909, 28723, 28724, 28693, 28694, 28695, 28696, 28697, 28698, 28717, 28701,
                  28689, 28708});
        break;
    case 103:
        if (designer) {
            grey_all(rc, window, kListA);
            grey_all(rc, window, {115, 116, 200, 201, 202, 205});
        } else {
            grey_comment(rc, window);
            grey(rc, window, 202);
        }
        break;
    case 104:
        if (designer) {
            grey_all(rc, window, kListB);
        } else {
            grey_all(rc, window, kListH);
            grey_comment(rc, window);
        }
        break;
    case 105: grey_all(rc, window, kListE); break;
    case 106:
        grey(rc, window, 32779);
        grey_all(rc, window, kListB);
        grey_all(rc, window, kListH);
        grey_all(rc, window, {109, 110, 111});
        break;
    case 107:
        grey(rc, window, 32779);
        grey_all(rc, window, kListA);
        grey_all(rc, window, {115, 116, 109, 123, 200, 201, 202, 205, 110, 111});
        break;
    case 152: grey_all(rc, window, kListD); break;
    case 201: grey_all(rc, window, designer ? kListF : kListG); break;
    default:
        if (designer)
            grey_all(rc, window, kListA);
        break;
    }
    // Applies on top of whatever the kind greyed, when the runtime program was started with a
    // report.
    if (!designer && shell->started_with_report)
        grey_all(rc, window, {114, 32782, 202});
}

void menu_set_item_in_windows(run_context *rc, ca_list *windows, int32_t command, const ui_menu_item_record *attrs)
{
    if (!windows)
        return;
    const int32_t n = calpnitems(rc->ca, windows);
    for (int32_t i = 0; i < n; ++i) {
        auto *record = reinterpret_cast<shell_window_record *>(calpitem(rc->ca, windows, i));
        if (!record) {
            // The common area's own error is preferred, with a general one as fallback. Either way
            // an error is pending on return, which is what stops the loop in
            // menu_set_item_everywhere.
            err_pending_from_common_area(rc);
            if (!pending(rc))
                err_set_pending(rc, 1, 1);
            return;
        }
        // A window without a bar, or a bar without the command, has nothing to change.
        if (record->window)
            uiwnsi(toolkit(rc), record->window, static_cast<uint16_t>(command), attrs);
    }
}

// Sets the state in both directions: with no shell, no list or an empty list the four commands are
// greyed, with one document or more they are enabled. It goes through uiwssi, so bars set on
// single windows are not touched.
void menu_offer_document_commands(run_context *rc)
{
    shell_record *shell = rc->ui_shell;
    ui_menu_item_record item{};
    item.mask = UIMIA_ENABLED;
    item.enabled = shell && shell->documents && calpnitems(rc->ca, shell->documents) > 0 ? 1 : 0;
    for (const uint16_t command : {102, 103, 104, 114})
        uiwssi(toolkit(rc), command, &item);
}

// Applies one change in three places: the toolkit's own bar, the shell's windows, then the windows
// of the open documents. The last step ends as soon as an error is pending.
void menu_set_item_everywhere(run_context *rc, int32_t command, const ui_menu_item_record *attrs)
{
    shell_record *shell = rc->ui_shell;
    if (!shell)
        return;
    uiwssi(toolkit(rc), static_cast<uint16_t>(command), attrs);
    menu_set_item_in_windows(rc, shell->windows, command, attrs);
    const int32_t documents = calpnitems(rc->ca, shell->documents);
    for (int32_t i = 0; i < documents && !pending(rc); ++i)
        if (auto *d = reinterpret_cast<shell_document_record *>(calpitem(rc->ca, shell->documents, i)))
            menu_set_item_in_windows(rc, d->windows, command, attrs);
}

// Without a pending change the item reads "Undo" and is grey, whatever undone says. A pending
// change gives "Undo", and one already undone gives "Redo". The parameter hides the helper
// function of the same name.
void menu_label_undo_item(run_context *rc, bool pending, bool undone)
{
    const bool redo = pending && undone;
    ui_menu_item_record r{};
    r.mask = UIMIA_LABEL | UIMIA_MNEMONIC | UIMIA_ENABLED;
    r.label = ui_string{const_cast<char *>(redo ? "Redo" : "Undo"), -1, 0};
    r.mnemonic = redo ? 'R' : 'U';
    r.enabled = pending ? 1 : 0;
    menu_set_item_everywhere(rc, 32784, &r);
}

void menu_printer_changed(run_context *rc)
{
    shell_record *shell = rc->ui_shell;
    if (!shell)
        return;
    // A report's layout is laid out for the printer it will go to, so its editor window takes
    // the printer the user just chose; the other editors draw no pages.
    ui_window_attrs printer{};
    printer.mask = UIWA_MASK2;
    printer.mask2 = UIWA2_PRINTER;
    printer.printer = static_cast<ui_surface *>(shell->printer);
    const int32_t documents = calpnitems(rc->ca, shell->documents);
    for (int32_t i = 0; i < documents; ++i) {
        auto *d = reinterpret_cast<shell_document_record *>(calpitem(rc->ca, shell->documents, i));
        if (!d) {
            err_pending_from_common_area(rc);
            if (!pending(rc))
                err_set_pending(rc, 1, 1);
            return;
        }
        // The lock is held just long enough to copy the type. A document without a module, or one
        // whose lock fails, gets type 0 and is skipped.
        auto *module = d->module ? static_cast<defobj_module *>(defmem_lock(rc, d->module)) : nullptr;
        const int32_t type = module ? module->module_type : 0;
        if (module)
            defmem_unlock(rc, d->module);
        if (type != 1 || !d->windows)
            continue;
        const int32_t n = calpnitems(rc->ca, d->windows);
        for (int32_t w = 0; w < n; ++w) {
            auto *record = reinterpret_cast<shell_window_record *>(calpitem(rc->ca, d->windows, w));
            if (!record) {
                err_pending_from_common_area(rc);
                if (!pending(rc))
                    err_set_pending(rc, 1, 1);
                return;
            }
            if (record->kind != 100 || !record->window)
                continue;
            // The first window that refuses the printer ends the whole pass, so later windows keep
            // the one they had. The error is left pending for the caller and is not shown here.
            if (const int status = uiwns(toolkit(rc), record->window, &printer); status != 0) {
                err_set_pending(rc, 2, static_cast<uint32_t>(status));
                return;
            }
        }
    }
}

// Answers 1 when nothing stands in the way and 0 after telling the user. The layout settings
// dialog asks this first and stores nothing on 0.
int32_t shell_check_windows_saved(run_context *rc)
{
    shell_record *shell = rc->ui_shell;
    if (!shell || !shell->current)
        return 1;
    for (const int32_t kind : {100, 102}) {
        ui_window *window = shell_find_window(rc, kind, nullptr);
        if (!window)
            continue;
        ui_menu_item_record item{};
        item.mask = UIMIA_ENABLED;
        // A greyed 29442 is taken as the sign of unsaved changes. If the query itself fails, the
        // window does not block. uimnif is called on either path to release what the query may
        // have filled in.
        if (uiwngi(toolkit(rc), window, 29442, &item) == 0 && !item.enabled) {
            uimnif(toolkit(rc), &item);
            err_report_message(rc, K25_EDITOR_WINDOW_HOLDS_CHANGES_THAT_ARE, nullptr);
            return 0;
        }
        uimnif(toolkit(rc), &item);
    }
    return 1;
}

void menu_commit_editor_edits(void *)
{
}

// Reached through the shell's toolbar hook. It opens and closes the resource file on each call,
// because menu_load has closed its own by then. A null result means the window has no toolbar.
ui_view *menu_load_toolbar(run_context *rc, ui_view *view, void *, int32_t kind)
{
    const char *name = kind == 101 ? "ymbmndmtb" : kind == 100 ? "ymbmnlptb" : kind == 102 ? "ymbmnpftb" : nullptr;
    rem_resource_file *file = shell_open_resource_file(rc);
    if (!file) {
        // Drops whatever error the failed open left, so that the user gets this one message.
        rc->pending_flags = 0;
        err_report_message(rc, K25_USER_INTERFACE_RESOURCE_FILE_CANNOT_BE, nullptr);
        return nullptr;
    }
    ut_context *tk = toolkit(rc);
    ui_view *toolbar = nullptr;
    if (name) {
        rem_node *node = remncr(tk);
        const bool loaded = node && remnct(tk, node, "t") && remrgc(tk, file, name, "toolbar", node, "t") == 0 &&
                            remuqlv(tk, &toolbar, view, node, "t") == 0;
        // A failure late in the chain must not hand a half-made view to the caller; null also
        // triggers the message below.
        if (!loaded)
            toolbar = nullptr;
        if (node && remndy(tk, node, nullptr) != 0 && !pending(rc))
            err_set_pending(rc, 7, 1);
    }
    // Only the three editors have a toolbar; any other kind, or one that cannot be read, is
    // reported and the window goes on without it.
    if (!toolbar)
        err_report_message(rc, K25_WINDOW_CANNOT_BE_LOADED_FROM_USER, nullptr);
    if (const int32_t closed = remfcl(tk, file); closed != 0 && !pending(rc))
        err_set_pending(rc, 7, static_cast<uint32_t>(closed));
    // Clears the error state before returning, so a missing toolbar does not look like a failure
    // of the window being opened.
    show_and_clear(rc);
    return toolbar;
}

