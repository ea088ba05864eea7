// The store's database schema: the views through which the store sees the schema's tables as
// structs (ROSSTRUCTS, ROSATTRIBS), the string table, the long-field tables with their id
// sequences, the object map and the sequence table; and the table of one struct (rostcr).
//
// Creating a store never throws data away: the views, which hold none, are dropped and made
// again, while a table or sequence that is already there is kept as it is (with its index and
// first rows) and only the missing ones are made.
//
// Entry points: robscr (the database part of roscre), robtcr (rostcr on the database).
#include <cstdio>
#include <cstring>
#include <string>

#include "db_backend.h"

using namespace ros;

namespace {

// Does the logged-on user own an object of this name? The name travels as a bound value.
bool exists(ros_store *st, int cursor, const char *name)
{
    // The name is compared in upper case, so callers must pass it in upper case. Objects of every
    // kind count, so a view or an index of that name also makes the answer yes.
    static const char query[] = "select OBJECT_NAME from ALL_OBJECTS where upper(OBJECT_NAME) = :B001 and OWNER = USER";
    upi_logon_area *a = db::area(st);
    char found[130];
    int16_t ind = 0;
    // The bound length is strlen + 1 and so takes in the closing zero. When any of these calls
    // fails the answer is no, just as for an absent object, and the caller goes on to try its
    // create statement.
    if (upiosq(a, cursor, query, -1) || upibrv(a, cursor, ":B001", -1, name, (int)std::strlen(name) + 1, UPI_STRING) ||
        upidfn(a, cursor, 1, found, sizeof found, UPI_STRING, &ind) || upiexe(a, cursor))
        return false;
    return upifch(a, cursor) == 0;
}

// Expands one of the two decode formats below into SQL text by copying plain characters and
// replacing each placeholder by its position. The letters after % do not choose the value, so both
// formats must keep the same 19 slots in the same order: six take the column name, thirteen take a
// type.
std::string decode_texts(const char *format, bool codes)
{
    // Entry k here and in type_names fills the same place in the two formats, so an insertion or
    // reordering has to be made in both arrays and both formats.
    static const long type_codes[] = {
        24576, 28672, 26624, 16384, 18432, 34816, 30720, 28672, 43008, 24576, 26624, 28672, 32768,
    };
    static const char *const type_names[] = {
        "'rosTYPE_TEXTCHAR'", "'rosTYPE_TEXTP'", "'rosTYPE_TEXTARR'", "'rosTYPE_SB4'", "'rosTYPE_FLOAT'",
        "'rosTYPE_DATEP'", "'rosTYPE_BINARYP'", "'rosTYPE_LTEXTP'", "'rosTYPE_LBINARYP'", "'rosTYPE_TEXTCHAR'",
        "'rosTYPE_TEXTARR'", "'rosTYPE_TEXTP'", "'rosTYPE_VARCHARP'",
    };
    // The placeholders are filled in order: the column name in the three pairs of the
    // suffix tests (slots 2, 3, 13, 14, 16, 17), the codes or quoted names elsewhere.
    std::string out;
    // slot counts all placeholders, while k counts only those that take a type. Slot 4 therefore
    // takes entry 1, since slots 2 and 3 went to the column name.
    int slot = 0, k = 0;
    for (const char *p = format; *p; p++) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        while (p[1] && *p != 'd' && *p != 's') p++;
        // p now stands on the d or s that ends the placeholder, so %ld counts as one slot and the
        // loop's p++ steps past it. Any % starts a placeholder; there is no escape for a literal
        // one.
        slot++;
        if (slot == 2 || slot == 3 || slot == 13 || slot == 14 || slot == 16 || slot == 17) out += "column_name";
        else if (k < 13) out += codes ? std::to_string(type_codes[k++]) : std::string(type_names[k++]);
    }
    return out;
}

// Yields the numeric type of a column from its data type, length, scale and the last two letters
// of its name. A VARCHAR2 column NAME_A of length 30 fails the length test, matches '_A' at slot
// 15 and so gets entry 10, 26624. A data type not listed gives 0.
const char d1_format[] =
    "decode\n(data_type,\n'CHAR',\ndecode\n(data_length,1,%d,\ndecode\n(substr(%s,length(%s)-1,2),\n'_P',%ld,\n%ld\n)\n),"
    "\n'NUMBER',decode(data_scale,0,%ld,%ld),\n'DATE',%ld,\n'RAW', %ld,\n'LONG',%ld,\n'LONG RAW',%ld,\n'VARCHAR2',\ndecode"
    "\n(data_length,1,%d,\ndecode\n(substr(%s,length(%s)-1,2),\n'_A',%ld,\ndecode\n(substr(%s,length(%s)-1,2),\n'_P',%ld,"
    "\n%ld\n)\n)\n),\n0\n)pdtype,";
