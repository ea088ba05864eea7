// The definition tables of a database store made in a database that has none: the store's
// own schema, one table per definition table with the owner and module id of every row, the
// long-value tables with their id sequences, the module id sequence and the list of modules
// (a view over the module table, so that it never falls out of step with it) with the
// indexes its lookup by name needs.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "db.h"
#include "definition_store.h"

namespace {

// Runs one statement on the logon; false with the statement and the database's text.
bool run(upi_logon_area *lda, int cursor, const std::string &text, std::string *failed)
{
    if (upipse(lda, cursor, text.c_str(), -1) == 0)
        return true;
    char message[512] = {};
    upigem(lda, message, sizeof message);
    if (failed)
        *failed = text + ": " + message;
    return false;
}

// The language environment's table of the libraries attached to a stored library: its row
// carries its own owner and module id, so it takes no key columns.
struct attachment_row {
    uint32_t modid;
    char *owner;
    char *libname;
    uint32_t itemid;
    char *location;
};
#define AF(name, field, type) {name, static_cast<int32_t>(offsetof(attachment_row, field)), type, 0, 0, 0, 0}
rosFldD attachment_fields[] = {
    AF("MODID", modid, rosTYPE_UB4),   AF("OWNER", owner, rosTYPE_TEXTP),       AF("LIBNAME", libname, rosTYPE_TEXTP),
    AF("ITEMID", itemid, rosTYPE_UB4), AF("LOCATION", location, rosTYPE_TEXTP),
};
#undef AF
const rosStrcD attachment_bd{"DE_ATTACHED_LIBS", 5, sizeof(attachment_row), attachment_fields};

// What the store says of its last failure, after `what`.
std::string store_failure(ut_context *ctx, ros_store *st, const std::string &what)
{
    int32_t status = 0, detail = 0;
    char text[512] = {};
    roserr(ctx, st, &status, &detail, text, sizeof text);
    return what + ": " + text;
}

}  // namespace

int32_t defdb_install_attachment_table(ut_context *ctx, ros_store *st, std::string *failed)
{
    if (rostfd(ctx, st, attachment_bd.sdnameP) > 0)
        return 1;
    if (rostcr(ctx, st, attachment_bd.sdnameP, "DE Attached Libs", &attachment_bd) > 0)
        return 1;
    if (failed)
        *failed = store_failure(ctx, st, "create table DE_ATTACHED_LIBS");
    return 0;
}

int32_t defdb_install_tables(ut_context *ctx, ros_store *st, upi_logon_area *lda, std::string *failed)
{
    std::vector<const rosStrcD *> tables;
    // ROSSTRINGS is the store's own table, made with the store.
    for (int32_t code = 1; code <= 23; ++code)
        if (code != DEFK_STRINGS)
            tables.push_back(defdb_table_descriptor(code));
    for (int32_t code = DEFDB_BODY_LOCATION; code <= DEFDB_LISTS; ++code)
        tables.push_back(defdb_table_descriptor(code));
    for (const rosStrcD *bd : tables)
        if (rostcr(ctx, st, bd->sdnameP, "", bd) <= 0) {
            if (failed)
                *failed = store_failure(ctx, st, std::string("create table ") + bd->sdnameP);
            return 0;
        }
    if (defdb_install_attachment_table(ctx, st, failed) != 1)
        return 0;
    int cursor = 0;
    if (upiopn(lda, &cursor, -1) != 0) {
        char message[512] = {};
        upigem(lda, message, sizeof message);
        if (failed)
            *failed = message;
        return 0;
    }
    std::vector<std::string> statements;
    for (const rosStrcD *bd : tables) {
        const std::string name = bd->sdnameP;
        if (name == "TOOL_MODULE")
            continue;
        statements.push_back("alter table " + name + " add OWNER varchar2(30)");
        statements.push_back("alter table " + name + " add MODID integer");
        if (name == "TOOL_ACCESS")
            statements.push_back("alter table TOOL_ACCESS add PRODUCT varchar2(30)");
    }
    for (const std::string lf : {"TOOL_LTEXT", "TOOL_LRAW"}) {
        statements.push_back("create table " + lf +
                             " (owner varchar(30), modid decimal(10), id decimal(10) not null, lpageid decimal(10) "
                             "not null, lflen decimal(10), n decimal(10), datalen decimal(10) not null, data " +
                             (lf == "TOOL_LTEXT" ? "long" : "long raw") + ")");
        statements.push_back("create sequence " + lf + "_ID maxvalue 1073741824 cache 40");
    }
    statements.push_back("create sequence tool_modid");
    // The language environment keeps its libraries under a type name of its own.
    const std::string type = "case MODTYPE when 'REPORT' then 1 when 'QUERY' then 2 when 'LIBRARY' then 4 "
                             "when 'Quarro Library' then 4 else 5 end";
    // Both halves give the name as the same type: PostgreSQL takes a condition on the view
    // into the halves of a union only then.
    statements.push_back("create view GUQ2_MODULE as select MODNAME, " + type +
                         " as MODTYPE, 0 as GENERIC, MODID, OWNER from TOOL_MODULE union all select cast(OWNER || '.' || "
                         "MODNAME as varchar), " + type + ", 0, MODID, OWNER from TOOL_MODULE");
    // A module is looked up by upper(modname) of the view: one index per half of the union,
    // on the very expression each half gives, lets both databases seek the name instead of
    // reading every module (a save of each of n modules would otherwise read n^2 rows).
    // SQLite hands a view's computed column to the condition with its collation attached, so
    // only an index that names the collation matches the qualified half there.
    char banner[512] = {};
    upivsn(lda, banner, sizeof banner);
    const bool sqlite = std::strstr(banner, "(SQLite ") != nullptr;
    statements.push_back("create index TOOL_MODULE_UNAME on TOOL_MODULE (upper(MODNAME))");
    statements.push_back(std::string("create index TOOL_MODULE_UQNAME on TOOL_MODULE (upper(cast(OWNER || '.' || "
                                     "MODNAME as varchar)") + (sqlite ? " collate binary" : "") + "))");
    bool ok = true;
    for (const std::string &s : statements)
        if (!(ok = run(lda, cursor, s, failed)))
            break;
    ok = ok && upicom(lda) == 0;
    upicls(lda, cursor);
    return ok ? 1 : 0;
}
