// The definition store of the stored-report tests: started on a database, the tables the run
// reads made as an installation makes them, long texts written, and the view read back.
#include "store_access.h"

#include "definition.h"
#include "definition_store.h"
#include "ut_context.h"

// Wraps a definition store and the context it is opened in as one handle, which the other
// functions borrow and store_close frees. store_install makes the TOOL_LTEXT table that
// store_long_text writes to, so it has to run first. Reading passes the handle's context and store
// straight to rtm_definition_read.
struct StoreAccess {
    ut_context *ctx = nullptr;
    ros_store *st = nullptr;
};

StoreAccess *store_open(const std::string &logon)
{
    auto *s = new StoreAccess;
    s->ctx = utcnc();
    ros_options o{};
    o.mask = rosOPT_FLAGS;
    o.flags = rosBE_FILE;
    ros_options c{};
    c.mask = rosOPT_FLAGS | rosOPT_LOGON;
    c.flags = rosBE_DATABASE;
    c.logon = logon.c_str();
    c.password = "";
    // The steps stop at the first failure with st still null, so store_close can also take down a
    // half-started handle.
    if (rosini(s->ctx, &o) != 1 || roscre(s->ctx, &c) != 1 || !(s->st = rosopn(s->ctx, &c))) {
        store_close(s);
        return nullptr;
    }
    return s;
}

bool store_close(StoreAccess *s)
{
    if (s->st)
        roscls(s->ctx, s->st);
    bool clean = rostrm(s->ctx) == 1;
    // utcnd stands left of the && so that the context is released even when rostrm has failed.
    clean = utcnd(s->ctx) == 0 && clean;
    delete s;
    return clean;
}

bool store_install(StoreAccess *s, const std::function<void(const std::string &)> &sql)
{
    const int32_t codes[] = {DEFK_PROGRAM_UNIT, DEFK_ELEMENT,   DEFK_QUERY,      DEFK_GROUP,     DEFK_COLUMN,
                             DEFK_LINK,         DEFK_BOILERPLATE, DEFK_TEXT_SEGMENT, DEFK_GRAPHICS, DEFK_COLUMN_MAP,
                             DEFK_FRAME,        DEFK_MATRIX,    DEFK_FIELD,      DEFK_ANCHOR,    DEFK_LAYOUT,
                             DEFK_DATA_MODEL,   DEFK_BUTTON,    DEFDB_BODY_LOCATION};
    // Stops at the first table that cannot be made, leaving earlier ones in place; `sql` returns
    // nothing, so its failures do not show in the result.
    for (int32_t code : codes) {
        const rosStrcD *bd = defdb_table_descriptor(code);
        if (rostcr(s->ctx, s->st, bd->sdnameP, "", bd) <= 0)
            return false;
        sql(std::string("alter table ") + bd->sdnameP + " add OWNER varchar2(30)");
        sql(std::string("alter table ") + bd->sdnameP + " add MODID integer");
    }
    sql("create table TOOL_LTEXT (owner varchar(30), modid decimal(10), id decimal(10) not null, lpageid "
        "decimal(10) not null, lflen decimal(10), n decimal(10), datalen decimal(10) not null, data long)");
    // The maximum is 2^30, so an id fits int32_t and stays positive.
    sql("create sequence TOOL_LTEXT_ID maxvalue 1073741824 cache 40");
    return true;
}

int32_t store_long_text(StoreAccess *s, uint32_t modid, const std::string &text)
{
    const int32_t id = roslid(s->ctx, s->st, "TOOL_LTEXT", nullptr);
    if (id <= 0)
        return 0;
    // The id is handed out only once the text is committed, so other connections can see the row
    // it names.
    if (roslwr(s->ctx, s->st, "TOOL_LTEXT", static_cast<int>(modid), id, 0, static_cast<long>(text.size()), text.data(),
               nullptr) != 1 || roscmt(s->ctx, s->st) != 1)
        return 0;
    return id;
}

int32_t store_read(run_context *rc, StoreAccess *s, const char *owner, uint32_t modid, rtm_definition &def)
{
    return rtm_definition_read(rc, s->ctx, s->st, owner, modid, def);
}
