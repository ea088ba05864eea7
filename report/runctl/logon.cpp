// Logon and logoff of a run through the database call interface, and the success and
// failure actions that end the run's transaction.
//
// A connect string never reaches a message, the trace or the log: a failed logon reports the
// database's own text, which the call interface keeps free of passwords, and the kept copy
// is wiped before it is freed.
#include <cstring>

#include "db.h"
#include "runctl.h"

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

void end_transaction(run_context *rc, int32_t action)
{
    auto *lda = static_cast<upi_logon_area *>(rc->database);
    if (!lda || (action != 25120 && action != 25121))
        return;
    const int code = action == 25120 ? upicom(lda) : upirol(lda);
    if (code == 0)
        return;
    char text[257];
    upigem(lda, text, sizeof text);
    err_set_message_arg(rc, 0, text, 1);
    err_report_message(rc, 300, nullptr);
    caxerclear(rc->ca);
}

} // namespace

int32_t fe_logon(run_context *rc, const char *connect)
{
    // An empty user id would log on as the operating-system user ("/"), a logon nobody
    // asked for: it is refused instead.
    if (connect && !*connect) {
        err_set_message_arg(rc, 0, msg_text(rc, 502), 1);
        err_report_message(rc, 501, nullptr);
        ++rc->failed_logons;
        return 0;
    }
    fe_logoff(rc);
    auto *lda = static_cast<upi_logon_area *>(rmem_alloc(rc, sizeof(upi_logon_area)));
    if (!lda)
        return 0;
    const int code = upilon(lda, connect ? connect : "", -1, nullptr, 0, 0);
    if (code != 0) {
        char text[257];
        upigem(lda, text, sizeof text);
        err_set_message_arg(rc, 0, text, 1);
        err_report_message(rc, 501, nullptr);
        caxerclear(rc->ca);
        upilof(lda);
        rmem_free(rc, lda);
        ++rc->failed_logons;
        return 0;
    }
    rc->database = lda;
    rc->connect_string = rmem_strdup(rc, connect ? connect : "");
    rc->failed_logons = 0;
    rc->own_logon = 1;
    trc_write_logon_header(rc);
    return 1;
}

int32_t fe_logoff(run_context *rc)
{
    if (rc->own_logon && rc->database) {
        auto *lda = static_cast<upi_logon_area *>(rc->database);
        upilof(lda);
        caxerclear(rc->ca);
        rmem_free(rc, lda);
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
