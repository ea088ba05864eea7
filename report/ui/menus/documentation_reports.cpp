// The designer's documentation reports (commands 170 and 171): reports shipped beside the
// runner's resources that print what the connected database holds of report definitions.
// They read the definition tables directly, so the tables must be the current ones.
//
// Entry point: doc_run_documentation_report.
#include <string>

#include "bridge.h"
#include "definition_store.h"
#include "dialog_items.h"
#include "ymbmenu.h"
#include "ymbsh.h"
#include "k25_messages.h"

namespace {

bool pending(run_context *rc)
{
    return (rc->pending_flags & ERR_PENDING_SET) != 0;
}

// Why the tables of a level below the current one cannot be documented, as the argument of
// message 829; none for a detection that failed.
int32_t level_message(int16_t level)
{
    switch (level) {
    case 2: return 32523;
    case 3: return 32524;
    case 4: return 32525;
    default: return 0;
    }
}

}  // namespace

void doc_run_documentation_report(run_context *rc, int32_t which)
{
    shell_record *shell = rc->ui_shell;
    if (!shell)
        return;
    if (!rc->database)
        dlg_connect(rc);
    if (!rc->database)
        return;
    // The reports' user exits run in the language environment, which must be there first.
    qro_bridge *bridge = qro_bridge_of(rc);
    if (!bridge || (!bridge->session && qroenv_init_runtime(rc) != 0) || !bridge->session) {
        if (!pending(rc))
            err_set_pending(rc, 3, 0);
        return;
    }
    char path[512];
    if (!fe_find_file_by_search(path, which ? "guqdocpb" : "guqdoclb"))
        return;
    const std::string report = path;
    shell_busy_set(rc);
    ros_store *store = doc_module_store(rc);
    const int16_t level = store ? defdb_detect_table_versions(rc, static_cast<ut_context *>(rc->store_context), store) : 0;
    if (!store) {
        // doc_module_store has told the user why (825).
    } else if (level == 1) {
        err_report_message(rc, K25_REPORT_DEFINITION_TABLES_ARE_NOT_INSTALLED, nullptr);
    } else if (level >= 0 && level <= 4) {
        const int32_t reason = level_message(level);
        err_set_message_arg(rc, 0, reason ? msg_text(rc, reason) : "", 1);
        err_report_message(rc, K25_DOCUMENTATION_REPORTS_NEED_CURRENT_REPORT_DEFINITION, nullptr);
    } else {
        shell_busy_clear(rc);
        doc_run_named_file(rc, report.c_str(), 22051);
        return;
    }
    shell_busy_clear(rc);
}