// Makes the same choices as d1_format but yields quoted type names, with 'OTHER' for an unlisted
// data type. A new branch belongs in both.
const char d2_format[] =
    "decode\n( data_type,\n'CHAR',\ndecode\n(data_length,1,%s,\ndecode\n(substr(%s,length(%s)-1,2),\n'_P',%s,\n%s\n)\n),"
    "\n'NUMBER',\ndecode\n(data_scale,0,%s,%s),\n'DATE',%s,\n'RAW', %s,\n'LONG',%s,\n'LONG RAW',%s,\n'VARCHAR2',\ndecode"
    "\n(data_length,1,%s,\ndecode\n(substr(%s,length(%s)-1,2),\n'_A',%s,\ndecode\n(substr(%s,length(%s)-1,2),\n'_P',%s,"
    "\n%s\n)\n)\n),\n'OTHER'\n) pdtosusertype,";

// Takes the table name, the SQL type of the data column, and the table name again for the
// constraint. The key (id, lpageid) lets one id span several rows, one for each lpageid.
const char long_table[] =
    "create table %s\n  ( owner    varchar(30),\n    modid    decimal(10),\n    id       decimal(10) not null,\n"
    "    lpageid  decimal(10) not null,\n    lflen    decimal(10)         ,\n    n        decimal(10)         ,\n"
    "    datalen  decimal(10) not null,\n    data     %s,\n               constraint %s_pk\n"
    "              primary key(id,lpageid)\n  )\n  \n";
// The limit 1073741824 and the cache size 40 repeat those in the create sequence statements of
// robscr, so they have to change together.
const char sequence_row[] =
    "insert into %s\n  (owner, seqname, min_val, max_val, inc_by, currval, nextval,cachesize)\n"
    "  values (user,'%s',1,1073741824,1,1,1,40)\n";

// Fills up to three %s slots; a format with fewer ignores the rest. Text beyond 4095 characters
// would be cut off without notice, so long statements need a larger buffer.
std::string format(const char *f, const char *a, const char *b = "", const char *c = "")
{
    char buf[4096];
    std::snprintf(buf, sizeof buf, f, a, b, c);
    return buf;
}

// Runs the schema statements one after another on a single shared cursor, the one exists also
// uses. The result starts at 1 and becomes rosUPI at the first statement that fails and is not a
// drop.
struct Script {
    ut_context *ctx;
    ros_store *st;
    int cursor;
    int32_t result = 1;

    // Runs one statement; a failing drop means the object was not there.
    bool run(const std::string &text)
    {
        // No separate execute call follows, so this one call has to carry the statement out.
        int r = upipse(db::area(st), cursor, text.c_str(), (int)text.size());
        if (!r) return true;
        roberr(ctx, st, "upipse", "(hostP,cursor)", r);
        // The test looks at the first four characters in lower case, so a drop statement must
        // begin exactly that way to be forgiven. The error has still gone through roberr, but
        // result stays as it was.
        if (text.compare(0, 4, "drop") == 0) return true;
        result = rosUPI;
        return false;
    }
    bool view(const char *name, const std::string &create)
    {
        // The second slot of the format is left empty. If the drop failed because of something
        // other than a missing view, the create that follows meets the old view and reports the
        // failure.
        return run(format("drop   view %s %s", name)) && run(create);
    }
    // Makes a table (or sequence) with the statements that follow it when it is missing.
    bool keep_or_make(const char *name, std::initializer_list<std::string> texts)
    {
        // Only the main object is looked up, and its presence skips the whole list. Running the
        // inserts again would add second rows to ROSSEQUENCES, which has no unique key to stop
        // them.
        if (exists(st, cursor, name)) return true;
        for (const std::string &t : texts)
            if (!run(t)) return false;
        return true;
    }
};

}  // namespace

