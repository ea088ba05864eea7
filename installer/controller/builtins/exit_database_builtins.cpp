// The exit code a script sets for the run, and the database helper built-ins. This installer
// carries no database support, so the helpers that would change a database say so with an
// OS_ERROR instead of reporting a success that did nothing; passwords never reach the trace.
// Entries: set_exit_code, startup_database, shutdown_database, set_dba_password,
// delete_dba_password, check_dba_password, execute_sql.
#include "builtin_support.h"

namespace {

using vantrel::Call;

// The message saying that no database operation is available here.
constexpr uint32_t kNoDatabase = 2223;

VANTREL_ENTRY(set_exit_code)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    uint32_t code = call.number(0);
    if (code > 2147483647u)
        return call.raise("OVERFLOW", 2127);
    if (yvinsession *session = call.session())
        session->exit_status = int32_t(code);
    return nullptr;
}

VANTREL_ENTRY(startup_database)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    return call.fail(29, kNoDatabase);
}

// Nothing was started, so there is nothing to stop.
VANTREL_ENTRY(shutdown_database)
{
    VANTREL_CALL;
    return call.stopped();
}

VANTREL_ENTRY(set_dba_password)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    if (count != 1 && count != 3)
        return call.raise("ARGUMENT_MISMATCH", 2135);
    return call.fail(29, kNoDatabase);
}

// Both run the back end's check through the retry protocol; the back end answers 29.
yvvl password_operation(const Call &call, bool deleting)
{
    if (yvvl stop = call.stopped())
        return stop;
    if (call.count != 1 && call.count != 2)
        return call.raise("ARGUMENT_MISMATCH", deleting ? 2136 : 2137);
    std::string first = call.count == 2 ? call.text(0) : "";
    void *password = yvvlgd(call.context, call.argument(call.count - 1));
    vantrel::Permissions allowed = vantrel::permissions(call);
    int32_t status =
        deleting ? yvsitb(call.context, call.session(), first.c_str(), password, allowed.no_prompt, allowed.ignore,
                          allowed.process)
                 : yvsicb(call.context, call.session(), first.c_str(), password, allowed.no_prompt, allowed.ignore,
                          allowed.process);
    return call.fail(status, deleting ? 2220 : 2221);
}

VANTREL_ENTRY(delete_dba_password)
{
    VANTREL_CALL;
    return password_operation(call, true);
}

VANTREL_ENTRY(check_dba_password)
{
    VANTREL_CALL;
    return password_operation(call, false);
}

VANTREL_ENTRY(execute_sql)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    for (int32_t index : {1, 2}) {
        std::string file = vantrel::normalised_path(call, index);
        char drive[260], directory[260], name[260], extension[260];
        char path[260];
        yvtxcp(path, file.c_str(), sizeof path - 1);
        yvsdpt(path);
        yvsdup(path, drive, directory, name, extension);
        if (!*name && !*extension)
            return call.fail(23, 2222, call.text(1));
    }
    return call.fail(29, kNoDatabase);
}

}  // namespace

namespace vantrel {

void add_exit_database_builtins(yvmmctx *context, yvnsspace *table, const Types &t)
{
    add(context, table, "set_exit_code", set_exit_code, {t.number});
    add(context, table, "startup_database", startup_database, {});
    add(context, table, "shutdown_database", shutdown_database, {});
    add(context, table, "set_dba_password", set_dba_password, {t.string, t.optional, t.string}, true);
    add(context, table, "delete_dba_password", delete_dba_password, {t.string, t.optional, t.string}, true);
    add(context, table, "check_dba_password", check_dba_password, {t.string, t.optional, t.string}, true);
    add(context, table, "execute_sql", execute_sql, {t.string, t.string, t.string});
}

}  // namespace vantrel
