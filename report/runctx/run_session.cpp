// The run's logon with the USERID option, its query manager session (whose busy and cancel
// callbacks reach the run context) and quoted texts read back.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "run_context.h"
#include "zelbrod.h"

// Collapses each pair of adjacent single quotes into one by skipping the second: it''s becomes
// it's, and four quotes in a row become two. A quote standing alone is kept. Null text counts as
// empty, and the result is a new string from rmem_strdup.
char *util_undouble_quotes(run_context *rc, const char *text)
{
    std::string out;
    for (const char *p = text ? text : ""; *p; ++p) {
        out += *p;
        if (p[0] == '\'' && p[1] == '\'')
            ++p;
    }
    return rmem_strdup(rc, out.c_str());
}

int32_t run_logon_userid(run_context *rc, const char *userid)
{
    // No userid means no logon attempt, which gives the same 0 as a refused logon.
    if (!userid)
        return 0;
    std::string connect;
    // A userid that starts with a slash has no user part to split off, so it goes to the logon
    // callback unchanged.
    if (userid[0] == '/') {
        connect = userid;
    } else {
        // Each part is no longer than the whole userid, so buffers of its length plus the
        // terminator are large enough for all three.
        std::vector<char> user(std::strlen(userid) + 1), password(user.size()), database(user.size());
        util_split_userid(userid, user.data(), password.data(), database.data(), user.size());
        connect = user.data();
        // Empty parts are left out together with their separators: user ann, password pw and
        // database db give ann/pw@db, while no password gives ann@db.
        if (password[0])
            connect += std::string("/") + password.data();
        if (database[0])
            connect += std::string("@") + database.data();
        std::fill(password.begin(), password.end(), '\0');
    }
    int32_t ok = rc->logon ? rc->logon(rc, connect.c_str()) : 0;
    std::fill(connect.begin(), connect.end(), '\0');
    return ok ? 1 : 0;
}

namespace {

uint32_t session_busy_on(uintptr_t user, uint32_t)
{
    auto *rc = reinterpret_cast<run_context *>(user);
    if (rc->busy)
        rc->busy(rc, 0, 1);
    return 0;
}

void session_busy_off(uintptr_t user, uint32_t)
{
    auto *rc = reinterpret_cast<run_context *>(user);
    if (rc->busy)
        rc->busy(rc, 0, 0);
}

uint32_t session_poll_cancel(uintptr_t user, uint32_t)
{
    auto *rc = reinterpret_cast<run_context *>(user);
    return rc->cancel_check && rc->cancel_check(rc) != 0 ? 2 : 0;
}

} // namespace

// Every callback gets rc back through its data word and dereferences it, so the run context must
// stay valid for as long as the session can call them.
uint32_t qm_session_create_for_run(ca_context *context, void *second, run_context *rc, ros_session **out)
{
    ros_session_settings settings{};
    settings.flags = 0x1;
    settings.before = session_busy_on;
    settings.before_data = reinterpret_cast<uintptr_t>(rc);
    settings.waiting = session_poll_cancel;
    settings.waiting_data = reinterpret_cast<uintptr_t>(rc);
    settings.after = session_busy_off;
    settings.after_data = reinterpret_cast<uintptr_t>(rc);
    return rossesin(context, second, &settings, out);
}
