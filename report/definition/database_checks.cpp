// Checks made on the run's database connection: the NOWAIT row lock that protects a
// module open for change, and the product profile's page limit for the logged-on user.
//
// Entry points: defdb_lock_tables, defdb_lock_module_version, dbx_check_product_profile.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "db.h"
#include "definition_store.h"
#include "k25_messages.h"

namespace {

// A cursor on the run's connection, closed whatever happens.
struct Cursor {
    upi_logon_area *lda;
    int number = 0;
    int opened;
    explicit Cursor(upi_logon_area *a) : lda(a), opened(a ? upiopn(a, &number, -1) : -1) {}
    ~Cursor()
    {
        if (opened == 0) upicls(lda, number);
    }
    bool ok() const { return opened == 0; }
};

}  // namespace

int32_t defdb_lock_tables(run_context *rc, int32_t kind)
{
    std::vector<const char *> tables;
    if (kind == 0) {
        for (int32_t k = 1; k <= 23; ++k)
            if (const rosStrcD *bd = defdb_table_descriptor(k)) tables.push_back(bd->sdnameP);
        for (int32_t code : {DEFDB_BODY_LOCATION, DEFDB_ACCESS, DEFDB_LISTS, DEFDB_LIBRARY})
            tables.push_back(defdb_table_descriptor(code)->sdnameP);
        tables.push_back("TOOL_LTEXT");
        tables.push_back("TOOL_LRAW");
    } else if (const rosStrcD *bd = defdb_table_descriptor(kind)) {
        tables.push_back(bd->sdnameP);
    }
    auto *lda = static_cast<upi_logon_area *>(rc->database);
    Cursor c(lda);
    int r = c.opened ? (lda ? c.opened : (int)UPI_NOT_CONNECTED) : 0;
    for (size_t i = 0; r == 0 && i < tables.size(); ++i) {
        err_set_message_arg(rc, 0, tables[i], 1);
        char text[64];
        std::snprintf(text, sizeof text, "lock table %s in row share mode", tables[i]);
        r = upipse(lda, c.number, text, -1);
    }
    if (r == 0) return 1;
    char error[257] = "";
    if (lda) upigem(lda, error, sizeof error);
    err_set_message_arg(rc, 0, error, 1);
    err_report_message(rc, K25_DEFINITION_TABLES_CANNOT_BE_LOCKED_FOR, nullptr);
    err_set_pending(rc, ERR_KIND_REPORT, 1055);
    return 0;
}

int32_t defdb_lock_module_version(run_context *rc, uint32_t modid, int32_t module_type, int32_t lock)
{
    if (!lock) return 1;
    auto *lda = static_cast<upi_logon_area *>(rc->database);
    Cursor c(lda);
    // Without a cursor nothing is locked: saying "locked" here would let two sessions change
    // one module, so the failure is reported and the module is not opened.
    int outcome = c.opened ? (lda ? c.opened : (int)UPI_NOT_CONNECTED) : 0;
    if (c.ok()) {
        outcome = upipse(lda, c.number, "LOCK TABLE tool_module IN ROW EXCLUSIVE MODE NOWAIT", -1);
        if (outcome == 0) {
            int32_t id = (int32_t)modid;
            outcome = upiosq(lda, c.number, "SELECT MOD_VER FROM tool_module WHERE MODID = :APPID FOR UPDATE OF MOD_VER NOWAIT", -1);
            if (outcome == 0) outcome = upibrv(lda, c.number, ":APPID", -1, &id, 4, UPI_INTEGER);
            if (outcome == 0) outcome = upiexe(lda, c.number);
        } else if (outcome == 1737) {
            // The server does not take the row-exclusive mode: lock the whole table.
            outcome = upipse(lda, c.number, "LOCK TABLE tool_module IN EXCLUSIVE MODE NOWAIT", -1);
        }
    }
    if (outcome <= 0) return 1;
    if (outcome == 54) {
        int32_t text = module_type == 1 ? 32541 : module_type == 2 ? 32542 : module_type == 4 ? 32543 : 32540;
        err_set_message_arg(rc, 0, msg_text(rc, text), 1);
        err_report_message(rc, K25_IS_BEING_CHANGED_BY_ANOTHER_USER, nullptr);
        err_set_pending(rc, ERR_KIND_REPORT, 1096);
        return 0;
    }
    char text[512] = "";
    if (lda) upigem(lda, text, sizeof text);
    err_set_message_arg(rc, 0, text, 1);
    err_report_message(rc, K25_MODULE_CANNOT_BE_READ_FROM_DATABASE, nullptr);
    err_set_pending(rc, ERR_KIND_REPORT, 1058);
    return 0;
}

int32_t dbx_check_product_profile(run_context *rc, const char *user)
{
    auto *lda = static_cast<upi_logon_area *>(rc->database);
    if (!lda) return 1;
    Cursor c(lda);
    if (!c.ok()) return 1;
    static const char query[] =
        "select NUMERIC_VALUE from %s where upper(PRODUCT) = 'DOLBRIN' and upper(ATTRIBUTE) = 'PAGE_LIMIT' "
        "and USERID = :USERID";
    // The dictionary says first whether either table is there, so that a database without
    // them logs no failed statement for each run.
    {
        int32_t present = 1;
        int16_t null = 0;
        if (upiosq(lda, c.number, "select count(*) from ALL_OBJECTS where OBJECT_NAME in ('PRODUCT_USER_PROFILE', 'PRODUCT_PROFILE')", -1) == 0 &&
            upidfn(lda, c.number, 1, &present, 4, UPI_INTEGER, &null) == 0 && upiexe(lda, c.number) == 0 &&
            upifch(lda, c.number) == 0 && present == 0)
            return 0;  // neither table: no limit can be determined, the old one stays
    }
    char text[512];
    int r = 0;
    for (const char *table : {"PRODUCT_USER_PROFILE", "SYSTEM.PRODUCT_PROFILE"}) {
        std::snprintf(text, sizeof text, query, table);
        r = upiosq(lda, c.number, text, -1);
        if (r != 942) break;
    }
    if (r != 0) return 0;
    int32_t value = -1;
    int16_t indicator = 0;
    std::string who = user ? user : "";
    auto run = [&](const std::string &name) {
        who = name;
        int s = upibrv(lda, c.number, ":USERID", -1, who.c_str(), (int)who.size() + 1, UPI_STRING);
        if (s == 0) s = upidfn(lda, c.number, 1, &value, 4, UPI_INTEGER, &indicator);
        if (s == 0) s = upiexe(lda, c.number);
        if (s == 0) s = upifch(lda, c.number);
        return s;
    };
    r = run(who);
    if (r == 1403) r = run("PUBLIC");
    if (r != 0 && r != 1403) return 0;
    rc->page_limit = r == 1403 || indicator < 0 ? -1 : value;
    return 1;
}