// Opens its own store, makes the schema and closes the store again on every path after a
// successful open. Returns 0 if the store did not open, otherwise 1 or an error code.
int32_t robscr(ut_context *ctx, ros_options *opt)
{
    ros_store *st = rosopn(ctx, opt);
    if (!st) return 0;
    Script s{ctx, st, 0};
    int r = upiopn(db::area(st), &s.cursor, -1);
    if (r) {
        roberr(ctx, st, "upiopn", "hostP", r);
        s.result = rosUPI;
    } else {
        // Both decode texts end in a comma, so another column must follow them. pdoratype joins
        // type, length and scale: NUMBER with length 22 and scale 0 reads NUMBER(22,0).
        std::string attribs = std::string("create view ROSATTRIBS  as\nselect owner pdstrcownerP, table_name pdstrcnameP, "
                                          "column_id pdrelpos,\n column_name pdfnameP,\n data_type||'('||TO_CHAR("
                                          "data_length)||','\n\t||TO_CHAR(data_scale)||')'pdoratype,\n ") +
                              decode_texts(d1_format, true) + "\n " + decode_texts(d2_format, false) +
                              "\n data_length pdmaxlen,0 pdmaskw,0 pdflagw\n from all_tab_columns\n";
        // The && chain stops at the first failure, leaving what was already made in place; a later
        // run keeps those tables and sequences and goes on with the missing ones.
        bool ok =
            s.view("ROSSTRUCTS", "create view ROSSTRUCTS  as\n select owner psstrcownerP, table_name psstrcnameP, -1 "
                                 "psssid, \n max(column_id) psnflds , '' pscmnt\n  from all_tab_columns\n  group by "
                                 "owner, table_name\n") &&
            s.view("ROSATTRIBS", attribs) &&
            s.keep_or_make("ROSSTRINGS", {"create table ROSSTRINGS \n  ( owner     varchar(30) not null,\n    modid     "
                                          "decimal(10)  not null,\n    groupid   decimal(10)  not null,\n    stringid  "
                                          "decimal(10)  not null,\n    lfid      decimal(10)  not null,\n    len       "
                                          "decimal(10)  not null,\n    cs        decimal(10)  not null,\n    str       "
                                          "long raw         \n  )\n"}) &&
            s.keep_or_make("ROSLFDESC", {format(long_table, "ROSLFDESC", "long raw", "ROSLFDESC"),
                                         "create index IROSLFDESC on ROSLFDESC(MODID,ID,LPAGEID)"}) &&
            s.keep_or_make("ROSLFDESC_ID", {"create sequence ROSLFDESC_ID maxvalue 1073741824 cache 40"}) &&
            s.keep_or_make("ROSTFDESC", {format(long_table, "ROSTFDESC", "long", "ROSTFDESC"),
                                         "create index IROSTFDESC on ROSTFDESC(MODID,ID,LPAGEID)"}) &&
            s.keep_or_make("ROSTFDESC_ID", {"create sequence ROSTFDESC_ID maxvalue 1073741824 cache 40"}) &&
            s.keep_or_make("ROSOBJMAP", {"create table ROSOBJMAP \n  ( ownid    decimal(10)   not null,\n    mapkey   "
                                         "varchar(255)  not null,\n    modID    decimal(10)   not null,\n    objID    "
                                         "decimal(10)   not null,\n    mapcmt   varchar(255), \n    lfid     decimal(10)"
                                         "   \n  )\n"}) &&
            s.keep_or_make("ROSSEQUENCES", {"create table ROSSEQUENCES\n  ( owner    varchar(30),\n    modid    "
                                            "decimal(10),\n    seqname  varchar(30) not null,\n    min_val  decimal(10),\n"
                                            "    max_val  decimal(10),\n    inc_by   decimal(10),\n    currval  "
                                            "decimal(10),\n    nextval  decimal(10),\n    cachesize decimal(10) \n  )\n",
                                            format(sequence_row, "ROSSEQUENCES", "ROSLFDESC_ID"),
                                            format(sequence_row, "ROSSEQUENCES", "ROSTFDESC_ID")});
        if (ok && !robcom(ctx, st)) s.result = rosUPI;
        // Done whether or not the statements worked, and before the store that owns the cursor is
        // closed.
        if (!robcls(ctx, st, s.cursor)) s.result = rosUPI;
    }
    int32_t closed = roscls(ctx, st);
    // A failed close hides the result of the statements, since its code is returned first.
    return closed != 1 ? closed : s.result;
}

