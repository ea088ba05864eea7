// Logon and logoff of a run through the run's logon table (report/engine's dbx_logon), and
// the success and failure actions that end the run's transaction (dbx_commit, dbx_rollback).
//
// A connect string never reaches a message, the trace or the log: a failed logon reports the
// database's own text, which the call interface keeps free of passwords, and the kept copy
// is wiped before it is freed.
#include <cctype>
#include <cstring>
#include <string>

#include "bridge.h"
#include "db.h"
#include "definition_store.h"
#include "runctl.h"
#include "k25_messages.h"

namespace {

void forget_connect_string(run_context *rc)
{
    if (!rc->connect_string)
        return;
    auto *text = const_cast<char *>(rc->connect_string);
    std::memset(text, 0, std::strlen(text));
    rmem_free(rc, text);
    rc->connect_string = nullptr;
}

// The database's own text of the error the logon table raised (300, its first argument).
std::string database_text(run_context *rc)
{
    for (int32_t i = caxernerrors(rc->ca); i-- > 0;)
        if (ca_error_entry *e = caxerget(rc->ca, i); e && e->code == 300 && e->nparams > 0 && e->params[0])
            return e->params[0];
    return "";
}

void end_transaction(run_context *rc, int32_t action)
{
    auto *lda = static_cast<upi_logon_area *>(rc->database);
    if (!lda || (action != 25120 && action != 25121))
        return;
    int32_t code = 0;
    if ((action == 25120 ? dbx_commit(rc, lda, &code) : dbx_rollback(rc, lda, &code)) == 0)
        return;
    err_set_message_arg(rc, 0, database_text(rc).c_str(), 1);
    err_report_message(rc, K25_DATABASE_ERROR, nullptr);
    caxerclear(rc->ca);
}

} // namespace

int32_t fe_attach_session(run_context *rc)
{
    // The product profile is kept per user: a user name in double quotes keeps its case,
    // any other is upper case as the database keeps it.
    if (!rc->connect_string || !*rc->connect_string)
        return 0;
    std::string user = rc->connect_string;
    user = user.substr(0, user.find_first_of("/@"));
    if (user.size() >= 2 && user.front() == '"' && user.back() == '"')
        user = user.substr(1, user.size() - 2);
    else
        for (char &ch : user)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    dbx_check_product_profile(rc, user.c_str());
    caxerclear(rc->ca);
    return 0;
}

int32_t fe_logon(run_context *rc, const char *connect)
{
    // An empty user id would log on as the operating-system user ("/"), a logon nobody
    // asked for: it is refused instead.
    if (connect && !*connect) {
        err_set_message_arg(rc, 0, msg_text(rc, K25_USER_ID_IS_EMPTY_GIVE_USER), 1);
        err_report_message(rc, K25_UNABLE_TO_CONNECT_TO_DATABASE, nullptr);
        ++rc->failed_logons;
        return 0;
    }
    fe_logoff(rc);
    // The run's own logon is the logon table's, shared with every later logon of the same
    // connect string; a user id naming a database file that is not there is refused.
    upi_logon_area *lda = nullptr;
    int32_t code = 0;
    if (dbx_logon(rc, connect ? connect : "", &code, &lda) != 0) {
        err_set_message_arg(rc, 0, database_text(rc).c_str(), 1);
        err_report_message(rc, K25_UNABLE_TO_CONNECT_TO_DATABASE, nullptr);
        caxerclear(rc->ca);
        ++rc->failed_logons;
        return 0;
    }
    rc->database = lda;
    rc->connect_string = rmem_strdup(rc, connect ? connect : "");
    rc->failed_logons = 0;
    rc->own_logon = 1;
    // Transactions stay open until the run's end actions, unless the run asks otherwise.
    if ((rc->program_type == RUN_TYPE_DESIGN || rc->program_type == RUN_TYPE_RUNTIME) && rc->options &&
        !rc->options->autocommit)
        upicof(lda);
    trc_write_logon_header(rc);
    return fe_attach_session(rc) == 0 ? 1 : 0;
}

int32_t fe_logoff(run_context *rc)
{
    if (rc->store)
        for (ca_list *&cursors : rc->store_cursors)
            cursors = defdb_close_cursors(rc, cursors);
    if (rc->own_logon && rc->database) {
        int32_t code = 0;
        dbx_logoff(rc, static_cast<upi_logon_area *>(rc->database),
                   rc->connect_string && *rc->connect_string ? rc->connect_string : nullptr, &code);
        caxerclear(rc->ca);
        forget_connect_string(rc);
    }
    rc->database = nullptr;
    rc->connect_string = nullptr;
    rc->own_logon = 0;
    return 0;
}

void run_apply_onsuccess(run_context *rc)
{
    if (rc->options)
        end_transaction(rc, rc->options->onsuccess);
}

void run_apply_onfailure(run_context *rc)
{
    if (rc->options)
        end_transaction(rc, rc->options->onfailure);
}
