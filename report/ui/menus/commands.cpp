// The runner's menu commands: the frame every command runs in (errors start clean and are
// shown at its end, the current document switches only once the command is over), the
// runtime types' handler, and the shell with the menus installed. A report chosen from the
// shell runs as a report named on the command line runs, with its status window and the
// previewer or its other destination.
#include <cstring>
#include <string>
#include <vector>

#include "dialog_items.h"
#include "bridge.h"
#include "definition.h"
#include "libraries.h"
#include "ole_objects.h"
#include "paramform.h"
#include "runctl.h"
#include "ymbdlg.h"
#include "ymbmenu.h"
#include "ymbsh.h"
#include "kolvane_dialogs.h"
#include "kolvane_drawing.h"
#include "win.h"
#include "k25_messages.h"

namespace {

bool pending(run_context *rc)
{
    return (rc->pending_flags & ERR_PENDING_SET) != 0;
}

void show_and_clear(run_context *rc)
{
    if (pending(rc) && !(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
    rc->pending_flags = 0;
    rc->pending_kind = 0;
    rc->pending_code = 0;
}

struct chosen_report {
    std::string name;
};

int32_t accept_report(run_context *, const dlg_chosen_name *chosen, int32_t, void *data)
{
    if (!chosen || !chosen->name || !*chosen->name)
        return 0;
    static_cast<chosen_report *>(data)->name = chosen->name;
    return 1;
}

// Exit: every document closes, and with the last one the program ends.
void close_all_documents(run_context *rc)
{
    shell_record *shell = rc->ui_shell;
    while (calpnitems(rc->ca, shell->documents) > 0)
        shell_document_close(rc, reinterpret_cast<shell_document_record *>(calplast(rc->ca, shell->documents)));
    shell_set_current_document(rc, nullptr);
    uiwsqu(static_cast<ut_context *>(rc->store_context));
}

// Printer set-up (32780) and page set-up (32781) on the shell's printer, made first when the
// shell has none; help asked for during the dialog is about the dialog.
int32_t printer_setup(run_context *rc, int32_t command)
{
    shell_record *shell = rc->ui_shell;
    ut_context *tk = static_cast<ut_context *>(rc->store_context);
    if (!shell->printer) {
        ui_printer_attrs attrs{};
        shell->printer = uiprc(tk, &attrs);
        if (!shell->printer) {
            err_report_message(rc, K25_PRINTER_CANNOT_BE_SET_UP_FOR, nullptr);
            return 0;
        }
    }
    auto *printer = static_cast<ui_surface *>(shell->printer);
    int32_t cancelled = 0;
    const int32_t saved_override = shell->help_kind_override;
    shell->help_kind_override = command == 32780 ? 252 : 251;
    const int status = command == 32780 ? uiprrc(tk, printer, &cancelled) : uiprrp(tk, printer, &cancelled);
    shell->help_kind_override = saved_override;
    if (status != 0) {
        err_set_pending(rc, 2, static_cast<uint32_t>(status));
        return 1;
    }
    // An open parameter form that prints names the printer just chosen.
    shell_document_record *document = shell->current;
    if (command == 32780 && !cancelled && document && document->parameter_form)
        pform_take_printer(static_cast<pform_record *>(document->parameter_form), uiprzDeviceName(printer));
    // The designer's layouts are laid out for the printer: their windows follow the new one.
    if (!cancelled && rc->program_type == 1)
        menu_printer_changed(rc);
    return 1;
}

// What the help commands say on a display (no help file to open) comes in an alert at once:
// kept for the shell's end like a run's messages, nobody would see why the help never came.
void alert_message(run_context *rc, const char *text)
{
    fe_alert(rc, 1, 0, text, 10306, 0, 0, 1, 0, nullptr);
}

struct alerted_messages {
    run_context *rc;
    run_message_hook hook;
    int32_t active;
    explicit alerted_messages(run_context *r) : rc(r), hook(r->message_hook), active(r->hook_active)
    {
        if (rc->ui_shell && win_on_display()) {
            rc->message_hook = alert_message;
            rc->hook_active = 1;
        }
    }
    ~alerted_messages()
    {
        rc->message_hook = hook;
        rc->hook_active = active;
    }
};

int32_t runtime_action(run_context *rc, int32_t command, void *argument)
{
    const int32_t asked = rc->options && rc->options->destype ? rc->options->destype : 22051;
    switch (command) {
    case 114: doc_open_and_run_file(rc, asked); return 1;
    case 172: doc_open_and_run_file(rc, 22055); return 1;
    case 32782: doc_open_and_run_file(rc, 22053); return 1;
    case 109: dlg_module_comment(rc); return 1;
    case 110: dlg_connect(rc); return 1;
    case 111: shell_disconnect(rc); return 1;
    case 202: dlg_runtime_settings(rc); return 1;
    case 601: {
        const alerted_messages alerted(rc);
        help_on_window(rc, rc->ui_shell ? rc->ui_shell->current : nullptr, static_cast<ui_window *>(argument));
        return 1;
    }
    case 602: {
        const alerted_messages alerted(rc);
        help_contents(rc);
        return 1;
    }
    case 28682: item_select_all_text(rc, static_cast<ui_window *>(argument)); return 1;
    case 29192: item_import_text_file(rc, static_cast<ui_window *>(argument)); return 1;
    case 29193: item_export_text_file(rc, static_cast<ui_window *>(argument)); return 1;
    case 32770: dlg_about(rc); return 1;
    case 32779: close_all_documents(rc); return 1;
    case 32780: case 32781: return printer_setup(rc, command);
    default: return 0;
    }
}

// The OLE objects of the current module, none without OLE.
ole_object_holder *module_objects(run_context *rc)
{
    auto *module = rc->current_module ? static_cast<defobj_module *>(defmem_lock(rc, rc->current_module)) : nullptr;
    ole_object_holder *holder = module ? module->ole_holder : nullptr;
    if (module)
        defmem_unlock(rc, rc->current_module);
    return holder;
}

// The designer type's own commands. The designer's editors and its dialogs are not part of
// this program, so their commands are taken and do nothing; the OLE objects' verbs, Links
// and Show Objects go to the current module's object container.
int32_t designer_action(run_context *rc, int32_t command, void *argument)
{
    if (rc->ui_shell->designer_command && rc->ui_shell->designer_command(rc, command, argument))
        return 1;
    switch (command) {
    case 101: doc_open(rc); return 1;
    case 102: shell_close_document(rc); return 1;
    case 103: doc_save(rc); return 1;
    case 104: doc_save_as(rc); return 1;
    case 105: doc_delete_from_database(rc); return 1;
    case 107: doc_revert(rc, 1); return 1;
    case 113: doc_generate_run_only(rc); return 1;
    case 106: case 112: case 119: case 303: case 304: case 305: case 603: case 604: return 1;
    case 108: dlg_name_list(rc); return 1;
    case 109: dlg_module_info(rc); return 1;
    case 203: sel_object_properties(rc, static_cast<ui_window *>(argument)); return 1;
    case 910: sel_program_units(rc, static_cast<ui_window *>(argument)); return 1;
    case 123: shell_show_interpreter(rc); return 1;
    case 210: sel_layout_property_dialog(rc, static_cast<ui_window *>(argument)); return 1;
    case 400: dlg_layout_settings(rc); return 1;
    case 300: dlg_report_properties(rc); return 1;
    case 204: dlg_find_object(rc); return 1;
    case 201:
        // Tools > Preferences... stands back while window 22 is open; 914 opens it all the same.
        if (!shell_find_window_by_number(rc, 22))
            dlg_preferences(rc);
        return 1;
    case 914: dlg_preferences(rc); return 1;
    case 170: doc_run_documentation_report(rc, 1); return 1;
    case 171: doc_run_documentation_report(rc, 0); return 1;
    case 306: case 307: case 308: menu_toggle_editor_window(rc, command, 0); return 1;
    case 110: case 111: case 601: case 602: case 28682: case 29192: case 29193: case 32770: case 32779: case 32780:
    case 32781:
        return runtime_action(rc, command, argument);
    case 115: {
        // The conversions run as a conversion program's do, whatever the designer has open.
        const int32_t type = rc->program_type;
        rc->program_type = 8;
        dlg_convert(rc, nullptr, dlg_connect);
        rc->program_type = type;
        return 1;
    }
    case 208: ole_edit_links(module_objects(rc)); return 1;
    case 212: ole_toggle_show_objects(module_objects(rc)); return 1;
    default:
        // Verbs of the layout editor's OLE objects (32767: Convert) go to its container.
        if (command < 32667 || command > 32767)
            return 0;
        ole_object_command(module_objects(rc), command);
        return 1;
    }
}

// The shell's menu command entry: the command frame around the handler.
void command_entry(run_context *rc, int32_t command, ui_window *window)
{
    shell_record *shell = rc->ui_shell;
    if (!shell)
        return;
    rc->pending_flags = 0;
    shell->switch_deferred = 1;
    shell->pending_document = shell->current;
    if (rc->program_type == 1) {
        // Pending edits of an editor window hold off every command until they are committed.
        if (shell_check_windows_saved(rc))
            menu_dispatch(rc, command, window);
    } else {
        menu_runtime_command(rc, command, window);
    }
    shell->switch_deferred = 0;
    shell_set_current_document(rc, shell->pending_document);
    rc->pending_flags = 0;
}

}  // namespace

int32_t menu_runtime_command(run_context *rc, int32_t command, void *argument)
{
    const int32_t handled = runtime_action(rc, command, argument);
    show_and_clear(rc);
    return handled;
}

int32_t menu_dispatch(run_context *rc, int32_t command, void *argument)
{
    if (!rc->ui_shell)
        return 0;
    const int32_t handled = designer_action(rc, command, argument);
    show_and_clear(rc);
    return handled;
}

void menu_toggle_editor_window(run_context *rc, int32_t command, int32_t mode)
{
    shell_record *shell = rc->ui_shell;
    shell_document_record *document = shell ? shell->current : nullptr;
    if (!document || command < 306 || command > 308)
        return;
    const int32_t slot = command - 306;
    const int32_t kind = command == 306 ? 101 : command == 307 ? 100 : 102;
    const bool shown = document->editor_state[slot] != nullptr;
    if (mode == 0)
        mode = shown ? 2 : 1;
    // The editors are made by the designer's own editor code where the program holds it;
    // otherwise only a window that is already open is shown or hidden.
    ui_window *window = shell_find_window(rc, kind, nullptr);
    if (!window) {
        if (mode != 2 && shell->editor_opener && shell->editor_opener(rc, document, command) != 1)
            show_and_clear(rc);
        return;
    }
    ut_context *tk = static_cast<ut_context *>(rc->store_context);
    int status = 0;
    if (mode == 1 && !shown) {
        status = uiwnsh(tk, window);
        if (status == 0)
            document->editor_state[slot] = window;
    } else if (mode == 2 && shown) {
        status = uiwnhi(tk, window);
        if (status == 0)
            document->editor_state[slot] = nullptr;
    } else if (mode == 1) {
        status = uiwnra(tk, window);
    }
    if (status != 0) {
        err_set_pending(rc, 2, static_cast<uint32_t>(status));
        show_and_clear(rc);
    }
}

int32_t doc_open_and_run_file(run_context *rc, int32_t destination)
{
    shell_record *shell = rc->ui_shell;
    if (!shell || !rc->options)
        return 0;
    chosen_report chosen;
    if (dlg_file_dialog(rc, static_cast<ui_file_dialog *>(shell->file_dialog), 10310, DLG_KIND_ALL | DLG_KIND_REP,
                        accept_report, &chosen, nullptr) != 1 ||
        chosen.name.empty())
        return 0;
    return doc_run_named_file(rc, chosen.name.c_str(), destination);
}

int32_t doc_run_named_file(run_context *rc, const char *name, int32_t destination)
{
    run_options *o = rc->options;
    if (!rc->ui_shell || !o || !name || !*name)
        return 0;
    // The run needs a logon: the connect dialog comes first.
    if (!rc->database)
        dlg_connect(rc);
    if (!rc->database)
        return 0;
    // A run-only report whose program units cannot be compiled is not run.
    if (fe_module_type_of_file(rc, name) == 5) {
        defhandle *module = nullptr;
        int32_t type = 0;
        if (!fe_open_module(rc, 2, name, &module, &type) || !module)
            return 0;
        shell_document_record *const before = rc->ui_shell->current;
        shell_document_record *document = doc_create_report_document(rc, module, "", 1);
        const bool stale = !document || doc_units_need_compiling(rc, document);
        if (document)
            shell_document_close(rc, document);
        shell_set_current_document(rc, before);
        defmod_close(rc, module);
        if (stale)
            return 0;
    }
    // The report runs as one named on the command line would, then the shell goes on with
    // what it had before.
    const std::string report = name;
    const char *const saved_report = o->report;
    const int32_t saved_destination = o->destype;
    const int32_t saved_wanted = rc->status_window_wanted;
    o->report = report.c_str();
    o->destype = destination;
    rc->status_window_wanted = 1;
    // While it runs the report is a document of the shell, opened only to be run: its form
    // and previewers are the document's windows, titled after the module, and the document
    // closes with the run.
    const size_t slash = report.find_last_of("/\\");
    std::string module = slash == std::string::npos ? report : report.substr(slash + 1);
    if (const size_t dot = module.rfind('.'); dot != std::string::npos && dot > 0)
        module.resize(dot);
    shell_document_record *const before = rc->ui_shell->current;
    shell_document_record *document = shell_document_create(rc, nullptr, module.c_str());
    if (document) {
        document->skip_start = 1;
        shell_set_current_document(rc, document);
    }
    shell_busy_set(rc);
    const int32_t result = run_report(rc);
    shell_busy_clear(rc);
    if (document) {
        shell_document_close(rc, document);
        shell_set_current_document(rc, before);
    }
    o->report = saved_report;
    o->destype = saved_destination;
    rc->status_window_wanted = saved_wanted;
    return result == 0 ? 1 : 0;
}

namespace {

// The session the program-unit editors and the interpreter made lives in the run until the
// program lets it go; a shell that ends ends it, as a report's run does.
void language_end(run_context *rc)
{
    if (rc->program && rc->program->release)
        rc->program->release(rc);
}

// The shell's compile of a report's program units: a report whose units may be out of date is
// compiled when its document opens, and a run-only file only from units that compile. A
// document a command opens becomes the shell's current one only once the command is over, so
// the module is the run's current one for the compile alone. The number of units that did not
// compile, one more when the language environment failed.
int32_t compile_report_units(run_context *rc, defhandle *module)
{
    defhandle *const current = rc->current_module;
    rc->current_module = module;
    std::vector<dep_progunit *> failed;
    const uint32_t e = qrounit_compile_report(rc, &failed);
    rc->current_module = current;
    return static_cast<int32_t>(failed.size()) + (e != 0 ? 1 : 0);
}

}  // namespace

void menu_shell_main(run_context *rc)
{
    menu_shell_main_with_editors(rc, nullptr, nullptr);
}

void menu_shell_main_with_editors(run_context *rc,
                                  int32_t (*opener)(run_context *, shell_document_record *, int32_t),
                                  int32_t (*command)(run_context *, int32_t, void *))
{
    shell_start_request *request = app_start_request_create(rc);
    const shell_menu_services services{menu_load,  menu_free, command_entry, menu_build_window_bar,
                                       request ? app_event_handler : nullptr, request, opener, command,
                                       language_end};
    // The language environment's help request opens the help file (its window events reach
    // the runtime through these), which stays open until the shell ends; the shell's documents
    // compile their reports' units through these too.
    run_dialog_services dialogs{};
    dialogs.help_open = dlg_help_open;
    dialogs.compile_units = compile_report_units;
    run_dialog_services *const kept = rc->dialogs;
    if (!kept)
        rc->dialogs = &dialogs;
    // The user's stored preferences are the run's from the start, and what the preferences
    // window changed is stored when the shell ends.
    prefs_load(rc);
    shell_main_with(rc, &services);
    prefs_release(rc);
    dlg_help_close(rc);
    rc->dialogs = kept;
    app_execute_release(request);
    rmem_free(rc, request);
}