// Builds both statements completely before opening a cursor, so a refused name leaves nothing to
// release. It works on the caller's store and leaves it open.
int32_t robtcr(ut_context *ctx, ros_store *st, const char *name, const rosStrcD *bd)
{
    db::clear_error(st);
    // Names cannot be bound as values and are joined into the SQL text, hence the check. At least
    // one field is required because the index below is built on field 0.
    if (!db::plain_name(name, false) || bd->sdnflds == 0) {
        db::refuse(st, rosUPI, 0, "table name is not a plain SQL name");
        return rosUPI;
    }
    // The major version sits in the top byte, so 0x07030000 gives 7. The unsigned cast keeps the
    // shift from carrying a sign bit down.
    bool v7 = ((uint32_t)st->server_version >> 24) == 7;
    std::string s = std::string("create table ") + name + " (\n";
    for (int i = 0; i < bd->sdnflds; i++) {
        const rosFldD &f = bd->sdfldsP[i];
        if (!db::plain_name(f.fdnameP, false)) {
            db::refuse(st, rosUPI, 0, "field name is not a plain SQL name");
            return rosUPI;
        }
        char type[32];
        // A zero maximum length falls back to the store's text width. With fdmaxl 40, a
        // rosTYPE_TEXTP field becomes VARCHAR2(40) on version 7 and CHAR(40) otherwise.
        int width = (int)(f.fdmaxl ? f.fdmaxl : (uint32_t)robtxw(ctx, st));
        switch (db::type_of(f)) {
        case rosTYPE_BOOL1: case rosTYPE_BOOL2: case rosTYPE_BOOL4: case rosTYPE_UB1: case rosTYPE_UB2: case rosTYPE_UB4:
        case rosTYPE_SB1: case rosTYPE_SB2: case rosTYPE_SB4: case rosTYPE_LFID: case rosTYPE_TFID:
            std::snprintf(type, sizeof type, "INTEGER");
            break;
        case rosTYPE_FLOAT: case rosTYPE_DOUBLE: std::snprintf(type, sizeof type, "NUMBER"); break;
        case rosTYPE_TEXTCHAR: std::snprintf(type, sizeof type, "CHAR(1)"); break;
        case rosTYPE_TEXTARR: case rosTYPE_TEXTP: std::snprintf(type, sizeof type, v7 ? "VARCHAR2(%d)" : "CHAR(%d)", width); break;
        case rosTYPE_BINARYP: case rosTYPE_VARCBIN: std::snprintf(type, sizeof type, "RAW(255)"); break;
        case rosTYPE_VARCHARP: std::snprintf(type, sizeof type, v7 ? "VARCHAR2(%d)" : "VARCHAR(%d)", width); break;
        case rosTYPE_DATEP: case rosTYPE_ZQNDATE: std::snprintf(type, sizeof type, "DATE"); break;
        case rosTYPE_LTEXTP: std::snprintf(type, sizeof type, "LONG"); break;
        case rosTYPE_LBINARYP: std::snprintf(type, sizeof type, "LONG RAW"); break;
        // This is not valid SQL, so a field of an unlisted type makes the whole create statement
        // fail instead of silently losing its column.
        default: std::snprintf(type, sizeof type, "????"); break;
        }
        s += std::string(i ? ",\n" : "") + "  " + f.fdnameP + " " + type;
    }
    s += ")\n";
    // Only the first field is indexed, so its place in the descriptor matters. Table foo with
    // first field id gets index ifoo on foo (id).
    std::string index = std::string("create index i") + name + " \n" + "on " + name + " (\n" + "  " +
                        bd->sdfldsP[0].fdnameP + " " + ")\n";
    int cursor = 0;
    upi_logon_area *a = db::area(st);
    int r = upiopn(a, &cursor, -1);
    if (r) {
        roberr(ctx, st, "upiopn", "hostP", r);
        return rosUPI;
    }
    r = upipse(a, cursor, s.c_str(), (int)s.size());
    // The index needs the table, so it is tried only after the create succeeded. If the index
    // fails, the table stays and the call returns rosUPI.
    if (!r) r = upipse(a, cursor, index.c_str(), (int)index.size());
    if (r) roberr(ctx, st, "upipse", "(hostP,cursor)", r);
    int rc = upicls(a, cursor);
    // A close error counts only when both statements worked, so it cannot replace the earlier
    // error that explains the failure.
    if (!r && rc) {
        roberr(ctx, st, "upicls", "(hostP,cursor)", rc);
        r = rc;
    }
    return r ? rosUPI : 1;
}
