// Switching tracing on or off in the sessions of the databases a collection names (its
// registration ids of kind 1): sign on with the trace-server account, list the other
// users' sessions, call the trace agent for each with bind values only.
//
// The account name comes from VUR_TRACE_USER and its password from the file that
// VUR_TRACE_PASSWORD_FILE names, which only its owner may read: the password goes to the
// database as the logon's separate argument, never into a connect text or the error log.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "db.h"
#include "epcsc.h"
#include "os_internal.h"

namespace {

constexpr int kMaxSessions = 3000;

const char *const kSessionQuery = "SELECT SID, SERIAL# FROM V$SESSION WHERE USERNAME <> :1";
const char *const kAgentBlock =
    "BEGIN SYS.DBMS_QUENDAL_TRACE_AGENT.SET_QUENDAL_TRACE_IN_SESSION(:1, :2, :3, :4, :5); END;";

std::string account_name()
{
    const char *user = std::getenv("VUR_TRACE_USER");
    return user ? user : "";
}

// The password file's first line, or nothing when the file is missing or others may read it.
bool account_password(std::string *out)
{
    const char *path = std::getenv("VUR_TRACE_PASSWORD_FILE");
    struct stat info;
    if (!path || ::stat(path, &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & 077) != 0)
        return false;
    std::ifstream in(path);
    return bool(std::getline(in, *out));
}

} // namespace

extern "C" {

epcstatus *epcscdb_error(upi_logon_area *lda, int32_t code, const char *statement)
{
    epcerrlog(349);
    if (statement)
        epcerrlog(309, statement);
    char text[500] = {};
    if (lda && lda->return_code == code)
        upigem(lda, text, sizeof text);
    else
        std::snprintf(text, sizeof text, "database error %d", int(code));
    epcerrlog(239, text);
    return epcst_add(nullptr, 349);
}

epcstatus *epcscdb_start_col(upi_logon_area *lda, void *hda, epcsccursor *cda, const char *database)
{
    if (!lda || !hda || !cda) {
        epcerrlog(233, "lda, hda or cda", "epcscdb_start_col");
        return epcst_add(nullptr, 233);
    }
    const std::string user = account_name();
    std::string password;
    if (user.empty() || !account_password(&password)) {
        epcerrlog(349);
        epcerrlog(239, "the trace-server account is not configured");
        return epcst_add(nullptr, 349);
    }
    const std::string connect = user + "@" + (database ? database : "");
    int rc = upilon(lda, connect.c_str(), -1, password.c_str(), -1, UPI_LOGON_EXISTING);
    std::memset(&password[0], 0, password.size());
    if (rc == 0)
        rc = upiopn(lda, &cda->cursor, 0);
    if (rc != 0) {
        epcstatus *st = epcscdb_error(lda, rc, nullptr);
        upilof(lda);
        return st;
    }
    return nullptr;
}

epcstatus *epcscdb_list_sessions(upi_logon_area *lda, void *, epcsccursor *cda, int32_t *sids, int32_t *serials,
                                 int32_t *count)
{
    *count = 0;
    const std::string user = account_name();
    int rc = upiosq(lda, cda->cursor, kSessionQuery, -1, 2, 0);
    if (rc == 0)
        rc = upibnd(lda, cda->cursor, 1, user.c_str(), int(user.size()), UPI_VARCHAR2);
    if (rc == 0)
        rc = upidfn(lda, cda->cursor, 1, sids, 4, UPI_INTEGER);
    if (rc == 0)
        rc = upidfn(lda, cda->cursor, 2, serials, 4, UPI_INTEGER);
    if (rc == 0)
        rc = upiexe(lda, cda->cursor);
    if (rc == 0)
        rc = upifcn(lda, cda->cursor, kMaxSessions);
    if (rc != 0 && rc != UPI_NO_DATA)
        return epcscdb_error(lda, rc, kSessionQuery);
    *count = lda->rows_processed > kMaxSessions ? kMaxSessions : lda->rows_processed;
    return nullptr;
}

epcstatus *epcscdb_set_session(upi_logon_area *lda, void *, epcsccursor *cda, int32_t sid, int32_t serial,
                               const char *cdf_name, const char *facility_file, int32_t on)
{
    std::string collection = cdf_name ? cdf_name : "";
    const size_t dot = collection.find_last_of('.');
    if (dot != std::string::npos && core_text_compare_nocase(collection.c_str() + dot, ".cdf") == 0)
        collection.erase(dot);
    const std::string fdf = facility_file ? facility_file : "";
    const int32_t flag = on ? 1 : 0;
    int rc = upiosq(lda, cda->cursor, kAgentBlock, -1, 2, 1);
    if (rc == 0)
        rc = upibnd(lda, cda->cursor, 1, &sid, 4, UPI_INTEGER);
    if (rc == 0)
        rc = upibnd(lda, cda->cursor, 2, &serial, 4, UPI_INTEGER);
    if (rc == 0)
        rc = upibnd(lda, cda->cursor, 3, &flag, 4, UPI_INTEGER);
    if (rc == 0)
        rc = upibnd(lda, cda->cursor, 4, collection.c_str(), int(collection.size()), UPI_VARCHAR2);
    if (rc == 0)
        rc = upibnd(lda, cda->cursor, 5, fdf.c_str(), int(fdf.size()), UPI_VARCHAR2);
    if (rc == 0)
        rc = upiexe(lda, cda->cursor);
    return rc == 0 ? nullptr : epcscdb_error(lda, rc, kAgentBlock);
}

epcstatus *epcscdb_set_sessions(epcscstate *state, int32_t on)
{
    upi_logon_area lda;
    unsigned char hda[256];
    epcsccursor cda;
    std::memset(&lda, 0, sizeof lda);
    std::memset(hda, 0, sizeof hda);
    std::memset(&cda, 0, sizeof cda);
    const std::string cdf = state ? epc::field_text(reinterpret_cast<const char *>(state->record + COL_CDF), 256) : "";
    std::vector<int32_t> sids(kMaxSessions), serials(kMaxSessions);
    for (int32_t i = 0; state && i < state->regid_count; ++i) {
        if (state->regids[i].kind != 1)
            continue;
        const std::string database(state->regids[i].regid, strnlen(state->regids[i].regid, 256));
        if (epcstatus *st = epcscdb_start_col(&lda, hda, &cda, database.c_str()))
            return st;
        int32_t count = 0;
        epcstatus *st = epcscdb_list_sessions(&lda, hda, &cda, sids.data(), serials.data(), &count);
        for (int32_t s = 0; !st && s < count; ++s)
            st = epcscdb_set_session(&lda, hda, &cda, sids[size_t(s)], serials[size_t(s)], cdf.c_str(),
                                     state->server_fdf, on);
        // The agent's work is kept only once committed.
        if (!st && count > 0)
            if (const int rc = upicom(&lda))
                st = epcscdb_error(&lda, rc, nullptr);
        upicls(&lda, cda.cursor);
        upilof(&lda);
        if (st)
            return st;
    }
    return nullptr;
}

} // extern "C"
